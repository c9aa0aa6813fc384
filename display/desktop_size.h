// The size of the desktop the game will open on, asked of the display server before SDL starts.
#pragma once

// True when a display answers; its screen's size in pixels then goes into width and height
// (0 where the platform cannot tell).
bool queryDesktopSize(int& width, int& height);
