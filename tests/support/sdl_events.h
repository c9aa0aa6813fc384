// SDL events as the real devices deliver them, for tests and scripted players to push.
#pragma once

#include <SDL.h>

// Event types are passed wide: the browser build's SDL numbers them past 255.
SDL_Event keyEvent(Uint32 type, SDLKey sym);
SDL_Event axisEvent(Uint8 axis, Sint16 value);
SDL_Event buttonEvent(Uint32 type, Uint8 button);
