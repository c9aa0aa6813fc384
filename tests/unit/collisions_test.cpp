// Bullets against enemies and items, items against the ship, rams, scoring and the next wave.
#include <cmath>

#include "rules_support.h"

// The tests build scenes by hand from placed enemies, items and bullets, step the rules by one or
// more frames, and check the pool slots and counters in the shared game state. The clock starts at
// 2 s, so expiry times are read against that. enemiesLeft is kept above zero wherever a scene must
// stand alone, because a frame that begins with none left starts the next wave. Loops that call
// resetGame start the run and set the wave again, since the reset undoes SetUp.
class CollisionsTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        startRunning(2000);
        game.level = game.highLevel = 1;
    }
};

// A frame of about 0.1 s: a bullet at speed 2.0 moves 0.2, twice an enemy's width.
static void longFrame() {
    frameAfter(100);
    // The frame clock turns a step over 0.1 s into zero, so this proves the step was kept: 2.1f -
    // 2.0f comes out just under 0.1. A failed ASSERT leaves only this function, and the calling
    // test goes on.
    ASSERT_GT(game.frameTime, 0.0999f);
}

struct SweepCase {
    const char* name;
    float x, y;  // enemy position; the bullet runs from (-0.1, 0.5) to (0.1, 0.5)
    bool hit;
};

TEST_F(CollisionsTest, SweptTestCatchesWhatLiesBetweenTwoPositions) {
    // Enemies about 0.02 from the path or from one of its ends are hit. Those 0.06 to the side or
    // 0.1 beyond an end are missed, so the sweep must neither widen the path nor lengthen it.
    const SweepCase cases[] = {
        {"jumped over", 0.0f, 0.52f, true},
        {"at the new position", 0.12f, 0.5f, true},
        {"at the old position", -0.12f, 0.49f, true},
        {"beside the path", 0.0f, 0.56f, false},
        {"ahead", 0.2f, 0.5f, false},
        {"behind", -0.2f, 0.5f, false},
    };
    for (const SweepCase& c : cases) {
        SCOPED_TRACE(c.name);
        resetGame();
        startRunning(2000);
        game.level = 1;
        // With no drops a shot enemy's slot goes inactive. A drop would keep it active as an item
        // and spoil the check on active below.
        game.upgradeChance = 0;
        placeEnemy(40, c.x, c.y);
        game.enemiesLeft = 1;
        placeBullet(7, -0.1f, 0.5f, 2, 0);
        longFrame();
        EXPECT_EQ(game.bullets[7].active, c.hit ? 0 : 1);
        EXPECT_EQ(game.enemies[40].exploding, c.hit ? 1 : 0);
        EXPECT_EQ(game.enemies[40].active, c.hit ? 0 : 1);
        EXPECT_EQ(game.score, c.hit ? 100 : 0);
    }
}

TEST_F(CollisionsTest, OneBulletDestroysTwoOverlappingEnemiesAndBothScore) {
    game.upgradeChance = 0;
    placeEnemy(3, 0.0f, 0.52f);
    placeEnemy(70, 0.01f, 0.48f);
    // One more than the two placed, so that two kills leave 1 and the count shows that each was
    // taken off once.
    game.enemiesLeft = 3;
    // The path passes 0.02 below one enemy and 0.02 above the other. The bullet is spent only
    // after every enemy has been tested, or the second would survive.
    placeBullet(0, -0.1f, 0.5f, 2, 0);
    longFrame();
    EXPECT_EQ(game.enemies[3].exploding, 1);
    EXPECT_EQ(game.enemies[70].exploding, 1);
    EXPECT_EQ(game.enemiesLeft, 1);
    EXPECT_EQ(game.score, 200);
    EXPECT_EQ(game.bullets[0].active, 0);
}

