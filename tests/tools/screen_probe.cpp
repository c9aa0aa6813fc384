// Reads the whole screen of the X server on DISPLAY and reports where the game's picture lies and
// which parts of the heads-up display can be seen in it, for the end-to-end scripts.
// Usage: tiltshot_screen_probe [FILE.ppm]   (the screen is also saved there when a file is named)
//        tiltshot_screen_probe --final-rows X Y W H   (the final screen's table rows in that box)
// Prints "screen W H", "lit X Y W H" (the box around every pixel that is not black), "picture X Y W H"
// (that box widened by the HUD's margins), "life-disc W H" (the first spare-life disc's size) and one
// line "NAME yes|no" per HUD part, found by its colour at its place in the picture.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

struct Rgb {
    int r, g, b;
};

struct Picture {
    int x, y, width, height;  // pixels on the screen
};

// The screen's pixels, row by row.
struct ScreenImage {
    int width = 0, height = 0;
    std::vector<Rgb> pixels;
    Rgb at(int x, int y) const { return pixels[(size_t)y * width + x]; }
};

// One HUD part: a box in HUD units (-100 to 100 across and up the picture) and its colour test.
struct HudPart {
    const char* name;
    float left, bottom, right, top;  // HUD units
    bool (*matches)(Rgb);
};

// Grabs the root window, children included, as they show on the screen.
static bool grabScreen(ScreenImage& screen) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    Window root = DefaultRootWindow(display);
    XWindowAttributes attributes;
    XGetWindowAttributes(display, root, &attributes);
    XImage* image = XGetImage(display, root, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
    if (!image) {
        XCloseDisplay(display);
        return false;
    }
    screen.width = attributes.width;
    screen.height = attributes.height;
    screen.pixels.resize((size_t)screen.width * screen.height);
    for (int y = 0; y < screen.height; y++)
        for (int x = 0; x < screen.width; x++) {
            unsigned long p = XGetPixel(image, x, y);
            screen.pixels[(size_t)y * screen.width + x] = {int((p >> 16) & 255), int((p >> 8) & 255), int(p & 255)};
        }
    XDestroyImage(image);
    XCloseDisplay(display);
    return true;
}

static bool isLit(Rgb c) { return c.r > 8 || c.g > 8 || c.b > 8; }

// The smallest box holding every pixel that is not black; width 0 when the screen is black.
static Picture findPicture(const ScreenImage& screen) {
    int left = screen.width, right = -1, top = screen.height, bottom = -1;
    for (int y = 0; y < screen.height; y++)
        for (int x = 0; x < screen.width; x++) {
            if (!isLit(screen.at(x, y))) continue;
            if (x < left) left = x;
            if (x > right) right = x;
            if (y < top) top = y;
            if (y > bottom) bottom = y;
        }
    if (right < 0) return {0, 0, 0, 0};
    return {left, top, right - left + 1, bottom - top + 1};
}

// At the start of a game the lit box runs from the discs' left and lower edges (-98) to the energy
// outline's right edge (99.2) and about the numbers' tops (98): the picture is that box widened.
static Picture pictureAround(const Picture& lit) {
    const float left = -98, right = 99.2f, bottom = -98, top = 98;  // HUD units
    float width = lit.width * 200 / (right - left), height = lit.height * 200 / (top - bottom);
    return {int(lit.x - (left + 100) / 200 * width + 0.5f), int(lit.y - (100 - top) / 200 * height + 0.5f),
            int(width + 0.5f), int(height + 0.5f)};
}

// Colour tests loose enough for any background the HUD is blended over.
static bool isPurple(Rgb c) { return c.r > c.g + 40 && c.b > c.g + 40; }
static bool isGreen(Rgb c) { return c.g > c.r + 60 && c.g > c.b + 60; }
static bool isBlue(Rgb c) { return c.b > c.r + 60 && c.b > c.g + 20; }
static bool isYellow(Rgb c) { return c.r > 100 && c.g > 100 && c.b * 2 < c.r; }

// Width and height in pixels of the blue run through a point, across and down.
static void measureBlob(const ScreenImage& screen, int x, int y, int& width, int& height) {
    width = height = 0;
    if (x < 0 || y < 0 || x >= screen.width || y >= screen.height || !isBlue(screen.at(x, y))) return;
    int a = x, b = x;
    while (a > 0 && isBlue(screen.at(a - 1, y))) a--;
    while (b + 1 < screen.width && isBlue(screen.at(b + 1, y))) b++;
    int c = y, d = y;
    while (c > 0 && isBlue(screen.at(x, c - 1))) c--;
    while (d + 1 < screen.height && isBlue(screen.at(x, d + 1))) d++;
    width = b - a + 1;
    height = d - c + 1;
}

