// The frame clock and the random helpers every rule uses.
#pragma once

#include <SDL.h>

#include "core/chance.h"

typedef Uint32 (*TickSource)();

// Replaces the millisecond tick source (the program's own clock, SDL_GetTicks in the game, by
// default and with nullptr); tests drive the clock with it.
void setTickSource(TickSource source);

// The tick source in use.
TickSource currentTickSource();

// Seconds since SDL started, from the tick source.
float currentTime();
// A clock reading in the seconds the rules count.
float secondsOfTick(Uint32 tick);
// The step the rules take from one reading to the next: 0 over a stall (more than 0.1 s) or a
// clock gone back.
float frameStep(float now, float last);
