// A fresh game state, a clock the test drives and helpers to push real SDL events.
#pragma once

#include <SDL.h>
#include <gtest/gtest.h>

#include "core/game_state.h"

// The tick counter the game reads while a test runs, in milliseconds.
void setTestTicks(Uint32 ms);
void advanceTestTicks(Uint32 ms);
Uint32 testTicks();

// Rebuilds the global state, points the clock at the test ticks and seeds rand.
void resetGame(unsigned seed = 1);

// Real events through SDL's queue; handleEvents() applies them.
void pushKey(Uint32 type, SDLKey sym);
void pushAxis(Uint8 axis, Sint16 value);
void pushButton(Uint32 type, Uint8 button);

// Unpauses with the clock at the given time, as a Space press would.
void startRunning(Uint32 ms);

// Base fixture: SDL started with the event queue, fresh state for every test.
class GameTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;
};
