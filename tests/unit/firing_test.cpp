// The gun: volley layout, the energy gate, the fire rate, the bullet ring and pausing.
#include <cmath>
#include <vector>

#include "app/event_queue.h"
#include "input/events.h"
#include "rules_support.h"

class FiringTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        startRunning(1000);
        holdWaves();
    }

    // Holds a fire key and handles it, as a frame's first step would.
    static void holdFire(SDLKey key) {
        // This queues and handles the key but runs no frame, so the shot comes with the next
        // frameAfter.
        pushKey(SDL_KEYDOWN, key);
        handleEvents();
    }
};

struct VolleyCase {
    const char* name;
    SDLKey key;
    int bullets;
    float across[3];  // each bullet's offset to the left of the aim
};

TEST_F(FiringTest, VolleyIsARowCentredOnTheShipWithBulletZeroOnTheLeft) {
    const VolleyCase cases[] = {
        {"one, right", SDLK_d, 1, {0}},
        {"two, right", SDLK_d, 2, {0.0375f, -0.0375f}},
        {"three, right", SDLK_d, 3, {0.05f, 0, -0.05f}},
        {"three, up", SDLK_w, 3, {0.05f, 0, -0.05f}},
    };
    for (const VolleyCase& c : cases) {
        SCOPED_TRACE(c.name);
        resetGame();
        startRunning(1000);
        holdWaves();
        game.player.bulletCount = c.bullets;
        game.player.position[0] = 0.3f;
        game.player.position[1] = -0.2f;
        holdFire(c.key);
        frameAfter(200);  // a stalled frame fires but moves nothing
        double aim = game.player.aimAngle;
        // The aim direction turned a quarter turn to the left. Aiming right at angle 0 gives (0,
        // 1), so bullet 0 of three starts at y = -0.2 + 0.05 = -0.15.
        double leftX = -std::sin(aim), leftY = std::cos(aim);
        for (int i = 0; i < c.bullets; i++) {
            const GameState::Bullet& b = game.bullets[i];
            EXPECT_EQ(b.active, 1) << "bullet " << i;
            EXPECT_NEAR(b.position[0], 0.3 + c.across[i] * leftX, 1e-6) << "bullet " << i;
            EXPECT_NEAR(b.position[1], -0.2 + c.across[i] * leftY, 1e-6) << "bullet " << i;
            EXPECT_NEAR(b.velocity[0], 2 * std::cos(aim), 1e-6);
            EXPECT_NEAR(b.velocity[1], 2 * std::sin(aim), 1e-6);
            EXPECT_EQ(b.speed, 2.0f);
        }
        EXPECT_EQ(game.bullets[c.bullets].active, 0);
        EXPECT_EQ(game.bulletIndex, c.bullets);
        // The ship starts with 3 energy and each bullet costs 1, so a volley of three leaves 0.
        EXPECT_FLOAT_EQ(game.player.energy, 3.0f - c.bullets);
    }
}

// Energy before the frame, whether a shot leaves, and energy after it. The gate asks only for more
// than zero but the full price is still paid, so 0.4 becomes 0.4 - 1 = -0.6.
struct GateCase {
    float energy;
    bool fires;
    float after;
};

TEST_F(FiringTest, AnyEnergyAboveZeroFiresAndMayGoNegative) {
    const GateCase cases[] = {{0.4f, true, -0.6f}, {0.0f, false, 0.0f}, {-0.3f, false, -0.3f}};
    for (const GateCase& c : cases) {
        SCOPED_TRACE(c.energy);
        resetGame();
        startRunning(1000);
        holdWaves();
        game.player.energy = c.energy;
        holdFire(SDLK_d);
        frameAfter(200);  // a stalled frame returns no energy
        EXPECT_EQ(game.bulletIndex, c.fires ? 1 : 0);
        EXPECT_FLOAT_EQ(game.player.energy, c.after);
    }
}

TEST_F(FiringTest, NegativeEnergyWaitsForRegenerationBeforeTheNextVolley) {
    game.player.energy = 0.4f;
    holdFire(SDLK_d);
    frameAfter(200);
    ASSERT_EQ(game.bulletIndex, 1);
    float firstShot = game.player.lastShotTime;
    while (game.bulletIndex == 1 && game.lastTime < firstShot + 2) frameAfter(10);
    ASSERT_EQ(game.bulletIndex, 2);
    // Energy returns at 1.5 a second, so climbing from -0.6 back to zero takes 0.4 s. The gate
    // needs more than zero, which adds about one 10 ms frame.
    EXPECT_NEAR(game.player.lastShotTime - firstShot, 0.41f, 0.021f);
}

