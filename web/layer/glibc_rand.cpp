// rand() and srand() giving the GNU C library's sequence, so that a game seeded in the browser
// is the one the native build plays from the same seed: replays go both ways.
#include <cstdint>
#include <cstdlib>

static const int ringSize = 34;  // r[i] needs r[i - 31] and r[i - 3]
static int32_t ring[ringSize];   // r[i] kept at i % ringSize
static long next = 0;            // i of the next value

extern "C" void srand(unsigned seed) {
    ring[0] = (int32_t)(seed == 0 ? 1 : seed);
    for (int i = 1; i < 31; i++) {
        // 16807 * r mod (2^31 - 1) without overflow, as the library computes it.
        int32_t hi = ring[i - 1] / 127773, lo = ring[i - 1] % 127773;
        int32_t word = 16807 * lo - 2836 * hi;
        ring[i] = word < 0 ? word + 2147483647 : word;
    }
    for (int i = 31; i < 34; i++) ring[i] = ring[i - 31];
    next = 34;
    // The library discards the first 310 values after seeding.
    for (int i = 34; i < 344; i++) rand();
}

extern "C" int rand(void) {
    int32_t value = (int32_t)((uint32_t)ring[(next - 31) % ringSize] + (uint32_t)ring[(next - 3) % ringSize]);
    ring[next % ringSize] = value;
    next++;
    return (int)((uint32_t)value >> 1);
}
