// Draws the game's icon from its own ship drawing, off screen (no display needed), and writes
// PNG files at the icon theme's sizes plus a BMP for the window icon.
//   make_icons PNG_FOLDER BMP_PATH SIZE...
// writes PNG_FOLDER/SIZE.png for each size and the 32 by 32 window icon at BMP_PATH.
//   make_icons --items PNG_FOLDER SIZE
// writes PNG_FOLDER/item-K.png, the upgrade item of each kind K as the game draws it, from above,
// over black: the page's help shows them.
#include <GL/osmesa.h>
#include <GL/gl.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/game_state.h"
#include "core/rule_events.h"
#include "render/world.h"

static const int supersample = 4;        // pixels drawn per icon pixel, across and down
static const float iconMargin = 1.45f;   // half the icon's width, in ship radii: the shield and a rim
static const int windowIconSize = 32;    // pixels; what window managers ask of SDL 1.2

// One icon as straight (not premultiplied) RGBA, rows from the top.
struct Image {
    int size = 0;
    std::vector<unsigned char> rgba;
};

// The live ship with its shield up and its aim line toward the upper right, seen from straight
// above, over a background of the given grey; rows from the bottom, as OpenGL reads them.
static std::vector<unsigned char> drawShipOver(float background, int big) {
    std::vector<unsigned char> buffer((size_t)big * big * 4);
    OSMesaContext context = OSMesaCreateContextExt(OSMESA_RGBA, 16, 0, 0, nullptr);
    if (!context || !OSMesaMakeCurrent(context, buffer.data(), GL_UNSIGNED_BYTE, big, big)) {
        fprintf(stderr, "make_icons: no off-screen OpenGL context\n");
        exit(1);
    }
    game = GameState();
    game.player.shield = 1;
    game.player.aimAngle = 0.7853982f;  // 45 degrees
    const float half = iconMargin * game.player.radius;
    glViewport(0, 0, big, big);
    glClearColor(background, background, background, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-half, half, -half, half, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glEnable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glLineWidth((float)big / 24);  // the in-game line is a couple of pixels wide: keep it visible
    drawShip();
    glFinish();
    OSMesaDestroyContext(context);
    return buffer;
}

// The icon with true transparency: drawn over black and over white, what shows through is the
// difference, so the half-transparent shield stays half-transparent.
static Image drawIcon(int size) {
    const int big = size * supersample;
    const std::vector<unsigned char> overBlack = drawShipOver(0, big), overWhite = drawShipOver(1, big);
    Image image;
    image.size = size;
    image.rgba.assign((size_t)size * size * 4, 0);
    const int samples = supersample * supersample;
    for (int y = 0; y < size; y++)
        for (int x = 0; x < size; x++) {
            double premultiplied[3] = {0, 0, 0}, alpha = 0;
            for (int sy = 0; sy < supersample; sy++)
                for (int sx = 0; sx < supersample; sx++) {
                    size_t at = ((size_t)(big - 1 - (y * supersample + sy)) * big + (size_t)(x * supersample + sx)) * 4;
                    double shown = 0;
                    for (int c = 0; c < 3; c++) {
                        premultiplied[c] += overBlack[at + c] / 255.0;
                        shown += (overWhite[at + c] - overBlack[at + c]) / 255.0;
                    }
                    alpha += 1 - shown / 3;
                }
            unsigned char* out = &image.rgba[((size_t)y * size + x) * 4];
            if (alpha * 255 < samples * 0.5) continue;
            for (int c = 0; c < 3; c++) {
                double value = premultiplied[c] / alpha;
                out[c] = (unsigned char)(255 * (value > 1 ? 1 : value) + 0.5);
            }
            out[3] = (unsigned char)(255 * alpha / samples + 0.5);
        }
    return image;
}

static bool writePng(const Image& image, const std::string& path) {
    FILE* file = fopen(path.c_str(), "wb");
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, image.size, image.size, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < image.size; y++) png_write_row(png, &image.rgba[(size_t)y * image.size * 4]);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return fclose(file) == 0;
}

