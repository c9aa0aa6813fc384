// Reading a file's header before a library that trusts its numbers sees the file.
#pragma once

#include <SDL.h>

// The unsigned little-endian number in count bytes (at most 4).
inline long readLittle(const Uint8* bytes, int count) {
    unsigned long value = 0;
    for (int i = count - 1; i >= 0; i--) value = value << 8 | bytes[i];
    return (long)value;
}

// Where the stream stands and how many bytes follow; the stream is left where it was.
inline bool measureStream(SDL_RWops* stream, long& start, long& bytes) {
    start = SDL_RWtell(stream);
    long end = SDL_RWseek(stream, 0, RW_SEEK_END);
    if (start < 0 || end < start || SDL_RWseek(stream, start, RW_SEEK_SET) < 0) return false;
    bytes = end - start;
    return true;
}
