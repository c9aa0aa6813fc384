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

// What holds a ranked game under review: past what people reach or keep up. 0 in score or
// inputRate: no bound.
struct ReviewBounds {
    long wave = 101;
    int64_t score = 0;
    long inputRate = 0;  // input changes a second, sustained over 10 s of the game's clock
};
// Why the game waits for the operator's word ("wave 101", "score above N", "N input changes a
// second"), the reasons joined with "; "; empty when nothing holds it. `inputChanges`: the most
// within any 10 s (ReplayCheck::inputChanges).
std::string reviewReason(const TableEntry& entry, int inputChanges, const ReviewBounds& bounds);
