// The frame clock, the pause's effect on it, and the rules' chance.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/clock.h"
#include "game/frame_step.h"
#include "core/game_state.h"
#include "game_fixture.h"
#include "app/event_queue.h"
#include "input/events.h"

class ClockTest : public GameTest {};

TEST_F(ClockTest, CurrentTimeIsTheTickCountInSecondsRoundedToFloat) {
    const Uint32 ticks[] = {0, 1, 1500, 123456, 86400000, 0xFFFFFFFFu};
    for (Uint32 ms : ticks) {
        setTestTicks(ms);
        EXPECT_EQ(currentTime(), (float)(ms / 1000.0)) << ms << " ms";
    }
    setTestTicks(1500);
    EXPECT_EQ(currentTime(), 1.5f);
}

TEST_F(ClockTest, DefaultTickSourceIsSdlsCounter) {
    setTickSource(nullptr);
    Uint32 before = SDL_GetTicks();
    float now = currentTime();
    Uint32 after = SDL_GetTicks();
    EXPECT_GE(now, (float)(before / 1000.0));
    EXPECT_LE(now, (float)(after / 1000.0));
}

TEST_F(ClockTest, StepsOverATenthOfASecondOrBackwardsBecomeZeroButTheClockStillMovesOn) {
    struct Case {
        int stepMs;  // below 0: a reading earlier than the last, as a wall clock set back gives
        bool stall;
    };
    const Case cases[] = {{0, false},  {16, false},  {99, false},   {101, true},
                          {250, true}, {60000, true}, {-1, true},   {-16, true}, {-10000, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.stepMs << " ms");
        resetGame();
        setTestTicks(10000);
        game.updateFrameClock();
        advanceTestTicks((Uint32)c.stepMs);
        game.updateFrameClock();
        float now = (float)((10000 + c.stepMs) / 1000.0);
        EXPECT_EQ(game.lastTime, now);
        EXPECT_EQ(game.frameTime, c.stall ? 0.0f : now - 10.0f);
        EXPECT_LE(game.frameTime, 0.1f);
        EXPECT_GE(game.frameTime, 0.0f);
    }
}

TEST_F(ClockTest, TheFirstUpdateAfterStartUpIsAStall) {
    setTestTicks(2500);
    game.updateFrameClock();
    EXPECT_EQ(game.frameTime, 0.0f);
    EXPECT_EQ(game.lastTime, 2.5f);
}

TEST_F(ClockTest, FirstUnpausedFrameStartsWaveOneWithoutMovingAnything) {
    setTestTicks(4000);
    game.upgradeFlash = 1;
    pushKey(SDL_KEYDOWN, SDLK_SPACE);
    handleEvents();
    advanceTestTicks(16);
    simulateFrame();
    EXPECT_EQ(game.level, 1);
    EXPECT_EQ(game.enemiesLeft, 1);
    EXPECT_EQ(game.highLevel, 1);
    EXPECT_EQ(game.upgradeFlash, 0);
    EXPECT_EQ(game.frameTime, 4.016f - 4.0f);
}

namespace {

// Where everything that moves stands, to compare two moments.
struct Positions {
    float ship[2];
    float enemies[enemyPoolSize][2];
};

Positions snapshot() {
    Positions p;
    p.ship[0] = game.player.position[0];
    p.ship[1] = game.player.position[1];
    for (int i = 0; i < enemyPoolSize; i++) {
        p.enemies[i][0] = game.enemies[i].position[0];
        p.enemies[i][1] = game.enemies[i].position[1];
    }
    return p;
}

// One pass of the frame loop without the drawing.
void frame(Uint32 stepMs) {
    advanceTestTicks(stepMs);
    handleEvents();
    if (!game.paused) simulateFrame();
}

}  // namespace

