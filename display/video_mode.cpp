#include "display/video_mode.h"

#include "display/desktop_size.h"

#include <SDL.h>

#include <cstdlib>

static const char* const windowTitle = "tiltshot";
// Read by sdl12-compat when its video starts, in SDL_Init; the classic library ignores it.
static const char* const compatScalingSetting = "SDL12COMPAT_OPENGL_SCALING";

void prepareVideoDriver(const LaunchOptions& options) {
    int desktopWidth = 0, desktopHeight = 0;
    bool displayAnswers = queryDesktopSize(desktopWidth, desktopHeight);
    chooseCompatScaling(options, desktopWidth, desktopHeight);
    const char* chosen = getenv("SDL_VIDEODRIVER");
    if (chosen && *chosen) return;
    // sdl12-compat runs on SDL2, which can draw on Wayland without any X server.
    const char* wayland = getenv("WAYLAND_DISPLAY");
    if (wayland && *wayland) return;
    if (!displayAnswers) setenv("SDL_VIDEODRIVER", "x11", 1);
}

bool modeMatchesDrawing(const LaunchOptions& options, int desktopWidth, int desktopHeight) {
    if (options.windowed) return true;
    // A size of 0 asks SDL for the desktop's own.
    int width = options.width ? options.width : desktopWidth;
    int height = options.height ? options.height : desktopHeight;
    return width == desktopWidth && height == desktopHeight;
}

void chooseCompatScaling(const LaunchOptions& options, int desktopWidth, int desktopHeight) {
    if (getenv(compatScalingSetting)) return;
    if (modeMatchesDrawing(options, desktopWidth, desktopHeight)) setenv(compatScalingSetting, "0", 1);
}

void nameWindow() { SDL_WM_SetCaption(windowTitle, windowTitle); }
