// SDL events as the real devices deliver them, for tests and scripted players to push.
#pragma once

#include <SDL.h>

SDL_Event keyEvent(Uint8 type, SDLKey sym);
SDL_Event axisEvent(Uint8 axis, Sint16 value);
SDL_Event buttonEvent(Uint8 type, Uint8 button);
