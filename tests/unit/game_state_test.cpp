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
    EXPECT_FLOAT_EQ(game.cameraEye[2], 100);
    EXPECT_FLOAT_EQ(game.arenaSize, 2.0f);
    EXPECT_EQ(game.gridLines, 11);
    EXPECT_FLOAT_EQ(game.player.energy, 3.0f);
    EXPECT_FLOAT_EQ(game.player.fireInterval, 0.07f);
    EXPECT_EQ(game.player.bulletCount, 1);
    EXPECT_FLOAT_EQ(game.enemies[999].speed, 0.8f);
    EXPECT_FLOAT_EQ(game.enemies[0].radius, 0.05f);
    EXPECT_EQ(game.font, nullptr);
    EXPECT_EQ(game.joystick, nullptr);
}

TEST_F(GameStateTest, KindChancesAreTheRunningShareOfTheWeights) {
    const float expected[9] = {7 / 47.f, 17 / 47.f, 17 / 47.f, 20 / 47.f, 30 / 47.f,
                               34 / 47.f, 38 / 47.f, 44 / 47.f, 1.0f};
    EXPECT_EQ(game.kindWeightSum, 47);
    for (int k = 0; k < 9; k++) EXPECT_NEAR(game.kindChance[k], expected[k], 1e-6f) << "kind " << k;
    EXPECT_EQ(game.kindChance[8], 1.0f);
    // Weight 0 makes the capacity kind undrawable at first.
    EXPECT_EQ(game.kindChance[1], game.kindChance[2]);
}

TEST_F(GameStateTest, TuningDefaultsAndEmptyControls) {
    struct Case {
        const char* name;
        float actual, expected;
    };
    const Case cases[] = {
        {"fieldOfView", game.fieldOfView, 60},
        {"upgradeChance", game.upgradeChance, 0.9f},
        {"maxTilt", game.maxTilt, 60},
        {"wobbleAmplitude", game.wobbleAmplitude, 4},
        {"wobbleRate", game.wobbleRate, 2},
        {"enemySpeed", game.enemySpeed, 0.8f},
        {"joystickScale", game.joystickScale, 7e-05f},
        {"player.speed", game.player.speed, 1},
        {"player.radius", game.player.radius, 0.05f},
        {"player.bulletSpeed", game.player.bulletSpeed, 2},
        {"player.maxEnergy", game.player.maxEnergy, 5},
        {"player.energyRegen", game.player.energyRegen, 1.5f},
        {"player.shield", game.player.shield, 0},
        {"floorDepth", game.floorDepth, 0},
        {"lastTime", game.lastTime, 0},
        {"frameTime", game.frameTime, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(c.actual, c.expected) << c.name;
    for (int k = 0; k < keyTableSize; k++) ASSERT_EQ(game.keys[k], 0) << "key " << k;
    EXPECT_EQ(game.aimByStick, 0);
    EXPECT_EQ(game.upgradeFlash, 0);
    EXPECT_EQ(game.player.firing, 0);
    EXPECT_EQ(game.player.dying, 0);
    EXPECT_EQ(game.highLevel, 0);
    EXPECT_EQ(game.soundIndex, 0);
    EXPECT_EQ(game.screen, nullptr);
    for (int s = 0; s < soundRingSize; s++) EXPECT_EQ(game.soundChunks[s], nullptr) << "sound slot " << s;
    for (int i = 0; i < bulletPoolSize; i++) ASSERT_EQ(game.bullets[i].active, 0) << "bullet " << i;
    for (int i = 0; i < enemyPoolSize; i++) ASSERT_EQ(game.enemies[i].active, 0) << "enemy " << i;
    EXPECT_EQ(game.cameraEye[0], 0);
    EXPECT_EQ(game.cameraEye[1], 0);
    for (float c : game.cameraCenter) EXPECT_EQ(c, 0);
}

TEST_F(GameStateTest, KindWeightsAndColours) {
    const int weight[9] = {7, 10, 0, 3, 10, 4, 4, 6, 3};
    const float colour[9][4] = {
        {0, 0.6f, 0, 1}, {0.7f, 0.3f, 0.7f, 1}, {0.3f, 0.3f, 0.7f, 1}, {0.6f, 0, 0, 1}, {1, 1, 1, 1},
        {0, 0, 0, 1},    {0.6f, 0.6f, 0, 1},    {0.6f, 0.6f, 0, 0},    {0, 1, 1, 0.6f},
    };
    for (int k = 0; k < upgradeKindCount; k++) {
        EXPECT_EQ(game.kindWeight[k], weight[k]) << "kind " << k;
        EXPECT_EQ(game.kindCount[k], 0) << "kind " << k;
        for (int c = 0; c < 4; c++) EXPECT_EQ(game.kindColour[k][c], colour[k][c]) << "kind " << k << " part " << c;
    }
}
