// What the rules hand to the program that runs them. Each such program defines these three:
// the game plays the sound and ends through quitGame, a re-simulation stays silent and checks
// the game's result, so the rules never touch a window, a sound device or a file.
#pragma once

// A sound to start now (a file name such as "fire.wav").
void cueSound(const char* name);

// The program ends: Escape, the window closed, a wave without a free slot, or the game over
// when no table is kept.
[[noreturn]] void endGame(int status);

// The last ship is lost and the best-games table is kept: the final screen opens.
void finishGame();
