// Reading a file's header before a library that trusts its numbers sees the file.
#pragma once

#include <SDL.h>

#include <cstdint>

// The unsigned little-endian number in count bytes (at most 4). Unsigned 32 bits, never a long: a
// long is 32 bits on i386 and armhf, where a size of 2^31 or more would turn negative. Sums of
// sizes are for 64 bits.
inline uint32_t readLittle(const Uint8* bytes, int count) {
    uint32_t value = 0;
    for (int i = count - 1; i >= 0; i--) value = value << 8 | bytes[i];
    return value;
}

// Where the stream stands and how many bytes follow; the stream is left where it was.
inline bool measureStream(SDL_RWops* stream, long& start, long& bytes) {
    start = SDL_RWtell(stream);
    long end = SDL_RWseek(stream, 0, RW_SEEK_END);
    if (start < 0 || end < start || SDL_RWseek(stream, start, RW_SEEK_SET) < 0) return false;
    bytes = end - start;
    return true;
}
