#include "game/enemy_pass.h"

#include <cmath>

#include "core/rule_events.h"
#include "core/clock.h"
#include "core/game_state.h"

static const double explosionTime = 0.1;  // seconds an explosion shows
static const double ramShieldCost = 1.0;

void destroyEnemy(int index) {
    GameState::Enemy& e = game.enemies[index];
    game.enemiesLeft -= 1;
    cueSound("explosion.wav");
    e.isUpgrade = 0;
    e.explodeTime = currentTime();
    e.active = 0;
    e.exploding = 1;
}

// Contact between the ship and one slot: collect, absorb a ram, or lose the ship.
static void touchShip(int index) {
    GameState::Enemy& e = game.enemies[index];
    GameState::Player& p = game.player;
    float dx = e.position[0] - p.position[0], dy = e.position[1] - p.position[1];
    if (!((float)sqrt(dx * dx + dy * dy) < e.radius + p.radius)) return;
    if (e.isUpgrade) {
        e.active = 0;
        game.applyUpgrade(e.upgradeKind, e.upgradeValue);
        game.upgradeFlash = 1;
    } else if (p.shield > 0) {
        p.shield = (float)(p.shield - ramShieldCost);
        cueSound("shield_down.wav");
        // A ram scores nothing and drops nothing.
        destroyEnemy(index);
    } else {
        game.killPlayer();
    }
}

void moveEnemies() {
    for (int i = 0; i < enemyPoolSize; i++) {
        GameState::Enemy& e = game.enemies[i];
        if (e.exploding) {
            if (game.lastTime - e.explodeTime > explosionTime) e.exploding = 0;
            continue;
        }
        if (!e.active) continue;
        if (e.isUpgrade && game.lastTime > e.expireTime) e.active = 0;  // may still be collected below
        e.position[0] = e.position[0] + e.velocity[0] * game.frameTime;
        e.position[1] = e.position[1] + e.velocity[1] * game.frameTime;
        if (!game.player.dying) touchShip(i);
        float half = game.arenaSize * 0.5f;  // a collected arena upgrade moves the walls at once
        for (int axis = 0; axis < 2; axis++) {
            if ((e.position[axis] > half && e.velocity[axis] > 0) || (e.position[axis] < -half && e.velocity[axis] < 0))
                e.velocity[axis] = -e.velocity[axis];
        }
    }
}
