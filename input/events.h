// Keyboard and joystick events, applied at once to the game state.
#pragma once

#include <SDL.h>

// Drains SDL's event queue and applies every event in arrival order.
void handleEvents();

// The rules' one door for input: a key, a pad's axis or button, or the window closed.
void applyEvent(const SDL_Event& event);

// Whether applying the event can change anything: only those are recorded.
bool changesRules(const SDL_Event& event);

void onKeyDown(SDL_keysym keysym);
void onKeyUp(SDL_keysym keysym);

// Drains the event queue on the final screen: a key (not a modifier alone), a pad button or a tap
// ends the game once the screen has stood for a moment; closing the window ends it at once.
void handleFinalScreenEvents();
