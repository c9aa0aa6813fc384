// What can be told of a submitted replay without re-simulating it: its header and the shape of
// every operation, read on the request's own thread.
#pragma once

#include <string>

#include "app/replay_format.h"

enum class ReplayShape {
    Sound,         // worth re-simulating
    Unreadable,    // not a replay, damaged or cut short: 400
    TestSettings,  // recorded under a test setting such as TILTSHOT_LIVES: 422
    TooLong,       // more frames than the table takes: 422
};

struct ReplayCheck {
    ReplayShape shape = ReplayShape::Unreadable;
    std::string error;
    ReplayHeader header;
    long frames = 0;
};

ReplayCheck checkReplayShape(const std::string& bytes, long maxFrames);