// SDL 1.2's window icon: 24-bit, with pure magenta as the colour key for the see-through part.
static bool writeWindowBmp(const Image& image, const std::string& path) {
    const int size = image.size, rowBytes = size * 3;  // 32 * 3 needs no row padding
    const int dataBytes = rowBytes * size, fileBytes = 54 + dataBytes;
    unsigned char header[54] = {'B', 'M'};
    auto put32 = [&](int at, int value) {
        for (int b = 0; b < 4; b++) header[at + b] = (unsigned char)(value >> (8 * b));
    };
    put32(2, fileBytes);
    put32(10, 54);
    put32(14, 40);
    put32(18, size);
    put32(22, size);
    header[26] = 1;
    header[28] = 24;
    put32(34, dataBytes);
    std::vector<unsigned char> data((size_t)dataBytes);
    for (int y = 0; y < size; y++)
        for (int x = 0; x < size; x++) {
            const unsigned char* in = &image.rgba[((size_t)(size - 1 - y) * size + x) * 4];
            unsigned char* out = &data[(size_t)y * rowBytes + x * 3];
            // Partly see-through parts (the shield) are shown over black, as in the game.
            bool solid = in[3] >= 64;
            out[0] = solid ? (unsigned char)(in[2] * in[3] / 255) : 255;  // blue, green, red
            out[1] = solid ? (unsigned char)(in[1] * in[3] / 255) : 0;
            out[2] = solid ? (unsigned char)(in[0] * in[3] / 255) : 255;
        }
    FILE* file = fopen(path.c_str(), "wb");
    if (!file) return false;
    bool ok = fwrite(header, 1, sizeof header, file) == sizeof header &&
              fwrite(data.data(), 1, data.size(), file) == data.size();
    return fclose(file) == 0 && ok;
}

// One upgrade item of KIND, drawn by the game's enemy drawing from straight above over black,
// SIZE pixels square, opaque.
static Image drawItem(int kind, int size) {
    const int big = size * supersample;
    std::vector<unsigned char> buffer((size_t)big * big * 4);
    OSMesaContext context = OSMesaCreateContextExt(OSMESA_RGBA, 16, 0, 0, nullptr);
    if (!context || !OSMesaMakeCurrent(context, buffer.data(), GL_UNSIGNED_BYTE, big, big)) {
        fprintf(stderr, "make_icons: no off-screen OpenGL context\n");
        exit(1);
    }
    game = GameState();
    GameState::Enemy& item = game.enemies[0];
    item.active = 1;
    item.isUpgrade = 1;
    item.upgradeKind = kind;
    item.position[0] = item.position[1] = 0;
    const float half = 1.1f * item.radius;
    glViewport(0, 0, big, big);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-half, half, -half, half, -10, 10);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glEnable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    drawEnemies();
    glFinish();
    OSMesaDestroyContext(context);
    Image image;
    image.size = size;
    image.rgba.assign((size_t)size * size * 4, 255);
    for (int y = 0; y < size; y++)
        for (int x = 0; x < size; x++)
            for (int c = 0; c < 3; c++) {
                int sum = 0;
                for (int sy = 0; sy < supersample; sy++)
                    for (int sx = 0; sx < supersample; sx++)
                        sum += buffer[((size_t)(big - 1 - (y * supersample + sy)) * big + (size_t)(x * supersample + sx)) * 4 + c];
                image.rgba[((size_t)y * size + x) * 4 + c] = (unsigned char)((sum + supersample * supersample / 2) / (supersample * supersample));
            }
    return image;
}

static int writeItems(const std::string& folder, int size) {
    for (int kind = 0; kind < upgradeKindCount; kind++) {
        std::string path = folder + "/item-" + std::to_string(kind) + ".png";
        if (!writePng(drawItem(kind, size), path)) {
            fprintf(stderr, "make_icons: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}

// The rules linked for the ship's record never run here: nothing to hear and nothing to end.
Uint32 programTicks() { return 0; }
void cueSound(const char*) {}
void finishGame() {}

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--items") {
        int size = atoi(argv[3]);
        if (size < 8 || size > 1024) {
            fprintf(stderr, "make_icons: bad size %s\n", argv[3]);
            return 1;
        }
        return writeItems(argv[2], size);
    }
    if (argc < 4) {
        fprintf(stderr, "usage: make_icons PNG_FOLDER BMP_PATH SIZE...\n");
        return 1;
    }
    const std::string folder = argv[1], bmpPath = argv[2];
    for (int i = 3; i < argc; i++) {
        int size = atoi(argv[i]);
        if (size < 8 || size > 1024) {
            fprintf(stderr, "make_icons: bad size %s\n", argv[i]);
            return 1;
        }
        std::string path = folder + "/" + std::to_string(size) + ".png";
        if (!writePng(drawIcon(size), path)) {
            fprintf(stderr, "make_icons: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    if (!writeWindowBmp(drawIcon(windowIconSize), bmpPath)) {
        fprintf(stderr, "make_icons: cannot write %s\n", bmpPath.c_str());
        return 1;
    }
    return 0;
}
