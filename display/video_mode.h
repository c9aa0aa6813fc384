// What the SDL 1.2 library in use is told around opening the video mode: where to draw, the
// window's name, and whether the compatibility library's scaling pass is worth its cost.
#pragma once

#include <SDL.h>

#include "core/startup.h"

// With no display to reach and no video driver chosen, limits SDL to X11 so that SDL_Init fails
// plainly instead of falling back to a text-mode driver that writes over the terminal.
void keepVideoOffTerminal();

// Names the window and, when the mode will already have the size drawn, switches off the
// compatibility library's scaling pass (a value the user set is kept). Call before the mode is set.
void prepareVideoMode(const LaunchOptions& options, const SDL_VideoInfo* info);

// True when the picture needs no scaling to fill what SDL opens for these options.
bool modeMatchesDrawing(const LaunchOptions& options, int desktopWidth, int desktopHeight);
