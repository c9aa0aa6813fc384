#include "game/bullet_pass.h"

#include <cmath>

#include "core/clock.h"
#include "game/enemy_pass.h"

static const double itemLifeBase = 3.0;  // seconds; an item lives this to twice this

// One bullet's side of the swept hit test, worked out once and used against every slot.
struct SweptBullet {
    float now[2];      // position after this frame's move
    float before[2];   // position before it
    float ux, uy;      // direction of flight, velocity / speed
    float across;      // cross-track coordinate of the new position
    float along;       // along-track coordinate of the new position
    float reach;       // distance flown this frame
};

static SweptBullet sweep(const GameState::Bullet& bullet, float frameTime) {
    SweptBullet s;
    const float* b = bullet.position;
    s.now[0] = b[0];
    s.now[1] = b[1];
    s.before[0] = b[0] - bullet.velocity[0] * frameTime;
    s.before[1] = b[1] - bullet.velocity[1] * frameTime;
    s.ux = bullet.velocity[0] / bullet.speed;
    s.uy = bullet.velocity[1] / bullet.speed;
    s.across = -s.uy * b[0] + s.ux * b[1];
    s.along = s.ux * b[0] + s.uy * b[1];
    s.reach = bullet.speed * frameTime;
    return s;
}

// Whether the point lies nearer than r to the slot's centre, distances rounded to float.
static inline bool within(const float* e, const float* p, float r) {
    float dx = e[0] - p[0], dy = e[1] - p[1];
    float squared = dx * dx + dy * dy;
    // r * r is exact in double and both roundings of the root are monotonic, so a sum of
    // squares not below r * r never gives a distance below r: no root needed to say so.
    if ((double)squared >= (double)r * (double)r) return false;
    return (float)sqrt(squared) < r;
}

static inline bool sweptHits(const SweptBullet& s, const GameState::Enemy& slot) {
    float r = slot.radius;
    const float* e = slot.position;
    if (within(e, s.now, r) || within(e, s.before, r)) return true;
    float acrossEnemy = -s.uy * e[0] + s.ux * e[1];
    float alongEnemy = s.ux * e[0] + s.uy * e[1];
    return acrossEnemy - r < s.across && s.across < acrossEnemy + r && alongEnemy < s.along &&
           s.along < alongEnemy + s.reach;
}

bool bulletHitsSlot(const GameState::Bullet& bullet, const GameState::Enemy& slot, float frameTime) {
    return sweptHits(sweep(bullet, frameTime), slot);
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
    // Only a slot active now can be hit during this pass: a hit only clears a slot or turns it
    // into an item in place, so the pass never activates a slot outside this list.
    int live[enemyPoolSize];
    int liveCount = -1;  // listed at the first bullet in flight
    for (GameState::Bullet& bullet : game.bullets) {
        if (!bullet.active) continue;
        if (liveCount < 0) {
            liveCount = 0;
            for (int i = 0; i < enemyPoolSize; i++)
                if (game.enemies[i].active) live[liveCount++] = i;
        }
        bullet.position[0] = bullet.position[0] + bullet.velocity[0] * dt;
        bullet.position[1] = bullet.position[1] + bullet.velocity[1] * dt;
        float limit = bullet.speed * dt + game.arenaSize;
        if (bullet.position[0] > limit || bullet.position[0] < -limit || bullet.position[1] > limit ||
            bullet.position[1] < -limit)
            bullet.active = 0;  // still tested below this frame
        SweptBullet path = sweep(bullet, dt);
        // Spent bullets keep testing: one shot can take out several overlapping enemies.
        for (int n = 0; n < liveCount; n++) {
            int i = live[n];
            GameState::Enemy& slot = game.enemies[i];
            if (!slot.active || !sweptHits(path, slot)) continue;
            bullet.active = 0;
            if (slot.isUpgrade) continue;
            destroyEnemy(i);
            game.score += pointsForShot();
            dropUpgrade(slot);
        }
    }
}
