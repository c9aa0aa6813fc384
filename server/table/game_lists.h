// Which list a verified game lands in, and which open games the table stops keeping: the same
// for every store, which only keeps and reads.
#pragma once

#include <cstdint>
#include <string>

#include "server/store/store.h"

struct KeptInList : AddOutcome {
    int64_t droppedBytes = 0;  // the replays of the open games this one pushed past the kept ones
};

// Keeps the game: a ranked game (or one under review) whose ticket already ranks another is kept
// open. When an open game is added and `openKeep` is above 0, the open games shown past the best
// `openKeep` go, with their replays: the new one too when it is the lowest.
KeptInList addGame(Store& store, const TableEntry& entry, const std::string& replay, int64_t openKeep = 0);
