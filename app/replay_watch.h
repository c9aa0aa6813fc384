// Watching a replay in the game's window, paced by its own clock.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "replay/replay_run.h"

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
// How much of the watched recording has been shown, and how long it lasts, in ms of its own clock.
double watchShownMs();
double watchLengthMs();
// The watcher's own pause, which the recorded game knows nothing of.
bool watchHeld();
void holdWatch(bool hold);

// Watching a game played now, whose recording grows: started from the bytes so far (1), or not yet
// (0: they end inside the header), or never (-1, with the fault). Sets the game afresh; the bytes
// held are caught up at once, then followed at the game's pace, waiting, not ending, when they run
// out.
int startWatchingLive(const std::vector<unsigned char>& bytes, const std::string& name, std::string& fault);
// More of its recording, as it comes; and none will come after (the recording must end where it stands).
void growWatched(const unsigned char* bytes, size_t length);
void endWatchedGrowth();
size_t watchedLength();
bool watchingLive();
// The clock of the newest frame run, in ms from the first; -1 while a catch-up is under way (or
// nothing is watched): how a benchmark sees a late joiner reach the live picture.
double watchFollowingMs();
