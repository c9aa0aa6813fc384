// Keyboard events through SDL's real queue: arrows, fire keys, pause and the two ways out.
#include <unistd.h>

#include <cmath>
#include <cstring>

#include <vector>

#include "core/game_state.h"
#include "game_fixture.h"
#include "app/event_queue.h"
#include "input/events.h"

// Feeds key presses and releases through SDL's queue and checks what handleEvents makes of them in
// the global game: the key table, the velocity, the fire and aim, and the pause with its clock.
// Arrows are worked out from the keys held, whereas fire is a flag that single events set and
// clear, so the two react differently to a release. The last test ends the program, and so runs
// its events in a child process.
class KeyboardInputTest : public GameTest {};

namespace {

// One key event to queue; a vector of them is a sequence played in order.
struct KeyStep {
    Uint8 type;
    SDLKey sym;
};

const Uint8 down = SDL_KEYDOWN;
const Uint8 up = SDL_KEYUP;

// Only queues the steps. The game sees them when handleEvents runs.
void pushAll(const std::vector<KeyStep>& steps) {
    for (const KeyStep& s : steps) pushKey(s.type, s.sym);
}

}  // namespace

TEST_F(KeyboardInputTest, ArrowsSetVelocityFromTheKeysHeld) {
    struct Case {
        const char* name;
        std::vector<KeyStep> steps;
        float x, y;  // in units of player.speed
    };
    // Each held arrow adds its unit, so left and right give -1 + 1 = 0, and letting right go
    // leaves -1. A rule where the last key wins would fail that row. The diagonal keeps both full
    // components, which makes the ship about 1.41 times faster.
    const Case cases[] = {
        {"up", {{down, SDLK_UP}}, 0, 1},
        {"down", {{down, SDLK_DOWN}}, 0, -1},
        {"right", {{down, SDLK_RIGHT}}, 1, 0},
        {"left", {{down, SDLK_LEFT}}, -1, 0},
        {"up then right: diagonal, not normalised", {{down, SDLK_UP}, {down, SDLK_RIGHT}}, 1, 1},
        {"left and right cancel", {{down, SDLK_LEFT}, {down, SDLK_RIGHT}}, 0, 0},
        {"left and right, right released", {{down, SDLK_LEFT}, {down, SDLK_RIGHT}, {up, SDLK_RIGHT}}, -1, 0},
        {"up and down cancel", {{down, SDLK_UP}, {down, SDLK_DOWN}}, 0, 0},
        {"last arrow released stops", {{down, SDLK_DOWN}, {down, SDLK_LEFT}, {up, SDLK_DOWN}, {up, SDLK_LEFT}}, 0, 0},
        {"a non-arrow key leaves the velocity", {{down, SDLK_UP}, {down, SDLK_x}, {up, SDLK_x}}, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetGame();
        game.player.speed = 1.5f;  // shows the arrows move at the ship's speed
        pushAll(c.steps);
        handleEvents();
        EXPECT_EQ(game.player.velocity[0], c.x * 1.5f);
        EXPECT_EQ(game.player.velocity[1], c.y * 1.5f);
        EXPECT_EQ(game.player.velocity[2], 0);
    }
}

TEST_F(KeyboardInputTest, ArrowOverwritesBothStickComponentsAndSpeedChangesWaitForTheNextArrow) {
    // The stick alone would give about 1.4 on both components, since 20000 * 7e-05 = 1.4. The
    // arrow then replaces both, even the x that Up has no part in.
    pushAxis(0, 20000);
    pushAxis(1, -20000);
    pushKey(SDL_KEYDOWN, SDLK_UP);
    handleEvents();
    EXPECT_EQ(game.player.velocity[0], 0);
    EXPECT_EQ(game.player.velocity[1], 1.0f);

    game.player.speed = 2.0f;  // as the ship-speed upgrade does
    EXPECT_EQ(game.player.velocity[1], 1.0f);
    // Up is still held, so this press works out both components again at the new speed: (1, 1) *
    // 2.
    pushKey(SDL_KEYDOWN, SDLK_RIGHT);
    handleEvents();
    EXPECT_EQ(game.player.velocity[0], 2.0f);
    EXPECT_EQ(game.player.velocity[1], 2.0f);
}

TEST_F(KeyboardInputTest, FireKeysFireInTheirDirectionAndTakeTheAimFromTheStick) {
    struct Case {
        SDLKey sym;
        float angle;
    };
    const Case cases[] = {{SDLK_w, 1.5707963f}, {SDLK_s, 4.712389f}, {SDLK_d, 0.0f}, {SDLK_a, 3.1415925f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(SDL_GetKeyName(c.sym));
        resetGame();
        // The flag and the angle start at values no fire key gives, so the press must write both,
        // including the 0 of d.
        game.aimByStick = 1;
        game.player.aimAngle = 2.0f;
        pushKey(SDL_KEYDOWN, c.sym);
        handleEvents();
        EXPECT_EQ(game.player.firing, 1);
        EXPECT_EQ(game.aimByStick, 0);
        EXPECT_EQ(game.player.aimAngle, c.angle);
        EXPECT_EQ(game.keys[c.sym], 1);
    }
    // The angles sit one single-precision step below pi/2 and pi.
    const double pi = 3.14159265358979323846;
    // The angles above are compared exactly, so writing them as (float)(pi / 2) or (float)pi in
    // the game would fail by that one step.
    EXPECT_EQ(1.5707963f, std::nextafter((float)(pi / 2), 0.0f));
    EXPECT_EQ(3.1415925f, std::nextafter((float)pi, 0.0f));
}

TEST_F(KeyboardInputTest, ReleasingAnyLetterFromAToWStopsTheFireButXYZDoNot) {
    struct Case {
        SDLKey released;
        int firingAfter;
    };
    // The release is judged by the range of the symbol and not by whether the key fires: e, m and
    // v stop the fire without ever starting it. x, y and z come just after w, and Up and Space lie
    // outside the letters.
    const Case cases[] = {
        {SDLK_w, 0}, {SDLK_a, 0}, {SDLK_e, 0}, {SDLK_m, 0}, {SDLK_v, 0},
        {SDLK_x, 1}, {SDLK_y, 1}, {SDLK_z, 1}, {SDLK_UP, 1}, {SDLK_SPACE, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(SDL_GetKeyName(c.released));
        resetGame();
        pushKey(SDL_KEYDOWN, SDLK_w);
        pushKey(SDL_KEYUP, c.released);
        handleEvents();
        EXPECT_EQ(game.player.firing, c.firingAfter);
        EXPECT_EQ(game.paused, 1);  // a Space release never toggles
    }
}

TEST_F(KeyboardInputTest, FiringIsOneFlagNotACountOfKeysHeld) {
    pushKey(SDL_KEYDOWN, SDLK_w);
    pushKey(SDL_KEYDOWN, SDLK_d);
    handleEvents();
    EXPECT_EQ(game.player.firing, 1);
    // The later press, d, sets the angle.
    EXPECT_EQ(game.player.aimAngle, 0.0f);

    pushKey(SDL_KEYUP, SDLK_d);
    handleEvents();
    // w is still marked as held, yet the fire has stopped: firing is not worked out from the key
    // table, and the aim does not go back to w.
    EXPECT_EQ(game.keys[SDLK_w], 1);
    EXPECT_EQ(game.player.firing, 0);
}

TEST_F(KeyboardInputTest, SpaceTogglesPauseOnThePressAndRestartsTheClock) {
    setTestTicks(5000);
    pushKey(SDL_KEYDOWN, SDLK_SPACE);
    handleEvents();
    // The game starts paused, so the first press sets it running.
    EXPECT_EQ(game.paused, 0);
    EXPECT_EQ(game.lastTime, 5.0f);
    EXPECT_EQ(game.frameTime, 0.0f);  // the gap since start-up is a stall
    EXPECT_EQ(game.keys[SDLK_SPACE], 0);  // never set for Space

    advanceTestTicks(40);
    pushKey(SDL_KEYUP, SDLK_SPACE);
    handleEvents();
    EXPECT_EQ(game.paused, 0);
    EXPECT_EQ(game.lastTime, 5.0f);  // a release neither toggles nor samples the clock

    pushKey(SDL_KEYDOWN, SDLK_SPACE);
    handleEvents();
    EXPECT_EQ(game.paused, 1);
    EXPECT_EQ(game.lastTime, 5.04f);
    // The second press samples the clock again, 40 ms after the first, and the time between counts
    // as a frame. The expected value is the float difference, which need not equal 0.04f.
    EXPECT_EQ(game.frameTime, 5.04f - 5.0f);
}

TEST_F(KeyboardInputTest, KeyFlagsFollowPressAndRelease) {
    pushKey(SDL_KEYDOWN, SDLK_UP);
    // q fires nothing but is recorded in the table like an arrow.
    pushKey(SDL_KEYDOWN, SDLK_q);
    handleEvents();
    EXPECT_EQ(game.keys[SDLK_UP], 1);
    EXPECT_EQ(game.keys[SDLK_q], 1);
    pushKey(SDL_KEYUP, SDLK_UP);
    pushKey(SDL_KEYUP, SDLK_q);
    handleEvents();
    EXPECT_EQ(game.keys[SDLK_UP], 0);
    EXPECT_EQ(game.keys[SDLK_q], 0);
}

TEST_F(KeyboardInputTest, SymbolsBeyondTheKeyTableAreIgnored) {
#ifdef __SANITIZE_ADDRESS__
    // SDLKey holds 0 to 511; a larger value is itself undefined, which the sanitizer build traps.
    GTEST_SKIP() << "symbols past SDLKey's range cannot be built in the sanitizer build";
#endif
    // keyTableSize is the first index past the end of the table, where an off-by-one check would
    // let a write through.
    const SDLKey outside[] = {(SDLKey)keyTableSize, (SDLKey)600, (SDLKey)65535};
    // Raw bytes, so a stray write past the key table into the next fields shows.
    static unsigned char before[sizeof(GameState)];
    // The copy must be taken after all setup, because the comparison below covers every byte of
    // game.
    memcpy(before, &game, sizeof before);
    for (SDLKey sym : outside) {
        pushKey(SDL_KEYDOWN, sym);
        pushKey(SDL_KEYUP, sym);
    }
    handleEvents();
    EXPECT_EQ(memcmp(before, &game, sizeof before), 0);

    pushKey(SDL_KEYDOWN, SDLK_UP);  // the queue goes on being handled after them
    handleEvents();
    EXPECT_EQ(game.player.velocity[1], 1.0f);
}

// The keyboard differs here from the pad, whose fire buttons and movement stick do nothing while
// the ship is dying.
TEST_F(KeyboardInputTest, FireKeysAndArrowsStillWorkWhileTheShipIsDying) {
    game.player.dying = 1;
    pushKey(SDL_KEYDOWN, SDLK_s);
    pushKey(SDL_KEYDOWN, SDLK_LEFT);
    handleEvents();
    EXPECT_EQ(game.player.firing, 1);
    EXPECT_EQ(game.player.aimAngle, 4.712389f);
    EXPECT_EQ(game.player.velocity[0], -1.0f);
}

// The score lines go to standard output; the child sends them to standard error, where the
// death test can see them.
static void quitThroughQueue(const SDL_Event& event) {
    // Must come before the events are handled, as the score is printed on the way out. A death
    // test matches its pattern against standard error only.
    dup2(STDERR_FILENO, STDOUT_FILENO);
    game.score = 1234;
    game.highLevel = 7;
    // SDL_PushEvent takes a pointer to a non-const event.
    SDL_Event copy = event;
    SDL_PushEvent(&copy);
    // Expected not to return: the handler exits the process, and EXPECT_EXIT fails if the
    // statement merely finishes.
    handleEvents();
}

TEST_F(KeyboardInputTest, EscapeAndTheQuitEventPrintTheScoreAndExitWithZero) {
    // Built by hand and zeroed first, so that fields not set here hold no stray values.
    SDL_Event escape = {};
    escape.type = SDL_KEYDOWN;
    escape.key.type = SDL_KEYDOWN;
    escape.key.state = SDL_PRESSED;
    escape.key.keysym.sym = SDLK_ESCAPE;
    SDL_Event quit = {};
    quit.type = SDL_QUIT;
    for (const SDL_Event& event : {escape, quit}) {
        SCOPED_TRACE(event.type == SDL_QUIT ? "SDL_QUIT" : "Escape");
        // The statement runs in a child, so neither the exit nor the score set there reaches this
        // process, and the second event can be tried after the first. The pattern may match
        // anywhere in the output.
        EXPECT_EXIT(quitThroughQueue(event), ::testing::ExitedWithCode(0), "Score: 1234\nHigh level: 7\n");
    }
}
