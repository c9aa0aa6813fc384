/*
 * Keeps, per address, the times and sizes of its kept games and sums the last day's; callers ask
 * quotaHasRoom first and call noteKeptBytes after storing.
 */
#include "server/table/byte_quota.h"

static const std::chrono::hours day(24);

// Dropping from the front suffices because games are appended as they are kept. The caller must
// hold the quota's lock.
static int64_t keptSince(std::deque<std::pair<ByteQuota::Clock::time_point, int64_t>>& games,
                         ByteQuota::Clock::time_point now) {
    while (!games.empty() && now - games.front().first >= day) games.pop_front();
    int64_t total = 0;
    for (const auto& g : games) total += g.second;
    return total;
}

bool quotaHasRoom(ByteQuota& quota, const std::string& address, int64_t bytes, ByteQuota::Clock::time_point now) {
    std::lock_guard<std::mutex> hold(quota.lock);
    auto found = quota.kept.find(address);
    int64_t used = found == quota.kept.end() ? 0 : keptSince(found->second, now);
    // Reaching perDay exactly is allowed.
    return used + bytes <= quota.perDay;
}

void noteKeptBytes(ByteQuota& quota, const std::string& address, int64_t bytes, ByteQuota::Clock::time_point now) {
    std::lock_guard<std::mutex> hold(quota.lock);
    if (quota.kept.size() >= quota.mostAddresses && !quota.kept.count(address)) {
        // Summing also prunes, so idle addresses go first.
        for (auto a = quota.kept.begin(); a != quota.kept.end();)
            a = keptSince(a->second, now) == 0 ? quota.kept.erase(a) : std::next(a);
        while (quota.kept.size() >= quota.mostAddresses) quota.kept.erase(quota.kept.begin());
    }
    quota.kept[address].emplace_back(now, bytes);
}
