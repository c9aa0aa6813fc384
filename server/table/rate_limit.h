// Submissions counted per address over the last 60 seconds, refused ones included.
#pragma once

#include <chrono>
#include <deque>
#include <list>
#include <mutex>
#include <string>
#include <unordered_map>

struct RateLimit {
    int perMinute = 10;
    // Past this many addresses with a submission in the last minute, the one idle longest is
    // forgotten, so a flood from many addresses takes bounded memory.
    size_t mostAddresses = 100000;

    std::mutex lock;
    struct Address {
        std::string name;
        // Its latest submissions, oldest first: those of the last minute, at most perMinute.
        std::deque<std::chrono::steady_clock::time_point> recent;
    };
    std::list<Address> byLastSubmission;  // the latest first
    std::unordered_map<std::string, std::list<Address>::iterator> addresses;
};

// Counts one submission from `address` at `now`; false when `perMinute` or more came from it in
// the 60 seconds before (it is counted anyway, so a flood stays refused).
bool takeSubmission(RateLimit& limit, const std::string& address, std::chrono::steady_clock::time_point now);

// What one subscriber holds of an address, the unit every per-address limit counts: an IPv4
// address itself, an IPv6 address's /64 (a subscriber is given at least that many); anything else
// as it is.
std::string subscriberOf(const std::string& address);
