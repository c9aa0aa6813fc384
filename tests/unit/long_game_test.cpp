// Long games by a random player, and the checker that watches them.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "core/game_state.h"
#include "game_fixture.h"
#include "invariants.h"
#include "scripted_player.h"

class LongGameTest : public GameTest {};

// 100 000 frames without the picture (the drawn long game runs in the display tests):
// keys, sticks at any value, buttons 0 to 15 and pauses, with clock steps of 0 to 150 ms.
TEST_F(LongGameTest, HundredThousandRandomFramesKeepEveryInvariant) {
    ScriptedGameResult result = playScriptedGame(20261215, 100000, 0);
    EXPECT_EQ(result.violation, "");
    EXPECT_EQ(result.frames, 100000);
    // The script must really play: lose ships and clear waves.
    EXPECT_GT(result.deaths, 5);
    EXPECT_GE(result.highestLevel, 3);
    RecordProperty("deaths", result.deaths);
    RecordProperty("highestLevel", result.highestLevel);
    RecordProperty("games", result.games);
}

TEST_F(LongGameTest, SameSeedGivesTheSameGame) {
    uint64_t first = playScriptedGame(77, 20000, 0).checksum;
    uint64_t again = playScriptedGame(77, 20000, 0).checksum;
    uint64_t other = playScriptedGame(78, 20000, 0).checksum;
    EXPECT_EQ(first, again);
    EXPECT_NE(first, other);
}

// Each fault is planted in a game that has been running a while; the checker must name it.
TEST_F(LongGameTest, CheckerCatchesEachBrokenRule) {
    struct Fault {
        const char* name;
        std::function<void()> plant;
    };
    const Fault faults[] = {
        {"enemy velocity NaN", [] { game.enemies[0].velocity[1] = NAN; }},
        {"bullet position infinite", [] { game.bullets[999].position[0] = INFINITY; }},
        {"live ship past the right wall", [] { game.player.position[0] = game.arenaSize * 0.5f + 0.001f; }},
        {"enemy count one short", [] { game.enemiesLeft -= 1; }},
        {"enemy in slot 100", [] {
             game.enemies[100].active = 1;
             game.enemiesLeft += 1;
         }},
        {"life from nowhere", [] { game.lives = 6 + game.kindCount[ExtraLife]; }},
        {"highest wave lowered", [] { game.highLevel -= 1; }},
    };
    for (const Fault& fault : faults) {
        startScriptedGame(3);
        ScriptBytes script(3);
        InvariantTracker tracker;
        game.paused = 0;
        for (int frame = 0; frame < 200; frame++) {
            playScriptedFrame(script, false);
            ASSERT_EQ(checkInvariants(tracker), "") << "before planting " << fault.name;
        }
        game.paused = 0;
        if (game.enemiesLeft == 0) game.startNextWave();
        ASSERT_EQ(checkInvariants(tracker), "");
        fault.plant();
        EXPECT_NE(checkInvariants(tracker), "") << fault.name;
    }
}

TEST_F(LongGameTest, WreckMayDriftPastTheWalls) {
    startScriptedGame(5);
    InvariantTracker tracker;
    game.player.dying = 1;
    game.player.position[0] = 3 * game.arenaSize;
    EXPECT_EQ(checkInvariants(tracker), "");
}
