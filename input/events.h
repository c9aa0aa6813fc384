// Keyboard and joystick events, applied at once to the game state.
#pragma once

#include <SDL.h>

// The rules' one door for input: an event that changes the rules (a key, a pad's axis or button,
// or the window closed) is handed to the recorder, when one listens, then applied. True when it
// ended play (game.playEnd): the caller takes no further input then.
bool takeInput(const SDL_Event& event);

// The recorder the door hands each input to first; nullptr for none.
void setInputRecorder(void (*recorder)(const SDL_Event& event));
void (*inputRecorder())(const SDL_Event& event);

// Applies the event alone, unrecorded: what the door does after the recorder.
void applyEvent(const SDL_Event& event);

// Whether applying the event can change anything: only those are recorded.
bool changesRules(const SDL_Event& event);

// Whether applying the event would leave every field of the state as it is, whatever the state:
// told from the keys the rules hold down (`held`, keyTableSize entries, kept by noteHeldKeys) and
// the aiming axes alone. Only such events may be left out of a game without changing it.
bool changesNothing(const SDL_Event& event, const unsigned char* held, const int aimAxes[2]);
// Whether the rules toggle their pause on the event: Space, or the pad's pause button.
bool togglesPause(const SDL_Event& event, int pauseButton);
// Keeps `held` as the rules' own table of keys down after the event.
void noteHeldKeys(const SDL_Event& event, unsigned char* held);
// The event as the rules would take it were the settings that only name things (the aiming axes,
// the pause button) `named` instead of `axes` and `pause`: a pad's buttons told apart only as the
// rules tell them (the pause button, the four fire directions, any other), every release the same.
void renameInput(SDL_Event& event, const int axes[2], int pause, const int namedAxes[2], int namedPause);

void onKeyDown(SDL_keysym keysym);
void onKeyUp(SDL_keysym keysym);
