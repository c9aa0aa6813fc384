// What the page's own controls (touch sticks, pads, the pause and end questions) need from the game:
// they feed the game's joystick and key events, and read or set its pause, so its rules stay as they are.
#include <emscripten.h>
#include <SDL.h>
#include <SDL_mixer.h>

#include "app/replay_watch.h"
#include "core/game_state.h"
#include "input/events.h"
#include "web/entry/lost_picture.h"
#include "web/entry/page_input.h"
#include "web/entry/still_picture.h"

#undef SDL_PollEvent

static bool pageInputReady = false;

EM_JS(void, showPageState, (), { if (Module.onGameFrame) Module.onGameFrame(); });

void takePageInput() {
    if (pageInputReady) return;
    // The page reads the pads itself: SDL's own reading sees only a pad present at start and
    // would send every change twice.
    if (game.joystick) SDL_JoystickClose(game.joystick);
    game.joystick = nullptr;
    SDL_JoystickEventState(SDL_IGNORE);
    // The browser's standard pad has its right stick on axes 2 (across) and 3 (up-down); the
    // game's aim takes the up-down axis first.
    game.aimAxes[0] = 3;
    game.aimAxes[1] = 2;
    pageInputReady = true;
}

extern "C" {

// 1 once the game runs and takes the page's input.
EMSCRIPTEN_KEEPALIVE int webGameReady() { return pageInputReady ? 1 : 0; }

// 1 while the game is paused (it starts paused); while a replay is watched, the watcher's pause.
EMSCRIPTEN_KEEPALIVE int webGamePaused() { return watching() ? watchHeld() : game.paused; }

EMSCRIPTEN_KEEPALIVE void webSetPaused(int paused) {
    if (!pageInputReady || (!paused && pictureLost())) return;
    if (watching()) {
        holdWatch(paused != 0);
        return;
    }
    if (game.finalScreen || (game.paused != 0) == (paused != 0)) return;
    // Through the rules' door as Space, and into the recording: a replay pauses where this game did.
    SDL_Event event = {};
    event.type = SDL_KEYDOWN;
    event.key.state = SDL_PRESSED;
    event.key.keysym.sym = (SDL_Keycode)SDLK_SPACE;
    takeInput(event);
}

// Draws the calm view (1: level and still) or the ordinary one (0), as -calm chooses natively.
EMSCRIPTEN_KEEPALIVE void webSetCalmView(int calm) {
    if (game.calmView == (calm ? 1 : 0)) return;
    game.calmView = calm ? 1 : 0;
    wakeStillPicture();
}

EMSCRIPTEN_KEEPALIVE int webCalmView() { return game.calmView; }

// The page's sound setting, 0 (silent) to 128 (as loud as natively), on every channel.
EMSCRIPTEN_KEEPALIVE void webSetSoundVolume(int volume) {
    Mix_Volume(-1, volume);
    Mix_VolumeMusic(volume);
}

EMSCRIPTEN_KEEPALIVE int webSoundVolume() { return Mix_Volume(0, -1); }

// One move of a stick axis, value -32768 to 32767, as a pad would send it.
EMSCRIPTEN_KEEPALIVE void webJoystickAxis(int axis, int value) {
    SDL_Event event = {};
    event.type = SDL_JOYAXISMOTION;
    event.jaxis.axis = (Uint8)axis;
    event.jaxis.value = value;
    SDL_PushEvent(&event);
}

// A pad button pressed (1) or let go (0).
EMSCRIPTEN_KEEPALIVE void webJoystickButton(int button, int down) {
    SDL_Event event = {};
    event.type = down ? SDL_JOYBUTTONDOWN : SDL_JOYBUTTONUP;
    event.jbutton.button = (Uint8)button;
    event.jbutton.state = down ? SDL_PRESSED : SDL_RELEASED;
    SDL_PushEvent(&event);
}

// Ends the game as its own Escape key does, from within its next frame.
EMSCRIPTEN_KEEPALIVE void webEndGame() {
    SDL_Event event = {};
    event.type = SDL_KEYDOWN;
    event.key.state = SDL_PRESSED;
    event.key.keysym.sym = (SDL_Keycode)SDLK_ESCAPE;
    SDL_PushEvent(&event);
}

}
