// What the SDL 1.2 library in use is told around opening the video mode: where to draw, whether the
// compatibility library's scaling pass is worth its cost, and the window's name.
#pragma once

#include "core/startup.h"

// Call before SDL_Init. With no display to reach and no video driver chosen, limits SDL to X11 so
// that SDL_Init fails plainly instead of falling back to a text-mode driver that writes over the
// terminal; and settles the compatibility library's scaling pass for the mode the options ask for.
void prepareVideoDriver(const LaunchOptions& options);

// Switches sdl12-compat's scaling pass off when the mode will already have the size drawn (a window,
// or full screen at the desktop's size; a desktop size of 0 is unknown); a value the user set is kept.
void chooseCompatScaling(const LaunchOptions& options, int desktopWidth, int desktopHeight);

// True when the picture needs no scaling to fill what SDL opens for these options.
bool modeMatchesDrawing(const LaunchOptions& options, int desktopWidth, int desktopHeight);

// Gives the window its name, for task bars; call after SDL_Init, before the mode is set.
void nameWindow();
