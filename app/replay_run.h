// Running a recorded game again: re-simulated without a window to check it, or watched.
#pragma once

#include <string>
#include <vector>

#include "app/replay_format.h"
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

// Plays the replay in the game's window with its sounds; Space pauses, f runs four times as fast,
// Escape leaves. The window must be open and the replay loaded.
[[noreturn]] void watchReplay(const LoadedReplay& replay);

// Watching a frame at a time, for a host that runs its own frame loop (the browser's). Starts
// from a replay loaded without fault; each watchFrame takes the watcher's keys, runs the
// recording up to the time shown and draws, and at the watched game's end leaves as
// watchReplay does.
void startWatching(const LoadedReplay& replay);
void watchFrame();
bool watching();
// Sets the game afresh, keeping what start-up opened, and starts watching the replay.
void watchAfresh(const LoadedReplay& replay);
// From the final screen: the game just played, watched from its start in the same window. Sets the
// game afresh and starts watching FILE; false, with one line on standard error, when it
// cannot be watched.
bool startWatchingLastGame(const char* path);
// Leaves the replay where it stands without ending the program, for a host that shows again what
// it showed before.
void stopWatching();
// A host's way to keep the program going at a watched game's sound end: the keeper answers true
// when it has put back what the replay replaced.
void setWatchEndKeeper(bool (*keeper)());
// The watcher's own pause, which the recorded game knows nothing of.
bool watchHeld();
void holdWatch(bool hold);

// Sets the game up as the recorded one started: its settings and its seed.
void applyReplayHeader(const ReplayHeader& header);

// What the running replay does with the rules' end of the game; false when no replay runs.
bool replayHandlesEnd(PlayEnd how);
bool replayIsSilent();
