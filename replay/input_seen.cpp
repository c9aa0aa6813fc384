/*
 * Answers questions about an input under a replay's settings by taking the aiming axes and pause
 * button out of RuleSettings and calling the same-named functions in input/events.
 */
#include "replay/input_seen.h"

#include "input/events.h"

bool changesNothing(const SDL_Event& event, const unsigned char* held, const RuleSettings& rules) {
    return changesNothing(event, held, rules.aimAxes);
}

bool togglesPause(const SDL_Event& event, const RuleSettings& rules) { return togglesPause(event, rules.pauseButton); }

void renameInput(SDL_Event& event, const RuleSettings& rules, const RuleSettings& named) {
    renameInput(event, rules.aimAxes, rules.pauseButton, named.aimAxes, named.pauseButton);
}
