// Wave spawning: counts, slots, places, headings, speeds and the no-slot exit.
#include <cmath>

#include "core/clock.h"
#include "app/game_end.h"
#include "rules_support.h"

// Starts waves on a prepared global game and inspects the enemy pool afterwards. Some tests call
// startNextWave directly, with the level, speed and occupied slots set beforehand; another empties
// the pool and lets a simulated frame start the next wave. When a wave finds too few slots the
// process exits, so that test makes the call in child processes.
class WavesTest : public GameTest {};

static const double pi = 3.14159265358979;

// Angle between a velocity and the nearer of the two axes.
static double angleFromAxes(const float* v) {
    // The absolute values fold every heading into the first quadrant, and the smaller of the angle
    // and its complement is at most 45 degrees: headings of 10, 80 and 170 degrees all give 10.
    double a = std::atan2(std::fabs(v[1]), std::fabs(v[0]));
    return std::min(a, pi / 2 - a);
}

// The spawn line lies 0.25 outside the wall. An arena of size 2 gives 1 + 0.25 = 1.25, and each
// growth adds 0.4 to the size, hence 0.2 to the line.
struct WaveCase {
    int level;  // the wave to start
    int arenaGrowths;
    float edge;  // distance of the spawn line from the centre
};

TEST_F(WavesTest, WaveBringsItsNumberOfEnemiesJustOutsideAnEdgeOnDiagonalHeadings) {
    const WaveCase cases[] = {{1, 0, 1.25f}, {5, 0, 1.25f}, {5, 1, 1.45f}, {40, 0, 1.25f}, {100, 2, 1.65f}};
    for (const WaveCase& c : cases) {
        SCOPED_TRACE(c.level);
        resetGame(7 + c.level);
        for (int i = 0; i < c.arenaGrowths; i++) game.applyUpgrade(ArenaGrowth, 0.75f);
        // startNextWave raises the level itself, so the game is set to the wave before.
        game.level = c.level - 1;
        game.enemySpeed = 0.9f;
        // Slots still showing an explosion are free to take.
        for (int slot = 1; slot <= 3; slot++) game.enemies[slot].exploding = 1;
        game.startNextWave();
        EXPECT_EQ(game.level, c.level);
        EXPECT_EQ(game.enemiesLeft, c.level);
        EXPECT_EQ(activeEnemyCount(), c.level);
        // The search starts after slot 0 and takes the exploding slot 1; its explosion ends at once.
        EXPECT_EQ(game.enemies[1].active, 1);
        EXPECT_EQ(game.enemies[1].exploding, 0);
        float half = game.arenaSize / 2;
        for (int slot = 0; slot < enemyPoolSize; slot++) {
            const GameState::Enemy& e = game.enemies[slot];
            if (!e.active) continue;
            SCOPED_TRACE(slot);
            EXPECT_LT(slot, spawnSlotCount);
            EXPECT_EQ(e.exploding, 0);
            EXPECT_EQ(e.isUpgrade, 0);
            EXPECT_EQ(e.radius, 0.05f);
            EXPECT_EQ(e.speed, 0.9f);
            // Picks the axis on which the enemy sits at the spawn line, 0 for a left or right edge
            // and 1 for top or bottom; the other coordinate must lie within the arena.
            int onEdge = std::fabs(std::fabs(e.position[0]) - c.edge) < 1e-6f ? 0 : 1;
            EXPECT_NEAR(std::fabs(e.position[onEdge]), c.edge, 1e-6f);
            EXPECT_LE(std::fabs(e.position[1 - onEdge]), half);
            EXPECT_NEAR(std::hypot(e.velocity[0], e.velocity[1]), 0.9, 1e-6);
            // Headings keep at least 22.5 degrees away from both axes.
            EXPECT_GE(angleFromAxes(e.velocity), pi / 8 - 1e-6);
        }
        // The wave flies at the speed it found, and the increase of 0.02 applies to the next one.
        EXPECT_FLOAT_EQ(game.enemySpeed, 0.92f);
    }
}

TEST_F(WavesTest, EachClearedWaveIsOneLargerAndFaster) {
    startRunning(1000);
    frameAfter(10);
    EXPECT_EQ(game.level, 1);
    EXPECT_EQ(game.highLevel, 1);
    EXPECT_EQ(game.enemiesLeft, 1);
    EXPECT_EQ(game.enemies[1].active, 1);
    EXPECT_EQ(game.enemies[1].speed, 0.8f);
    EXPECT_FLOAT_EQ(game.enemySpeed, 0.82f);
    const float speeds[] = {0.82f, 0.84f, 0.86f};
    for (int wave = 2; wave <= 4; wave++) {
        SCOPED_TRACE(wave);
        // Both the pool and the count are cleared: a zero count starts the wave, and enemies left
        // active would spoil the count of active ones below.
        for (GameState::Enemy& e : game.enemies) e.active = 0;
        game.enemiesLeft = 0;
        frameAfter(10);
        EXPECT_EQ(game.level, wave);
        EXPECT_EQ(game.highLevel, wave);
        EXPECT_EQ(activeEnemyCount(), wave);
        for (const GameState::Enemy& e : game.enemies)
            if (e.active) EXPECT_FLOAT_EQ(e.speed, speeds[wave - 2]);
    }
    EXPECT_FLOAT_EQ(game.enemySpeed, 0.88f);
}

// Wave 100 still fits, so there are 100 slots to spawn in. Wave 101 needs one more, and 95 items
// leave five slots for the six enemies of wave 6.
struct NoSlotCase {
    const char* name;
    int level;          // the wave before
    int slotsTaken;     // items lying in slots 0 upwards
    const char* output;
};

TEST_F(WavesTest, WaveWithoutAFreeSlotEndsTheGameWithStatusOne) {
    const NoSlotCase cases[] = {
        {"wave 101", 100, 0, "DAmn diggity.\nScore: 4321\nHigh level: 101\n"},
        {"items hold the slots", 5, 95, "DAmn diggity.\nScore: 4321\nHigh level: 6\n"},
    };
    for (const NoSlotCase& c : cases) {
        SCOPED_TRACE(c.name);
        resetGame();
        game.level = c.level;
        game.highLevel = c.level;
        game.score = 4321;
        for (int slot = 0; slot < c.slotsTaken; slot++) {
            game.enemies[slot].active = 1;
            game.enemies[slot].isUpgrade = 1;
        }
        float speed = game.enemySpeed;
        game.startNextWave();
        EXPECT_EQ(game.playEnd, PlayEnd::NoFreeSlot);
        EXPECT_EQ(endStatus(game.playEnd), 1);
        // The wave stops where it found no room: the rest of it never ran.
        EXPECT_EQ(game.enemiesLeft, 0);
        EXPECT_EQ(game.enemySpeed, speed);
        // The game's lines and exit status.
        ChildRun run = runInChild([] { leavePlay(game.playEnd); });
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, c.output);
    }
}
