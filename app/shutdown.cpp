/*
 * Prints and flushes the score before closing anything; an unset joystick or font is skipped, so a
 * half-finished start can end here.
 */
#include "app/shutdown.h"

#include <cstdio>
#include <cstdlib>

#include "core/game_state.h"

void quitGame(int status) {
    printf("Score: %d\nHigh level: %d\n", game.score, game.highLevel);
    fflush(stdout);
    Mix_CloseAudio();
    if (game.joystick) SDL_JoystickClose(game.joystick);
    SDL_Quit();
    if (game.font) TTF_CloseFont(game.font);
    exit(status);
}
