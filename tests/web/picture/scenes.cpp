#include "scenes.h"

#include <cstring>

#include "bench/scenes.h"
#include "app/run_frame.h"

bool knownPictureScene(const char* name) {
    return strcmp(name, "paused") == 0 || strcmp(name, "busy") == 0 || strcmp(name, "calm") == 0;
}

void drawPictureScene(const char* name) {
    // Every frame reads the same tick, whatever the wall clock says.
    driveClockOneStep();
    if (strcmp(name, "busy") == 0 || strcmp(name, "calm") == 0) {
        // Carried across buildScene, so the frame is drawn with the surface and font already in
        // use.
        SDL_Surface* screen = game.screen;
        TTF_Font* font = game.font;
        buildScene(busyScene());
        game.screen = screen;
        game.font = font;
        game.calmView = strcmp(name, "calm") == 0;
    }
    runFrame();
}
