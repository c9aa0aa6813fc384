// Joystick events through SDL's real queue: movement and aiming sticks, fire and pause buttons.
#include "core/game_state.h"
#include "game_fixture.h"
#include "app/event_queue.h"
#include "input/events.h"

// Puts joystick events in SDL's queue, lets handleEvents drain them, and compares the fields of
// the global game with what the rules should have left there. Nothing changes between the push and
// that call, so several events queued together act in the order they were pushed. Tests that loop
// over cases call resetGame first, because game is shared and one case would otherwise leak into
// the next. The starting state they lean on is paused, not firing, at rest and with speed 1.
class JoystickInputTest : public GameTest {};

TEST_F(JoystickInputTest, MovementStickSetsOneVelocityComponentPerEvent) {
    struct Case {
        Uint8 axis;
        Sint16 value;
        float speed;
        float x, y;  // velocity after the event, from a start of (0.5, 0.5)
    };
    // The velocity is value * 7e-05 * speed, with the sign turned for axis 1. So 32767 gives
    // 2.29369 at speed 1 and 4.58738 at speed 2, while the component of the other axis keeps its
    // 0.5.
    const Case cases[] = {
        {0, 32767, 1.0f, 2.29369f, 0.5f},
        {0, -32768, 1.0f, -2.29376f, 0.5f},
        {1, -32768, 1.0f, 0.5f, 2.29376f},  // stick pushed up moves the ship toward +y
        {1, 32767, 1.0f, 0.5f, -2.29369f},
        {0, 0, 1.0f, 0.0f, 0.5f},  // no dead zone, and a resting stick stops the ship
        {0, 1, 1.0f, 7e-05f, 0.5f},
        {0, 32767, 2.0f, 4.58738f, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "axis " << (int)c.axis << " value " << c.value << " speed " << c.speed);
        resetGame();
        game.player.speed = c.speed;
        // Starting away from zero tells a component left alone from one cleared.
        game.player.velocity[0] = game.player.velocity[1] = 0.5f;
        pushAxis(c.axis, c.value);
        handleEvents();
        EXPECT_FLOAT_EQ(game.player.velocity[0], c.x);
        EXPECT_FLOAT_EQ(game.player.velocity[1], c.y);
    }
}

TEST_F(JoystickInputTest, FullDeflectionIsComputedInSinglePrecisionInOrder) {
    pushAxis(0, 32767);
    pushAxis(1, -32768);
    handleEvents();
    // Compared exactly: the product must be taken in float, left to right, or the last bit may
    // differ. The 1.0f is the starting speed.
    EXPECT_EQ(game.player.velocity[0], 32767 * 7e-05f * 1.0f);
    EXPECT_EQ(game.player.velocity[1], 32768 * 7e-05f * 1.0f);
    // Checks the size against plain decimals. The tolerance is finer than the 7e-05 between 32767
    // and 32768 steps.
    EXPECT_NEAR(game.player.velocity[0], 2.29369, 5e-6);
    EXPECT_NEAR(game.player.velocity[1], 2.29376, 5e-6);
}

TEST_F(JoystickInputTest, AimingStickStoresItsValuesAndTakesTheAimOnlyWhenNotFiring) {
    struct Case {
        Uint8 axis;
        Sint16 value;
        int firing;
        float stick0, stick1;
        int aimByStick;
    };
    // Axis 2 is stored as it comes in aimStick[0], axis 4 negated in aimStick[1]; the component
    // not addressed stays 0.
    const Case cases[] = {
        {2, 12000, 0, 12000, 0, 1},
        {2, -32768, 0, -32768, 0, 1},
        {4, 12000, 0, 0, -12000, 1},
        {4, -32768, 0, 0, 32768, 1},  // negated as an integer: no wrap to -32768
        {2, 12000, 1, 12000, 0, 0},   // firing by key: the values change, the aim does not
        {4, 12000, 1, 0, -12000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "axis " << (int)c.axis << " value " << c.value << " firing " << c.firing);
        resetGame();
        // Set directly, since a fire key would also write aimByStick and hide what the axis does
        // to it.
        game.player.firing = c.firing;
        pushAxis(c.axis, c.value);
        handleEvents();
        EXPECT_EQ(game.player.aimStick[0], c.stick0);
        EXPECT_EQ(game.player.aimStick[1], c.stick1);
        EXPECT_EQ(game.aimByStick, c.aimByStick);
        EXPECT_EQ(game.player.velocity[0], 0);
        EXPECT_EQ(game.player.velocity[1], 0);
    }
}

