// The steps of running a replay, shared by its re-simulation and its watching.
#pragma once

#include <cstdint>
#include <string>

#include "replay/replay_format.h"
#include "core/rule_events.h"

// Why a replay can go no further: its game ended (status, how) or the replay is at fault (fault).
struct ReplayEnding {
    int status = 0;
    std::string fault;
    PlayEnd how = PlayEnd::Left;
};

// Makes the decoder the running replay: the rules' clock readings come from it from now on.
void beginReplay(ReplayDecoder& d, bool quiet);
void endReplay();

// Where a running replay stands apart from its decoder and the rules' state: set aside between
// two stretches of a game that arrives piece by piece, so one process can carry several games.
struct ReplayRunState {
    bool tickPending = false, started = false, faulted = false;
    uint32_t pendingTick = 0, firstTick = 0, lastTick = 0;
    std::string faultFound;
    int scoreAtFault = 0, waveAtFault = 0;
};
ReplayRunState replayRunState();
// After beginReplay: carries on from `state` instead of a game's start.
void resumeReplayRun(const ReplayRunState& state);

// Applies one operation of the recording; a frame takes the clock readings it makes. True when the
// replay can go no further, and why in `stop`; the result (score, wave) then stands as it stood
// where the fault was found.
bool applyOp(const ReplayOp& op, ReplayEnding& stop);

// After the rules ended the game: the fault if the recording does not end there with the same
// result, else empty.
std::string checkEnd(int status);

// Where the replay stands: "M:SS" from its first frame; whether that frame has run and its clock.
std::string timeInGame();
bool replayStarted();
uint32_t replayFirstTick();
uint32_t replayLastTick();
// A watcher catching up runs silent, as a re-simulation does.
void quietReplay(bool quiet);
