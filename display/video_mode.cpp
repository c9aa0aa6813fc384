#include "display/video_mode.h"

#include <X11/Xlib.h>

#include <cstdlib>

static const char* const windowTitle = "tiltshot";
// Read by sdl12-compat when the video mode is set; the classic library ignores it.
static const char* const compatScalingSetting = "SDL12COMPAT_OPENGL_SCALING";

// True when an X server answers on DISPLAY.
static bool xDisplayReachable() {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    XCloseDisplay(display);
    return true;
}

void keepVideoOffTerminal() {
    const char* chosen = getenv("SDL_VIDEODRIVER");
    if (chosen && *chosen) return;
    // sdl12-compat runs on SDL2, which can draw on Wayland without any X server.
    const char* wayland = getenv("WAYLAND_DISPLAY");
    if (wayland && *wayland) return;
    if (xDisplayReachable()) return;
    setenv("SDL_VIDEODRIVER", "x11", 1);
}

bool modeMatchesDrawing(const LaunchOptions& options, int desktopWidth, int desktopHeight) {
    if (options.windowed) return true;
    // A size of 0 asks SDL for the desktop's own.
    int width = options.width ? options.width : desktopWidth;
    int height = options.height ? options.height : desktopHeight;
    return width == desktopWidth && height == desktopHeight;
}

void prepareVideoMode(const LaunchOptions& options, const SDL_VideoInfo* info) {
    SDL_WM_SetCaption(windowTitle, windowTitle);
    if (getenv(compatScalingSetting)) return;
    if (modeMatchesDrawing(options, info->current_w, info->current_h)) setenv(compatScalingSetting, "0", 1);
}
