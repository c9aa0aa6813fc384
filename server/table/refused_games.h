// Replays that failed re-simulation, remembered by the digest of what the verifier was given: the
// same replay sent again, in any bytes, is refused with the same answer without costing a verifier
// its processor time again.
#pragma once

#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>

struct RefusedGames {
    size_t capacity = 10000;  // the oldest is forgotten first
    std::mutex lock;
    std::unordered_map<std::string, std::pair<int, std::string>> answers;  // digest: status, fault
    std::deque<std::string> order;
};

void rememberRefusal(RefusedGames& refused, const std::string& digest, int status, const std::string& fault);
// True with the remembered answer when this digest was refused before.
bool findRefusal(RefusedGames& refused, const std::string& digest, int& status, std::string& fault);
