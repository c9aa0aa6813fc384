// What an input does to the rules, for a reader of replays that does not run them (the world
// table's canonical form of a game): decided beside the rules' door (input/events.cpp), told here
// in terms of a replay's settings.
#pragma once

#include <SDL.h>

#include "replay/rule_settings.h"

// True when applying the event leaves the state as it is, told from the keys held (`held`,
// keyTableSize entries, kept by noteHeldKeys) and the settings: such an event may be left out.
bool changesNothing(const SDL_Event& event, const unsigned char* held, const RuleSettings& rules);
// Keeps `held` as the rules' own table of keys down after the event.
void noteHeldKeys(const SDL_Event& event, unsigned char* held);
// Whether the event toggles the rules' pause under these settings.
bool togglesPause(const SDL_Event& event, const RuleSettings& rules);
// The event as the rules take it under `named` instead of `rules`, which only name things.
void renameInput(SDL_Event& event, const RuleSettings& rules, const RuleSettings& named);
