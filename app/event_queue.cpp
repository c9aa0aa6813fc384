// SDL's event queue, drained once a frame: each event goes through the rules' one door, which
// notes it for the recording first; the event that ends play is the last taken.
#include "app/event_queue.h"

#include <SDL.h>

#include "app/game_end.h"
#include "app/shutdown.h"
#include "core/clock.h"
#include "core/game_state.h"
#include "input/events.h"

void handleEvents() {
    SDL_Event event;
    while (SDL_PollEvent(&event))
        if (takeInput(event)) leavePlay(game.playEnd);
}

// Keys held or in flight at the game over must not skip the final screen unseen.
static const float finalScreenGrace = 1.0f;   // seconds

// Shift, Ctrl, Alt and the lock keys, which nobody presses to mean "go on".
static bool isModifierKey(int sym) { return sym >= SDLK_NUMLOCK && sym <= SDLK_COMPOSE; }

void handleFinalScreenEvents() {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        bool leave = false;
        switch (event.type) {
        case SDL_QUIT: quitGame(0); break;
        case SDL_KEYDOWN:
            if (event.key.keysym.sym == SDLK_r && game.replayKept) {
                game.watchAsked = 1;
                return;
            }
            leave = !isModifierKey(event.key.keysym.sym);
            break;
        case SDL_JOYBUTTONDOWN: leave = true; break;
        // The wheel turns as buttons 4 and 5.
        case SDL_MOUSEBUTTONDOWN: leave = event.button.button != SDL_BUTTON_WHEELUP &&
                                          event.button.button != SDL_BUTTON_WHEELDOWN; break;
        }
        if (leave && currentTime() - game.finalScreenSince >= finalScreenGrace) quitGame(0);
    }
}
