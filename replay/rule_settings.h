// The settings the rules read that are chosen before a game starts. A replay carries them, so the
// game, its recording and its re-simulation each go through these two functions and cannot
// disagree on which there are.
#pragma once

struct RuleSettings {
    int aimAxes[2] = {2, 4};  // joystick axes of the aiming stick: across, up-down
    int pauseButton = 9;      // joystick button
    int lives = 5;            // at the start
    int keepScores = 0;       // the best-games table is kept: the game ends on the final screen
};

// Hands the settings to the game.
void applyRuleSettings(const RuleSettings& settings);

// The settings the game runs with now.
RuleSettings ruleSettingsInPlay();
