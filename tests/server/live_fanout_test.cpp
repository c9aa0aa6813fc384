// Live games' messages held for the watch delay, then kept for the server's own few watchers in
// the front's long-poll shape; and, when the server tier's front test gives one, published to
// the real front.
#include "server/edge/live_fanout.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <thread>

#include <nlohmann/json.hpp>

using json = nlohmann::json;
using Clock = std::chrono::steady_clock;
// Tests can share this id because each one builds its own LiveFanout.
static const std::string game = "0123456789abcdef";

// A missing header gives an empty string, and subscribe() with two empty strings is how these
// tests join afresh instead of following on.
static std::string header(const LiveAnswer& a, const std::string& name) {
    auto it = a.headers.find(name);
    return it == a.headers.end() ? "" : it->second;
}

// Polls until the game has a message (a bounded wait), as a watcher joining would.
static LiveAnswer firstMessage(LiveFanout& live) {
    LiveAnswer a;
    // 500 tries 10 ms apart give about 5 s. If nothing comes, the last 404 is returned and the
    // caller's status check fails.
    for (int i = 0; i < 500; i++) {
        a = live.subscribe(game, "", "");
        if (a.status != 404) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return a;
}

TEST(LiveFanout, HeldForTheDelayThenOldestFirstAndInOrder) {
    LiveOptions o;
    o.delayMs = 400;
    LiveFanout live(o);
    live.start();
    // Taken before publishing and passed in as the hand-over time, so the delay is measured from a
    // moment the test knows.
    auto handed = Clock::now();
    live.publishAt(game, liveBundleMessage(0, "abc"), handed);
    // Offset 3, because the bundle before it held the 3 bytes of "abc".
    live.publishAt(game, liveBundleMessage(3, "de"), handed);
    EXPECT_EQ(live.subscribe(game, "", "").status, 404) << "shown before the delay";
    LiveAnswer a = firstMessage(live);
    // A lower bound alone: a slow machine makes the message later, which cannot fail this.
    EXPECT_GE(Clock::now() - handed, std::chrono::milliseconds(400));
    ASSERT_EQ(a.status, 200);
    // The bytes travel as base64 inside the JSON, so "abc" arrives as YWJj.
    EXPECT_EQ(json::parse(a.body), json::parse(R"({"at": 0, "bytes": "YWJj"})"));
    // Last-Modified and Etag of one answer are the place to go on from: sent back, they ask for
    // the message after it.
    a = live.subscribe(game, header(a, "Last-Modified"), header(a, "Etag"));
    ASSERT_EQ(a.status, 200);
    EXPECT_EQ(json::parse(a.body)["at"], 3);
    // A watcher waiting for the next message has it once its delay has passed.
    auto waiting = std::async(std::launch::async, [&, a] {
        return live.subscribe(game, header(a, "Last-Modified"), header(a, "Etag"));
    });
    auto ended = Clock::now();
    live.publishAt(game, liveEndMessage("g1", 4, true, 1200, 7), ended);
    LiveAnswer end = waiting.get();
    EXPECT_GE(Clock::now() - ended, std::chrono::milliseconds(400));
    ASSERT_EQ(end.status, 200);
    // The arguments come out as game, rank, list, score and wave, with true giving the "ranked"
    // list.
    EXPECT_EQ(json::parse(end.body),
              json::parse(R"({"end": true, "game": "g1", "rank": 4, "list": "ranked", "score": 1200, "wave": 7})"));
    // A cut carries "end" as well, so a watcher stops on the same key for both and finds the
    // reason under "cut".
    EXPECT_EQ(json::parse(liveCutMessage("paced too slow")), json::parse(R"({"end": true, "cut": "paced too slow"})"));
}

TEST(LiveFanout, AFewWatchersAtMostLetGoAtTheStop) {
    LiveOptions o;
    o.delayMs = 0;
    o.watchers = 2;
    LiveFanout live(o);
    live.start();
    live.publish(game, liveBundleMessage(0, "a"));
    LiveAnswer first = firstMessage(live);
    ASSERT_EQ(first.status, 200);
    // Asks for the message after the first. None is published in this test, so a call that is let
    // in waits until the stop.
    auto wait = [&] { return live.subscribe(game, header(first, "Last-Modified"), header(first, "Etag")); };
    auto one = std::async(std::launch::async, wait);
    auto two = std::async(std::launch::async, wait);
    // Both must be counted as waiting before the third asks, or the third could take one of the
    // two places.
    for (int i = 0; i < 500 && live.watchers(game) < 2; i++) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(live.watchers(game), 2);
    // Runs on the test's own thread, so it has to be refused at once; if it were let in, the test
    // would hang here.
    LiveAnswer third = wait();
    EXPECT_EQ(third.status, 503);
    EXPECT_EQ(header(third, "Retry-After"), "5");
    // A joiner is answered from what is kept, however many wait.
    EXPECT_EQ(live.subscribe(game, "", "").status, 200);
    // The clock covers both get() calls below, so it measures how long the waiting calls take to
    // return, not just stop().
    auto stopped = Clock::now();
    live.stop();
    EXPECT_EQ(one.get().status, 503);
    EXPECT_EQ(two.get().status, 503);
    EXPECT_LT(Clock::now() - stopped, std::chrono::seconds(5));
}

TEST(LiveFanout, AFullQueueDropsTheOldestBundleNeverTheEnd) {
    LiveOptions o;
    o.delayMs = 0;
    o.queue = 3;
    LiveFanout live(o);
    // Published before start(), so nothing leaves the queue while it fills. With room for 3,
    // bundle 4 pushes out 1 and the cut pushes out 2, which leaves 3, 4 and the end.
    for (int at = 1; at <= 4; at++) live.publish(game, liveBundleMessage(at, "x"));
    live.publish(game, liveCutMessage("gap"));
    live.start();
    std::string seen;
    LiveAnswer a = firstMessage(live);
    for (int i = 0; i < 3 && a.status == 200; i++) {
        json m = json::parse(a.body);
        seen += m.contains("at") ? std::to_string(m["at"].get<int>()) + " " : "end";
        // Three messages need two follow-up calls. A third would wait for a message that never
        // comes.
        if (i < 2) a = live.subscribe(game, header(a, "Last-Modified"), header(a, "Etag"));
    }
    EXPECT_EQ(seen, "3 4 end");
}

TEST(LiveFanout, UrlsOfThePublisher) {
    struct Case {
        const char* url;
        bool taken;
        const char* host;
        int port;
        const char* path;
    } cases[] = {
        {"http://127.0.0.1:8092/pub", true, "127.0.0.1", 8092, "/pub"},
        {"http://127.0.0.1:8092/pub/", true, "127.0.0.1", 8092, "/pub"},
        {"http://[::1]:8092/live", true, "::1", 8092, "/live"},
        {"https://127.0.0.1:8092/pub", false, "", 0, ""},
        {"http://127.0.0.1/pub", false, "", 0, ""},
        {"http://127.0.0.1:99999/pub", false, "", 0, ""},
        {"http://127.0.0.1:8092/pub?x=1", false, "", 0, ""},
        {"http://127.0.0.1:8092/p%2e%2e", false, "", 0, ""},
    };
    // Taken: plain http with a port, an IPv6 host whose brackets are dropped, and a path whose
    // trailing slash is dropped. Refused: https, a missing port, a port above 65535, a query and
    // percent escapes.
    for (const Case& c : cases) {
        std::string host, path;
        int port = 0;
        bool taken = parseLivePublishUrl(c.url, host, port, path);
        EXPECT_EQ(taken, c.taken) << c.url;
        if (taken && c.taken) EXPECT_EQ(host + ":" + std::to_string(port) + path, std::string(c.host) + ":" + std::to_string(c.port) + c.path);
    }
}

// Run by the front's test with its nchan: TILTSHOT_TEST_LIVE_PUBLISH the publisher's URL,
// TILTSHOT_TEST_LIVE_FRONT the front's public address (host:port).
TEST(LiveFanout, ThroughTheFront) {
    const char* pub = getenv("TILTSHOT_TEST_LIVE_PUBLISH");
    const char* front = getenv("TILTSHOT_TEST_LIVE_FRONT");
    if (!pub || !front) GTEST_SKIP() << "needs the front: tests/server/watch.sh runs this";
    const std::string id = "00000000000000f1";
    LiveOptions o;
    o.publishUrl = pub;
    o.delayMs = 300;
    LiveFanout live(o);
    live.start();
    auto handed = Clock::now();
    live.publishAt(id, liveBundleMessage(0, "abc"), handed);
    std::string address = front;
    // Splitting at the last colon keeps any earlier colons in the host.
    std::string host = address.substr(0, address.rfind(':'));
    int port = atoi(address.substr(address.rfind(':') + 1).c_str());
    struct Got {
        int status = 0;
        std::string body, lastModified, etag;
    };
    auto poll = [&](const httplib::Headers& headers) {
        httplib::Client c(host, port);
        // Has to outlast the follower's wait below: up to about 5 s until it is counted, then the
        // 300 ms delay before the cut is shown.
        c.set_read_timeout(10, 0);
        Got got;
        // With no reply the status stays 0. That is not 404, so the polling loop stops and the
        // check for 200 fails.
        if (auto r = c.Get(("/api/live/" + id + "/sub").c_str(), headers)) {
            got = {r->status, r->body, r->get_header_value("Last-Modified"), r->get_header_value("Etag")};
        }
        return got;
    };
    Got first;
    for (int i = 0; i < 500; i++) {
        first = poll({});
        if (first.status != 404) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_GE(Clock::now() - handed, std::chrono::milliseconds(300));
    ASSERT_EQ(first.status, 200);
    EXPECT_EQ(json::parse(first.body), json::parse(R"({"at": 0, "bytes": "YWJj"})"));
    // A watcher waiting on the front is counted by the server, from the front's own count.
    httplib::Headers following = {{"If-Modified-Since", first.lastModified}, {"If-None-Match", first.etag}};
    auto waiting = std::async(std::launch::async, [&] { return poll(following); });
    // The cut is held back until the follower is counted, because its answer would end the wait
    // and take the count away with it.
    for (int i = 0; i < 500 && live.watchers(id) < 1; i++) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(live.watchers(id), 1);
    live.publish(id, liveCutMessage("gap"));
    Got end = waiting.get();
    ASSERT_EQ(end.status, 200);
    EXPECT_EQ(json::parse(end.body), json::parse(R"({"end": true, "cut": "gap"})"));
}
