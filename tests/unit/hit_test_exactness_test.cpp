// The hit test's shortcuts must never change its answer: it is checked against the rule
// written out plainly, on cases crowded at the very edges of each condition.
#include <cmath>
#include <random>

#include "game/bullet_pass.h"
#include "rules_support.h"

static float plainDistance(float ax, float ay, float bx, float by) {
    float dx = ax - bx, dy = ay - by;
    return (float)sqrt(dx * dx + dy * dy);
}

// The swept test exactly as the rules state it, every step in single precision.
static bool plainHit(const GameState::Bullet& bullet, const GameState::Enemy& slot, float frameTime) {
    float r = slot.radius;
    const float* e = slot.position;
    const float* b = bullet.position;
    if (plainDistance(e[0], e[1], b[0], b[1]) < r) return true;
    float before[2] = {b[0] - bullet.velocity[0] * frameTime, b[1] - bullet.velocity[1] * frameTime};
    if (plainDistance(e[0], e[1], before[0], before[1]) < r) return true;
    float ux = bullet.velocity[0] / bullet.speed, uy = bullet.velocity[1] / bullet.speed;
    float acrossEnemy = -uy * e[0] + ux * e[1], acrossBullet = -uy * b[0] + ux * b[1];
    float alongEnemy = ux * e[0] + uy * e[1], alongBullet = ux * b[0] + uy * b[1];
    return acrossEnemy - r < acrossBullet && acrossBullet < acrossEnemy + r && alongEnemy < alongBullet &&
           alongBullet < alongEnemy + bullet.speed * frameTime;
}

// Moves a float a few representable steps up or down.
static float nudge(float value, int steps) {
    for (; steps > 0; steps--) value = std::nextafter(value, INFINITY);
    for (; steps < 0; steps++) value = std::nextafter(value, -INFINITY);
    return value;
}

TEST(HitTestExactness, AgreesWithThePlainRuleAtTheEdgesOfEveryCondition) {
    std::mt19937 random(20240601);
    std::uniform_real_distribution<float> unit(0, 1);
    std::uniform_int_distribution<int> steps(-3, 3);
    long hits = 0, misses = 0, cases = 0;
    for (int n = 0; n < 400000; n++) {
        GameState::Bullet b;
        b.active = 1;
        float angle = unit(random) * 6.2831853f;
        b.speed = 2.0f + 4 * unit(random);
        b.velocity[0] = (float)(b.speed * cos(angle));
        b.velocity[1] = (float)(b.speed * sin(angle));
        if (n % 50 == 0) b.speed *= 0.5f;  // a hand-made bullet whose speed disagrees with its velocity
        b.position[0] = 4 * unit(random) - 2;
        b.position[1] = 4 * unit(random) - 2;
        float dt = n % 40 == 0 ? 0 : 0.1f * unit(random);
        GameState::Enemy e;
        e.radius = 0.025f + 0.05f * unit(random);
        float r = e.radius, ux = b.velocity[0] / b.speed, uy = b.velocity[1] / b.speed;
        float turn = unit(random) * 6.2831853f;
        float from[2] = {b.position[0], b.position[1]};
        float across = 0, along = 0;
        switch (n % 5) {
        case 0:  // on the circle round the new position
            break;
        case 1:  // on the circle round the old position
            from[0] -= b.velocity[0] * dt;
            from[1] -= b.velocity[1] * dt;
            break;
        case 2:  // on a side edge of the swept band
            across = (n % 2 ? r : -r), along = -b.speed * dt * unit(random), turn = -1;
            break;
        case 3:  // on the front or back edge of the band
            across = r * (2 * unit(random) - 1), along = n % 2 ? 0 : -b.speed * dt, turn = -1;
            break;
        default:  // anywhere near
            across = 0.3f * (2 * unit(random) - 1), along = 0.3f * (2 * unit(random) - 1), turn = -1;
        }
        if (turn >= 0) {
            e.position[0] = from[0] + r * (float)cos(turn);
            e.position[1] = from[1] + r * (float)sin(turn);
        } else {
            e.position[0] = from[0] + along * ux - across * uy;
            e.position[1] = from[1] + along * uy + across * ux;
        }
        for (int k = 0; k < 4; k++) {
            GameState::Enemy near = e;
            near.position[0] = nudge(e.position[0], steps(random));
            near.position[1] = nudge(e.position[1], steps(random));
            bool expected = plainHit(b, near, dt);
            ASSERT_EQ(bulletHitsSlot(b, near, dt), expected)
                << "bullet (" << b.position[0] << ", " << b.position[1] << ") v (" << b.velocity[0] << ", "
                << b.velocity[1] << ") speed " << b.speed << " dt " << dt << " enemy (" << near.position[0]
                << ", " << near.position[1] << ") r " << near.radius;
            (expected ? hits : misses)++;
            cases++;
        }
    }
    // Both answers must be common, or the cases would not sit on the edges.
    EXPECT_GT(hits, cases / 10);
    EXPECT_GT(misses, cases / 10);
}

class HighSlotTest : public GameTest {};

// The pool has 1000 enemy slots and every active one is tested, not only those waves use.
TEST_F(HighSlotTest, AnActiveSlotAnywhereInThePoolCanBeHit) {
    startRunning(2000);
    game.level = 1;
    game.upgradeChance = 0;
    game.enemiesLeft = 3;
    placeEnemy(999, 0.0f, 0.5f);
    placeEnemy(500, 0.02f, 0.49f);
    placeBullet(3, -0.1f, 0.5f, 2, 0);
    frameAfter(100);
    EXPECT_EQ(game.enemies[999].exploding, 1);
    EXPECT_EQ(game.enemies[500].exploding, 1);
    EXPECT_EQ(game.score, 200);
    EXPECT_EQ(game.bullets[3].active, 0);
}
