// Replays that failed re-simulation, remembered by id: the same bytes sent again are refused with
// the same answer without costing a verifier its processor time again.
#pragma once

#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>

struct RefusedGames {
    size_t capacity = 10000;  // the oldest is forgotten first
    std::mutex lock;
    std::unordered_map<std::string, std::pair<int, std::string>> answers;  // id: status, fault
    std::deque<std::string> order;
};

void rememberRefusal(RefusedGames& refused, const std::string& id, int status, const std::string& fault);
// True with the remembered answer when this id was refused before.
bool findRefusal(RefusedGames& refused, const std::string& id, int& status, std::string& fault);
