#include "app/world/world_watch.h"

#include <openssl/evp.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <thread>
#include <vector>

#include "app/player_options.h"
#include "app/replay_watch.h"
#include "app/shutdown.h"
#include "app/world/world_http.h"
#include "core/game_state.h"
#include "replay/replay_format.h"

using json = nlohmann::json;

static const double askSeconds = 5;
// A long poll is held open until a message comes; the front or the server closes it well before.
static const double pollSeconds = 90;
static const size_t mostListBytes = 1 << 20;
static const size_t mostMessageBytes = 4u << 20;  // a bundle of a second or two, in base64
static const int silentSecondsLimit = 60;  // no answer at all for so long: the watching ends

bool isLiveGameId(const std::string& text) {
    if (text.size() != 16) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

void splitWatchUrl(const std::string& url, std::string& base, std::string& id) {
    std::string u = url;
    while (u.size() > 1 && u.back() == '/') u.pop_back();
    size_t slash = u.rfind('/');
    size_t hostStart = u.find("://");
    id.clear();
    base = u;
    if (slash == std::string::npos || hostStart == std::string::npos || slash < hostStart + 3) return;
    std::string last = u.substr(slash + 1);
    if (!isLiveGameId(last)) return;
    id = last;
    base = u.substr(0, slash);
}

// The live game's end as the server published it, or why it was cut.
struct LiveEnd {
    bool ended = false;
    std::string cut;
    long rank = 0;
    std::string list;
};

// What the feed's thread has fetched and the frame loop has not yet taken.
static std::mutex feedLock;
static std::vector<unsigned char> arrived;
static size_t feedHave = 0;  // bytes of the recording fetched so far
static LiveEnd liveEnd;
static std::string feedProblem;
static std::atomic<bool> feedDone(false);
static std::string base, gameId;

static bool decodeBase64(const std::string& text, std::vector<unsigned char>& out) {
    if (text.size() % 4) return false;
    out.resize(text.size() / 4 * 3);
    int n = EVP_DecodeBlock(out.data(), (const unsigned char*)text.data(), (int)text.size());
    if (n < 0) return false;
    size_t padding = 0;
    for (size_t i = text.size(); i > 0 && text[i - 1] == '=' && padding < 2; i--) padding++;
    out.resize((size_t)n - padding);
    return true;
}

// The bytes from `have` on, out of a longer copy of the recording.
static void takeBeyond(const unsigned char* bytes, size_t at, size_t length) {
    std::lock_guard<std::mutex> hold(feedLock);
    if (at > feedHave || at + length <= feedHave) return;
    // No recording is longer than a replay can be: a stream that goes on past it is at fault.
    if (at + length > replayMaxFileSize) {
        if (!feedDone) feedProblem = "its stream is longer than a replay can be";
        feedDone = true;
        return;
    }
    size_t skip = feedHave - at;
    arrived.insert(arrived.end(), bytes + skip, bytes + length);
    feedHave = at + length;
}

static bool fetchAllBytes(std::string& why) {
    WorldFetch x = worldGet(base + "/api/live/" + gameId + "/bytes", askSeconds, replayMaxFileSize);
    if (!x.problem.empty() || x.status != 200) {
        why = x.problem.empty() ? "the server answered " + std::to_string(x.status) : x.problem;
        return false;
    }
    takeBeyond((const unsigned char*)x.body.data(), 0, x.body.size());
    return true;
}

// The game's state as the server tells it: "live", "ended" (with its rank) or "cut" (with why);
// gone when the server holds no such game (never streamed, or long over).
static bool readState(std::string& state, LiveEnd& end, std::string& why, bool* gone = nullptr) {
    WorldFetch x = worldGet(base + "/api/live/" + gameId, askSeconds, mostListBytes);
    json info = json::parse(x.body, nullptr, false);
    if (gone) *gone = x.problem.empty() && x.status == 404;
    if (!x.problem.empty() || x.status != 200 || !info.is_object()) {
        why = !x.problem.empty() ? x.problem
              : x.status == 404  ? "no such game is being played now"
                                 : "the server answered " + std::to_string(x.status);
        return false;
    }
    state = info.contains("state") && info["state"].is_string() ? info["state"].get<std::string>() : "";
    end = LiveEnd();
    end.ended = state != "live";
    if (state == "cut") end.cut = info.contains("reason") && info["reason"].is_string() ? info["reason"].get<std::string>() : "cut";
    if (info.contains("rank") && info["rank"].is_number_integer()) end.rank = info["rank"].get<long>();
    if (info.contains("list") && info["list"].is_string()) end.list = info["list"].get<std::string>();
    return true;
}

static void endFeed(const LiveEnd& end, const std::string& problem) {
    std::lock_guard<std::mutex> hold(feedLock);
    liveEnd = end;
    feedProblem = problem;
    feedDone = true;
}

// The subscription, long-polled as the front's publish/subscribe answers it (the server alone
// answers the same way): each message the bytes after some offset, or the end.
static void followFeed() {
    std::string lastModified, etag, why;
    int silentSince = 0;
    while (!feedDone) {
        WorldFetch x = worldGet(base + "/api/live/" + gameId + "/sub", pollSeconds, mostMessageBytes, lastModified,
                                etag);
        bool failed = x.status == 0 || x.status >= 500 || x.status == 429;
        if (failed || x.status == 408 || x.status == 304) {
            // Asked again: at once after a poll that timed out, after a moment (or the Retry-After
            // given) after a failure, until no answer has come for a while.
            if (failed) {
                if (++silentSince > silentSecondsLimit)
                    return endFeed(LiveEnd(), x.problem.empty() ? "the server answered " + std::to_string(x.status)
                                                                : x.problem);
                sleep(x.retryAfter > 0 && x.retryAfter < 30 ? (unsigned)x.retryAfter : 1);
            }
            if (!x.lastModified.empty()) lastModified = x.lastModified;
            if (!x.etag.empty()) etag = x.etag;
            continue;
        }
        silentSince = 0;
        if (x.status != 200) {
            // No channel (any more): the server's own copy says how the game stands.
            std::string state;
            LiveEnd end;
            bool gone = false;
            if (!readState(state, end, why, &gone))
                return endFeed(LiveEnd(), gone ? "game " + gameId + " is no longer being played" : why);
            if (state == "live") {
                sleep(1);
                continue;
            }
            if (state == "ended" && !fetchAllBytes(why)) return endFeed(LiveEnd(), why);
            return endFeed(end, "");
        }
        lastModified = x.lastModified;
        etag = x.etag;
        json m = json::parse(x.body, nullptr, false);
        if (!m.is_object()) continue;
        if (m.value("end", false)) {
            LiveEnd end;
            end.ended = true;
            if (m.contains("cut") && m["cut"].is_string()) end.cut = m["cut"].get<std::string>();
            if (m.contains("rank") && m["rank"].is_number_integer()) end.rank = m["rank"].get<long>();
            if (m.contains("list") && m["list"].is_string()) end.list = m["list"].get<std::string>();
            return endFeed(end, "");
        }
        if (!m.contains("at") || !m["at"].is_number_unsigned() || !m.contains("bytes") || !m["bytes"].is_string())
            continue;
        std::vector<unsigned char> bytes;
        if (!decodeBase64(m["bytes"].get<std::string>(), bytes)) continue;
        size_t at = (size_t)m["at"].get<uint64_t>();
        bool gap;
        {
            std::lock_guard<std::mutex> hold(feedLock);
            gap = at > feedHave;
        }
        // Messages older than the buffer holds: the server's copy fills the gap.
        if (gap && !fetchAllBytes(why)) return endFeed(LiveEnd(), why);
        takeBeyond(bytes.data(), at, bytes.size());
    }
}

// The game with the highest score now, or the one asked for; its bytes so far.
static void findGame(const std::string& url, std::vector<unsigned char>& bytes) {
    splitWatchUrl(url, base, gameId);
    if (gameId.empty()) {
        WorldFetch x = worldGet(base + "/api/live", askSeconds, mostListBytes);
        json list = json::parse(x.body, nullptr, false);
        if (!x.problem.empty() || x.status != 200 || !list.is_array()) {
            fprintf(stderr, "tiltshot: -watch: no list of the games played now from %s (%s)\n", base.c_str(),
                    x.problem.empty() ? ("the server answered " + std::to_string(x.status)).c_str() : x.problem.c_str());
            exit(1);
        }
        long best = -1;
        for (const json& g : list) {
            if (!g.is_object() || !g.contains("id") || !g["id"].is_string() || !isLiveGameId(g["id"].get<std::string>()))
                continue;
            long score = g.contains("score") && g["score"].is_number_integer() ? g["score"].get<long>() : 0;
            if (score > best) {
                best = score;
                gameId = g["id"].get<std::string>();
            }
        }
        if (gameId.empty()) {
            fprintf(stderr, "tiltshot: -watch: no game is being played now at %s\n", base.c_str());
            exit(1);
        }
    }
    // Its state first: a game that has ended is all in its bytes, its rank with them.
    std::string state, why;
    LiveEnd end;
    if (!readState(state, end, why)) {
        fprintf(stderr, "tiltshot: -watch: game %s cannot be watched from %s (%s)\n", gameId.c_str(), base.c_str(),
                why.c_str());
        exit(1);
    }
    if (state == "cut") {
        fprintf(stderr, "tiltshot: -watch: game %s was cut off (%s)\n", gameId.c_str(), end.cut.c_str());
        exit(1);
    }
    if (!fetchAllBytes(why)) {
        fprintf(stderr, "tiltshot: -watch: game %s cannot be watched from %s (%s)\n", gameId.c_str(), base.c_str(),
                why.c_str());
        exit(1);
    }
    if (state == "ended") endFeed(end, "");
    std::lock_guard<std::mutex> hold(feedLock);
    bytes.swap(arrived);
}

static std::string rankLine;

static void printRankLine() {
    if (rankLine.empty()) return;
    printf("%s\n", rankLine.c_str());
    fflush(stdout);
}

// The watched game's end: its rank as the server published it, after its score lines.
static bool watchedGameEnded() {
    for (int i = 0; i < 100 && !feedDone; i++) usleep(50000);
    std::lock_guard<std::mutex> hold(feedLock);
    if (liveEnd.ended && liveEnd.cut.empty() && liveEnd.rank > 0) {
        char line[128];
        if (liveEnd.list == "open") snprintf(line, sizeof line, "World table: open list, rank %ld", liveEnd.rank);
        else if (liveEnd.list.empty()) snprintf(line, sizeof line, "World rank: %ld", liveEnd.rank);
        else snprintf(line, sizeof line, "World rank: %ld (%s)", liveEnd.rank, liveEnd.list.c_str());
        rankLine = line;
    }
    quitGame(0);
}

// Once a frame: what the feed brought, handed to the watcher; its end, once every byte is.
static void takeFeed() {
    std::vector<unsigned char> bytes;
    bool done;
    LiveEnd end;
    std::string problem;
    {
        std::lock_guard<std::mutex> hold(feedLock);
        bytes.swap(arrived);
        done = feedDone;
        end = liveEnd;
        problem = feedProblem;
    }
    if (!bytes.empty()) growWatched(bytes.data(), bytes.size());
    if (!done || !watchingLive()) return;
    if (!end.cut.empty() || !problem.empty()) {
        fprintf(stderr, "tiltshot: -watch: %s\n",
                (!end.cut.empty() ? "the game's stream was cut (" + end.cut + ")" : problem).c_str());
        quitGame(2);
    }
    // The whole game is here: a recording that stops short of its end is told as any is.
    endWatchedGrowth();
}

// With TILTSHOT_WATCH_TRACE set, each newer frame shown once caught up, and the wall clock then, on
// standard error: how a benchmark times a late joiner.
static void traceShown(double& traced) {
    double shown = watchFollowingMs();
    if (shown <= traced) return;
    traced = shown;
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    fprintf(stderr, "tiltshot: -watch: shown %.0f ms at %lld\n", shown,
            (long long)now.tv_sec * 1000 + now.tv_nsec / 1000000);
}

void watchWorldGame(const LaunchOptions& options, int argc, char** argv) {
    std::vector<unsigned char> bytes;
    findGame(options.watchUrl, bytes);
    applyPlayerOptions(options);
    startGame(argc, argv);
    atexit(printRankLine);
    std::string fault;
    std::string name = "game " + gameId;
    if (!feedDone) std::thread(followFeed).detach();
    // The first bytes may end inside the header: the rest comes soon.
    bool noMore = false;
    for (;;) {
        int started = startWatchingLive(bytes, name, fault);
        if (started < 0) {
            fprintf(stderr, "tiltshot: -watch: %s: %s\n", name.c_str(), fault.c_str());
            quitGame(2);
        }
        if (started > 0) break;
        if (noMore) {
            fprintf(stderr, "tiltshot: -watch: %s ended before its first bytes came\n", name.c_str());
            quitGame(2);
        }
        usleep(100000);
        std::lock_guard<std::mutex> hold(feedLock);
        noMore = feedDone;
        bytes.insert(bytes.end(), arrived.begin(), arrived.end());
        arrived.clear();
    }
    setWatchEndKeeper(watchedGameEnded);
    const bool trace = getenv("TILTSHOT_WATCH_TRACE") != nullptr;
    double traced = -1;
    for (;;) {
        takeFeed();
        watchFrame();
        if (trace) traceShown(traced);
        waitForFrameSlot();
    }
}
