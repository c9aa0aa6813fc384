/*
 * Fills in the global game state by hand, calls one drawing function and compares single pixels
 * with the colours expected at known distances from the object's centre. The view is from straight
 * above, so layers stacked in height show as concentric zones, and see-through layers show as
 * blends worked out in the tests. Ages of explosions count back from the game time the fixture
 * sets, and streak lengths come from the frame time. Several tests also check that the drawing
 * code leaves the matrix, the depth test or the view of other slots as it should.
 */
#include <cmath>

#include "render/world.h"

#include "gl_fixture.h"

static const double pi = 3.14159265358979323846;

// Ship, enemies, items, explosions, bullets and floor drawn alone and seen from straight above.
class WorldObjectsTest : public GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        topView(0.2f);
        // The drawing code's present moment: an explosion begun at 10 - 0.025 is 0.025 seconds
        // old.
        game.lastTime = 10;
    }

    Pixel at(double x, double y) {
        double wx, wy;
        projectPoint(x, y, 0, &wx, &wy);
        return readPixel(wx, wy);
    }

    // The pixel at this distance and angle (radians) from a centre.
    Pixel around(double cx, double cy, double radius, double angle) {
        return at(cx + radius * cos(angle), cy + radius * sin(angle));
    }

    // The brightest pixel within two pixels across a thin line through (x, y) running at the given angle.
    Pixel acrossLine(double x, double y, double lineAngle) {
        // The step (dx, dy) is at right angles to the line: for angle 0 it is (0, 1), straight up
        // the window. Searching across the line is needed because a line one pixel wide may land
        // beside the computed point.
        double wx, wy, dx = -sin(lineAngle), dy = cos(lineAngle);
        projectPoint(x, y, 0, &wx, &wy);
        Pixel best = {0, 0, 0};
        for (int k = -2; k <= 2; k++) {
            Pixel p = readPixel(wx + k * dx, wy + k * dy);
            if (p.r + p.g + p.b > best.r + best.g + best.b) best = p;
        }
        return best;
    }

    // Returns the slot itself, so a test can go on to change its fields; whatever is not set here
    // keeps its present value.
    GameState::Enemy& placeEnemy(int slot, float x, float y) {
        GameState::Enemy& e = game.enemies[slot];
        e.active = 1;
        e.position[0] = x;
        e.position[1] = y;
        // The sample distances in the enemy tests build on this radius: 0.0475 is on the rim at
        // 0.95 of it, 0.055 is just outside.
        e.radius = 0.05f;
        return e;
    }
};

// Enemy and item colours as seen from above: the top over the dark inner disc over the rim.
static const float rim[3] = {0.6f, 0.6f, 0.4f};

TEST_F(WorldObjectsTest, EnemyHasAGreyTopOnASandRim) {
    placeEnemy(0, 0.05f, -0.04f);
    drawEnemies();
    // Drawing may switch the depth test off for a while but must leave it on for what is drawn
    // next.
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    for (double angle = 0.1; angle < 2 * pi; angle += pi / 3) {
        EXPECT_TRUE(colourNear(around(0.05, -0.04, 0.02, angle), 0.3f, 0.3f, 0.3f)) << angle;
        EXPECT_TRUE(colourNear(around(0.05, -0.04, 0.0475, angle), rim[0], rim[1], rim[2])) << angle;
        EXPECT_TRUE(isBlack(around(0.05, -0.04, 0.055, angle))) << angle;
    }
}

TEST_F(WorldObjectsTest, UpgradeItemTopTakesItsKindColourAndAlpha) {
    for (int kind = 0; kind < upgradeKindCount; kind++) {
        // A fresh state for each kind, so nothing from the previous one is left to draw.
        game = GameState();
        GameState::Enemy& item = placeEnemy(3, 0, 0);
        item.isUpgrade = 1;
        item.upgradeKind = kind;
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        drawEnemies();
        const float* colour = game.kindColour[kind];
        float a = colour[3];
        // Under a see-through top lies the inner disc, black at 0.7 over the rim.
        float expected[3];
        // A red channel of 1 at alpha 0.5 gives 0.5 + 0.5 x 0.3 x 0.6 = 0.59. At alpha 1 the
        // second term vanishes and the plain kind colour is left.
        for (int c = 0; c < 3; c++) expected[c] = a * colour[c] + (1 - a) * 0.3f * rim[c];
        EXPECT_TRUE(colourNear(at(0, 0.02), expected[0], expected[1], expected[2])) << "kind " << kind;
        EXPECT_TRUE(colourNear(at(0, 0.0475), rim[0], rim[1], rim[2])) << "kind " << kind;
    }
}

