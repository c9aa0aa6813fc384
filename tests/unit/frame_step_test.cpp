// One unpaused frame: the order of its steps and what a stalled frame leaves alone.
#include "app/event_queue.h"
#include "input/events.h"
#include "rules_support.h"

class FrameStepTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        startRunning(1000);
    }
};

TEST_F(FrameStepTest, VolleyLeavesFromWhereTheShipWasBeforeThisFramesMove) {
    holdWaves();
    game.player.position[0] = 0.5f;
    pushKey(SDL_KEYDOWN, SDLK_RIGHT);
    pushKey(SDL_KEYDOWN, SDLK_d);
    handleEvents();
    frameAfter(10);
    float dt = game.frameTime;
    ASSERT_GT(dt, 0.0f);
    EXPECT_FLOAT_EQ(game.player.position[0], 0.5f + dt);
    // The bullet left from x = 0.5 and then flew for this frame.
    EXPECT_NEAR(game.bullets[0].position[0] - 2 * dt, 0.5f, 1e-6f);
}

TEST_F(FrameStepTest, StalledFrameMovesNothingButTimersRunOn) {
    holdWaves();
    frameAfter(10);
    game.player.velocity[0] = 1;
    placeBullet(4, 0.3f, 0.3f, 2, 0);
    placeEnemy(8, -0.5f, 0.5f, 0.8f, 0);
    GameState::Enemy& blast = game.enemies[9];
    blast.exploding = 1;
    blast.explodeTime = game.lastTime - 0.05f;
    float energy = game.player.energy, camera = game.cameraEye[2];
    frameAfter(150);
    EXPECT_EQ(game.frameTime, 0.0f);
    EXPECT_EQ(game.player.position[0], 0.0f);
    EXPECT_EQ(game.bullets[4].position[0], 0.3f);
    EXPECT_EQ(game.enemies[8].position[0], -0.5f);
    EXPECT_EQ(game.player.energy, energy);
    EXPECT_EQ(game.cameraEye[2], camera);
    EXPECT_EQ(blast.exploding, 0);  // it was due to end during the stall
}

// A wall clock set back (the browser's clock follows the system's): that frame is a step of 0, and
// the world goes on forward from the new reading.
TEST_F(FrameStepTest, ClockSetBackMovesNothingBackwards) {
    holdWaves();
    setTestTicks(60000);
    frameAfter(10);
    game.player.velocity[0] = 1;
    placeBullet(4, 0.3f, 0.3f, 2, 0);
    placeEnemy(8, -0.5f, 0.5f, 0.8f, 0);
    frameAfter((Uint32)-5000);
    EXPECT_EQ(game.frameTime, 0.0f);
    EXPECT_EQ(game.player.position[0], 0.0f);
    EXPECT_EQ(game.bullets[4].position[0], 0.3f);
    EXPECT_EQ(game.enemies[8].position[0], -0.5f);
    frameAfter(16);
    EXPECT_NEAR(game.frameTime, 0.016f, 1e-4f);
    EXPECT_GT(game.player.position[0], 0.0f);
    EXPECT_GT(game.bullets[4].position[0], 0.3f);
    EXPECT_GT(game.enemies[8].position[0], -0.5f);
}

// Play ends inside a frame: the rules return at once and the rest of the frame never runs, as when
// the end left the process there.
TEST_F(FrameStepTest, PlayEndingMidFrameReturnsAndSkipsTheRestOfTheFrame) {
    struct Case {
        const char* what;
        void (*arrange)();
        PlayEnd how;
    };
    const Case cases[] = {
        {"the last ship lost, no table kept", [] {
             holdWaves();
             game.lives = 1;
             game.killPlayer();
             game.player.deathTime = game.lastTime - 1;
         }, PlayEnd::GameOver},
        {"a wave without a free slot", [] {
             game.enemiesLeft = 0;
             for (int slot = 0; slot < spawnSlotCount; slot++) placeEnemy(slot, 5, 5).isUpgrade = 1;
         }, PlayEnd::NoFreeSlot},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        resetGame();
        startRunning(1000);
        c.arrange();
        placeBullet(4, 0.3f, 0.3f, 2, 0);
        frameAfter(10);
        EXPECT_EQ(game.playEnd, c.how);
        EXPECT_TRUE(playStopped());
        EXPECT_EQ(game.bullets[4].position[0], 0.3f);
        // Nothing runs once play has ended.
        frameAfter(10);
        EXPECT_EQ(game.bullets[4].position[0], 0.3f);
    }
}

// Escape and the window closed end play through the door, which says so; the state is as the
// key found it.
TEST_F(FrameStepTest, TheDoorTellsWhenAnInputEndsPlay) {
    SDL_Event escape = {};
    escape.type = SDL_KEYDOWN;
    escape.key.keysym.sym = SDLK_ESCAPE;
    SDL_Event quit = {};
    quit.type = SDL_QUIT;
    SDL_Event up = {};
    up.type = SDL_KEYDOWN;
    up.key.keysym.sym = SDLK_UP;
    for (const SDL_Event& e : {escape, quit}) {
        resetGame();
        startRunning(1000);
        EXPECT_FALSE(takeInput(up));
        EXPECT_EQ(game.playEnd, PlayEnd::Playing);
        EXPECT_TRUE(takeInput(e));
        EXPECT_EQ(game.playEnd, PlayEnd::Left);
        EXPECT_EQ(game.keys[SDLK_ESCAPE], 0);
    }
}
