#include "server/rate_limit.h"

using Clock = std::chrono::steady_clock;

// Past this many addresses, those idle for two minutes are forgotten, so a scan from many
// addresses cannot grow the map without end.
const size_t addressesKept = 100000;

static void roll(RateLimit::Window& w, Clock::time_point now) {
    auto minute = std::chrono::minutes(1);
    if (now - w.start >= 2 * minute) {
        w.previous = 0;
        w.current = 0;
        w.start = now;
    } else if (now - w.start >= minute) {
        w.previous = w.current;
        w.current = 0;
        w.start += minute;
    }
}

bool takeSubmission(RateLimit& limit, const std::string& address, Clock::time_point now) {
    std::lock_guard<std::mutex> hold(limit.lock);
    if (limit.addresses.size() >= addressesKept) {
        for (auto it = limit.addresses.begin(); it != limit.addresses.end();)
            it = now - it->second.start >= std::chrono::minutes(2) ? limit.addresses.erase(it) : std::next(it);
    }
    auto found = limit.addresses.find(address);
    if (found == limit.addresses.end()) found = limit.addresses.emplace(address, RateLimit::Window{now, 0, 0}).first;
    RateLimit::Window& w = found->second;
    roll(w, now);
    // The previous minute weighs by how much of it the sliding minute still covers.
    double left = 1.0 - std::chrono::duration<double>(now - w.start).count() / 60.0;
    double recent = w.previous * left + w.current;
    w.current++;
    return recent < limit.perMinute;
}
