// A live game checked as its bytes come: their shape and the game's pace read first, then the
// rules run over them, the game's state set aside between bundles. The rules live in one global
// state, so the games of this process take turns at it.
#pragma once

#include <cstdint>
#include <string>

#include "core/game_state.h"
#include "core/play_end.h"
#include "replay/replay_format.h"
#include "replay/replay_steps.h"

struct LivePaceLimits {
    int64_t aheadMs = 2000;      // the game's clock past the wall since the ticket
    int64_t behindMs = 2000;     // the game's clock behind the wall, past the least it has been
    int64_t stallMs = 30000;     // stalls and pauses together that count as played time
    long maxFrames = 432000;
};

// What the bytes tell of the game's clock, read as a reader of replays reads it.
struct LiveClock {
    bool clockRead = false;
    uint32_t firstTick = 0, lastTick = 0;
    bool paused = true, toggleReads = false;
    float ruleClock = 0;
    double steppedSeconds = 0;
    unsigned char held[keyTableSize] = {};
    long frames = 0;
    int framesAtReading = 0, idleHere = 0, checkpointsHere = 0, pauses = 0;
    int64_t lagBaseMs = INT64_MAX;  // the least the game has been behind the wall
};

struct LiveSim {
    std::string bytes;  // the server's copy
    bool headerRead = false;
    ReplayHeader header;
    // The decoder's place: every operation before `at` has been checked and run.
    size_t at = 0;
    uint32_t decoderTick = 0;
    GameState state;
    ReplayRunState run;
    LiveClock clock;
    bool stopped = false;  // the rules ended the game; its result is awaited or checked
    int stopStatus = 0;
    PlayEnd how = PlayEnd::Left;
    int score = 0, wave = 0;
};

struct LiveStep {
    enum Kind { Going, Ended, Cut } kind = Going;
    std::string reason;   // why it was cut
    bool pacing = false;  // cut for its pace
    bool complete = true; // ended at game over (a game left before its end is not ranked)
};

// Checks and runs what the copy holds past the last call. `wallMs`: the wall time since the
// ticket, at the bytes' arrival; with `pace` false (the copy read again from the store) the pace
// is not judged again.
LiveStep advanceLive(LiveSim& sim, int64_t wallMs, bool pace, const LivePaceLimits& limits);

// The game's clock so far: its span, ms.
int64_t livePlayedMs(const LiveSim& sim);
