// The frame clock and the random helpers every rule uses.
#pragma once

#include <SDL.h>

typedef Uint32 (*TickSource)();

// Replaces the millisecond tick source (SDL_GetTicks by default); tests drive the clock with it.
void setTickSource(TickSource source);

// The tick source in use.
TickSource currentTickSource();

// Seconds since SDL started, from the tick source.
float currentTime();

// A random float from 0 to 1 inclusive.
float randomUnit();
