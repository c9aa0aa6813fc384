// Bringing up SDL, the font, the display and the mixer.
#pragma once

#include "app/launch_options.h"

// Scans the arguments after the program name; unknown ones are ignored.
LaunchOptions readCommandLine(int argc, char** argv);

// The platform's path for the game font.
const char* const gameFontName = "FONTS:_ttf/Vera.ttf";

// Where the game font really lives: TILTSHOT_FONT when set, else the system's Vera.
const char* resolveFontPath(const char* name);

// Runs every start-up step in order; a fatal failure ends the program.
void startGame(int argc, char** argv);

// The seed the random generator was given at start-up.
unsigned launchSeed();

// Seeds the game afresh before its first frame (a seed the world table's server chose).
void reseedGame(unsigned newSeed);
