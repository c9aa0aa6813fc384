// Bringing up SDL, the font, the display and the mixer.
#pragma once

// What the command line asks for.
struct LaunchOptions {
    int width = 640;   // pixels
    int height = 480;  // pixels
    int windowed = 0;  // "-window": same mode, not full screen
    int silent = 0;    // "-nosound": leave the audio device closed
};

// Scans the arguments after the program name; unknown ones are ignored.
LaunchOptions readCommandLine(int argc, char** argv);

// The platform's path for the game font.
const char* const gameFontName = "FONTS:_ttf/Vera.ttf";

// Where the game font really lives: TILTSHOT_FONT when set, else the system's Vera.
const char* resolveFontPath(const char* name);

// Runs every start-up step in order; a fatal failure ends the program.
void startGame(int argc, char** argv);
