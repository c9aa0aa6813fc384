#include "display/window_icon.h"

#include <SDL.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/file_header.h"

static const long maxIconFileBytes = 1L << 20;  // a 256-pixel 32-bit icon is a quarter of this
static const long maxIconSide = 1024;           // pixels

// True for a BMP file of icon size whose header and pixel offset fit the file; puts the stream
// back where it was. SDL's loader would read a screen-sized picture whole before the window opens.
static bool bmpHeaderFits(SDL_RWops* stream) {
    long start, fileBytes;
    if (!measureStream(stream, start, fileBytes)) return false;
    Uint8 header[30];  // the file header and the start of the info header, the same in every version
    if (fileBytes > maxIconFileBytes || SDL_RWread(stream, header, sizeof header, 1) != 1) return false;
    SDL_RWseek(stream, start, RW_SEEK_SET);
    if (memcmp(header, "BM", 2) != 0) return false;
    int64_t pixelsAt = readLittle(header + 10, 4), infoBytes = readLittle(header + 14, 4);
    int64_t width, height;
    int planes, bitsPerPixel;
    if (infoBytes == 12) {  // the old OS/2 header: 16-bit sizes
        width = readLittle(header + 18, 2), height = readLittle(header + 20, 2);
        planes = readLittle(header + 22, 2), bitsPerPixel = readLittle(header + 24, 2);
    } else if (infoBytes >= 40) {
        width = (Sint32)readLittle(header + 18, 4), height = (Sint32)readLittle(header + 22, 4);
        planes = readLittle(header + 26, 2), bitsPerPixel = readLittle(header + 28, 2);
        if (height < 0) height = -height;  // stored top row first
    } else {
        return false;
    }
    bool depthKnown = bitsPerPixel == 1 || bitsPerPixel == 4 || bitsPerPixel == 8 || bitsPerPixel == 16 ||
                      bitsPerPixel == 24 || bitsPerPixel == 32;
    return width >= 1 && width <= maxIconSide && height >= 1 && height <= maxIconSide && planes == 1 && depthKnown &&
           pixelsAt >= 14 + infoBytes && pixelsAt <= fileBytes;
}

SDL_Surface* loadIconFile(const char* path) {
    SDL_RWops* stream = SDL_RWFromFile(path, "rb");
    if (!stream) return nullptr;
    if (!bmpHeaderFits(stream)) {
        SDL_RWclose(stream);
        return nullptr;
    }
    return SDL_LoadBMP_RW(stream, 1);
}

void setWindowIcon(const char (*paths)[pathRoom], int count) {
    for (int k = 0; k < count; k++) {
        char file[pathRoom + 16];
        int length = snprintf(file, sizeof file, "%s%sicon.bmp", paths[k], *paths[k] ? "/" : "");
        if (length < 0 || length >= (int)sizeof file) continue;
        SDL_Surface* icon = loadIconFile(file);
        if (!icon) continue;
        // Pure magenta marks the see-through part; SDL builds the icon's mask from it.
        SDL_SetColorKey(icon, SDL_SRCCOLORKEY, SDL_MapRGB(icon->format, 255, 0, 255));
        SDL_WM_SetIcon(icon, nullptr);
        SDL_FreeSurface(icon);
        return;
    }
}
