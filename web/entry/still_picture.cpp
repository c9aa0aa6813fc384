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

extern "C" EMSCRIPTEN_KEEPALIVE int webPictureStill() { return pictureStill() ? 1 : 0; }

// Even a frame callback that draws nothing keeps the browser busy: asleep, the game's frame loop
// stops. The browser's input wakes it before the frame that takes it; anything else (the page's
// own controls, pads) is looked for every lookEveryMs: a frame callback of its own would
// cost the browser nearly as much as the game's.
EM_JS(void, sleepUntilPictureChanges, (), {
    var lookEveryMs = 50;
    if (!Module.wakePicture) {
        Module.wakePicture = function() {
            if (!Module.pictureAsleep) return;
            Module.pictureAsleep = false;
            Module.resumeMainLoop();
            runtimeKeepalivePop();
            if (Module.onPictureWake) Module.onPictureWake();
        };
        ['keydown', 'keyup', 'pointerdown', 'pointermove', 'pointerup', 'mousedown', 'mouseup', 'mousemove', 'wheel',
         'touchstart', 'touchmove', 'touchend'].forEach(function(kind) {
            document.addEventListener(kind, Module.wakePicture, true);
        });
        ['resize', 'gamepadconnected', 'focus'].forEach(function(kind) { window.addEventListener(kind, Module.wakePicture); });
        // The page says at once that the picture is lost, and draws it again when it comes back.
        ['webglcontextlost', 'webglcontextrestored'].forEach(function(kind) {
            Module.canvas.addEventListener(kind, Module.wakePicture);
        });
    }
    Module.pictureAsleep = true;
    // The paused loop's last callback lets go of the runtime: held here, the game does not end.
    runtimeKeepalivePush();
    Module.pauseMainLoop();
    function look() {
        if (!Module.pictureAsleep) return;
        if (_webPictureStill()) setTimeout(look, lookEveryMs);
        else Module.wakePicture();
    }
    setTimeout(look, lookEveryMs);
});

void sleepWhileStill() { sleepUntilPictureChanges(); }
