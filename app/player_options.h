// Options for players beyond the screen size: help, version, pad layout and a frame-rate cap.
#pragma once

#include <SDL.h>

#include "app/launch_options.h"

// Reads the player option at argv[i], if it is one, with its values; returns the last position used.
int readPlayerOption(int argc, char** argv, int i, LaunchOptions& options);

// Notes an option that needs another which is not there (-day without -world) as a bad value.
void checkOptionPairs(LaunchOptions& options);

// Whether the text is a world table's address the game takes: http:// or https://, a host, and no
// query, fragment, blank or control character.
bool isWorldUrl(const char* url);

// Prints help or the version and exits 0, or tells a bad value and exits 1; else returns.
void answerBeforeStart(const LaunchOptions& options);

// Hands the rules' settings (the pad layout, the table, TILTSHOT_LIVES), the frame-rate cap and the
// calm view to the game.
void applyPlayerOptions(const LaunchOptions& options);

// Sleeps until the next frame is due under the frame-rate cap; returns at once without one.
void waitForFrameSlot();

// The millisecond clock and the sleep the cap uses, SDL_GetTicks and SDL_Delay by default and with
// nullptr; tests drive both.
void setFrameCapClock(Uint32 (*ticks)(), void (*sleep)(Uint32 ms));
