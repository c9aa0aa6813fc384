// Replays: the file's reading and writing, and a game recorded through the real frame re-simulated,
// with each kind of damage told apart.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "replay/replay_format.h"
#include "app/replay_record.h"
#include "replay/replay_run.h"
#include "core/clock.h"
#include "game/frame_step.h"
#include "game_fixture.h"
#include "app/event_queue.h"
#include "input/events.h"
#include "sdl_events.h"

typedef std::vector<unsigned char> Bytes;

static Bytes encodedHeader(int lives = 5) {
    ReplayHeader h;
    h.gameVersion = "1.0.0";
    h.seed = 77;
    h.rules.lives = lives;
    ReplayEncoder e;
    e.header(h);
    return e.bytes;
}

TEST(ReplayFormatTest, EveryOperationReadsBackAsWritten) {
    ReplayHeader h;
    h.gameVersion = "9.8.7";
    h.seed = 4000000000u;
    h.rules.aimAxes[0] = 3;
    h.rules.aimAxes[1] = 2;
    h.rules.pauseButton = 255;
    h.rules.lives = 1;
    h.rules.keepScores = 1;
    ReplayEncoder e;
    e.header(h);
    // Small and wide clock steps, one to the top of the counter, every kind of event.
    e.frame(1500);
    e.tick(1500);
    e.tick(1514);
    e.frame(1707);
    e.tick(1722);
    e.frame(4294967290u);
    e.frame(4294967295u);
    SDL_Event events[] = {keyEvent(SDL_KEYDOWN, SDLK_w), keyEvent(SDL_KEYUP, (SDLKey)511),
                          axisEvent(4, -32768), axisEvent(0, 32767), buttonEvent(SDL_JOYBUTTONDOWN, 9),
                          buttonEvent(SDL_JOYBUTTONUP, 200)};
    for (const SDL_Event& ev : events) e.event(ev);
    SDL_Event quit = {};
    quit.type = SDL_QUIT;
    e.event(quit);
    e.checkpoint(0x0123456789ABCDEFull);
    e.end({1, -5, 42});

    ReplayDecoder d(e.bytes.data(), e.bytes.size());
    ReplayHeader r;
    ASSERT_TRUE(d.header(r)) << d.error;
    EXPECT_EQ(r.gameVersion, "9.8.7");
    EXPECT_EQ(r.seed, 4000000000u);
    EXPECT_EQ(r.rules.aimAxes[0], 3);
    EXPECT_EQ(r.rules.aimAxes[1], 2);
    EXPECT_EQ(r.rules.pauseButton, 255);
    EXPECT_EQ(r.rules.lives, 1);
    EXPECT_EQ(r.rules.keepScores, 1);
    const uint32_t ticks[][2] = {{OpFrame, 1500}, {OpTick, 1500}, {OpTick, 1514}, {OpFrame, 1707},
                                 {OpTick, 1722},  {OpFrame, 4294967290u}, {OpFrame, 4294967295u}};
    ReplayOp op;
    for (const auto& t : ticks) {
        ASSERT_TRUE(d.next(op)) << d.error;
        EXPECT_EQ(op.kind, (ReplayOpKind)t[0]);
        EXPECT_EQ(op.tick, t[1]);
    }
    for (const SDL_Event& ev : events) {
        ASSERT_TRUE(d.next(op)) << d.error;
        ASSERT_EQ(op.kind, OpEvent);
        EXPECT_EQ(op.event.type, ev.type);
        if (ev.type == SDL_KEYDOWN || ev.type == SDL_KEYUP) EXPECT_EQ(op.event.key.keysym.sym, ev.key.keysym.sym);
        if (ev.type == SDL_JOYAXISMOTION) {
            EXPECT_EQ(op.event.jaxis.axis, ev.jaxis.axis);
            EXPECT_EQ(op.event.jaxis.value, ev.jaxis.value);
        }
        if (ev.type == SDL_JOYBUTTONDOWN || ev.type == SDL_JOYBUTTONUP)
            EXPECT_EQ(op.event.jbutton.button, ev.jbutton.button);
    }
    ASSERT_TRUE(d.next(op));
    EXPECT_EQ(op.event.type, SDL_QUIT);
    ASSERT_TRUE(d.next(op));
    EXPECT_EQ(op.kind, OpCheckpoint);
    EXPECT_EQ(op.hash, 0x0123456789ABCDEFull);
    ASSERT_TRUE(d.next(op));
    EXPECT_EQ(op.kind, OpEnd);
    EXPECT_EQ(op.result.status, 1);
    EXPECT_EQ(op.result.score, -5);
    EXPECT_EQ(op.result.wave, 42);
    EXPECT_FALSE(d.next(op));
    EXPECT_EQ(d.error, "");
}

