// The bytes of games one address has had kept in the last day: valid games cost disk whatever they
// score, so one address (or a few) cannot fill it.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>

struct ByteQuota {
    int64_t perDay = 64ll << 20;
    // Past this many addresses, those with nothing kept in the last day are forgotten, and if
    // that is not enough, the quietest: bounded memory under a flood from many addresses.
    size_t mostAddresses = 100000;

    std::mutex lock;
    typedef std::chrono::steady_clock Clock;
    std::unordered_map<std::string, std::deque<std::pair<Clock::time_point, int64_t>>> kept;
};

// Whether `bytes` more from `address` stay within its day's quota.
bool quotaHasRoom(ByteQuota& quota, const std::string& address, int64_t bytes, ByteQuota::Clock::time_point now);
// Counts a game kept for `address`.
void noteKeptBytes(ByteQuota& quota, const std::string& address, int64_t bytes, ByteQuota::Clock::time_point now);