TEST_F(WorldObjectsTest, ExplosionIsThreeBlueRingsGrowingFromHalfTheRadius) {
    GameState::Enemy& e = placeEnemy(5, 0, 0);
    // Inactive but exploding: the burst must show although the enemy itself is gone.
    e.active = 0;
    e.exploding = 1;
    e.explodeTime = 10 - 0.025f;  // s = 0.025 + 4 x 0.025 = 0.125, fade 0.875
    drawEnemies();
    for (double angle = 0.2; angle < 2 * pi; angle += pi / 4) {
        Pixel edge = around(0, 0, 0.121, angle);
        EXPECT_GT(edge.b, 0.5f) << angle;
        // Checked as a ratio to blue, because the fade and the ring's own alpha scale all channels
        // alike over black.
        EXPECT_NEAR(edge.r, 0.4f * edge.b, 0.03f) << angle;
        EXPECT_NEAR(edge.g, 0.4f * edge.b, 0.03f) << angle;
        EXPECT_TRUE(isBlack(around(0, 0, 0.135, angle))) << angle;
        EXPECT_TRUE(isBlack(around(0, 0, 0.03, angle))) << angle << ": the middle is empty";
    }
}

TEST_F(WorldObjectsTest, OnlyTheFirstHundredSlotsAndOnlyTheItemOfAFreshDrop) {
    // Just turned into an item: active and exploding, drawn as the item alone.
    GameState::Enemy& fresh = placeEnemy(1, -0.1f, 0);
    fresh.isUpgrade = 1;
    fresh.upgradeKind = Shield;
    fresh.exploding = 1;
    fresh.explodeTime = 10 - 0.01f;  // an explosion would reach 0.065
    // Slot 100 is the first one past the hundred that are drawn, so this active enemy must stay
    // unseen.
    placeEnemy(100, 0.1f, 0);
    drawEnemies();
    EXPECT_TRUE(colourNear(at(-0.1, 0.02), 1, 1, 1));
    // Just within the 0.025 + 4 x 0.01 = 0.065 an explosion would reach, and outside the item's
    // radius of 0.05.
    EXPECT_TRUE(isBlack(at(-0.1, 0.063)));
    EXPECT_TRUE(isBlack(at(0.1, 0)));
}

TEST_F(WorldObjectsTest, ShipHullTopAndAimLine) {
    GameState::Player& p = game.player;
    p.position[0] = 0.04f;
    p.position[1] = -0.03f;
    p.aimAngle = (float)(pi / 2);
    glLineWidth(1);
    GLfloat before[16], after[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, before);
    drawShip();
    glGetFloatv(GL_MODELVIEW_MATRIX, after);
    for (int i = 0; i < 16; i++) EXPECT_EQ(before[i], after[i]);
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));

    EXPECT_TRUE(colourNear(around(0.04, -0.03, 0.0475, 0.3), 0.5f, 0.9f, 1));
    // Sampled to the right and left, since the aim line runs straight up through the middle and
    // would cover points on that axis.
    EXPECT_TRUE(colourNear(around(0.04, -0.03, 0.02, 0), 0.1f, 0.4f, 1));
    EXPECT_TRUE(colourNear(around(0.04, -0.03, 0.02, pi), 0.1f, 0.4f, 1));
    EXPECT_TRUE(colourNear(acrossLine(0.04, -0.03 + 0.02, pi / 2), 1, 1, 1)) << "aim line up";
    EXPECT_TRUE(isBlack(around(0.04, -0.03, 0.06, pi / 2))) << "no shield, the line ends on the top";
}