// A key event carrying any 32-bit number, as a layer under the game may hand one over: read and
// written as bytes, since an SDLKey holds no number from 512 up.
static SDL_Event keyNumbered(Uint32 type, uint32_t number) {
    SDL_Event e = keyEvent(type, SDLK_UNKNOWN);
    static_assert(sizeof e.key.keysym.sym == sizeof number, "a key number is 32 bits");
    memcpy(&e.key.keysym.sym, &number, sizeof number);
    return e;
}

// SDL 1.2 makes key numbers below SDLK_LAST, and the rules take any below 512; the browser's layer
// passes keys it leaves unmapped with bit 10 set. A key the rules take is kept and comes back; any
// other changes nothing in a game, and a file holding one is damaged: it is left out, so that a
// recording always reads back.
TEST(ReplayFormatTest, KeysTheRulesTakeComeBackAndNoOtherIsWritten) {
    const struct {
        uint32_t number;
        bool kept;
    } cases[] = {{SDLK_UNKNOWN, true}, {SDLK_LAST - 1, true}, {511, true},
                 {512, false},         {82 | 1 << 10, false}, {0xFFFFFFFFu, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        ReplayEncoder e;
        e.frame(100);
        for (Uint32 type : {SDL_KEYDOWN, SDL_KEYUP}) e.event(keyNumbered(type, c.number));
        e.frame(117);
        ReplayDecoder d(e.bytes.data(), e.bytes.size());
        std::vector<uint32_t> keys;
        ReplayOp op;
        int frames = 0;
        while (d.next(op)) {
            if (op.kind == OpFrame) frames++;
            if (op.kind != OpEvent) continue;
            uint32_t number;
            memcpy(&number, &op.event.key.keysym.sym, sizeof number);
            keys.push_back(number);
            EXPECT_EQ(op.event.type, keys.size() == 1 ? SDL_KEYDOWN : SDL_KEYUP);
        }
        EXPECT_EQ(d.error, "");
        EXPECT_EQ(frames, 2);
        const std::vector<uint32_t> expected = c.kept ? std::vector<uint32_t>{c.number, c.number} : std::vector<uint32_t>();
        EXPECT_EQ(keys, expected);
    }
}

// A frame at 60 Hz costs one byte: a ten-minute game stays small.
TEST(ReplayFormatTest, AFrameOfPlayIsOneByte) {
    ReplayEncoder e;
    e.frame(1000);
    size_t before = e.bytes.size();
    for (int n = 0; n < 36000; n++) e.frame(e.lastTick + (n % 3 == 2 ? 16 : 17));
    EXPECT_EQ(e.bytes.size() - before, 36000u);
}

TEST(ReplayFormatTest, DamageIsToldNotFollowed) {
    Bytes header = encodedHeader();
    auto with = [&](std::initializer_list<unsigned char> ops) {
        Bytes b = header;
        b.insert(b.end(), ops);
        return b;
    };
    Bytes otherFormat = header;
    otherFormat[15] = 7;
    const char* backwards = "a clock reading in it is earlier than the one before (damaged)";
    Bytes badLives = encodedHeader();
    badLives[badLives.size() - 2] = 9;
    struct Case {
        const char* what;
        Bytes bytes;
        const char* said;
    } const cases[] = {
        {"nothing", {}, "it is empty"},
        {"another file", {'G', 'I', 'F', '8', '9', 'a'}, "it is not a tiltshot replay"},
        {"another format", otherFormat, "it is in replay format 7; this game reads formats 1 and 2"},
        {"cut in the header", Bytes(header.begin(), header.begin() + 18), "it ends in its header (truncated)"},
        {"six lives", badLives, "its number of lives is out of range (damaged)"},
        {"an unknown entry", with({0x10, 0xF5}), "it holds an unknown entry at byte"},
        {"a number of six bytes", with({0xC0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}), "a number in it is out of range (damaged)"},
        {"cut in a number", with({0xC0, 0xFF}), "it ends in the middle of a value (truncated)"},
        {"cut in a checkpoint", with({0xE0, 1, 2, 3}), "it ends in the middle of a checkpoint (truncated)"},
        {"a key past SDL's numbers", with({0xD1, 0x80, 0x04}), "its key number is out of range (damaged)"},
        // 16 ms, then 2^32 - 16 ms more: back to 0, as a wall clock set back or a wrapped counter gives.
        {"a frame's clock going back", with({0x10, 0xC0, 0xF0, 0xFF, 0xFF, 0xFF, 0x0F}), backwards},
        {"a reading going back within a frame", with({0x10, 0xC3, 0xD0, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F}), backwards},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ReplayDecoder d(c.bytes.data(), c.bytes.size());
        ReplayHeader h;
        ReplayOp op;
        if (d.header(h))
            while (d.next(op)) {
            }
        EXPECT_EQ(d.error.find(c.said), 0u) << d.error;
    }
}

class ReplayTest : public GameTest {
protected:
    char path[64] = "/tmp/tiltshot-replay-XXXXXX";
    void SetUp() override {
        GameTest::SetUp();
        int fd = mkstemp(path);
        ASSERT_GE(fd, 0);
        close(fd);
    }
    void TearDown() override {
        unlink(path);
        GameTest::TearDown();
    }
    Bytes contents() {
        std::ifstream in(path, std::ios::binary);
        return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
};

// Starts a recorded game at the given clock, Space pressed to play.
static void startRecordedGame(const char* path, Uint32 ms) {
    resetGame(4242);
    setTestTicks(ms);
    if (!startRecording(path, 4242)) exit(3);
    pushKey(SDL_KEYDOWN, SDLK_SPACE);
}

// One frame through the real queue and frame, recorded as the game records it.
static void playRecordedFrame(Uint32 ms) {
    advanceTestTicks(ms);
    handleEvents();
    if (!game.paused) {
        recordFrameStart();
        simulateFrame();
        recordFrameEnd();
    }
}

// Escape, which ends the process as the game would.
static void leaveRecordedGame() {
    pushKey(SDL_KEYDOWN, SDLK_ESCAPE);
    handleEvents();
}

// Plays a short game with the recording on, then leaves.
static void playRecordedGame(const char* path) {
    startRecordedGame(path, 900);
    for (int n = 0; n < 1500; n++) {
        if (n == 10) pushKey(SDL_KEYDOWN, SDLK_w);
        if (n == 300) pushKey(SDL_KEYDOWN, SDLK_LEFT);
        if (n == 500) pushAxis(2, -20000);
        if (n == 501) pushButton(SDL_JOYBUTTONDOWN, 5);
        if (n == 900) pushKey(SDL_KEYUP, SDLK_LEFT);
        if (n == 1000) pushButton(SDL_JOYBUTTONDOWN, 9);
        if (n == 1001) advanceTestTicks(3000);
        if (n == 1002) pushButton(SDL_JOYBUTTONDOWN, 9);
        playRecordedFrame(n % 3 == 2 ? 16 : 17);
    }
    leaveRecordedGame();
}

TEST_F(ReplayTest, ARecordedGameReSimulatesToItsResultAndEachAlterationIsNamed) {
    EXPECT_EXIT(playRecordedGame(path), ::testing::ExitedWithCode(0), "");
    Bytes recorded = contents();
    ASSERT_GT(recorded.size(), 1500u);
    std::string fault;
    PlayEnd how = PlayEnd::GameOver;
    EXPECT_EQ(verifyReplayBytes(recorded.data(), recorded.size(), fault, &how), 0);
    EXPECT_EQ(fault, "");
    EXPECT_EQ(how, PlayEnd::Left);

    // Where the end, the stick's move and the last checkpoint lie, found by reading the file.
    ReplayDecoder d(recorded.data(), recorded.size());
    ReplayHeader h;
    ASSERT_TRUE(d.header(h));
    size_t endAt = 0, axisAt = 0, lastCheckpointAt = 0;
    ReplayOp op;
    for (size_t before = d.at; d.next(op); before = d.at) {
        if (op.kind == OpEnd) endAt = before;
        if (op.kind == OpCheckpoint) lastCheckpointAt = before;
        if (op.kind == OpEvent && op.event.type == SDL_JOYAXISMOTION) axisAt = before;
    }
    ASSERT_GT(endAt, 0u);
    ASSERT_GT(axisAt, 0u);
    Bytes scoreEdited = recorded, stickEdited = recorded, hashEdited = recorded;
    scoreEdited[endAt + 2] += 2;  // one more point, as zigzag counts
    stickEdited[axisAt + 2] ^= 0x40;
    hashEdited[lastCheckpointAt + 3] ^= 1;
    struct Case {
        const char* what;
        Bytes bytes;
        const char* said;
    } const cases[] = {
        {"the score edited", scoreEdited, "the result disagrees: it says score"},
        {"a stick moved otherwise", stickEdited, "the checkpoint at 0:"},
        {"a checkpoint edited", hashEdited, "the checkpoint at 0:"},
        {"cut before its end", Bytes(recorded.begin(), recorded.begin() + endAt), "it stops at its game's end without the result (truncated)"},
        {"cut in the middle", Bytes(recorded.begin(), recorded.begin() + recorded.size() / 2), "before its game's end (truncated)"},
        {"something after the end", [&] { Bytes b = recorded; b.push_back(0x11); return b; }(), "it goes on after its end (damaged)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string said;
        EXPECT_EQ(verifyReplayBytes(c.bytes.data(), c.bytes.size(), said), 2);
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
    }
}

// A clock set back twice while recording (the browser's follows the wall clock): the game goes on
// and its replay still reads back and re-simulates to the same end.
static void playWithClockSetBack(const char* path) {
    startRecordedGame(path, 50000);
    for (int n = 0; n < 600; n++) {
        if (n == 20) pushKey(SDL_KEYDOWN, SDLK_LEFT);
        if (n == 200) setTestTicks(20000);
        if (n == 400) setTestTicks(10000);
        playRecordedFrame(16);
    }
    leaveRecordedGame();
}

TEST_F(ReplayTest, AClockSetBackWhileRecordingLeavesAReplayThatReadsBack) {
    EXPECT_EXIT(playWithClockSetBack(path), ::testing::ExitedWithCode(0), "");
    Bytes recorded = contents();
    std::string fault;
    EXPECT_EQ(verifyReplayBytes(recorded.data(), recorded.size(), fault), 0);
    EXPECT_EQ(fault, "");
    // The readings go on from where they were: each set-back costs its frame's step, no more.
    ReplayDecoder d(recorded.data(), recorded.size());
    ReplayHeader h;
    ASSERT_TRUE(d.header(h));
    ReplayOp op;
    uint32_t first = 0, last = 0;
    bool read = false;
    while (d.next(op)) {
        if (op.kind != OpFrame && op.kind != OpTick) continue;
        if (!read) first = op.tick;
        read = true;
        last = op.tick;
    }
    EXPECT_EQ(last - first, 597u * 16) << "599 steps of 16 ms from the first frame, two of them set back";
}

static std::string settingsText(const RuleSettings& s) {
    char text[96];
    snprintf(text, sizeof text, "axes %d %d, pause %d, lives %d, table %d", s.aimAxes[0], s.aimAxes[1], s.pauseButton,
             s.lives, s.keepScores);
    return text;
}

// Each of the rules' settings, changed alone, goes from the game into the recording's header and
// from there into the re-simulation: none is left behind on either way.
TEST_F(ReplayTest, EachRuleSettingIsRecordedAndAppliedAgain) {
    struct Case {
        const char* what;
        void (*change)(RuleSettings&);
    } const cases[] = {
        {"the aiming axis across", [](RuleSettings& s) { s.aimAxes[0] = 7; }},
        {"the aiming axis up-down", [](RuleSettings& s) { s.aimAxes[1] = 3; }},
        {"the pause button", [](RuleSettings& s) { s.pauseButton = 0; }},
        {"the lives", [](RuleSettings& s) { s.lives = 2; }},
        {"the table kept", [](RuleSettings& s) { s.keepScores = 1; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RuleSettings played;
        c.change(played);
        resetGame();
        applyRuleSettings(played);
        ASSERT_TRUE(startRecording(path, 5));
        finishRecording(0);
        Bytes recorded = contents();
        ReplayDecoder d(recorded.data(), recorded.size());
        ReplayHeader h;
        ASSERT_TRUE(d.header(h)) << d.error;
        EXPECT_EQ(settingsText(h.rules), settingsText(played)) << "recorded";
        game = GameState();
        applyReplayHeader(h);
        EXPECT_EQ(settingsText(ruleSettingsInPlay()), settingsText(played)) << "re-simulated";
    }
}

// Starts recording from seed 7, takes the checkpoint at game time 0, restarts from seed 99, then
// plays a few seconds and leaves with Escape, which ends the process as the game would.
static void playRestartedGame(const char* path) {
    resetGame(7);
    setTestTicks(500);
    if (!startRecording(path, 7)) exit(3);
    recordFrameEnd();
    if (!restartRecordingFromSeed(99)) exit(4);
    pushKey(SDL_KEYDOWN, SDLK_SPACE);
    for (int n = 0; n < 200; n++) {
        advanceTestTicks(17);
        handleEvents();
        recordFrameStart();
        simulateFrame();
        recordFrameEnd();
    }
    pushKey(SDL_KEYDOWN, SDLK_ESCAPE);
    handleEvents();
}

// A recording that has taken nothing yet starts again from another seed, and plays from it; one
// that has taken an event or a clock reading, or whose generator was drawn from, stays as it was.
TEST_F(ReplayTest, ARecordingRestartsFromAnotherSeedOnlyBeforeItTakesAnything) {
    EXPECT_EXIT(playRestartedGame(path), ::testing::ExitedWithCode(0), "");
    Bytes recorded = contents();
    ReplayDecoder d(recorded.data(), recorded.size());
    ReplayHeader h;
    ASSERT_TRUE(d.header(h)) << d.error;
    EXPECT_EQ(h.seed, 99u);
    std::string fault;
    EXPECT_EQ(verifyReplayBytes(recorded.data(), recorded.size(), fault), 0) << fault;

    struct Case {
        const char* what;
        void (*taking)();
    } const refused[] = {
        {"after an event", [] { pushKey(SDL_KEYDOWN, SDLK_LEFT); handleEvents(); }},
        {"after a clock reading", [] { currentTime(); }},
        {"after a draw", [] { randomWhole(); }},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.what);
        resetGame(7);
        setTestTicks(500);
        ASSERT_TRUE(startRecording(path, 7));
        recordFrameEnd();
        c.taking();
        Bytes before = contents();
        GameState::Chance chanceBefore = game.chance;
        EXPECT_FALSE(restartRecordingFromSeed(99));
        EXPECT_EQ(contents(), before);
        EXPECT_EQ(memcmp(&game.chance, &chanceBefore, sizeof chanceBefore), 0);
        finishRecording(0);
    }
}
