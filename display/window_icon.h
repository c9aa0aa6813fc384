// The window's icon, drawn by the build from the game's own ship.
#pragma once

// Gives the window the icon from the data folder; must come before the video mode. A missing
// icon file is skipped silently.
void setWindowIcon();
