#include "core/chance.h"

#include "core/game_state.h"

static const int ringSize = GameState::chanceRingSize;

// r[i] = r[i - 31] + r[i - 3], wrapping at 2^32; r[i] is kept at i % ringSize.
static int32_t step(GameState::Chance& c) {
    int32_t value = (int32_t)((uint32_t)c.ring[(c.next + ringSize - 31) % ringSize] +
                              (uint32_t)c.ring[(c.next + ringSize - 3) % ringSize]);
    c.ring[c.next] = value;
    c.next = (c.next + 1) % ringSize;
    return value;
}

void seedChance(GameState& state, uint32_t seed) {
    GameState::Chance& c = state.chance;
    c.ring[0] = (int32_t)(seed == 0 ? 1 : seed);
    for (int i = 1; i < 31; i++) {
        // 16807 * r mod (2^31 - 1) without overflow, as the library computes it.
        int32_t hi = c.ring[i - 1] / 127773, lo = c.ring[i - 1] % 127773;
        int32_t word = 16807 * lo - 2836 * hi;
        c.ring[i] = word < 0 ? word + 2147483647 : word;
    }
    for (int i = 31; i < ringSize; i++) c.ring[i] = c.ring[i - 31];
    c.next = 0;  // r[34] goes where r[0] was
    // The library discards the first 310 values after seeding.
    for (int i = 34; i < 344; i++) step(c);
}

int randomWhole() { return (int)((uint32_t)step(game.chance) >> 1); }

float randomUnit() { return (float)randomWhole() * 4.656612873077393e-10f; }  // 2^-31
