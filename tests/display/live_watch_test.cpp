// Watching a game played now: its recording arrives in pieces cut anywhere, and the watcher ends
// as the whole replay does, caught up at once and then no faster than the game's own pace.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/replay_watch.h"
#include "core/game_state.h"
#include "gl_fixture.h"
#include "replay/replay_steps.h"

typedef std::vector<unsigned char> Bytes;

static Bytes golden(const char* name) {
    std::ifstream in(std::string(TILTSHOT_TEST_SOURCE_DIR) + "/tests/replays/" + name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

static bool ended = false;
static int endScore = 0, endWave = 0;
static bool keepGoing() {
    ended = true;
    endScore = game.score;
    endWave = game.highLevel;
    return true;
}

class LiveWatchTest : public GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        ended = false;
        setWatchEndKeeper(keepGoing);
    }
    void TearDown() override {
        stopWatching();
        setWatchEndKeeper(nullptr);
        GlTest::TearDown();
    }
};

// Ms of game time the watcher has shown, from the first frame.
static double shownGameMs() { return replayStarted() ? (double)(replayLastTick() - replayFirstTick()) : 0; }

// Each piece is caught up at once (a pause released), so every cut, inside a value, a checkpoint or
// a frame's clock readings, is met while the rules run.
TEST_F(LiveWatchTest, PiecesCutAnywhereEndAsTheWholeReplayDoes) {
    struct Case {
        const char* file;
        int score, wave;
        unsigned piece;  // bytes at most
    } cases[] = {
        {"keys-game-over.tsr", 530, 3, 97},   {"stick-game-over.tsr", 2040, 6, 97},
        {"browser-game-over.tsr", 420, 3, 7}, {"native-window.tsr", 100, 2, 97},
        {"long-stick.tsr", 78795, 27, 1500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Bytes all = golden(c.file);
        ASSERT_GT(all.size(), 100u);
        ended = false;
        std::string fault;
        // The header itself may come in pieces: nothing starts until it is whole.
        Bytes first(all.begin(), all.begin() + 10);
        ASSERT_EQ(startWatchingLive(first, c.file, fault), 0);
        Bytes start(all.begin(), all.begin() + 40);
        ASSERT_EQ(startWatchingLive(start, c.file, fault), 1) << fault;
        size_t at = start.size();
        unsigned step = 7;
        while (!ended && at < all.size()) {
            step = step * 1103515245u + 12345u;
            size_t n = 1 + (step >> 16) % c.piece;
            if (n > all.size() - at) n = all.size() - at;
            growWatched(all.data() + at, n);
            at += n;
            holdWatch(true);
            holdWatch(false);
            watchFrame();
            ASSERT_TRUE(watching() || ended);
        }
        EXPECT_EQ(at, all.size());
        ASSERT_TRUE(ended);
        EXPECT_EQ(endScore, c.score);
        EXPECT_EQ(endWave, c.wave);
    }
}

// Joining late catches up at once; the rest, arriving all together, plays at the game's pace; bytes
// that run out are waited for, not taken as the game's end.
TEST_F(LiveWatchTest, CatchesUpAtOnceThenFollowsAtThePace) {
    Bytes all = golden("long-stick.tsr");
    Bytes half(all.begin(), all.begin() + all.size() / 2);
    std::string fault;
    ASSERT_EQ(startWatchingLive(half, "long-stick.tsr", fault), 1) << fault;
    Uint32 began = SDL_GetTicks();
    watchFrame();
    double caughtUp = shownGameMs();
    // Half of a game of minutes is far more than the moment it took.
    EXPECT_GT(caughtUp, 30000.0);
    EXPECT_LT(SDL_GetTicks() - began, 5000u);
    // Nothing more for a while: the watcher waits.
    for (int i = 0; i < 20; i++) watchFrame();
    EXPECT_TRUE(watching());
    EXPECT_EQ(shownGameMs(), caughtUp);
    growWatched(all.data() + half.size(), all.size() - half.size());
    Uint32 from = SDL_GetTicks();
    while (SDL_GetTicks() - from < 1500) watchFrame();
    double elapsed = SDL_GetTicks() - from;
    // A frame ahead of the watcher's clock at most, never the rest of the game at once.
    EXPECT_LE(shownGameMs() - caughtUp, elapsed + 100);
    EXPECT_GT(shownGameMs(), caughtUp);
    EXPECT_FALSE(ended);
    // The watcher's pause, released, catches up with everything held: the game's end.
    holdWatch(true);
    watchFrame();
    holdWatch(false);
    watchFrame();
    ASSERT_TRUE(ended);
    EXPECT_EQ(endScore, 78795);
    EXPECT_EQ(endWave, 27);
}
