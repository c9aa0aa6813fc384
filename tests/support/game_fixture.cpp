/*
 * Runs the global game on a clock that moves only when a test sets or advances it, held in one
 * tick count in this file. Before each test the event queue is emptied and the record, clock and
 * seed are reset, so nothing carries over; afterwards the tick source is given back. Pushed events
 * wait in SDL's queue until the test has them handled.
 */
#include "game_fixture.h"

#include <cstdlib>

#include "core/clock.h"
#include "sdl_events.h"

static Uint32 ticks = 0;

static Uint32 readTestTicks() { return ticks; }

void setTestTicks(Uint32 ms) { ticks = ms; }
void advanceTestTicks(Uint32 ms) { ticks += ms; }
Uint32 testTicks() { return ticks; }

void resetGame(unsigned seed) {
    // The sound ring owns its chunks: a fresh record would otherwise leak them.
    for (Mix_Chunk* chunk : game.soundChunks) Mix_FreeChunk(chunk);
    game = GameState();
    ticks = 0;
    setTickSource(readTestTicks);
    seedChance(game, seed);
}

void pushKey(Uint32 type, SDLKey sym) {
    SDL_Event event = keyEvent(type, sym);
    // A failed ASSERT leaves only this helper; the calling test runs on, already marked as failed.
    ASSERT_EQ(SDL_PushEvent(&event), 0) << SDL_GetError();
}

void pushAxis(Uint8 axis, Sint16 value) {
    SDL_Event event = axisEvent(axis, value);
    ASSERT_EQ(SDL_PushEvent(&event), 0) << SDL_GetError();
}

void pushButton(Uint32 type, Uint8 button) {
    SDL_Event event = buttonEvent(type, button);
    ASSERT_EQ(SDL_PushEvent(&event), 0) << SDL_GetError();
}

void startRunning(Uint32 ms) {
    setTestTicks(ms);
    game.paused = 0;
    game.updateFrameClock();
}

void GameTest::SetUpTestSuite() {
    if (!SDL_WasInit(SDL_INIT_VIDEO)) {
        // The event queue lives in the video subsystem; the dummy driver needs no display.
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    }
}

void GameTest::SetUp() {
    SDL_Event drained;
    while (SDL_PollEvent(&drained)) {
    }
    resetGame();
}

void GameTest::TearDown() { setTickSource(nullptr); }
