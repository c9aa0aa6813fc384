// The frame-rate cap: sleeping between frames on a fixed schedule, on a clock the test drives, where
// each sleep moves the clock on by what it slept.
#include <gtest/gtest.h>

#include <vector>

#include "app/player_options.h"
#include "game_fixture.h"

static Uint32 clockNow = 0;
static Uint32 wakesEarlyBy = 0;  // a sleep may wake a millisecond before its time
static std::vector<Uint32> sleeps;

static Uint32 drivenTicks() { return clockNow; }
static void drivenSleep(Uint32 ms) {
    sleeps.push_back(ms);
    clockNow += ms > wakesEarlyBy ? ms - wakesEarlyBy : 0;
}

class FrameCapTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        clockNow = 5000;
        wakesEarlyBy = 0;
        sleeps.clear();
        setFrameCapClock(drivenTicks, drivenSleep);
    }
    void TearDown() override {
        setFrameCapClock(nullptr, nullptr);
        GameTest::TearDown();
    }
};

static const double period = 1000.0 / 60;

TEST_F(FrameCapTest, WithoutACapNoFrameWaitsAndNoScheduleIsKept) {
    ASSERT_EQ(game.maxFps, 0);
    for (int frame = 0; frame < 100; frame++) waitForFrameSlot();
    EXPECT_TRUE(sleeps.empty());
    EXPECT_EQ(game.nextFrameDue, 0);
}

// 16.67 ms cannot be slept in whole milliseconds, and each sleep here wakes a millisecond early
// after 3 ms of work a frame: the frames still keep to the schedule, neither drifting nor racing.
TEST_F(FrameCapTest, FramesKeepTheCapsScheduleThoughSleepsAreWholeMillisecondsAndWakeEarly) {
    game.maxFps = 60;
    wakesEarlyBy = 1;
    const Uint32 start = clockNow;
    for (int frame = 0; frame < 60; frame++) {
        clockNow += 3;
        waitForFrameSlot();
        EXPECT_NEAR(game.nextFrameDue, start + 3 + (frame + 1) * period, 1e-6) << "frame " << frame;
        EXPECT_LE(clockNow, game.nextFrameDue) << "frame " << frame << " came late";
        EXPECT_GT(clockNow + 3, game.nextFrameDue) << "frame " << frame << " came early";
    }
    // A second of frames took a second.
    EXPECT_GE(clockNow - start, 998u);
    EXPECT_LE(clockNow - start, 1003u);
}

// A frame a little late is made up by the next ones; a stall, or the tick counter wrapping after 49
// days, starts the schedule afresh: one period from now, not a burst of frames to catch up.
TEST_F(FrameCapTest, ALateFrameIsMadeUpAndAStallStartsTheScheduleAfresh) {
    const struct {
        const char* what;
        Uint32 clockAfter;  // the clock when the next frame asks, from the last frame's due time
        bool afresh;
    } cases[] = {
        {"three periods late", 50, false},
        {"a stall of 200 ms", 200, true},
        {"the counter wrapped round", 4294967000u, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        game = GameState();
        game.maxFps = 60;
        clockNow = 5000;
        for (int frame = 0; frame < 5; frame++) waitForFrameSlot();
        const double lastDue = game.nextFrameDue;
        clockNow = (Uint32)lastDue + c.clockAfter;
        const Uint32 asked = clockNow;
        sleeps.clear();
        waitForFrameSlot();
        if (c.afresh) {
            EXPECT_NEAR(game.nextFrameDue, asked + period, 1e-6);
            EXPECT_EQ(sleeps, std::vector<Uint32>{(Uint32)period}) << "the frame after a stall waits its period";
        } else {
            EXPECT_NEAR(game.nextFrameDue, lastDue + period, 1e-6);
            EXPECT_TRUE(sleeps.empty()) << "a late frame slept";
        }
    }
}
