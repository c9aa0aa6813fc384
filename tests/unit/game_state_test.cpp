/*
 * Checks a fresh game's starting values and the table of running shares built from the enemy
 * kinds' weights.
 */
#include "core/game_state.h"

#include <gtest/gtest.h>

#include "game_fixture.h"

class GameStateTest : public GameTest {};

TEST_F(GameStateTest, StartsPausedWithFiveLivesAndNoWave) {
    EXPECT_EQ(game.paused, 1);
    EXPECT_EQ(game.lives, 5);
    EXPECT_EQ(game.level, 0);
    EXPECT_EQ(game.enemiesLeft, 0);
    EXPECT_EQ(game.score, 0);
    EXPECT_FLOAT_EQ(game.arenaSize, 2.0f);
    EXPECT_FLOAT_EQ(game.player.energy, 3.0f);
    EXPECT_FLOAT_EQ(game.player.fireInterval, 0.07f);
    EXPECT_EQ(game.player.bulletCount, 1);
}

TEST_F(GameStateTest, KindChancesAreTheRunningShareOfTheWeights) {
    // Each entry adds its own weight to those before it: 7, then 7 + 10 = 17, then 17 + 0, then 17
    // + 3 = 20, up to 47 / 47.
    const float expected[9] = {7 / 47.f, 17 / 47.f, 17 / 47.f, 20 / 47.f, 30 / 47.f,
                               34 / 47.f, 38 / 47.f, 44 / 47.f, 1.0f};
    EXPECT_EQ(game.kindWeightSum, 47);
    for (int k = 0; k < 9; k++) EXPECT_NEAR(game.kindChance[k], expected[k], 1e-6f) << "kind " << k;
    // Checked exactly, since the loop's tolerance would also accept a last share slightly under 1.
    EXPECT_EQ(game.kindChance[8], 1.0f);
    // Weight 0 makes the capacity kind undrawable at first.
    EXPECT_EQ(game.kindChance[1], game.kindChance[2]);
}
