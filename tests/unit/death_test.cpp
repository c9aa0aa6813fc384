// Losing the ship, the wreck, the respawn into an easier wave and the game over.
#include "core/clock.h"
#include "app/game_end.h"
#include "rules_support.h"

// SetUp puts every test at tick 2000. Ticks are milliseconds while the game's own times are
// seconds, so this is 2.0 on the game's clock.
class DeathTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        startRunning(2000);
    }
};

// Frames of 10 ms while the ship is a wreck; returns how long it stayed one.
static float runUntilRespawn() {
    // The time of death is copied first, so the result does not depend on what the respawn does to
    // deathTime. The loop also gives up 2 s after the death, so a wreck that never clears fails a
    // check instead of looping on.
    float died = game.player.deathTime;
    while (game.player.dying && game.lastTime - died < 2) frameAfter(10);
    return game.lastTime - died;
}

TEST_F(DeathTest, KillingTheShipSpendsALifeAndEmptiesTheShield) {
    game.player.shield = -0.7f;
    game.player.firing = 1;
    game.player.velocity[0] = 0.5f;
    game.score = 300;
    game.level = 3;
    game.enemiesLeft = 2;
    // The clock moves 5 ms but no frame runs, so the 2.005 expected below shows that the death is
    // stamped from the clock and not from the last frame.
    advanceTestTicks(5);
    game.killPlayer();
    EXPECT_EQ(game.player.dying, 1);
    EXPECT_EQ(game.player.shield, 0.0f);
    EXPECT_EQ(game.lives, 4);
    EXPECT_FLOAT_EQ(game.player.deathTime, 2.005f);
    EXPECT_EQ(game.player.firing, 0);
    EXPECT_EQ(game.player.velocity[0], 0.5f);
    EXPECT_EQ(game.score, 300);
    EXPECT_EQ(game.level, 3);
    EXPECT_EQ(game.enemiesLeft, 2);
}

// A level at death and the level the respawn must start. In the cases below levels 1 and 5 stay, 7
// and 10 drop by one and 20 drops by three.
struct RespawnCase {
    int level;
    int nextLevel;
};

TEST_F(DeathTest, WreckRespawnsAfterMoreThanSixTenthsIntoAnEasierEmptiedWave) {
    const RespawnCase cases[] = {{1, 1}, {5, 5}, {7, 6}, {10, 9}, {20, 17}};
    for (const RespawnCase& c : cases) {
        SCOPED_TRACE(c.level);
        // SetUp runs once for the whole test, so each case has to rebuild the game itself.
        resetGame();
        startRunning(2000);
        game.level = game.highLevel = c.level;
        game.enemySpeed = 1.0f;  // what the wave after this one would get
        game.enemiesLeft = c.level;
        placeEnemy(5, 0.8f, 0.8f, 0.1f, 0);
        // The reference stays bound to slot 500, so the checks after the respawn read whatever
        // that slot holds by then. The times of 100 s here and on slot 600 lie far beyond this
        // test's clock, which leaves the respawn as the thing that clears both.
        GameState::Enemy& item = placeEnemy(500, 0.2f, 0.2f);
        item.isUpgrade = 1;
        item.expireTime = 100;
        game.enemies[600].exploding = 1;
        game.enemies[600].explodeTime = 100;
        game.player.shield = 1.5f;
        game.player.position[0] = 0.4f;
        game.player.position[1] = -0.3f;
        game.player.velocity[0] = 1.0f;
        game.killPlayer();

        float wreckTime = runUntilRespawn();
        // With 10 ms frames the first one past 0.6 s comes at about 0.61 s, and the upper bound
        // leaves room for float rounding.
        EXPECT_GT(wreckTime, 0.6f);
        EXPECT_LT(wreckTime, 0.62f);
        EXPECT_EQ(game.player.dying, 0);
        EXPECT_EQ(game.player.firing, 0);
        for (int axis = 0; axis < 3; axis++) {
            EXPECT_EQ(game.player.position[axis], 0.0f);
            EXPECT_EQ(game.player.velocity[axis], 0.0f);
        }
        EXPECT_EQ(game.player.shield, 0.0f);
        EXPECT_EQ(game.lives, 4);
        EXPECT_EQ(game.level, c.nextLevel);
        EXPECT_EQ(game.highLevel, c.level);
        EXPECT_EQ(game.enemiesLeft, c.nextLevel);
        EXPECT_EQ(activeEnemyCount(), c.nextLevel);
        EXPECT_EQ(item.active, 0);
        EXPECT_EQ(item.isUpgrade, 0);
        EXPECT_EQ(game.enemies[600].exploding, 0);
        // 0.04 slower first, then the new wave's usual 0.02 faster.
        for (const GameState::Enemy& e : game.enemies)
            if (e.active) EXPECT_FLOAT_EQ(e.speed, 0.96f);
        // The wave just started got 1.0 - 0.04 = 0.96, and the stored speed then rose to 0.96 +
        // 0.02 = 0.98 for the wave after it.
        EXPECT_FLOAT_EQ(game.enemySpeed, 0.98f);
    }
}

TEST_F(DeathTest, WreckLevelsTheWorldAndStaysUntouchable) {
    holdWaves();
    game.player.position[0] = 1.0f;
    game.player.position[1] = 1.0f;
    game.tiltAboutY = -60;
    game.tiltAboutX = 60;
    game.killPlayer();
    placeEnemy(20, 1.0f, 1.0f);  // right on the wreck
    // 550 ms stays short of the 0.6 s respawn, which would end the wreck and empty the enemy
    // slots.
    runFor(550, 10);
    ASSERT_EQ(game.player.dying, 1);
    // 55 steps closing 5 % of the gap each: 0.95^55 of the tilt is left.
    EXPECT_NEAR(game.tiltAboutY, -60 * 0.0595f, 0.1f);
    EXPECT_NEAR(game.tiltAboutX, 60 * 0.0595f, 0.1f);
    EXPECT_EQ(game.lives, 4);
    EXPECT_EQ(game.enemies[20].active, 1);
}

TEST_F(DeathTest, FirstFourDeathsRespawnAndTheFifthEndsTheGame) {
    game.level = 1;
    game.highLevel = 4;
    game.score = 777;
    for (int death = 1; death <= 4; death++) {
        game.killPlayer();
        runUntilRespawn();
        ASSERT_EQ(game.player.dying, 0) << "death " << death;
        // The game starts with five lives, so the deaths in this loop leave 4, 3, 2 and 1.
        ASSERT_EQ(game.lives, 5 - death);
    }
    game.killPlayer();
    runUntilRespawn();
    EXPECT_EQ(game.playEnd, PlayEnd::GameOver);
    // leavePlay ends the process, so it runs in a child whose exit status and output can be
    // checked here.
    ChildRun run = runInChild([] { leavePlay(game.playEnd); });
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "Score: 777\nHigh level: 4\n");
}

TEST_F(DeathTest, ExtraLifePostponesTheGameOver) {
    game.lives = 1;
    // The upgrade lifts one life to two, so the first death leaves one and the ship respawns.
    game.applyUpgrade(ExtraLife, 0.8f);
    game.killPlayer();
    runUntilRespawn();
    EXPECT_EQ(game.player.dying, 0);
    EXPECT_EQ(game.lives, 1);
    game.killPlayer();
    // Losing the last life does not end play by itself. That happens once the wreck's time has run
    // out.
    EXPECT_EQ(game.playEnd, PlayEnd::Playing);
    runUntilRespawn();
    EXPECT_EQ(game.playEnd, PlayEnd::GameOver);
    EXPECT_EQ(endStatus(game.playEnd), 0);
}
