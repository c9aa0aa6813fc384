/*
 * Keeps a per-address tally, under one lock, of games in flight and processor seconds spent.
 * takeShare checks both limits and counts the game in; returnShare counts it out and records its
 * cost.
 */
#include "server/table/verify_share.h"

using Clock = std::chrono::steady_clock;

static const auto window = std::chrono::minutes(10);

// Needs the caller to hold the lock, since it also drops entries ten minutes old or more.
static double spentSince(VerifyShare::Address& a, Clock::time_point now) {
    while (!a.spent.empty() && now - a.spent.front().first >= window) a.spent.pop_front();
    double total = 0;
    for (const auto& s : a.spent) total += s.second;
    return total;
}

ShareAnswer takeShare(VerifyShare& share, const std::string& address, Clock::time_point now) {
    std::lock_guard<std::mutex> hold(share.lock);
    VerifyShare::Address& a = share.addresses[address];
    ShareAnswer answer = ShareAnswer::Granted;
    // Only returned games count towards the time: at 119 of 120 seconds spent, another is still
    // granted.
    if (a.inFlight >= share.inFlightPerAddress) answer = ShareAnswer::TooManyAtOnce;
    else if (spentSince(a, now) >= share.secondsPer10Minutes) answer = ShareAnswer::OutOfTime;
    // The lookup above creates missing entries, so a refusal removes one that holds nothing.
    if (answer == ShareAnswer::Granted) a.inFlight++;
    else if (a.inFlight == 0 && a.spent.empty()) share.addresses.erase(address);
    return answer;
}

void returnShare(VerifyShare& share, const std::string& address, double seconds, Clock::time_point now) {
    std::lock_guard<std::mutex> hold(share.lock);
    VerifyShare::Address& a = share.addresses[address];
    a.inFlight--;
    if (seconds > 0) a.spent.emplace_back(now, seconds);
    // An address with nothing in flight and nothing spent in the window is forgotten.
    if (a.inFlight <= 0 && spentSince(a, now) == 0) share.addresses.erase(address);
}
