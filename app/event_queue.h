// SDL's event queue, drained once a frame by the game.
#pragma once

// Drains SDL's event queue through the rules' door in arrival order; at the end of play, the
// game's lines and the exit.
void handleEvents();

// Drains the event queue on the final screen: a key (not a modifier alone), a pad button or a tap
// ends the game once the screen has stood for a moment; closing the window ends it at once.
void handleFinalScreenEvents();
