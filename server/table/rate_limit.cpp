#include "server/table/rate_limit.h"

#include <arpa/inet.h>

#include <cstring>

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

std::string subscriberOf(const std::string& address) {
    unsigned char raw[16];
    if (address.find(':') == std::string::npos || inet_pton(AF_INET6, address.c_str(), raw) != 1) return address;
    // An IPv4 address reached over IPv6 is that IPv4 address.
    static const unsigned char mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
    char text[INET6_ADDRSTRLEN];
    if (memcmp(raw, mapped, sizeof mapped) == 0) return inet_ntop(AF_INET, raw + 12, text, sizeof text);
    memset(raw + 8, 0, 8);
    return std::string(inet_ntop(AF_INET6, raw, text, sizeof text)) + "/64";
}