TEST_F(WorldObjectsTest, AimLinePointsTheWayOfTheAimAngle) {
    struct Case {
        float angle;
    } cases[] = {{0}, {(float)(pi / 2)}, {3.1415925f}, {(float)(-pi / 4)}};
    glLineWidth(1);
    for (const Case& c : cases) {
        game.player.aimAngle = c.angle;
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        drawShip();
        EXPECT_TRUE(colourNear(acrossLine(0.03 * cos(c.angle), 0.03 * sin(c.angle), c.angle), 1, 1, 1)) << c.angle;
        // Opposite the aim the same distance must show the bare top. acrossLine() picks the
        // brightest pixel, so any white there would be found.
        double back = c.angle + pi;
        EXPECT_TRUE(colourNear(acrossLine(0.03 * cos(back), 0.03 * sin(back), back), 0.1f, 0.4f, 1)) << c.angle;
    }
}

TEST_F(WorldObjectsTest, ShieldDiscOnlyWhileTheShieldIsAboveZero) {
    struct Case {
        float shield;
        bool shown;
    } cases[] = {{1, true}, {0.01f, true}, {0, false}, {-0.5f, false}};
    glLineWidth(1);
    for (const Case& c : cases) {
        game.player.shield = c.shield;
        game.player.aimAngle = 0;
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        drawShip();
        // Both points lie a quarter turn from the aim line. 0.06 is beyond a hull of 0.05 but
        // within the shield's reach of 1.35 x 0.05 = 0.0675.
        Pixel outside = around(0, 0, 0.06, pi / 2), overHull = around(0, 0, 0.0475, pi / 2);
        Pixel lineEnd = acrossLine(0.06, 0, 0);
        if (c.shown) {
            EXPECT_TRUE(colourNear(outside, 0.5f, 0.5f, 0.5f)) << c.shield;
            // White at half alpha over the hull: 0.5 + 0.5 x 0.5 = 0.75 red and 0.5 + 0.5 x 0.9 =
            // 0.95 green. Over the black ground it gives the 0.5 grey above.
            EXPECT_TRUE(colourNear(overHull, 0.75f, 0.95f, 1)) << c.shield;
            EXPECT_TRUE(colourNear(lineEnd, 1, 1, 1)) << c.shield << ": the line reaches 1.35 radii";
        } else {
            EXPECT_TRUE(isBlack(outside)) << c.shield;
            EXPECT_TRUE(colourNear(overHull, 0.5f, 0.9f, 1)) << c.shield;
            EXPECT_TRUE(isBlack(lineEnd)) << c.shield;
        }
    }
}

TEST_F(WorldObjectsTest, DyingShipIsARedAndOrangeBurstThatFades) {
    game.player.dying = 1;
    game.player.deathTime = 10 - 0.025f;  // s = 0.125, fade 0.875
    drawShip();
    for (double angle = 0.3; angle < 2 * pi; angle += pi / 4) {
        Pixel red = around(0, 0, 0.121, angle), orange = around(0, 0, 0.066, angle);
        EXPECT_GT(red.r, 0.5f) << angle;
        EXPECT_LT(red.g + red.b, 0.03f) << angle;
        EXPECT_GT(orange.r, 0.4f) << angle;
        // Orange keeps its green at 0.8 of its red however far the fade has gone.
        EXPECT_NEAR(orange.g, 0.8f * orange.r, 0.04f) << angle;
        EXPECT_LT(orange.b, 0.02f) << angle;
        EXPECT_TRUE(isBlack(around(0, 0, 0.03, angle))) << angle;
        EXPECT_TRUE(isBlack(around(0, 0, 0.13, angle))) << angle;
    }

    // A quarter second on the fade is spent and nothing shows, wherever the rings lie.
    game.player.deathTime = 10 - 0.3f;
    // At age 0.3 the size would be 0.025 + 4 x 0.3 = 1.225, hence the wider view and samples out
    // to 1.3.
    topView(2.0f);
    drawShip();
    for (double radius = 0.1; radius < 1.3; radius += 0.02) EXPECT_TRUE(isBlack(around(0, 0, radius, 0.5)));
}

