// The frame-rate cap: sleeping between frames on a fixed schedule, on SDL's real tick counter.
#include <gtest/gtest.h>

#include "core/player_options.h"
#include "game_fixture.h"

class FrameCapTest : public GameTest {};

TEST_F(FrameCapTest, WithoutACapNoFrameWaitsAndNoScheduleIsKept) {
    ASSERT_EQ(game.maxFps, 0);
    for (int frame = 0; frame < 100; frame++) waitForFrameSlot();
    EXPECT_EQ(game.nextFrameDue, 0);
}

TEST_F(FrameCapTest, FramesComeNoFasterThanTheCapOnAScheduleThatRestartsAfterAStall) {
    game.maxFps = 50;  // a frame every 20 ms
    Uint32 start = SDL_GetTicks();
    for (int frame = 0; frame < 10; frame++) waitForFrameSlot();
    // Only a lower bound: a loaded machine may be slower, never faster.
    EXPECT_GE(SDL_GetTicks() - start, 190u);
    // Whole-millisecond sleeps do not drift: each frame is due exactly 20 ms after the last.
    double due = game.nextFrameDue;
    waitForFrameSlot();
    EXPECT_DOUBLE_EQ(game.nextFrameDue, due + 20);

    // A stall far longer than a frame is not made up for with a burst of frames.
    SDL_Delay(200);
    Uint32 before = SDL_GetTicks();
    waitForFrameSlot();
    EXPECT_GE(game.nextFrameDue, before + 20.0);
    EXPECT_LE(game.nextFrameDue, SDL_GetTicks() + 20.0);
    EXPECT_GE(SDL_GetTicks() - before, 19u) << "the frame after a stall still waits its period";
}
