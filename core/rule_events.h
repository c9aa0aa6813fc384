// What the rules hand to the program that runs them, and the clock they read unless told
// otherwise. Each such program defines these four: the game plays the sound, prints its lines and
// ends through quitGame and reads SDL's tick counter; a re-simulation stays silent and checks the
// game's result; so the rules never print, end the process, touch a window, a sound device or a
// file, nor link SDL.
#pragma once

#include <SDL_types.h>

// Milliseconds on the program's own clock (the game: SDL's tick counter).
Uint32 programTicks();

// A sound to start now (a file name such as "fire.wav").
void cueSound(const char* name);

// How play ended.
enum class PlayEnd {
    Left,        // Escape or the window closed: the game was not played out
    GameOver,    // the last ship lost
    NoFreeSlot,  // a wave found its 100 enemy slots full
};

// The exit status the game ends with: 1 for a wave without a free slot, else 0.
inline int endStatus(PlayEnd how) { return how == PlayEnd::NoFreeSlot ? 1 : 0; }

// Play ends (Escape, the window closed, a wave without a free slot, or the game over when no table
// is kept); the program decides what follows, and never returns to the rules.
[[noreturn]] void endGame(PlayEnd how);

// The last ship is lost and the best-games table is kept: the final screen opens.
void finishGame();
