// Replays in the browser: every game recorded beside the stored table, watched in the page, and
// replay files taken in and given out by the page.
#pragma once

// Whether the game may start: the page has settled its seed (one from the world table, or the
// game's own). Asked each frame until it has; the game starts in the frame it answers true.
bool gameSeedSettled();

// Starts recording this game as the last game, from the page's seed when it gave one; once, when the
// page's input settings are in force.
void recordPageGame();

// Before the game's frame: keeps the final screen, which a replay watched from it replaces, to show
// it again when the watcher leaves.
void keepFinalScreen();

// Tells the page, once a frame, whether a replay is being watched.
void notePageWatching();

// From start-up on: a replay watched from the final screen goes back to it at its end.
void keepFinalScreenAtWatchEnd();