// True when some pixel of the part's box inside the picture has the part's colour.
static bool seen(const ScreenImage& screen, const Picture& picture, const HudPart& part) {
    int x0 = picture.x + int((part.left + 100) / 200 * picture.width);
    int x1 = picture.x + int((part.right + 100) / 200 * picture.width);
    int y0 = picture.y + int((100 - part.top) / 200 * picture.height);
    int y1 = picture.y + int((100 - part.bottom) / 200 * picture.height);
    for (int y = y0; y <= y1; y++)
        for (int x = x0; x <= x1; x++)
            if (x >= 0 && y >= 0 && x < screen.width && y < screen.height && part.matches(screen.at(x, y))) return true;
    return false;
}

// Writes the screen as a binary PPM, for a person to look at when a check fails.
static void savePpm(const ScreenImage& screen, const char* path) {
    FILE* file = fopen(path, "wb");
    if (!file) return;
    fprintf(file, "P6\n%d %d\n255\n", screen.width, screen.height);
    for (const Rgb& c : screen.pixels) {
        unsigned char bytes[3] = {(unsigned char)c.r, (unsigned char)c.g, (unsigned char)c.b};
        fwrite(bytes, 1, 3, file);
    }
    fclose(file);
}

// The final screen's text over the darkened world: light grey rows, this game's in yellow.
static bool isRowGrey(Rgb c) {
    int high = c.r > c.g ? (c.r > c.b ? c.r : c.b) : (c.g > c.b ? c.g : c.b);
    int low = c.r < c.g ? (c.r < c.b ? c.r : c.b) : (c.g < c.b ? c.g : c.b);
    return low > 150 && high - low < 20;
}
static bool isRowYellow(Rgb c) { return c.r > 180 && c.g > 180 && c.b < 100; }

// Prints "row N grey|yellow|none" for the ten rows of the final screen's table in the picture box.
static void reportFinalRows(const ScreenImage& screen, const Picture& picture) {
    const float firstRow = 36, step = 9, left = -70, right = 70;   // HUD units, as the game draws them
    for (int k = 0; k < 10; k++) {
        float bottom = firstRow - step * k + 1, top = bottom + 6;
        int grey = 0, yellow = 0;
        int x0 = picture.x + int((left + 100) / 200 * picture.width);
        int x1 = picture.x + int((right + 100) / 200 * picture.width);
        int y0 = picture.y + int((100 - top) / 200 * picture.height);
        int y1 = picture.y + int((100 - bottom) / 200 * picture.height);
        for (int y = y0; y <= y1; y++)
            for (int x = x0; x <= x1; x++) {
                if (x < 0 || y < 0 || x >= screen.width || y >= screen.height) continue;
                grey += isRowGrey(screen.at(x, y));
                yellow += isRowYellow(screen.at(x, y));
            }
        const char* kind = yellow >= 10 && yellow > grey ? "yellow" : grey >= 10 ? "grey" : "none";
        printf("row %d %s\n", k + 1, kind);
    }
}

int main(int argc, char** argv) {
    ScreenImage screen;
    if (!grabScreen(screen)) {
        fprintf(stderr, "cannot read the screen of DISPLAY\n");
        return 1;
    }
    if (argc == 6 && std::string(argv[1]) == "--final-rows") {
        reportFinalRows(screen, {atoi(argv[2]), atoi(argv[3]), atoi(argv[4]), atoi(argv[5])});
        return 0;
    }
    if (argc > 1) savePpm(screen, argv[1]);
    Picture lit = findPicture(screen);
    Picture picture = pictureAround(lit);
    printf("screen %d %d\nlit %d %d %d %d\npicture %d %d %d %d\n", screen.width, screen.height, lit.x, lit.y,
           lit.width, lit.height, picture.x, picture.y, picture.width, picture.height);
    // The first disc's centre, (-95, -95). HUD shapes stretch with the picture, so the disc is as
    // much wider than high as the picture drawn: 4/3 for a 640 by 480 mode whose aspect was kept.
    int discWidth, discHeight;
    measureBlob(screen, picture.x + int(0.025f * picture.width), picture.y + int(0.975f * picture.height), discWidth,
                discHeight);
    printf("life-disc %d %d\n", discWidth, discHeight);
    // Where the HUD of a game just started (paused, 5 lives, energy 3, score 0) has its parts.
    static const HudPart parts[] = {
        {"energy-bar", 97.4f, -94.0f, 98.8f, -90.0f, isPurple},
        {"fire-rate-bar", 94.2f, -94.0f, 95.8f, -82.0f, isGreen},
        {"life-1", -96.0f, -96.0f, -94.0f, -94.0f, isBlue},
        {"life-2", -88.5f, -96.0f, -86.5f, -94.0f, isBlue},
        {"life-3", -81.0f, -96.0f, -79.0f, -94.0f, isBlue},
        {"life-4", -73.5f, -96.0f, -71.5f, -94.0f, isBlue},
        {"level-number", -90.0f, 85.0f, -80.0f, 98.0f, isYellow},
        {"score-number", 70.0f, 85.0f, 80.0f, 98.0f, isYellow},
    };
    for (const HudPart& part : parts) printf("%s %s\n", part.name, seen(screen, picture, part) ? "yes" : "no");
    return 0;
}
