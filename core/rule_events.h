// What the rules hand to the program that runs them, and the clock they read unless told
// otherwise. Each such program defines these three: the game plays the sound, opens its final
// screen and reads SDL's tick counter; a re-simulation stays silent. How play ended is state
// (core/play_end.h) the program reads after each step, so the rules always return: they never
// print, end the process, throw, touch a window, a sound device or a file, nor link SDL.
#pragma once

#include <SDL_types.h>

#include "core/play_end.h"

// Milliseconds on the program's own clock (the game: SDL's tick counter).
Uint32 programTicks();

// A sound to start now (a file name such as "fire.wav").
void cueSound(const char* name);

// The last ship is lost and the best-games table is kept: the final screen opens (the game), or
// nothing (a replay, which reads the game over after its step). Returns to the rules.
void finishGame();
