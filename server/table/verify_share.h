// Verification shared fairly between addresses: one address may have only a few games with the
// verifiers at once, and only so many processor seconds of re-simulation in any ten minutes, so
// replays made to be slow cannot keep honest players' games waiting.
#pragma once

#include <chrono>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>

struct VerifyShare {
    int inFlightPerAddress = 4;
    double secondsPer10Minutes = 120;
    std::mutex lock;
    struct Address {
        int inFlight = 0;
        std::deque<std::pair<std::chrono::steady_clock::time_point, double>> spent;  // oldest first
    };
    std::unordered_map<std::string, Address> addresses;
};

enum class ShareAnswer { Granted, TooManyAtOnce, OutOfTime };

// Asks for a place with the verifiers for a game from `address`; Granted must be followed by
// returnShare with the processor seconds the game took.
ShareAnswer takeShare(VerifyShare& share, const std::string& address, std::chrono::steady_clock::time_point now);
void returnShare(VerifyShare& share, const std::string& address, double seconds,
                 std::chrono::steady_clock::time_point now);
