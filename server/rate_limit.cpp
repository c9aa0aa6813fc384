#include "server/rate_limit.h"

using Clock = std::chrono::steady_clock;

static const Clock::duration window = std::chrono::seconds(60);

static void forgetLongestIdle(RateLimit& limit) {
    limit.addresses.erase(limit.byLastSubmission.back().name);
    limit.byLastSubmission.pop_back();
}

bool takeSubmission(RateLimit& limit, const std::string& address, Clock::time_point now) {
    std::lock_guard<std::mutex> hold(limit.lock);
    auto& order = limit.byLastSubmission;
    // Addresses with nothing in the last minute are forgotten from the idle end, each once: the
    // work of a submission stays small however many addresses are known.
    while (!order.empty() && now - order.back().recent.back() >= window) forgetLongestIdle(limit);
    auto found = limit.addresses.find(address);
    if (found == limit.addresses.end()) {
        if (!order.empty() && limit.addresses.size() >= limit.mostAddresses) forgetLongestIdle(limit);
        order.push_front(RateLimit::Address{address, {}});
        found = limit.addresses.emplace(address, order.begin()).first;
    } else {
        order.splice(order.begin(), order, found->second);
    }
    auto& recent = found->second->recent;
    while (!recent.empty() && now - recent.front() >= window) recent.pop_front();
    bool allowed = recent.size() < (size_t)limit.perMinute;
    recent.push_back(now);
    // Only the latest perMinute can decide a later submission.
    if (recent.size() > (size_t)limit.perMinute) recent.pop_front();
    return allowed;
}
