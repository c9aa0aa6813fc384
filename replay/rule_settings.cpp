/*
 * Copies the settings field by field into the global game state and back; a field added to one
 * function needs its line in the other.
 */
#include "replay/rule_settings.h"

#include "core/game_state.h"

void applyRuleSettings(const RuleSettings& settings) {
    game.aimAxes[0] = settings.aimAxes[0];
    game.aimAxes[1] = settings.aimAxes[1];
    game.pauseButton = settings.pauseButton;
    game.lives = settings.lives;
    game.keepScores = settings.keepScores;
}

RuleSettings ruleSettingsInPlay() {
    RuleSettings settings;
    settings.aimAxes[0] = game.aimAxes[0];
    settings.aimAxes[1] = game.aimAxes[1];
    settings.pauseButton = game.pauseButton;
    // This is the starting count only as long as game.lives has not changed since.
    settings.lives = game.lives;
    settings.keepScores = game.keepScores;
    return settings;
}
