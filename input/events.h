// Keyboard and joystick events, applied at once to the game state.
#pragma once

#include <SDL.h>

// Drains SDL's event queue and applies every event in arrival order.
void handleEvents();

// The rules' one door for input: a key, a pad's axis or button, or the window closed.
void applyEvent(const SDL_Event& event);

// Whether applying the event can change anything: only those are recorded.
bool changesRules(const SDL_Event& event);

// Whether applying the event would leave every field of the state as it is, whatever the state:
// told from the keys the rules hold down (`held`, keyTableSize entries, kept by noteHeldKeys) and
// the aiming axes alone. Only such events may be left out of a game without changing it.
bool changesNothing(const SDL_Event& event, const unsigned char* held, const int aimAxes[2]);
// Keeps `held` as the rules' own table of keys down after the event.
void noteHeldKeys(const SDL_Event& event, unsigned char* held);

void onKeyDown(SDL_keysym keysym);
void onKeyUp(SDL_keysym keysym);

// Drains the event queue on the final screen: a key (not a modifier alone), a pad button or a tap
// ends the game once the screen has stood for a moment; closing the window ends it at once.
void handleFinalScreenEvents();
