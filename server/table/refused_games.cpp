/*
 * Remembers the status and fault given for a digest, up to `capacity` of them, so the same answer
 * can be found again. The map and the queue change together under one lock.
 */
#include "server/table/refused_games.h"

void rememberRefusal(RefusedGames& refused, const std::string& digest, int status, const std::string& fault) {
    std::lock_guard<std::mutex> hold(refused.lock);
    // The first answer for a digest stays; returning here keeps each digest in the queue once.
    if (!refused.answers.emplace(digest, std::make_pair(status, fault)).second) return;
    refused.order.push_back(digest);
    while (refused.order.size() > refused.capacity) {
        refused.answers.erase(refused.order.front());
        refused.order.pop_front();
    }
}

// Leaves `status` and `fault` untouched when nothing is found; a hit does not make the entry last
// longer.
bool findRefusal(RefusedGames& refused, const std::string& digest, int& status, std::string& fault) {
    std::lock_guard<std::mutex> hold(refused.lock);
    auto found = refused.answers.find(digest);
    if (found == refused.answers.end()) return false;
    status = found->second.first;
    fault = found->second.second;
    return true;
}
