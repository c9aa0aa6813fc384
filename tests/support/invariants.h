// What must hold after every frame of any game, whatever the player does.
#pragma once

#include <cstdint>
#include <string>

// What the checker remembers from one frame to the next.
struct InvariantTracker {
    int lastHighLevel = 0;
    bool seen = false;  // a frame of this game has been checked
    int lastLives = 0;
    int lastExtraLives = 0;
    int wasDying = 0;
};

// Checks the whole record after a frame: empty when all holds, else what broke first.
std::string checkInvariants(InvariantTracker& tracker);

// A checksum of everything in the record that the rules own (no handles or pointers).
uint64_t stateChecksum();
