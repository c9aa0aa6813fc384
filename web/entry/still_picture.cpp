#include "web/entry/still_picture.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include "app/replay_run.h"
#include "core/game_state.h"

// Input the game has not taken yet: the browser's events and the page's pad events wait in SDL's queue.
EM_JS(int, inputWaiting, (), { return SDL.events.length > 0 ? 1 : 0; });

static bool drawn = false;
static int drawnCalm = -1;
static int drawnWidth = -1, drawnHeight = -1;

static void canvasSize(int& width, int& height) {
    if (emscripten_get_canvas_element_size("#canvas", &width, &height) != EMSCRIPTEN_RESULT_SUCCESS) width = height = -1;
}

bool pictureStill() {
    if (!drawn || !game.paused || game.finalScreen || watching() || inputWaiting() || game.calmView != drawnCalm)
        return false;
    // A canvas given a new size has lost its pixels.
    int width, height;
    canvasSize(width, height);
    return width == drawnWidth && height == drawnHeight;
}

void notePictureDrawn() {
    drawn = true;
    drawnCalm = game.calmView;
    canvasSize(drawnWidth, drawnHeight);
}

void pictureChanged() { drawn = false; }
