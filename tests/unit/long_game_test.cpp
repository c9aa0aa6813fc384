// Long games by a random player: what must hold after every frame of the game holds (finite
// numbers, the ship within the walls, the enemy count, lives, waves, rings: support/invariants.cpp),
// and a seed plays its game again.
#include <gtest/gtest.h>

#include "game_fixture.h"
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
