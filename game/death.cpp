#include "game/death.h"

#include <cmath>

#include "core/rule_events.h"
#include "core/clock.h"
#include "core/game_state.h"


static const double wreckTime = 0.6;              // seconds before respawn or game over
static const double respawnSpeedDrop = 0.04;        // arena units per second
static const double respawnLevelFactor = 0.8;       // the wave steps back to this share

// Turns the ship into a wreck and spends a life.
void GameState::killPlayer() {
    cueSound("big_explosion.wav");
    player.dying = 1;
    player.shield = 0;
    lives -= 1;
    player.deathTime = currentTime();
    player.firing = 0;
}

void checkRespawn() {
    GameState::Player& p = game.player;
    if (!p.dying || !(game.lastTime - p.deathTime > wreckTime)) return;
    if (game.lives <= 0 && game.keepScores) {
        // The wreck stays in view behind the final screen.
        endPlay(PlayEnd::GameOver);
        finishGame();
        return;
    }
    p.dying = 0;
    p.firing = 0;
    for (int axis = 0; axis < 3; axis++) p.position[axis] = p.velocity[axis] = 0;
    if (game.lives <= 0) {
        endPlay(PlayEnd::GameOver);
        return;
    }
    game.enemySpeed = (float)(game.enemySpeed - respawnSpeedDrop);
    for (GameState::Enemy& e : game.enemies) e.active = e.isUpgrade = e.exploding = 0;
    game.level = (int)floor(game.level * respawnLevelFactor);
    game.startNextWave();
}
