// Key symbols, font style and exit, made to behave as the game's SDL 1.2 does.
#include <emscripten.h>
#include <SDL.h>
#include <SDL_ttf.h>

#include "web/layer/platform.h"

#undef SDL_PollEvent

// The browser's arrow symbols: its scan codes with bit 10 set.
static const int browserRight = 79 | 1 << 10;
static const int browserLeft = 80 | 1 << 10;
static const int browserDown = 81 | 1 << 10;
static const int browserUp = 82 | 1 << 10;
// The modifiers, which alone do not leave the final screen.
static const int browserCapsLock = 57 | 1 << 10;
static const int browserControl = 224 | 1 << 10;
static const int browserShift = 225 | 1 << 10;
static const int browserAlt = 226 | 1 << 10;

// The classic symbol for a browser one; every other key is the same in both.
static int classicSymbol(int sym) {
    switch (sym) {
    case browserUp: return SDLK_UP;
    case browserDown: return SDLK_DOWN;
    case browserRight: return SDLK_RIGHT;
    case browserLeft: return SDLK_LEFT;
    case browserShift: return SDLK_LSHIFT;
    case browserControl: return SDLK_LCTRL;
    case browserAlt: return SDLK_LALT;
    case browserCapsLock: return SDLK_CAPSLOCK;
    default: return sym;
    }
}

extern "C" int webPollEvent(SDL_Event* event) {
    int pending = SDL_PollEvent(event);
    if (pending && event && (event->type == SDL_KEYDOWN || event->type == SDL_KEYUP))
        event->key.keysym.sym = (SDL_Keycode)classicSymbol(event->key.keysym.sym);
    return pending;
}

// The browser's SDL_ttf lacks styles; the game only ever asks for the normal one.
extern "C" void TTF_SetFontStyle(TTF_Font*, int) {}

// Ending the runtime also stops the frame loop (it sees the abort flag) and calls the page's onExit.
extern "C" void webExit(int status) { emscripten_force_exit(status); }
