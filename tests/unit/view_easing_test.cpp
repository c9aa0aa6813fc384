// The view values that follow the game: floor depth, world tilts and camera height.
#include "core/view_easing.h"

#include "game/frame_step.h"
#include "core/game_state.h"
#include "game_fixture.h"

// Sets up the shared global game, runs the easing functions on it and compares the results with a
// double-precision model of one step, with the settled targets or with the decay over time. Some
// tests write frameTime by hand, others get it from the test clock through updateFrameClock or
// simulateFrame. Either way it must be set before the easing calls, which scale their step by it.
class ViewEasingTest : public GameTest {};

namespace {

const float cameraHeightForArenaOfTwo = 1.9543255f;  // 0.9771628 per arena unit

// One step toward the target, closing 5 * frameTime of the gap, in double precision.
float stepToward(float value, double target, float frameTime) {
    // Rounds to float only once, at the end. From 10 toward -30 at 0.02: 10 + (-40 * 0.1) = 6.
    return (float)(value + (target - value) * 5.0 * frameTime);
}

}  // namespace

TEST_F(ViewEasingTest, OneStepClosesFiveTimesFrameTimeOfTheGap) {
    struct Case {
        const char* name;
        float x, y, arenaSize;
        int dying, enemiesLeft;
        double floorTarget, tiltYTarget, tiltXTarget, cameraTarget;
    };
    // Floor targets are 0.3 per enemy left. Tilts reach 60 degrees at a wall, in proportion to
    // position over half the arena: x = 0.5 of 1 gives -30, y = 1.5 of 1.5 gives 60. Dying zeroes
    // the tilts but not the floor.
    const Case cases[] = {
        {"centre, no enemies", 0, 0, 2, 0, 0, 0, 0, 0, cameraHeightForArenaOfTwo},
        {"inside, four enemies", 0.5f, -0.25f, 2, 0, 4, 1.2, -30, -15, cameraHeightForArenaOfTwo},
        {"right wall", 1, 0, 2, 0, 1, 0.3, -60, 0, cameraHeightForArenaOfTwo},
        {"top wall of a larger arena", 0, 1.5f, 3, 0, 10, 3.0, 0, 60, 0.9771628 * 3},
        {"dying on the left wall", -1, 0, 2, 1, 2, 0.6, 0, 0, cameraHeightForArenaOfTwo},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Also brings the camera back to height 100, which the last check below starts from.
        resetGame();
        game.player.position[0] = c.x;
        game.player.position[1] = c.y;
        game.arenaSize = c.arenaSize;
        game.player.dying = c.dying;
        game.enemiesLeft = c.enemiesLeft;
        game.floorDepth = 0.5f;
        game.tiltAboutY = 10;
        game.tiltAboutX = -10;
        game.frameTime = 0.02f;
        easeFloorDepth();
        easeTilts();
        easeCameraHeight();
        EXPECT_FLOAT_EQ(game.floorDepth, stepToward(0.5f, c.floorTarget, 0.02f));
        EXPECT_FLOAT_EQ(game.tiltAboutY, stepToward(10, c.tiltYTarget, 0.02f));
        EXPECT_FLOAT_EQ(game.tiltAboutX, stepToward(-10, c.tiltXTarget, 0.02f));
        EXPECT_FLOAT_EQ(game.cameraEye[2], stepToward(100, c.cameraTarget, 0.02f));
    }
}

TEST_F(ViewEasingTest, ValuesSettleOnTheirTargets) {
    game.player.position[0] = 1;  // right wall
    game.player.position[1] = 1;  // top wall
    game.enemiesLeft = 3;
    game.frameTime = 0.016f;
    // Each step leaves 1 - 5 * 0.016 = 0.92 of the gap, so after 2000 only float rounding remains.
    for (int i = 0; i < 2000; i++) {
        easeFloorDepth();
        easeTilts();
        easeCameraHeight();
    }
    EXPECT_NEAR(game.floorDepth, 0.9, 1e-5);
    EXPECT_NEAR(game.tiltAboutY, -60, 1e-4);
    EXPECT_NEAR(game.tiltAboutX, 60, 1e-4);
    EXPECT_NEAR(game.cameraEye[2], cameraHeightForArenaOfTwo, 1e-6);
    EXPECT_EQ(game.cameraEye[0], 0);
    EXPECT_EQ(game.cameraEye[1], 0);

    // The ship still lies in the corner, so only dying can bring the tilts back to 0.
    game.player.dying = 1;
    for (int i = 0; i < 2000; i++) easeTilts();
    EXPECT_NEAR(game.tiltAboutY, 0, 1e-4);
    EXPECT_NEAR(game.tiltAboutX, 0, 1e-4);
}

TEST_F(ViewEasingTest, AZeroStepEasesNothing) {
    game.player.position[0] = 1;
    game.enemiesLeft = 5;
    // The targets differ from the starting values, so any movement would show.
    game.frameTime = 0;
    easeFloorDepth();
    easeTilts();
    easeCameraHeight();
    EXPECT_EQ(game.floorDepth, 0);
    EXPECT_EQ(game.tiltAboutY, 0);
    EXPECT_EQ(game.cameraEye[2], 100);
}

TEST_F(ViewEasingTest, CameraFallsFromAboveWithATimeConstantOfAFifthOfASecond) {
    startRunning(1000);
    for (int ms = 0; ms < 200; ms++) {
        advanceTestTicks(1);
        game.updateFrameClock();
        easeCameraHeight();
    }
    double gap = game.cameraEye[2] - cameraHeightForArenaOfTwo;
    EXPECT_NEAR(gap / (100 - cameraHeightForArenaOfTwo), 0.3660, 0.002);  // (1 - 0.005)^200, near 1/e
}

TEST_F(ViewEasingTest, InAFrameTheTiltsFollowTheShipBeforeItMovesAndTheFloorTheWaveBeforeItStarts) {
    startRunning(1000);
    game.player.position[0] = 0.5f;
    game.player.velocity[0] = 1;
    advanceTestTicks(16);
    simulateFrame();
    float ft = game.frameTime;
    ASSERT_GT(ft, 0);
    // Had the ship moved first, a 0.016 step would make the target -30.96 instead of -30.
    EXPECT_FLOAT_EQ(game.tiltAboutY, stepToward(0, -30, ft));
    EXPECT_FLOAT_EQ(game.player.position[0], 0.5f + ft);
    EXPECT_EQ(game.floorDepth, 0);  // wave 1 began after the floor was eased
    ASSERT_EQ(game.enemiesLeft, 1);

    advanceTestTicks(16);
    simulateFrame();
    // The floor now sees the one enemy of wave 1.
    EXPECT_FLOAT_EQ(game.floorDepth, stepToward(0, 0.3, game.frameTime));
}