TEST_F(WorldObjectsTest, BulletHeadPointsTheWayItFlies) {
    struct Case {
        float vx, vy;
    } cases[] = {{2, 0}, {-2, 0}, {0, 2}, {0, -2}, {1.5f, 1.5f}, {-1.2f, 1.6f}, {-1, -1}};
    // No frame time means a streak of no length, so only the head is seen.
    game.frameTime = 0;
    for (const Case& c : cases) {
        game.bullets[7] = GameState::Bullet();
        GameState::Bullet& b = game.bullets[7];
        b.active = 1;
        b.position[0] = 0.02f;
        b.position[1] = -0.01f;
        b.velocity[0] = c.vx;
        b.velocity[1] = c.vy;
        // Kept in step with the velocity by hand, because the unit direction below divides by it.
        b.speed = hypotf(c.vx, c.vy);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        drawBullets();
        double ux = c.vx / b.speed, uy = c.vy / b.speed;
        Pixel ahead = at(0.02 + 0.03 * ux, -0.01 + 0.03 * uy), behind = at(0.02 - 0.03 * ux, -0.01 - 0.03 * uy);
        // Green fading toward transparent yellow: at 0.3 of the way, (0.3, 1, 0) at alpha 0.7.
        EXPECT_TRUE(colourNear(ahead, 0.21f, 0.7f, 0)) << c.vx << ", " << c.vy;
        EXPECT_TRUE(isBlack(behind)) << c.vx << ", " << c.vy;
    }
}

TEST_F(WorldObjectsTest, BulletStreakIsOneFrameOfFlightLong) {
    GameState::Bullet& b = game.bullets[999];
    b.active = 1;
    b.velocity[0] = 2;
    b.speed = 2;
    // Slot 0 gets the same bullet switched off and moved up by 0.1, so its streak would show there
    // if inactive slots were drawn.
    game.bullets[0] = b;
    game.bullets[0].active = 0;
    game.bullets[0].position[1] = 0.1f;

    game.frameTime = 0.05f;  // 0.1 long
    drawBullets();
    // The head has no blue of its own, so blue measures the streak alone: 2 x 0.05 = 0.1 long,
    // still visible at 0.09.
    EXPECT_GT(at(0.05, 0).b, 0.3f) << "cyan under the head";
    EXPECT_GT(at(0.09, 0).b, 0.2f);
    EXPECT_TRUE(isBlack(at(0.05, 0.1))) << "an inactive slot draws nothing";

    game.frameTime = 0;
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    drawBullets();
    EXPECT_LT(at(0.05, 0).b, 0.02f) << "no streak after a stalled frame";
    EXPECT_GT(at(0.05, 0).g, 0.3f) << "the head is drawn all the same";
}

TEST_F(WorldObjectsTest, FloorChecksAndItsAlphaFollowsTheShipsDiagonal) {
    struct Case {
        float x, y, alpha;
        int flash;
    } cases[] = {{0, 0, 0.8f, 0},     {0.5f, -0.5f, 0.8f, 1}, {1, 1, 0.4f, 1},
                 {-1, -1, 0.4f, 0},   {0.3f, 0.2f, 0.7f, 1},  {2.5f, 2.0f, 0, 1}};
    topView(3.0f);
    // On white even a black square reveals its alpha; on a black ground it would look the same at
    // any alpha.
    glClearColor(1, 1, 1, 1);
    for (const Case& c : cases) {
        game.player.position[0] = c.x;
        game.player.position[1] = c.y;
        game.upgradeFlash = c.flash;
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        drawFloor();
        float first = c.flash ? 0.1f : 0, second = c.flash ? 0.3f : 0.1f;
        // Over white: grey x alpha + (1 - alpha).
        for (int i = -4; i < 4; i++)
            for (int j = -3; j < 3; j++) {
                // Compared with 0 because the remainder of a negative odd sum is -1 in C++, not 1.
                float g = (i + j) % 2 == 0 ? first : second;
                // With the ship at (1, 1) and the flash on, the lighter squares show 0.3 x 0.4 +
                // 0.6 = 0.72 and the darker 0.1 x 0.4 + 0.6 = 0.64.
                float seen = g * c.alpha + 1 - c.alpha;
                EXPECT_TRUE(colourNear(at(i + 0.5, j + 0.5), seen, seen, seen))
                    << "ship " << c.x << ", " << c.y << " square " << i << ", " << j;
            }
    }
    // The clear colour is GL context state and outlives the loop, so black is put back for later
    // drawing that is checked against a black ground.
    glClearColor(0, 0, 0, 0);
}
