// Chance for the rules: the GNU C library's rand() sequence after srand(seed), drawn from the
// generator held in the game's state, so nothing outside the rules can move it and every build
// (the browser's too) plays the same game from the same seed.
#pragma once

#include <cstdint>

struct GameState;

// Starts the state's generator as srand(seed) starts the library's.
void seedChance(GameState& state, uint32_t seed);

// The next value from 0 to 2^31 - 1, as rand() would give it.
int randomWhole();

// A random float from 0 to 1 inclusive.
float randomUnit();
