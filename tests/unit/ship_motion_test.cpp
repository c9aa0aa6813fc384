// Ship movement, the wall clamp and aiming by stick, driven through real events and frames.
#include <cmath>

#include "app/event_queue.h"
#include "input/events.h"
#include "rules_support.h"

// Each test queues SDL key or axis events, has handleEvents() turn them into game state, then
// steps the clock and a frame together and reads game.player. Events must be handled before the
// frame meant to show them. The fixture starts the clock at 1000 ms and holds the waves back, so
// no enemy arrives to disturb the ship. All state sits in the global game, so cases looped within
// one test inherit whatever the last one left.
class ShipMotionTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        startRunning(1000);
        holdWaves();
    }
};

struct WallCase {
    SDLKey key;
    int arenaGrowths;
    int axis;
    float wall;  // where the ship must come to rest
};

TEST_F(ShipMotionTest, HeldArrowStopsAtTheWallThatGrowsWithTheArena) {
    // A wall starts at 1.0 and moves out 0.2 per growth, so two growths put the lower one at -1.4.
    const WallCase cases[] = {
        {SDLK_RIGHT, 0, 0, 1.0f},
        {SDLK_LEFT, 0, 0, -1.0f},
        {SDLK_UP, 1, 1, 1.2f},
        {SDLK_DOWN, 2, 1, -1.4f},
    };
    for (const WallCase& c : cases) {
        SCOPED_TRACE(c.wall);
        // No case releases its key, so each starts from a reset game, which then needs its clock
        // and wave hold again.
        resetGame();
        startRunning(1000);
        holdWaves();
        for (int i = 0; i < c.arenaGrowths; i++) game.applyUpgrade(ArenaGrowth, 0.75f);
        pushKey(SDL_KEYDOWN, c.key);
        handleEvents();
        // 2 s at speed 1 outlasts the longest way, 1.4; checking every frame catches an overshoot
        // that is later pulled back.
        for (int frame = 0; frame < 100; frame++) {
            frameAfter(20);
            ASSERT_LE(std::fabs(game.player.position[c.axis]), std::fabs(c.wall) + 1e-6f) << "frame " << frame;
        }
        EXPECT_FLOAT_EQ(game.player.position[c.axis], c.wall);
        EXPECT_EQ(game.player.position[1 - c.axis], 0.0f);
        // Pressed against the wall the ship keeps its velocity.
        EXPECT_EQ(std::fabs(game.player.velocity[c.axis]), 1.0f);
    }
}

TEST_F(ShipMotionTest, TwoArrowsMoveAtFullSpeedOnBothAxes) {
    pushKey(SDL_KEYDOWN, SDLK_UP);
    pushKey(SDL_KEYDOWN, SDLK_RIGHT);
    handleEvents();
    frameAfter(50);
    float step = game.frameTime;
    // Without this a zero step would satisfy the equalities below.
    ASSERT_GT(step, 0.049f);
    EXPECT_FLOAT_EQ(game.player.position[0], step);
    EXPECT_FLOAT_EQ(game.player.position[1], step);
    EXPECT_NEAR(std::hypot(game.player.position[0], game.player.position[1]), std::sqrt(2.0) * step, 1e-6);
    EXPECT_EQ(game.player.position[2], 0.0f);
}

TEST_F(ShipMotionTest, StalledFrameMovesNothing) {
    game.player.position[0] = 0.3f;
    pushKey(SDL_KEYDOWN, SDLK_LEFT);
    handleEvents();
    frameAfter(150);  // over 0.1 s: the step becomes 0
    EXPECT_EQ(game.frameTime, 0.0f);
    // The clock still advances, 1.0 + 0.15, so the stall is not carried into the next frame.
    EXPECT_FLOAT_EQ(game.lastTime, 1.15f);
    EXPECT_EQ(game.player.position[0], 0.3f);
}

TEST_F(ShipMotionTest, WreckDriftsPastTheWalls) {
    game.player.position[0] = 0.9f;
    game.player.position[1] = -0.9f;
    pushKey(SDL_KEYDOWN, SDLK_RIGHT);
    pushKey(SDL_KEYDOWN, SDLK_DOWN);
    handleEvents();
    game.killPlayer();
    // 25 frames at speed 1 add 0.5 to 0.9, well past the wall at 1.0.
    runFor(500, 20);  // still a wreck: respawn needs more than 0.6 s
    ASSERT_EQ(game.player.dying, 1);
    EXPECT_NEAR(game.player.position[0], 1.4f, 1e-3f);
    EXPECT_NEAR(game.player.position[1], -1.4f, 1e-3f);
}

struct StickCase {
    const char* name;
    // Axis 2 is negative upwards, axis 4 positive to the right; angles run anticlockwise from the
    // right.
    Sint16 axis2, axis4;
    float angle;
};

TEST_F(ShipMotionTest, AimingStickSetsTheFiringAngle) {
    const float halfPi = 1.5707963f;
    const StickCase cases[] = {
        {"right", 0, 32767, 0.0f},
        {"up", -32768, 0, halfPi},
        {"left", 0, -32768, 3.1415926f},
        {"down", 32767, 0, 3 * halfPi},
        {"up-right", -32767, 32767, halfPi / 2},
    };
    for (const StickCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Matches no expected angle, so a stick that is ignored fails.
        game.player.aimAngle = 1.234f;
        pushAxis(4, c.axis4);
        pushAxis(2, c.axis2);
        handleEvents();
        frameAfter(10);
        EXPECT_NEAR(game.player.aimAngle, c.angle, 1e-6f);
    }
}

TEST_F(ShipMotionTest, CentredStickKeepsTheLastAngle) {
    pushAxis(2, -32768);
    pushAxis(4, 0);
    handleEvents();
    frameAfter(10);
    ASSERT_NEAR(game.player.aimAngle, 1.5707963f, 1e-6f);
    pushAxis(2, 0);
    handleEvents();
    // The stick still aims, so the kept angle comes from ignoring its centre, not from aiming
    // being switched off.
    ASSERT_EQ(game.aimByStick, 1);
    frameAfter(10);
    EXPECT_NEAR(game.player.aimAngle, 1.5707963f, 1e-6f);
}
