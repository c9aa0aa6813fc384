// The game's side of the page's own controls.
#pragma once

// Hands the pads to the page and sets the browser's stick layout; once, after the game has started.
void takePageInput();

extern "C" {
// The page shows what changed (the pause, the final screen, a replay watched, the picture lost) at
// once: its own frame callback runs before the game's, and none runs while the picture is lost.
void showPageState();

// Pauses (1) or resumes (0) the game, as Space does; no resuming while the picture is lost.
void webSetPaused(int paused);
}