TEST_F(JoystickInputTest, AxisThreeAndAxesFromFiveAreIgnored) {
    // 3 and 5 are the neighbours of aiming axis 4, and 255 is the largest a Uint8 holds. This is
    // the default layout; -aimaxes can turn such an axis into an aiming one.
    for (Uint8 axis : {3, 5, 6, 255}) {
        pushAxis(axis, 30000);
    }
    handleEvents();
    EXPECT_EQ(game.player.velocity[0], 0);
    EXPECT_EQ(game.player.velocity[1], 0);
    EXPECT_EQ(game.player.aimStick[0], 0);
    EXPECT_EQ(game.player.aimStick[1], 0);
    EXPECT_EQ(game.aimByStick, 0);
}

TEST_F(JoystickInputTest, ButtonsFireByDirectionOrByStickAndAnyReleaseStopsTheFire) {
    struct Case {
        Uint8 button;
        float angle;  // kept at the starting 2.0 for fire by stick
        int aimByStick;
    };
    // Buttons 0 to 3 fire up, right, down and left at fixed angles. Those from 4 up, except the
    // pause button, hand the aim to the stick and leave aimAngle alone.
    const Case cases[] = {
        {0, 1.5707963f, 0}, {1, 0.0f, 0}, {2, 4.712389f, 0}, {3, 3.1415925f, 0},
        {4, 2.0f, 1},       {5, 2.0f, 1}, {8, 2.0f, 1},      {200, 2.0f, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "button " << (int)c.button);
        resetGame();
        game.player.aimAngle = 2.0f;
        // Starts at the opposite of the expected value, so the press itself has to write the flag.
        game.aimByStick = 1 - c.aimByStick;
        pushButton(SDL_JOYBUTTONDOWN, c.button);
        handleEvents();
        EXPECT_EQ(game.player.firing, 1);
        EXPECT_EQ(game.aimByStick, c.aimByStick);
        EXPECT_EQ(game.player.aimAngle, c.angle);
        EXPECT_EQ(game.paused, 1);

        pushButton(SDL_JOYBUTTONUP, c.button);
        handleEvents();
        EXPECT_EQ(game.player.firing, 0);
    }
}

TEST_F(JoystickInputTest, ReleaseOfAnotherButtonOrThePauseButtonStopsTheFire) {
    // None of these was pressed before: 1 is another fire button, 9 the pause button and 7 one
    // that fires by stick.
    for (Uint8 released : {1, 9, 7}) {
        SCOPED_TRACE(testing::Message() << "released " << (int)released);
        resetGame();
        pushButton(SDL_JOYBUTTONDOWN, 0);
        pushButton(SDL_JOYBUTTONUP, released);
        handleEvents();
        EXPECT_EQ(game.player.firing, 0);
        EXPECT_EQ(game.paused, 1);  // only a press of 9 toggles
    }
}

TEST_F(JoystickInputTest, ButtonNineTogglesPauseLikeSpaceEvenWhileDying) {
    game.player.dying = 1;
    setTestTicks(3000);
    pushButton(SDL_JOYBUTTONDOWN, 9);
    handleEvents();
    EXPECT_EQ(game.paused, 0);
    // Ticks are milliseconds and lastTime is seconds, so 3000 becomes 3.0.
    EXPECT_EQ(game.lastTime, 3.0f);
    EXPECT_EQ(game.player.firing, 0);

    advanceTestTicks(25);
    pushButton(SDL_JOYBUTTONDOWN, 9);
    handleEvents();
    EXPECT_EQ(game.paused, 1);
    EXPECT_EQ(game.lastTime, 3.025f);
    // Written as a subtraction because the float result is not exactly 0.025f.
    EXPECT_EQ(game.frameTime, 3.025f - 3.0f);
}

TEST_F(JoystickInputTest, WhileDyingOnlyTheAimingStickAndThePauseButtonAct) {
    game.player.dying = 1;
    game.player.velocity[0] = 0.25f;
    game.player.velocity[1] = -0.25f;
    game.player.aimAngle = 2.0f;
    // Stops before 9, which would toggle the pause even now.
    for (Uint8 button = 0; button < 9; button++) pushButton(SDL_JOYBUTTONDOWN, button);
    pushAxis(0, 30000);
    pushAxis(1, 30000);
    pushAxis(2, 1000);
    pushAxis(4, -2000);
    handleEvents();
    EXPECT_EQ(game.player.firing, 0);
    EXPECT_EQ(game.player.aimAngle, 2.0f);
    EXPECT_EQ(game.player.velocity[0], 0.25f);
    EXPECT_EQ(game.player.velocity[1], -0.25f);
    EXPECT_EQ(game.player.aimStick[0], 1000);
    EXPECT_EQ(game.player.aimStick[1], 2000);
    EXPECT_EQ(game.aimByStick, 1);
}
