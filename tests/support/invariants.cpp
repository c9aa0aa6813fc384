/*
 * Tests the global game record against rules that must hold after a frame, and separately reduces
 * it to a number by which two runs can be compared. checkInvariants looks at the current values
 * first, then at how lives and highLevel moved since the last frame, which it knows from the
 * caller's tracker. It stops at the first broken rule, possibly with the tracker only partly
 * updated, so a caller should end the game's checking there. Each new game needs a new tracker.
 */
#include "invariants.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "core/game_state.h"

// Formats the description of a broken rule.
static std::string broken(const char* format, ...) {
    // Longer text is cut to 255 characters; the return copies it into a string before the buffer
    // goes.
    char text[256];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

static bool finite2(const float* v) { return std::isfinite(v[0]) && std::isfinite(v[1]); }

// Positions, velocities and the view values are all finite numbers.
static std::string checkFinite() {
    const GameState::Player& p = game.player;
    for (int axis = 0; axis < 3; axis++)
        if (!std::isfinite(p.position[axis]) || !std::isfinite(p.velocity[axis]))
            return broken("ship position or velocity not finite on axis %d", axis);
    // Unused slots are checked too, so a bad number left in one is also reported.
    for (int i = 0; i < enemyPoolSize; i++)
        if (!finite2(game.enemies[i].position) || !finite2(game.enemies[i].velocity))
            return broken("enemy slot %d position or velocity not finite", i);
    for (int i = 0; i < bulletPoolSize; i++)
        if (!finite2(game.bullets[i].position) || !finite2(game.bullets[i].velocity))
            return broken("bullet slot %d position or velocity not finite", i);
    const float view[] = {game.cameraEye[2], game.tiltAboutX, game.tiltAboutY, game.floorDepth, game.lastTime,
                          game.frameTime, game.player.aimAngle, game.player.energy};
    for (float value : view)
        if (!std::isfinite(value)) return "a view, clock or weapon value is not finite";
    return "";
}

// The enemy pool: counts, slot range and kinds.
static std::string checkEnemies() {
    int enemies = 0;
    for (int i = 0; i < enemyPoolSize; i++) {
        const GameState::Enemy& e = game.enemies[i];
        // A slot that is only exploding still counts as in use.
        if (i >= spawnSlotCount && (e.active || e.exploding))
            return broken("enemy slot %d is in use, but waves only fill slots 0 to 99", i);
        // Items share the pool with enemies but are not part of enemiesLeft: three active enemies
        // and one active item must give 3.
        if (e.active && !e.isUpgrade) enemies++;
        if (e.active && e.isUpgrade && (e.upgradeKind < 0 || e.upgradeKind >= upgradeKindCount))
            return broken("item in slot %d has kind %d", i, e.upgradeKind);
    }
    if (enemies != game.enemiesLeft)
        return broken("enemiesLeft is %d but %d active slots hold enemies", game.enemiesLeft, enemies);
    return "";
}

std::string checkInvariants(InvariantTracker& tracker) {
    // This goes first because comparisons with NaN are false: a ship at NaN would pass the wall
    // check below.
    std::string problem = checkFinite();
    if (!problem.empty()) return problem;
    const GameState::Player& p = game.player;
    // The arena is centred on the origin, so a size of 20 puts the walls at 10 and -10. A ship
    // exactly on a wall passes, and a dying one is not held to them.
    float half = game.arenaSize * 0.5f;
    if (!p.dying && (std::fabs(p.position[0]) > half || std::fabs(p.position[1]) > half))
        return broken("live ship at (%g, %g) outside the walls at %g", p.position[0], p.position[1], half);
    if (p.position[2] != 0 || p.velocity[2] != 0) return "ship has left the arena plane";
    problem = checkEnemies();
    if (!problem.empty()) return problem;
    // Five lives to start with and one for each extra life counted: after two of them, 7 is the
    // most a game can hold.
    int livesGiven = 5 + game.kindCount[ExtraLife];
    if (game.lives > livesGiven) return broken("%d lives, but only %d were ever given", game.lives, livesGiven);
    // From one frame to the next, a life comes only with an extra life and goes only with a ship.
    const int extraLives = game.kindCount[ExtraLife];
    // The first frame has nothing before it to compare with.
    if (tracker.seen) {
        // A ship is lost only on the frame where dying begins, not on the later frames of the same
        // death. With 3 lives, an extra life and a death in one frame give 3 + 1 - 1 = 3.
        int lost = p.dying && !tracker.wasDying ? 1 : 0;
        int expected = tracker.lastLives + (extraLives - tracker.lastExtraLives) - lost;
        if (game.lives != expected)
            return broken("lives went from %d to %d with %d extra lives and %d ships lost", tracker.lastLives, game.lives,
                          extraLives - tracker.lastExtraLives, lost);
    }
    tracker.seen = true;
    tracker.lastLives = game.lives;
    tracker.lastExtraLives = extraLives;
    tracker.wasDying = p.dying;
    // This needs no first-frame guard, as lastHighLevel starts at 0. A tracker kept from an
    // earlier game would report a fall here.
    if (game.highLevel < tracker.lastHighLevel)
        return broken("highLevel fell from %d to %d", tracker.lastHighLevel, game.highLevel);
    if (game.highLevel < game.level) return broken("highLevel %d below level %d", game.highLevel, game.level);
    tracker.lastHighLevel = game.highLevel;
    if (game.bulletIndex < 0 || game.bulletIndex >= bulletPoolSize) return "bulletIndex outside the ring";
    if (game.spawnIndex < 0 || game.spawnIndex >= spawnSlotCount) return "spawnIndex outside slots 0 to 99";
    if (game.soundIndex < 0 || game.soundIndex >= soundRingSize) return "soundIndex outside the ring";
    // Equal neighbours pass; only a drop from one kind to the next is a fault.
    for (int k = 1; k < upgradeKindCount; k++)
        if (game.kindChance[k] < game.kindChance[k - 1]) return broken("kindChance falls at kind %d", k);
    return "";
}

// FNV-1a, 64 bits.
static void mix(uint64_t& hash, const void* data, size_t size) {
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; i++) {
        // The XOR comes before the multiplication, as FNV-1a has it; the product wraps at 64 bits,
        // which unsigned arithmetic defines.
        hash ^= bytes[i];
        hash *= 1099511628211ull;
    }
}

