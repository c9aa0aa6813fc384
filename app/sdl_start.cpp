/*
 * A video or joystick failure returns -1; an audio failure still returns 0.
 */
#include "app/sdl_start.h"

#include <SDL.h>

int startSdl(int withAudio) {
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_JOYSTICK) < 0) return -1;
    if (withAudio) SDL_InitSubSystem(SDL_INIT_AUDIO);
    return 0;
}
