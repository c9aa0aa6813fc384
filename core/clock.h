// The frame clock and the random helpers every rule uses.
#pragma once

#include <SDL.h>

typedef Uint32 (*TickSource)();

// Replaces the millisecond tick source (the program's own clock, SDL_GetTicks in the game, by
// default and with nullptr); tests drive the clock with it.
void setTickSource(TickSource source);

// The tick source in use.
TickSource currentTickSource();

// Seconds since SDL started, from the tick source.
float currentTime();

// A random float from 0 to 1 inclusive.
float randomUnit();
