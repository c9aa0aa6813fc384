// The steps of running a replay, shared by its re-simulation and its watching.
#pragma once

#include <cstdint>
#include <string>

#include "app/replay_format.h"
#include "core/rule_events.h"

// Thrown out of the rules when the replay can go no further: its game ended (status, how) or the
// replay is at fault (fault).
struct ReplayStop {
    int status;
    std::string fault;
    PlayEnd how = PlayEnd::Left;
};

// Makes the decoder the running replay: the rules' clock readings come from it from now on.
void beginReplay(ReplayDecoder& d, bool quiet);
void endReplay();

// Applies one operation of the recording; a frame takes the clock readings it makes. Throws
// ReplayStop when the replay can go no further.
void applyOp(const ReplayOp& op);

// After the rules ended the game: the fault if the recording does not end there with the same
// result, else empty.
std::string checkEnd(int status);

// Where the replay stands: "M:SS" from its first frame; whether that frame has run and its clock.
std::string timeInGame();
bool replayStarted();
uint32_t replayFirstTick();