TEST_F(CollisionsTest, BulletIsSpentOnAnItemAndTheItemStays) {
    GameState::Enemy& item = placeEnemy(12, 0.0f, 0.5f);
    item.isUpgrade = 1;
    // Far past the frame's end at 2.1 s, so the item can't vanish by expiring.
    item.expireTime = 10;
    game.enemiesLeft = 1;
    placeBullet(5, -0.1f, 0.5f, 2, 0);
    longFrame();
    EXPECT_EQ(game.bullets[5].active, 0);
    EXPECT_EQ(item.active, 1);
    EXPECT_EQ(item.isUpgrade, 1);
    EXPECT_EQ(item.exploding, 0);
    EXPECT_EQ(game.score, 0);
    EXPECT_EQ(game.enemiesLeft, 1);
}

struct ItemCase {
    const char* name;
    float x;           // the ship is at the origin
    float expireTime;  // the frame ends at 2.1 s
    int activeAfter;
    int livesAfter;
};

TEST_F(CollisionsTest, ItemsExpireOrAreCollectedEvenInTheirLastFrame) {
    // The ship collects at 0.03 and not at 0.5, and 2.05 has passed when the frame ends at 2.1.
    // The last row has both at once: collecting must win, giving the sixth life.
    const ItemCase cases[] = {
        {"lying", 0.5f, 5.0f, 1, 5},
        {"expired", 0.5f, 2.05f, 0, 5},
        {"collected", 0.03f, 5.0f, 0, 6},
        {"collected as it expires", 0.03f, 2.05f, 0, 6},
    };
    for (const ItemCase& c : cases) {
        SCOPED_TRACE(c.name);
        resetGame();
        startRunning(2000);
        game.level = 1;
        game.enemiesLeft = 1;
        GameState::Enemy& item = placeEnemy(20, c.x, 0);
        item.isUpgrade = 1;
        item.upgradeKind = ExtraLife;
        item.upgradeValue = 0.75f;
        // The size a drop of this value gets: 0.05 * (1.5 - 0.75) = 0.0375.
        item.radius = 0.0375f;
        item.expireTime = c.expireTime;
        longFrame();
        EXPECT_EQ(item.active, c.activeAfter);
        EXPECT_EQ(game.lives, c.livesAfter);
        // Five lives at the start, so this is 1 if the item was collected and 0 if not.
        EXPECT_EQ(game.kindCount[ExtraLife], c.livesAfter - 5);
        EXPECT_EQ(game.upgradeFlash, c.livesAfter - 5);
    }
}

TEST_F(CollisionsTest, NewItemIsUntouchableAndStillDuringItsFirstTenthOfASecond) {
    game.upgradeChance = 100;  // every shot enemy drops
    // The upward speed of 0.2 would show as 0.002 a frame if the new item moved while it explodes.
    GameState::Enemy& slot = placeEnemy(9, 0.3f, 0.0f, 0.0f, 0.2f);
    game.enemiesLeft = 2;
    // In 10 ms the bullet goes from 0.29 to 0.31, across the enemy at 0.3.
    placeBullet(0, 0.29f, 0.0f, 2, 0);
    frameAfter(10);
    ASSERT_EQ(slot.isUpgrade, 1);
    ASSERT_EQ(slot.active, 1);
    ASSERT_EQ(slot.exploding, 1);
    // A more valuable item is smaller: radius 0.05 at value 0.5, down to 0.025 at value 1.
    EXPECT_NEAR(slot.radius, 0.05f * (1.5f - slot.upgradeValue), 1e-7f);
    EXPECT_GE(slot.upgradeValue, 0.5f);
    EXPECT_LE(slot.upgradeValue, 1.0f);
    EXPECT_GE(slot.expireTime - game.lastTime, 3.0f);
    EXPECT_LE(slot.expireTime - game.lastTime, 6.0f);
    float y = slot.position[1];
    // The ship is put right on the item, so it would be collected in the first frame that allows
    // it.
    game.player.position[0] = slot.position[0];
    game.player.position[1] = slot.position[1];
    while (game.lastTime - slot.explodeTime <= 0.1f) {
        frameAfter(10);
        ASSERT_EQ(slot.position[1], y);
        ASSERT_EQ(game.kindCount[slot.upgradeKind], 0);
    }
    // The frame that ends the explosion does nothing else with the slot.
    EXPECT_EQ(slot.exploding, 0);
    // Still there with the ship on top of it; collecting waits for the next frame.
    EXPECT_EQ(slot.active, 1);
    frameAfter(10);
    EXPECT_EQ(slot.active, 0);
    EXPECT_EQ(game.kindCount[slot.upgradeKind], 1);
    EXPECT_EQ(game.upgradeFlash, 1);
}

