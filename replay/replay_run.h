// Running a recorded game again: re-simulated without a window to check it, or step by step for
// the game's watching (app/replay_watch.h).
#pragma once

#include <string>
#include <vector>

#include "replay/replay_format.h"
#include "core/rule_events.h"

// A replay file read whole into memory, its header read and its operations checked for shape.
struct LoadedReplay {
    std::string path;
    std::vector<unsigned char> bytes;
    ReplayHeader header;
    std::string error;  // empty when the file can be run
};

// Reads FILE (at most replayMaxFileSize bytes); a fault is told in `error`.
LoadedReplay loadReplay(const char* path);

// Re-simulates the replay as fast as it goes, prints the two result lines of the game it finds,
// and exits 0 when the game is complete and every checkpoint and the result agree, else names
// FILE and the fault on standard error and exits 2.
[[noreturn]] void verifyReplay(const char* path);

// Like verifyReplay over bytes already in memory (the fuzzer, the server): returns instead of
// exiting; `how` tells how the re-simulated game ended when it ended.
int verifyReplayBytes(const unsigned char* data, size_t size, std::string& fault, PlayEnd* how = nullptr);

// Sets the game up as the recorded one started: its settings and its seed.
void applyReplayHeader(const ReplayHeader& header);

// Whether a replay runs now, and whether it runs silent (re-simulated, not watched).
bool replayRuns();
bool replayIsSilent();
