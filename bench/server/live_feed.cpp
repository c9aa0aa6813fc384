// Live games fed to the front through the server's own publisher, for tools/bench-watch.sh: every
// game gets a bundle of BYTES bytes each PERIOD_MS, handed to the publisher as a checked bundle
// would be (it holds each for the watch delay), for SECONDS. Each bundle's hand-over is written to
// OUT as "ID AT MS" (MS: the wall clock in milliseconds), so a watcher's arrival time can be set
// against it.
//   tiltshot_live_feed PUBLISH_URL DELAY_MS PERIOD_MS BYTES SECONDS OUT ID...
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "server/edge/live_fanout.h"

int main(int argc, char** argv) {
    if (argc < 8) {
        fprintf(stderr, "usage: tiltshot_live_feed PUBLISH_URL DELAY_MS PERIOD_MS BYTES SECONDS OUT ID...\n");
        return 2;
    }
    LiveOptions o;
    o.publishUrl = argv[1];
    o.delayMs = atol(argv[2]);
    long periodMs = atol(argv[3]);
    std::string bundle(atol(argv[4]), 'x');
    long seconds = atol(argv[5]);
    FILE* out = fopen(argv[6], "w");
    if (!out) return 1;
    std::vector<std::string> ids(argv + 7, argv + argc);
    LiveFanout live(o);
    live.start();
    auto next = std::chrono::steady_clock::now();
    auto end = next + std::chrono::seconds(seconds);
    int64_t at = 0;
    while (next < end) {
        std::this_thread::sleep_until(next);
        long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::system_clock::now().time_since_epoch()).count();
        for (const std::string& id : ids) {
            live.publish(id, liveBundleMessage(at, bundle));
            fprintf(out, "%s %lld %lld\n", id.c_str(), (long long)at, ms);
        }
        fflush(out);
        at += (int64_t)bundle.size();
        next += std::chrono::milliseconds(periodMs);
    }
    // What is still held goes out before the end.
    std::this_thread::sleep_for(std::chrono::milliseconds(o.delayMs + 500));
    live.stop();
    fclose(out);
    return 0;
}
