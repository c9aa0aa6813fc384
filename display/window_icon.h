// The window's icon, drawn by the build from the game's own ship.
#pragma once

#include <SDL.h>

// Gives the window the icon from the data folder; must come before the video mode. A missing
// icon file is skipped silently.
void setWindowIcon();

// The icon file's picture, or null when it is missing, no BMP, or larger than an icon can be.
SDL_Surface* loadIconFile(const char* path);
