#include "scenes.h"

#include <cmath>
#include <cstdlib>

#include "core/clock.h"
#include "game/bullet_pass.h"

static const float enemyKeepOut = 0.3f;     // arena units kept clear round the ship: nothing rams it
static const float bulletSpread = 0.95f;    // bullets start within this of the centre on each axis
static const float explosionAge = 0.05f;    // seconds since an exploding slot was destroyed
static const float itemLife = 4.0f;         // seconds an item has left
static const double fieldOfViewTangent = 1.1257081;  // framing of the eased camera height
static const double floorDepthPerEnemy = 0.3;

SceneShape waveOneScene() { return SceneShape{1, 0, 0, 0, 0}; }
SceneShape busyScene() { return SceneShape{30, 200, 2, 2, 1}; }
SceneShape worstScene() { return SceneShape{spawnSlotCount, bulletPoolSize, 0, 0, 0}; }

static Uint32 fixedTicks() { return sceneStartTicks + frameStepTicks; }

void driveClockOneStep() { setTickSource(fixedTicks); }

static float between(float low, float high) { return low + (high - low) * randomUnit(); }

// An enemy somewhere on the arena, clear of the ship, on a heading near a diagonal.
static void placeEnemy(GameState::Enemy& e) {
    float half = game.arenaSize * 0.5f;
    do {
        e.position[0] = between(-half, half);
        e.position[1] = between(-half, half);
    } while (std::hypot(e.position[0], e.position[1]) < enemyKeepOut);
    float angle = (float)(floor(4 * randomUnit()) * 1.5707963 + 0.392699075 + randomUnit() * 0.785398);
    e.speed = game.enemySpeed;
    e.velocity[0] = (float)(e.speed * cos(angle));
    e.velocity[1] = (float)(e.speed * sin(angle));
}

// True when the bullet, moved one frame step, would hit any active slot.
static bool wouldHit(GameState::Bullet b, float dt) {
    b.position[0] += b.velocity[0] * dt;
    b.position[1] += b.velocity[1] * dt;
    for (const GameState::Enemy& e : game.enemies)
        if (e.active && bulletHitsSlot(b, e, dt)) return true;
    return false;
}

void buildScene(const SceneShape& shape, unsigned seed) {
    game = GameState();
    seedChance(game, seed);
    game.paused = 0;
    game.lastTime = sceneStartTicks / 1000.0f;
    game.frameTime = frameStepTicks / 1000.0f;
    game.level = game.highLevel = shape.enemies;
    game.enemySpeed = (float)(0.8 + 0.02 * shape.enemies);
    game.enemiesLeft = shape.enemies;
    // The view as it has settled in play: camera framing the arena, floor sunk by the wave.
    game.cameraEye[2] = (float)(1.1 * game.arenaSize / fieldOfViewTangent);
    game.floorDepth = (float)(floorDepthPerEnemy * shape.enemies);
    int slot = 0;
    for (int n = 0; n < shape.enemies; n++, slot++) {
        GameState::Enemy& e = game.enemies[slot];
        e.active = 1;
        placeEnemy(e);
    }
    for (int n = 0; n < shape.items; n++, slot++) {
        GameState::Enemy& e = game.enemies[slot];
        placeEnemy(e);
        e.active = 1;
        e.isUpgrade = 1;
        e.upgradeKind = n % upgradeKindCount;
        e.upgradeValue = 0.75f;
        e.radius *= 0.75f;
        e.expireTime = game.lastTime + itemLife;
    }
    for (int n = 0; n < shape.explosions; n++, slot++) {
        GameState::Enemy& e = game.enemies[slot];
        placeEnemy(e);
        e.exploding = 1;
        e.explodeTime = game.lastTime - explosionAge;
    }
    // Bullets that all miss this frame: the hit test runs in full for every pair.
    for (int n = 0; n < shape.bullets; n++) {
        GameState::Bullet& b = game.bullets[n];
        do {
            b.active = 1;
            b.speed = game.player.bulletSpeed;
            b.position[0] = between(-bulletSpread, bulletSpread);
            b.position[1] = between(-bulletSpread, bulletSpread);
            float angle = between(0, 6.2831853f);
            b.velocity[0] = (float)(b.speed * cos(angle));
            b.velocity[1] = (float)(b.speed * sin(angle));
        } while (wouldHit(b, game.frameTime));
    }
    game.bulletIndex = shape.bullets % bulletPoolSize;
    if (shape.firing) {
        game.player.firing = 1;
        game.player.lastShotTime = game.lastTime - 1.0f;
    }
}