uint64_t stateChecksum() {
    // One hash runs through all the blocks, so their order and the order of the fields in the
    // arrays below are part of the result: moving one changes the checksum of an unchanged game.
    uint64_t hash = 14695981039346656037ull;
    // The records hold only 32-bit ints and floats, so they have no padding to hash.
    mix(hash, game.enemies, sizeof game.enemies);
    mix(hash, game.bullets, sizeof game.bullets);
    mix(hash, &game.player, sizeof game.player);
    mix(hash, game.keys, sizeof game.keys);
    mix(hash, game.kindCount, sizeof game.kindCount);
    mix(hash, game.kindChance, sizeof game.kindChance);
    const int ints[] = {game.soundIndex, game.kindWeightSum, game.bulletIndex, game.spawnIndex, game.gridLines,
                        game.paused,     game.aimByStick,    game.upgradeFlash, game.lives,     game.score,
                        game.highLevel,  game.enemiesLeft,   game.level};
    mix(hash, ints, sizeof ints);
    // Floats are hashed by their bytes, so the slightest difference shows, and even 0 and -0 count
    // as different.
    const float floats[] = {game.cameraEye[2], game.arenaSize,  game.floorDepth, game.tiltAboutY,
                            game.tiltAboutX,   game.enemySpeed, game.lastTime,   game.frameTime};
    mix(hash, floats, sizeof floats);
    return hash;
}
