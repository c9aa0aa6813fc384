// The state hash: every field the rules read or write moves it, the generator's included, so a
// re-simulation that strays anywhere is caught at the next checkpoint.
#include <cstring>
#include <functional>

#include "core/chance.h"
#include "core/state_hash.h"
#include "game_fixture.h"

class StateHashTest : public GameTest {};

// Flips one bit of every 4-byte word of a record in turn: each of its fields, named or not.
template <typename Record> static void eachWordChanges(const char* name, Record& record, uint64_t base) {
    static_assert(sizeof(Record) % 4 == 0, "records hold 4-byte fields");
    unsigned char* bytes = (unsigned char*)&record;
    for (size_t at = 0; at < sizeof(Record); at += 4) {
        bytes[at] ^= 1;
        EXPECT_NE(hashRulesState(), base) << name << ", word " << at / 4;
        bytes[at] ^= 1;
    }
}

TEST_F(StateHashTest, EveryFieldOfTheRulesStateChangesIt) {
    struct Case {
        const char* field;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"cameraEye", [] { game.cameraEye[2] += 1; }},
        {"keys", [] { game.keys[511] = 1; }},
        {"upgradeChance", [] { game.upgradeChance = 0.5f; }},
        {"kindWeight", [] { game.kindWeight[8] += 1; }},
        {"kindCount", [] { game.kindCount[8] += 1; }},
        {"kindChance", [] { game.kindChance[0] = 0.5f; }},
        {"kindWeightSum", [] { game.kindWeightSum += 1; }},
        {"bulletIndex", [] { game.bulletIndex += 1; }},
        {"spawnIndex", [] { game.spawnIndex += 1; }},
        {"gridLines", [] { game.gridLines += 1; }},
        {"arenaSize", [] { game.arenaSize += 1; }},
        {"floorDepth", [] { game.floorDepth += 1; }},
        {"paused", [] { game.paused = !game.paused; }},
        {"aimByStick", [] { game.aimByStick = 1; }},
        {"upgradeFlash", [] { game.upgradeFlash = 1; }},
        {"lives", [] { game.lives -= 1; }},
        {"score", [] { game.score += 100; }},
        {"highLevel", [] { game.highLevel += 1; }},
        {"tiltAboutY", [] { game.tiltAboutY += 1; }},
        {"tiltAboutX", [] { game.tiltAboutX += 1; }},
        {"enemySpeed", [] { game.enemySpeed += 0.02f; }},
        {"enemiesLeft", [] { game.enemiesLeft += 1; }},
        {"level", [] { game.level += 1; }},
        {"lastTime", [] { game.lastTime += 0.001f; }},
        {"frameTime", [] { game.frameTime += 0.001f; }},
        {"the generator drawn once", [] { randomWhole(); }},
        {"the generator seeded otherwise", [] { seedChance(game, 2); }},
        {"the generator's last ring word", [] { game.chance.ring[GameState::chanceRingSize - 1] ^= 1; }},
        {"fieldOfView", [] { game.fieldOfView += 1; }},
        {"maxTilt", [] { game.maxTilt += 1; }},
        {"joystickScale", [] { game.joystickScale *= 2; }},
        {"aimAxes", [] { game.aimAxes[1] = 5; }},
        {"pauseButton", [] { game.pauseButton = 8; }},
        {"keepScores", [] { game.keepScores = 1; }},
    };
    resetGame(7);
    const GameState start = game;
    const uint64_t base = hashRulesState();
    for (const Case& c : cases) {
        c.change();
        EXPECT_NE(hashRulesState(), base) << c.field;
        game = start;
        ASSERT_EQ(hashRulesState(), base) << "after " << c.field;
    }
    eachWordChanges("player", game.player, base);
    for (int slot : {0, enemyPoolSize - 1}) eachWordChanges("enemy", game.enemies[slot], base);
    for (int slot : {0, bulletPoolSize - 1}) eachWordChanges("bullet", game.bullets[slot], base);
}

// The drawing settings and the final screen are not in a replay's header: a game verified without
// them must meet the checkpoints recorded with them.
TEST_F(StateHashTest, WhatTheRulesNeverTouchLeavesIt) {
    resetGame(7);
    const uint64_t base = hashRulesState();
    game.calmView = 1;
    game.maxFps = 30;
    game.soundIndex = 3;
    game.finalScreen = 1;
    game.wobbleRate = 3;
    strcpy(game.soundFolder, "elsewhere/");
    EXPECT_EQ(hashRulesState(), base);
}

// Replays of the first format carry checkpoints of the hash as it was before the generator came
// into the state: that hash stays as it was, blind to the generator.
TEST_F(StateHashTest, TheFirstFormatsHashLeavesOutTheGenerator) {
    resetGame(7);
    const uint64_t first = hashRulesStateFirstFormat(), whole = hashRulesState();
    EXPECT_NE(first, whole);
    randomWhole();
    EXPECT_EQ(hashRulesStateFirstFormat(), first);
    EXPECT_NE(hashRulesState(), whole);
    game.score += 100;
    EXPECT_NE(hashRulesStateFirstFormat(), first);
}
