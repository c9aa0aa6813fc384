// The game's side of the page's own controls.
#pragma once

// Hands the pads to the page and sets the browser's stick layout; once, after the game has started.
void takePageInput();

extern "C" {
// Pauses (1) or resumes (0) the game, as Space does; no resuming while the picture is lost.
void webSetPaused(int paused);
}
