// Starting a wave: wave L brings L enemies just outside the arena's edges.
#include <cmath>

#include "core/clock.h"
#include "core/game_math.h"
#include "core/game_state.h"
#include "core/rule_events.h"

static const double spawnMargin = 0.5;       // arena units added to the side: a quarter beyond each edge
static const double quarterTurn = 1.5707963; // radians
static const double halfTurn = 3.1415926;    // radians
static const double headingOffset = 0.392699075;  // pi/8: keeps headings off the axes
static const double enemySpeedStep = 0.02;   // arena units per second per wave

// Finds a free slot among 0 to 99; when there is none, play ends there (nullptr).
static GameState::Enemy* findSpawnSlot() {
    for (int tries = 0; tries < spawnSlotCount; tries++) {
        game.spawnIndex = (game.spawnIndex + 1) % spawnSlotCount;
        if (!game.enemies[game.spawnIndex].active) return &game.enemies[game.spawnIndex];
    }
    endPlay(PlayEnd::NoFreeSlot);
    return nullptr;
}

// Spawns wave level + 1 at the edges, on headings near the diagonals, and speeds up the next.
void GameState::startNextWave() {
    level = level + 1;
    if (level > highLevel) highLevel = level;
    for (int n = 0; n < level; n++) {
        Enemy* slot = findSpawnSlot();
        if (!slot) return;
        Enemy& e = *slot;
        e.active = 1;
        e.exploding = 0;
        e.isUpgrade = 0;
        int c = randomWhole();
        int along = c % 2;        // coordinate that runs along the edge
        int across = (c + 1) % 2; // coordinate that sits on the edge line
        double side = floor(2 * randomUnit());
        double span = arenaSize + spawnMargin;
        e.position[across] = (float)(side * span - span * 0.5);
        e.position[along] = (float)(randomUnit() * arenaSize - arenaSize * 0.5);
        e.radius = 0.05f;
        e.speed = enemySpeed;
        float u = randomUnit();
        double quadrant = floor(4 * randomUnit());
        float angle = (float)(quadrant * quarterTurn + u * halfTurn * 0.25 + headingOffset);
        e.velocity[0] = (float)(e.speed * gameCos((double)angle));
        e.velocity[1] = (float)(e.speed * gameSin((double)angle));
    }
    enemiesLeft = level;
    enemySpeed = (float)(enemySpeed + enemySpeedStep);
}
