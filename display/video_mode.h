// What the SDL 1.2 library in use is told around opening the video mode: where to draw, whether the
// compatibility library's scaling pass is worth its cost, and the window's name.
#pragma once

// The picture's mode as the command line asks for it.
struct PictureRequest {
    int width = 640;   // pixels
    int height = 480;  // pixels
    int windowed = 0;  // "-window": same mode, not full screen
};

// Call before SDL_Init. Unless the user chose a video driver or a Wayland display is there, keeps
// SDL on X11, so that a display it cannot reach fails SDL_Init plainly instead of falling back to a
// text-mode driver that writes over the terminal; settles the compatibility library's scaling pass
// for the mode the options ask for. False, with SDL's error text set, when SDL would go to an X
// display that took the connection and never answered: SDL_Init would wait for it for ever.
bool prepareVideoDriver(const PictureRequest& options);

// Switches sdl12-compat's scaling pass off when the mode will already have the size drawn (a window,
// or full screen at the desktop's size; a desktop size of 0 is unknown); a value the user set is kept.
void chooseCompatScaling(const PictureRequest& options, int desktopWidth, int desktopHeight);

// True when the picture needs no scaling to fill what SDL opens for these options.
bool modeMatchesDrawing(const PictureRequest& options, int desktopWidth, int desktopHeight);

// False, with SDL's error text set, for a window of a size the X server cannot hold: the classic
// library hands such a size on cut to 16 bits, and the server's refusal would end the program in
// Xlib's own error handler, past the game's message and score lines. Call after SDL_Init.
bool windowFitsDisplay(const PictureRequest& options);

// Gives the window its name, for task bars; call after SDL_Init, before the mode is set.
void nameWindow();
