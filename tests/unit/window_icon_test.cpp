// The window icon's file: what is loaded and what is refused before SDL reads it whole.
#include "display/window_icon.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

// Writes small BMP files, damages some of them and checks which ones loadIconFile turns into a
// surface. Each case gets its own temporary file, which saveBmp fills through SDL, patch or
// truncate may then alter, and the loader reads last. The game's own icon is loaded as well, from
// the test data directory.
static std::string tempPath() {
    char pattern[] = "/tmp/tiltshot-icon-XXXXXX";
    int fd = mkstemp(pattern);
    if (fd < 0) return "";
    // mkstemp has already created the file, so only its name is needed from here on; an empty name
    // reports failure.
    close(fd);
    return pattern;
}

// Saves a picture of the given size and depth as BMP through SDL itself.
static bool saveBmp(const std::string& path, int width, int height, int depth) {
    // Zero masks let SDL choose the channel layout for the depth.
    SDL_Surface* surface = SDL_CreateRGBSurface(SDL_SWSURFACE, width, height, depth, 0, 0, 0, 0);
    if (!surface) return false;
    bool saved = SDL_SaveBMP(surface, path.c_str()) == 0;
    SDL_FreeSurface(surface);
    return saved;
}

// Overwrites bytes at an offset, as a broken or hostile file would have them.
static void patch(const std::string& path, long at, const std::string& bytes) {
    // This mode keeps the existing contents, so only the patched bytes change.
    FILE* file = fopen(path.c_str(), "r+b");
    ASSERT_NE(file, nullptr);
    fseek(file, at, SEEK_SET);
    fwrite(bytes.data(), 1, bytes.size(), file);
    fclose(file);
}

TEST(WindowIconTest, IconSizedBmpFilesLoadAndOthersAreRefused) {
    // Offsets 10, 18 and 28 are the BMP header's pixel start, width and bits per pixel, stored low
    // byte first: a0 86 01 00 is 100000. The patched strings with zero bytes carry an explicit
    // length, because a string built from the bare literal would end at the first zero.
    struct Case {
        const char* what;
        int width, height, depth;
        long cutTo;           // bytes kept, or -1 for the whole file
        long patchAt;         // -1 for none
        std::string patched;  // written at patchAt
        bool loads;
    } const cases[] = {
        {"a 32-pixel 24-bit icon", 32, 32, 24, -1, -1, "", true},
        {"a 256-pixel 32-bit icon", 256, 256, 32, -1, -1, "", true},
        {"an 8-bit icon with its palette", 48, 48, 8, -1, -1, "", true},
        {"a screen-sized picture", 1280, 1024, 24, -1, -1, "", false},
        {"a width of 100000 in a small file", 32, 32, 24, -1, 18, std::string("\xa0\x86\x01\x00", 4), false},
        {"a negative width", 32, 32, 24, -1, 18, std::string("\xe0\xff\xff\xff", 4), false},
        {"pixels said to start past the end", 32, 32, 24, -1, 10, std::string("\x00\x00\x10\x00", 4), false},
        {"0 bits per pixel", 32, 32, 24, -1, 28, std::string("\x00\x00", 2), false},
        {"not a BMP", 32, 32, 24, -1, 0, "XX", false},
        {"cut inside the header", 32, 32, 24, 20, -1, "", false},
        {"empty", 32, 32, 24, 0, -1, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = tempPath();
        ASSERT_FALSE(path.empty());
        ASSERT_TRUE(saveBmp(path, c.width, c.height, c.depth)) << SDL_GetError();
        if (c.patchAt >= 0) patch(path, c.patchAt, c.patched);
        // Cutting to 20 bytes ends the file inside its header, and cutting to 0 leaves it empty.
        if (c.cutTo >= 0) ASSERT_EQ(truncate(path.c_str(), c.cutTo), 0);
        SDL_Surface* icon = loadIconFile(path.c_str());
        EXPECT_EQ(icon != nullptr, c.loads);
        // A refused file gives null, so the size is compared and the surface freed only after a
        // load.
        if (icon) {
            EXPECT_EQ(icon->w, c.width);
            EXPECT_EQ(icon->h, c.height);
            SDL_FreeSurface(icon);
        }
        remove(path.c_str());
    }
    // A path that cannot be opened also gives null.
    EXPECT_EQ(loadIconFile("/nonexistent/icon.bmp"), nullptr);
}

TEST(WindowIconTest, TheGameIconLoads) {
    SDL_Surface* icon = loadIconFile(TILTSHOT_TEST_DATA_DIR "/icon.bmp");
    ASSERT_NE(icon, nullptr) << SDL_GetError();
    SDL_FreeSurface(icon);
}
