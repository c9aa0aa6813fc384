// Recording the game as it is played, into a replay file written as the game goes.
#pragma once

#include <SDL.h>

#include <cstddef>
#include <cstdint>

// Opens FILE and writes the replay's header from the game's settings and the seed. On failure
// says why in one line and returns false; the game is then played unrecorded.
bool startRecording(const char* path, uint32_t seed);

// Each call is a no-op unless a recording runs.
void recordEvent(const SDL_Event& event);
void recordFrameStart();  // just before a simulated frame: its first clock reading opens it
void recordFrameEnd();    // just after: a checkpoint once a second, and what is kept goes to disk
void finishRecording(int status);  // the game's end, with its result; closes the file

bool isRecording();

// Starts the recording again from SEED, as if it had started so: only while it holds nothing but
// its header (no event, no clock reading) and nothing has drawn from the rules' generator since it
// was seeded with the recorded seed. Else false, and nothing changes.
bool restartRecordingFromSeed(uint32_t seed);

// A recording runs and holds nothing but its header yet.
bool recordingTookNothing();

// HOOK runs once per recording, just before it takes its first event or clock reading: the last
// moment it may still be restarted.
void setBeforeFirstTake(void (*hook)());

// HOOK is handed the bytes as they reach the file, at their place in it; a recording started again
// hands its header again at 0.
void setRecordingTap(void (*hook)(size_t at, const char* data, size_t length));

// The file the last recording went to (empty if none started), and whether it holds the whole
// game: written to its result and closed without an error.
const char* recordedPath();
bool recordingComplete();
