// Keyboard and joystick events, applied at once to the game state.
#pragma once

#include <SDL.h>

// Drains SDL's event queue and applies every event in arrival order.
void handleEvents();

void onKeyDown(SDL_keysym keysym);
void onKeyUp(SDL_keysym keysym);