struct RamCase {
    float shield;
    float shieldAfter;
    bool dies;
};

TEST_F(CollisionsTest, RamCostsOneShieldAndScoresNothingOrDestroysTheShip) {
    // Any shield above zero survives a ram and pays a whole 1, even if that takes it below zero:
    // 0.3 becomes -0.7. At zero or below the ship dies, and dying sets the shield to 0.
    const RamCase cases[] = {{0.3f, -0.7f, false}, {1.7f, 0.7f, false}, {0.0f, 0.0f, true}, {-0.7f, 0.0f, true}};
    for (const RamCase& c : cases) {
        SCOPED_TRACE(c.shield);
        resetGame();
        startRunning(2000);
        game.level = 1;
        game.player.shield = c.shield;
        GameState::Enemy& e = placeEnemy(30, 0.02f, 0.0f);
        game.enemiesLeft = 2;
        frameAfter(10);
        EXPECT_FLOAT_EQ(game.player.shield, c.shieldAfter);
        EXPECT_EQ(game.player.dying, c.dies ? 1 : 0);
        EXPECT_EQ(game.lives, c.dies ? 4 : 5);
        // The enemy that destroys the ship is not destroyed itself, and still counts in
        // enemiesLeft.
        EXPECT_EQ(e.active, c.dies ? 1 : 0);
        EXPECT_EQ(e.exploding, c.dies ? 0 : 1);
        EXPECT_EQ(e.isUpgrade, 0);
        EXPECT_EQ(game.enemiesLeft, c.dies ? 2 : 1);
        EXPECT_EQ(game.score, 0);
    }
}

TEST_F(CollisionsTest, NextWaveFollowsTheLastEnemyShotOrRammed) {
    for (bool ram : {false, true}) {
        SCOPED_TRACE(ram ? "ram" : "shot");
        resetGame();
        startRunning(2000);
        game.level = game.highLevel = 1;
        game.upgradeChance = 0;
        game.enemiesLeft = 1;
        if (ram) {
            game.player.shield = 1;
            placeEnemy(1, 0.02f, 0.0f);
        } else {
            placeEnemy(1, 0.5f, 0.5f);
            placeBullet(0, 0.45f, 0.5f, 2, 0);
        }
        frameAfter(10);
        ASSERT_EQ(game.enemiesLeft, 0);
        // The kill and the new wave are never in the same frame: the wave starts in the next one,
        // which finds enemiesLeft at 0.
        ASSERT_EQ(game.level, 1);
        frameAfter(10);
        EXPECT_EQ(game.level, 2);
        EXPECT_EQ(game.enemiesLeft, 2);
        EXPECT_EQ(activeEnemyCount(), 2);
    }
}

TEST_F(CollisionsTest, ShotScoresMoreOnLaterWaves) {
    // 100 points on wave 1 and 5 more for each wave after it: wave 30 gives 100 + 29 * 5 = 245.
    const int points[][2] = {{1, 100}, {2, 105}, {10, 145}, {30, 245}};
    for (const auto& p : points) {
        SCOPED_TRACE(p[0]);
        resetGame();
        startRunning(2000);
        game.level = p[0];
        game.score = 1000;
        game.enemiesLeft = 2;
        placeEnemy(60, 0.5f, 0.5f);
        placeBullet(0, 0.45f, 0.5f, 2, 0);
        frameAfter(10);
        EXPECT_EQ(game.score, 1000 + p[1]);
    }
}
