// What can be told of a submitted replay without re-simulating it: its header and the shape of
// every operation, read on the request's own thread; and the game it holds, apart from its bytes.
#pragma once

#include <cstdint>
#include <string>

#include "replay/replay_format.h"

enum class ReplayShape {
    Sound,         // worth re-simulating
    Unreadable,    // not a replay, damaged, cut short or padded: 400
    TestSettings,  // recorded under a test setting such as TILTSHOT_LIVES: 422
    TooLong,       // more frames than the table takes: 422
};

// More checkpoints than this between two frames is padding: the game writes at most one after a
// frame, and a copy with each written twice is still taken.
const int mostCheckpointsAfterFrame = 2;
// More events that change nothing than this between two frames is padding: SDL's queue holds 128.
const int mostIdleEventsBeforeFrame = 256;
// More frames than this at one clock reading is padding: even at a thousand frames a second a
// millisecond holds one or two.
const int mostFramesAtOneReading = 64;
// The kept copy holds a checkpoint at most once in this many frames: the game writes one a second,
// so honest games at 16 frames a second or more keep every one, and re-simulating a game costs
// what its frames cost whatever was written between them.
const int framesBetweenKeptCheckpoints = 16;

struct ReplayCheck {
    ReplayShape shape = ReplayShape::Unreadable;
    std::string error;
    ReplayHeader header;
    long frames = 0;
    // The game in one encoding whatever bytes carried it: no event that changes nothing, the
    // smallest numbers, checkpoints thinned, the version text the server's reading. This is what
    // is re-simulated and kept.
    std::string canonical;
    // The game's name: SHA-256 of what its re-simulation depends on (seed, the settings as the
    // rules act on them, inputs and clock readings, result), as 64 lowercase hex digits.
    std::string gameId;
    // Its last clock reading minus its first, in ms: how long the game took on the player's clock.
    uint32_t clockSpanMs = 0;
    // The game time the rules stepped, in ms: the span less its stalls (steps over 0.1 s, which
    // the rules take as 0) and the time spent paused.
    uint32_t steppedMs = 0;
    // How many times the game went into its paused state (it starts paused: the first press plays).
    int pauses = 0;
    // The most input changes within any 10 s of its clock (see InputCadence).
    int inputChanges = 0;
};

ReplayCheck checkReplayShape(const std::string& bytes, long maxFrames);

// The version text as the table shows it: one the game has been released as, else empty.
std::string shownVersion(const std::string& written);
