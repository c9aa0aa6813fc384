// The window's icon, drawn by the build from the game's own ship.
#pragma once

#include <SDL.h>

#include "core/path_room.h"

// Gives the window the icon from the first of the data folders that holds one; must come before
// the video mode. A missing icon file is skipped silently.
void setWindowIcon(const char (*folders)[pathRoom], int count);

// The icon file's picture, or null when it is missing, no BMP, or larger than an icon can be.
SDL_Surface* loadIconFile(const char* path);