TEST_F(FiringTest, HeldFireBurstsFourThenSettlesAtTheRegenerationRate) {
    holdFire(SDLK_d);
    std::vector<float> shots;
    float last = game.player.lastShotTime;
    for (int frame = 0; frame < 410; frame++) {
        frameAfter(10);
        // A changed lastShotTime marks a volley, and the assignment inside the call stores the new
        // time for the next comparison.
        if (game.player.lastShotTime != last) shots.push_back(last = game.player.lastShotTime);
    }
    // Four volleys of the burst, a fifth after the longer gap, then one every 2/3 s fit ten into
    // these 4.1 s.
    ASSERT_EQ(shots.size(), 10u);
    // The fire interval of 0.07 s rounded up to whole 10 ms frames (seven when float rounding makes them longer).
    for (int i = 1; i < 4; i++) {
        EXPECT_GT(shots[i] - shots[i - 1], 0.07f) << "volley " << i;
        EXPECT_LT(shots[i] - shots[i - 1], 0.0801f) << "volley " << i;
    }
    // The burst spends 4 energy and regains about 0.36 on the way, so 3 falls to about -0.64. At
    // 1.5 a second that takes about 0.43 s to make good.
    EXPECT_NEAR(shots[4] - shots[3], 0.43f, 0.02f);
    // From here energy hovers around zero, so each shot waits for a whole unit: 1 / 1.5 = 2/3 s.
    // The gap before volley 4 belongs to the burst and was checked above.
    for (size_t i = 5; i < shots.size(); i++)
        EXPECT_NEAR(shots[i] - shots[i - 1], 2.0f / 3, 0.015f) << "volley " << i;
}

TEST_F(FiringTest, EnergyClimbsToTheCapWhileNotFiring) {
    runFor(3000, 20);
    // Three seconds would return 4.5 and bring 3 up to 7.5, so exactly 5 shows the cap.
    EXPECT_EQ(game.player.energy, 5.0f);
    EXPECT_EQ(game.bulletIndex, 0);
}

TEST_F(FiringTest, RingWrapsOverTheOldestBulletsEvenInMidVolley) {
    game.player.bulletCount = 3;
    // Calling fireVolley directly skips the energy gate and the fire interval, so 333 volleys of
    // three fill slots 0 to 998 with no clock running.
    for (int v = 0; v < 333; v++) game.fireVolley();
    ASSERT_EQ(game.bulletIndex, 999);
    // Moving the ship marks the new bullets. The next volley takes slots 999, 0 and 1, while slot
    // 2 keeps its old bullet at x = 0.
    game.player.position[0] = 0.5f;
    game.fireVolley();
    EXPECT_EQ(game.bulletIndex, 2);
    for (int slot : {999, 0, 1}) {
        EXPECT_EQ(game.bullets[slot].active, 1) << "slot " << slot;
        EXPECT_NEAR(game.bullets[slot].position[0], 0.5f, 1e-6f) << "slot " << slot;
    }
    EXPECT_EQ(game.bullets[2].active, 1);
    EXPECT_NEAR(game.bullets[2].position[0], 0.0f, 1e-6f);
}

TEST_F(FiringTest, PausedTimeNeitherFiresNorReturnsEnergy) {
    holdFire(SDLK_d);
    frameAfter(10);
    ASSERT_EQ(game.bulletIndex, 1);
    float energy = game.player.energy;
    pushKey(SDL_KEYDOWN, SDLK_SPACE);
    handleEvents();
    ASSERT_EQ(game.paused, 1);
    for (int i = 0; i < 100; i++) {
        advanceTestTicks(100);
        handleEvents();  // a paused frame handles its events and runs no rule
    }
    EXPECT_EQ(game.bulletIndex, 1);
    EXPECT_EQ(game.player.energy, energy);
    pushKey(SDL_KEYDOWN, SDLK_SPACE);
    handleEvents();
    ASSERT_EQ(game.paused, 0);
    frameAfter(10);
    // Ten seconds of pause count as nothing: one normal step of regeneration.
    EXPECT_NEAR(game.player.energy, energy - 1 + 0.015f, 1e-4f);
    // The held key fires again in the first frame, although only 10 ms of play have passed since
    // the last volley. The 0.07 s fire interval therefore does run out during a pause.
    EXPECT_EQ(game.bulletIndex, 2);
}
