// Live games to their watchers. Each checked bundle is handed over as it is checked and goes out
// once, the watch delay after its arrival, from a thread of its own: to the front's nchan
// publisher (--live-publish), which holds every watcher, or without a front to the few watchers
// this server holds itself, in nchan's long-poll shape.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace httplib {
class Client;
}

struct LiveOptions {
    std::string publishUrl;  // http://HOST:PORT/PATH; empty: this server holds the watchers
    long delayMs = 5000;
    int watchers = 8;        // held at once without a front
    size_t queue = 4096;     // messages waiting for their time; past it the oldest bundle is dropped
    size_t kept = 32;        // messages a channel keeps for joiners, as the front does
    long keptMs = 120000;    // and for how long after the last
    int pollSeconds = 30;    // a long-poll with nothing new ends after this, 408
};

struct LiveAnswer {
    int status = 200;
    std::string body;
    std::multimap<std::string, std::string> headers;
};

// The messages watchers receive.
std::string liveBundleMessage(int64_t at, const std::string& bytes);
std::string liveEndMessage(const std::string& gameId, long rank, bool ranked, long score, long wave);
std::string liveCutMessage(const std::string& reason);

class LiveFanout {
public:
    explicit LiveFanout(const LiveOptions& options);
    ~LiveFanout();
    void start();
    void stop();

    // Never waits on the front: the message waits in the queue for its time.
    void publish(const std::string& liveId, const std::string& message);
    void publishAt(const std::string& liveId, const std::string& message, std::chrono::steady_clock::time_point arrived);

    // Watchers of the game now: the front's count, asked at most once a second, or this server's own.
    int watchers(const std::string& liveId);

    // One long-poll of the game's messages when this server holds the watchers: the oldest kept
    // first, then the one after the message `ifNoneMatch` named; 403 for a game with none.
    LiveAnswer subscribe(const std::string& liveId, const std::string& ifModifiedSince, const std::string& ifNoneMatch);
    bool holdsWatchers() const { return options_.publishUrl.empty(); }

private:
    struct Pending {
        std::string id, text;
        std::chrono::steady_clock::time_point due;
        bool bundle;
    };
    struct Kept {
        int64_t seq;
        time_t time;
        std::string text;
    };
    struct Channel {
        std::deque<Kept> kept;
        int64_t nextSeq = 1;
        std::chrono::steady_clock::time_point last;
        int waiting = 0;
    };
    struct Count {
        int watchers = 0;
        std::chrono::steady_clock::time_point asked, published;
    };
    void run();
    void send(const Pending& p);
    void refreshCounts();

    LiveOptions options_;
    std::string host_, path_;
    int port_ = 0;
    std::mutex mutex_;
    std::condition_variable wake_, arrived_;
    std::deque<Pending> queue_;
    std::map<std::string, Channel> channels_;
    std::map<std::string, Count> counts_;
    std::unique_ptr<httplib::Client> client_;  // the publisher thread's, kept alive
    std::chrono::steady_clock::time_point lastComplaint_;
    int holding_ = 0;
    bool stopping_ = false;
    std::thread thread_;
};

// Parses --live-publish's URL into host, port and path; false if it is not http://HOST:PORT/PATH.
bool parseLivePublishUrl(const std::string& url, std::string& host, int& port, std::string& path);
