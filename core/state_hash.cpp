#include "core/state_hash.h"

#include <cstring>

#include "core/game_state.h"

// Every record hashed whole holds only 4-byte ints and floats: no padding bytes to differ.
static_assert(sizeof(GameState::Enemy) == 13 * 4, "Enemy has padding");
static_assert(sizeof(GameState::Bullet) == 6 * 4, "Bullet has padding");
static_assert(sizeof(GameState::Player) == 22 * 4, "Player has padding");
static_assert(sizeof(GameState::Chance) == (GameState::chanceRingSize + 1) * 4, "Chance has padding");

static const uint64_t fnvOffset = 14695981039346656037ull;
static const uint64_t fnvPrime = 1099511628211ull;

static void mix(uint64_t& hash, const void* data, size_t size) {
    const unsigned char* bytes = (const unsigned char*)data;
    for (size_t i = 0; i < size; i++) hash = (hash ^ bytes[i]) * fnvPrime;
}

template <typename T> static void mixValue(uint64_t& hash, const T& value) { mix(hash, &value, sizeof value); }

// FNV-1a over every field the rules read or write; not the sound ring, the font, the window, the
// drawing settings or the final screen, which the rules never touch. The first replay format's
// hash left out the generator and what the rules only read.
static uint64_t hashFields(bool whole) {
    const GameState& g = game;
    uint64_t h = fnvOffset;
    mixValue(h, g.cameraEye);
    mixValue(h, g.keys);
    mixValue(h, g.upgradeChance);
    mixValue(h, g.kindWeight);
    mixValue(h, g.kindCount);
    mixValue(h, g.kindChance);
    mixValue(h, g.kindWeightSum);
    mixValue(h, g.bulletIndex);
    mixValue(h, g.spawnIndex);
    mixValue(h, g.gridLines);
    mixValue(h, g.arenaSize);
    mixValue(h, g.floorDepth);
    mixValue(h, g.paused);
    mixValue(h, g.aimByStick);
    mixValue(h, g.upgradeFlash);
    mixValue(h, g.lives);
    mixValue(h, g.score);
    mixValue(h, g.highLevel);
    mixValue(h, g.tiltAboutY);
    mixValue(h, g.tiltAboutX);
    mixValue(h, g.enemySpeed);
    mixValue(h, g.enemiesLeft);
    mixValue(h, g.level);
    mixValue(h, g.enemies);
    mixValue(h, g.player);
    mixValue(h, g.bullets);
    mixValue(h, g.lastTime);
    mixValue(h, g.frameTime);
    if (!whole) return h;
    mixValue(h, g.chance);
    mixValue(h, g.fieldOfView);
    mixValue(h, g.maxTilt);
    mixValue(h, g.joystickScale);
    mixValue(h, g.aimAxes);
    mixValue(h, g.pauseButton);
    mixValue(h, g.keepScores);
    return h;
}

uint64_t hashRulesState() { return hashFields(true); }

uint64_t hashRulesStateFirstFormat() { return hashFields(false); }
