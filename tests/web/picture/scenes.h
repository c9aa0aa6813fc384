// The fixed scenes the picture test draws the same way natively and in the browser.
#pragma once

// Starts the game in a 640x480 window, or returns false for an unknown scene name.
// Scenes: "paused" (the start screen as a new game shows it), "busy" (the benchmarks' busy scene),
// "calm" (the busy scene in the calm view).
bool knownPictureScene(const char* name);

// Sets up the named scene on the started game and draws one frame of it.
void drawPictureScene(const char* name);
