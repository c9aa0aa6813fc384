// Submissions counted per address over a sliding minute.
#pragma once

#include <chrono>
#include <mutex>
#include <string>
#include <unordered_map>

struct RateLimit {
    int perMinute = 10;
    std::mutex lock;
    struct Window {
        std::chrono::steady_clock::time_point start;
        int previous = 0;  // in the minute before `start`
        int current = 0;   // since `start`
    };
    std::unordered_map<std::string, Window> addresses;
};

// Counts one submission from `address`; false when it is over the limit (it is counted anyway, so
// a flood stays refused).
bool takeSubmission(RateLimit& limit, const std::string& address, std::chrono::steady_clock::time_point now);