TEST_F(ClockTest, ALongPauseMovesNothingAndTheNextFrameIsANormalStep) {
    setTestTicks(1000);
    pushKey(SDL_KEYDOWN, SDLK_SPACE);
    pushKey(SDL_KEYDOWN, SDLK_RIGHT);
    frame(0);
    for (int i = 0; i < 10; i++) frame(16);
    ASSERT_EQ(game.level, 1);
    ASSERT_GT(game.player.position[0], 0.1f);

    pushKey(SDL_KEYDOWN, SDLK_SPACE);
    frame(16);
    Positions paused = snapshot();
    ASSERT_EQ(game.paused, 1);
    for (int i = 0; i < 5; i++) frame(60000 / 5);  // a minute, drawn but not simulated
    Positions stillPaused = snapshot();
    EXPECT_EQ(memcmp(&paused, &stillPaused, sizeof paused), 0);

    pushKey(SDL_KEYDOWN, SDLK_SPACE);
    frame(0);
    EXPECT_EQ(game.paused, 0);
    frame(16);
    // The resumed frame covers only the 16 ms since the press, not the minute.
    EXPECT_EQ(game.frameTime, game.lastTime - (float)(1000 + 11 * 16 + 60000) / 1000.0f);
    EXPECT_NEAR(game.frameTime, 0.016, 1e-4);
    EXPECT_NEAR(game.player.position[0], paused.ship[0] + game.frameTime, 1e-6);
    for (int i = 0; i < enemyPoolSize; i++) {
        if (!game.enemies[i].active) continue;
        float dx = game.enemies[i].position[0] - paused.enemies[i][0];
        float dy = game.enemies[i].position[1] - paused.enemies[i][1];
        EXPECT_LE(std::sqrt(dx * dx + dy * dy), game.enemies[i].speed * 0.017f) << "enemy " << i;
    }
}

// The rules' generator gives the GNU C library's rand() sequence from the same seed (games recorded
// before it moved into the state, and the browser's, depend on it), on every build.
TEST_F(ClockTest, ChanceIsTheGnuLibrarysRandSequence) {
    struct Case {
        unsigned seed;
        int first[3];
        int hundredThousandth;
    };
    const Case cases[] = {
        {1, {1804289383, 846930886, 1681692777}, 660658275},
        {12345, {383100999, 858300821, 357768173}, 101586848},
        {0xFFFFFFFFu, {254925627, 1205188300, 366127624}, 2125453799},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seed);
        seedChance(game, c.seed);
        for (int i = 0; i < 3; i++) EXPECT_EQ(randomWhole(), c.first[i]) << "draw " << i;
        for (int i = 3; i < 99999; i++) randomWhole();
        EXPECT_EQ(randomWhole(), c.hundredThousandth);
    }
    game = GameState();  // unseeded, as the library is before any srand: seed 1
    EXPECT_EQ(randomWhole(), 1804289383);
}

#ifdef __GLIBC__
// Against the library itself, whose own draws in the same process never move the rules'.
TEST_F(ClockTest, ChanceFollowsTheLibraryAndTheLibraryNeverMovesIt) {
    const int draws = 100000;
    static int raw[draws];
    for (unsigned seed : {0u, 1u, 12345u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(seed);
        srand(seed);
        for (int& r : raw) r = rand();
        seedChance(game, seed);
        srand(seed + 1);
        for (int i = 0; i < draws; i++) {
            rand();  // a draw elsewhere in the process
            ASSERT_EQ(randomWhole(), raw[i]) << "draw " << i;
        }
    }
}
#endif

TEST_F(ClockTest, RandomUnitIsTheNextDrawScaledBy2ToTheMinus31) {
    seedChance(game, 12345);
    float lowest = 1, highest = 0;
    for (int i = 0; i < 100000; i++) {
        GameState::Chance before = game.chance;
        int whole = randomWhole();
        game.chance = before;  // the same state draws the same value
        float u = randomUnit();
        ASSERT_EQ(u, (float)whole * (1.0f / 2147483648.0f)) << "draw " << i;
        lowest = std::fmin(lowest, u);
        highest = std::fmax(highest, u);
    }
    EXPECT_GE(lowest, 0.0f);
    EXPECT_LE(highest, 1.0f);
    EXPECT_LT(lowest, 0.001f);
    EXPECT_GT(highest, 0.999f);
    // The top of the range rounds to exactly 1.0 in single precision.
    EXPECT_EQ(2147483647.0f * (1.0f / 2147483648.0f), 1.0f);
}
