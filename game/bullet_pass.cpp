#include "game/bullet_pass.h"

#include <cmath>

#include "audio/sound.h"
#include "core/clock.h"
#include "game/enemy_pass.h"

static const double itemLifeBase = 3.0;  // seconds; an item lives this to twice this

// Straight-line distance between two points of the arena plane.
static float distance(float ax, float ay, float bx, float by) {
    float dx = ax - bx, dy = ay - by;
    return (float)sqrt(dx * dx + dy * dy);
}

// Hit, at either end of this frame's path or anywhere along the strip it swept.
bool bulletHitsSlot(const GameState::Bullet& bullet, const GameState::Enemy& slot, float frameTime) {
    float r = slot.radius;
    const float* e = slot.position;
    const float* b = bullet.position;
    if (distance(e[0], e[1], b[0], b[1]) < r) return true;
    float before[2] = {b[0] - bullet.velocity[0] * frameTime, b[1] - bullet.velocity[1] * frameTime};
    if (distance(e[0], e[1], before[0], before[1]) < r) return true;
    float ux = bullet.velocity[0] / bullet.speed, uy = bullet.velocity[1] / bullet.speed;
    float acrossEnemy = -uy * e[0] + ux * e[1], acrossBullet = -uy * b[0] + ux * b[1];
    float alongEnemy = ux * e[0] + uy * e[1], alongBullet = ux * b[0] + uy * b[1];
    return acrossEnemy - r < acrossBullet && acrossBullet < acrossEnemy + r &&
           alongEnemy < alongBullet && alongBullet < alongEnemy + bullet.speed * frameTime;
}

// A shot enemy may leave an upgrade item in its slot.
static void dropUpgrade(GameState::Enemy& slot) {
    float r = randomUnit();
    if (!(r < game.upgradeChance / game.level)) return;
    slot.active = 1;  // still exploding: untouchable for its first 0.1 s
    r = randomUnit();
    int kind = 0;
    while (kind < upgradeKindCount - 1 && game.kindChance[kind] < r) kind++;
    slot.upgradeKind = kind;
    slot.isUpgrade = 1;
    r = randomUnit();
    slot.upgradeValue = (float)((r + 1) * 0.5);
    slot.radius = (float)(slot.radius * (1.5 - slot.upgradeValue));
    r = randomUnit();
    slot.expireTime = (float)(game.lastTime + (r + 1) * itemLifeBase);
}

// Points for a shot enemy grow with the wave.
static int pointsForShot() { return 100 + 5 * (game.level - 1); }

void moveBullets() {
    float dt = game.frameTime;
    for (GameState::Bullet& bullet : game.bullets) {
        if (!bullet.active) continue;
        bullet.position[0] = bullet.position[0] + bullet.velocity[0] * dt;
        bullet.position[1] = bullet.position[1] + bullet.velocity[1] * dt;
        float limit = bullet.speed * dt + game.arenaSize;
        if (bullet.position[0] > limit || bullet.position[0] < -limit || bullet.position[1] > limit ||
            bullet.position[1] < -limit)
            bullet.active = 0;  // still tested below this frame
        // Spent bullets keep testing: one shot can take out several overlapping enemies.
        for (int i = 0; i < enemyPoolSize; i++) {
            GameState::Enemy& slot = game.enemies[i];
            if (!slot.active || !bulletHitsSlot(bullet, slot, dt)) continue;
            bullet.active = 0;
            if (slot.isUpgrade) continue;
            destroyEnemy(i);
            game.score += pointsForShot();
            dropUpgrade(slot);
        }
    }
}
