#include "web/entry/still_picture.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <cstring>

#include "app/replay_watch.h"
#include "core/game_state.h"
#include "web/entry/lost_picture.h"

// Input the game has not taken yet: the browser's events and the page's pad events wait in SDL's queue.
EM_JS(int, inputWaiting, (), { return SDL.events.length > 0 ? 1 : 0; });

// The pads as the browser shows them now: SDL reads them only in the game's frame, so a press
// while the picture is still would otherwise never be seen.
EM_JS(int, padsMoved, (int note), {
    var pads = navigator.getGamepads ? Array.prototype.slice.call(navigator.getGamepads()) : [];
    var now = JSON.stringify(pads.map(function(pad) {
        return pad && pad.connected ? [pad.buttons.map(function(b) { return b.pressed ? 1 : 0; }), pad.axes] : null;
    }));
    var moved = Module.stillPads !== undefined && Module.stillPads !== now;
    if (note) Module.stillPads = now;
    return moved ? 1 : 0;
});

// What a paused picture is drawn from beyond the rules' state, which only input changes then.
struct Drawn {
    bool valid = false;
    int paused = 0, finalScreen = 0, watchAsked = 0, calmView = 0, textDrawn = 1, replayKept = 0;
    // The final screen's table: another tab's games may join it after it is first drawn.
    ScoreRecording best;
    const char* watchPrompt = nullptr;
    const char* leavePrompt = nullptr;
    int width = -1, height = -1;
    unsigned context = 0;  // the WebGL context it was drawn on

    bool operator==(const Drawn& o) const {
        return valid && o.valid && paused == o.paused && finalScreen == o.finalScreen && watchAsked == o.watchAsked &&
               calmView == o.calmView && textDrawn == o.textDrawn && replayKept == o.replayKept &&
               best.rank == o.best.rank && best.saved == o.best.saved && best.table.count == o.best.table.count &&
               memcmp(best.table.rows, o.best.table.rows, sizeof best.table.rows) == 0 &&
               watchPrompt == o.watchPrompt && leavePrompt == o.leavePrompt && width == o.width && height == o.height &&
               context == o.context;
    }
};

static Drawn drawn;

static Drawn now() {
    Drawn d;
    d.valid = true;
    d.paused = game.paused;
    d.finalScreen = game.finalScreen;
    d.watchAsked = game.watchAsked;
    d.calmView = game.calmView;
    d.textDrawn = game.finalTextDrawn;
    d.replayKept = game.replayKept;
    d.best = game.bestGames;
    d.watchPrompt = game.watchPrompt;
    d.leavePrompt = game.leavePrompt;
    d.context = picturesGivenBack();
    // A canvas given a new size has lost its pixels.
    if (emscripten_get_canvas_element_size("#canvas", &d.width, &d.height) != EMSCRIPTEN_RESULT_SUCCESS)
        d.width = d.height = -1;
    return d;
}

bool pictureStill() {
    if (!(game.paused || game.finalScreen) || watching() || pictureLost() || inputWaiting() || padsMoved(0))
        return false;
    return now() == drawn;
}

void notePictureDrawn() {
    drawn = watching() ? Drawn() : now();
    padsMoved(1);
}

void pictureChanged() { drawn = Drawn(); }

extern "C" EMSCRIPTEN_KEEPALIVE int webPictureStill() { return pictureStill() ? 1 : 0; }

// Even a frame callback that draws nothing keeps the browser busy: asleep, the game's frame loop
// stops. The browser's input wakes it before the frame that takes it; anything else (the page's
// pads, a context lost or given back, a call from the page) is looked for every lookEveryMs.
EM_JS(void, sleepUntilPictureChanges, (), {
    var lookEveryMs = 50;
    if (!Module.wakePicture) {
        Module.wakePicture = function() {
            if (!Module.pictureAsleep) return;
            Module.pictureAsleep = false;
            Module.resumeMainLoop();
            runtimeKeepalivePop();
            if (Module.soundAsleep) SDL.audioContext.resume();
            Module.soundAsleep = false;
            if (Module.onPictureWake) Module.onPictureWake();
        };
        ['keydown', 'keyup', 'pointerdown', 'pointermove', 'pointerup', 'mousedown', 'mouseup', 'mousemove', 'wheel',
         'touchstart', 'touchmove', 'touchend'].forEach(function(kind) {
            document.addEventListener(kind, Module.wakePicture, true);
        });
        ['resize', 'gamepadconnected', 'focus'].forEach(function(kind) { window.addEventListener(kind, Module.wakePicture); });
    }
    Module.pictureAsleep = true;
    // A running audio context keeps the browser's sound thread busy though nothing plays.
    Module.soundAsleep = !!SDL.audioContext && SDL.audioContext.state === 'running';
    if (Module.soundAsleep) SDL.audioContext.suspend();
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

EM_JS(void, wakeStillPicture, (), { if (Module.wakePicture) Module.wakePicture(); });
