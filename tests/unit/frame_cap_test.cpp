// The frame-rate cap: sleeping between frames on a fixed schedule, on SDL's real tick counter.
#include <gtest/gtest.h>

#include "app/player_options.h"
#include "game_fixture.h"

class FrameCapTest : public GameTest {};

TEST_F(FrameCapTest, WithoutACapNoFrameWaitsAndNoScheduleIsKept) {
    ASSERT_EQ(game.maxFps, 0);
    for (int frame = 0; frame < 100; frame++) waitForFrameSlot();
    EXPECT_EQ(game.nextFrameDue, 0);
}

TEST_F(FrameCapTest, FramesComeNoFasterThanTheCapOnAScheduleThatRestartsAfterAStall) {
    game.maxFps = 60;  // a frame every 16.67 ms: sleeps of whole milliseconds cannot hit it exactly
    const double period = 1000.0 / 60;
    Uint32 start = SDL_GetTicks();
    for (int frame = 0; frame < 12; frame++) waitForFrameSlot();
    // Only a lower bound: a loaded machine may be slower, never faster.
    EXPECT_GE(SDL_GetTicks() - start, 195u);
    // A sleep that wakes a little before the frame was due does not drift nor restart the
    // schedule: the next frame is due exactly one period after the last.
    double due = game.nextFrameDue;
    waitForFrameSlot();
    EXPECT_NEAR(game.nextFrameDue, due + period, 1e-9);

    // A stall far longer than a frame is not made up for with a burst of frames.
    SDL_Delay(200);
    Uint32 before = SDL_GetTicks();
    waitForFrameSlot();
    EXPECT_GE(game.nextFrameDue, before + period);
    EXPECT_LE(game.nextFrameDue, SDL_GetTicks() + period);
    EXPECT_GE(SDL_GetTicks() - before, 16u) << "the frame after a stall still waits its period";
}
