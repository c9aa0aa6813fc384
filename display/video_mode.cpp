#include "display/video_mode.h"

#include "display/desktop_size.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

static const char* const windowTitle = "tiltshot";
static const int displayAnswerTimeoutMs = 10000;  // a working server answers within milliseconds
static const int maxXWindowSide = 65535;  // the X protocol carries a window's size in 16 bits
// Read by sdl12-compat when its video starts, in SDL_Init; the classic library ignores it.
static const char* const compatScalingSetting = "SDL12COMPAT_OPENGL_SCALING";

bool prepareVideoDriver(const PictureRequest& options) {
    int desktopWidth = 0, desktopHeight = 0;
    DisplayAnswer answer = queryDesktopSize(desktopWidth, desktopHeight, displayAnswerTimeoutMs);
    chooseCompatScaling(options, desktopWidth, desktopHeight);
    const char* chosen = getenv("SDL_VIDEODRIVER");
    if (!chosen || !*chosen) {
        // sdl12-compat runs on SDL2, which can draw on Wayland without any X server.
        const char* wayland = getenv("WAYLAND_DISPLAY");
        if (wayland && *wayland) return true;
        setenv("SDL_VIDEODRIVER", "x11", 1);
    } else if (strcmp(chosen, "x11") != 0) {
        return true;
    }
    if (answer != displaySilent) return true;
    char reason[160];
    snprintf(reason, sizeof reason, "the X display %.60s took the connection but did not answer in %d s",
             getenv("DISPLAY"), displayAnswerTimeoutMs / 1000);
    SDL_SetError("%s", reason);
    return false;
}

bool modeMatchesDrawing(const PictureRequest& options, int desktopWidth, int desktopHeight) {
    if (options.windowed) return true;
    // A size of 0 asks SDL for the desktop's own.
    int width = options.width ? options.width : desktopWidth;
    int height = options.height ? options.height : desktopHeight;
    return width == desktopWidth && height == desktopHeight;
}

void chooseCompatScaling(const PictureRequest& options, int desktopWidth, int desktopHeight) {
    if (getenv(compatScalingSetting)) return;
    if (modeMatchesDrawing(options, desktopWidth, desktopHeight)) setenv(compatScalingSetting, "0", 1);
}

void nameWindow() { SDL_WM_SetCaption(windowTitle, windowTitle); }

bool windowFitsDisplay(const PictureRequest& options) {
    char driver[32] = "";
    if (!options.windowed || !SDL_VideoDriverName(driver, sizeof driver) || strcmp(driver, "x11") != 0) return true;
    if (options.width <= maxXWindowSide && options.height <= maxXWindowSide) return true;
    char reason[128];
    snprintf(reason, sizeof reason, "%dx%d is larger than an X window can be (%d pixels a side)", options.width,
             options.height, maxXWindowSide);
    SDL_SetError("%s", reason);
    return false;
}
