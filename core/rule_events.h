// What the rules hand to the program that runs them, and the clock they read unless told
// otherwise. Each such program defines these four: the game plays the sound, ends through quitGame
// and reads SDL's tick counter; a re-simulation stays silent and checks the game's result; so the
// rules never touch a window, a sound device or a file, nor link SDL.
#pragma once

#include <SDL_types.h>

// Milliseconds on the program's own clock (the game: SDL's tick counter).
Uint32 programTicks();

// A sound to start now (a file name such as "fire.wav").
void cueSound(const char* name);

// The program ends: Escape, the window closed, a wave without a free slot, or the game over
// when no table is kept.
[[noreturn]] void endGame(int status);

// The last ship is lost and the best-games table is kept: the final screen opens.
void finishGame();
