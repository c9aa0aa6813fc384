// A lost picture: the game waits, paused, and the page says so; when the context comes back, the
// renderer's program and buffers, the texts' atlas and the game's fixed drawing state are made
// again. The text cache holds canvas pixels, not WebGL objects.
#include "web/entry/lost_picture.h"

#include "web/entry/drawing_size.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include "core/game_state.h"
#include "display/gl_setup.h"
#include "web/layer/gl11/device.h"
#include "web/layer/text_atlas.h"
#include "web/entry/page_input.h"

static bool lost = false;
static unsigned givenBack = 0;

static EM_BOOL onLost(int, const void*, void*) {
    lost = true;
    webSetPaused(1);
    showPageState();
    return EM_TRUE;  // the default would never give the context back
}

static EM_BOOL onRestored(int, const void*, void*) {
    forgetDevice();
    forgetTextAtlas();
    // On the canvas as the page sized it, which may not be the window the game opened.
    int width = 0, height = 0;
    canvasSize(width, height);
    if (game.screen) initOpenGL(width, height);
    lost = false;
    givenBack++;  // the new context starts blank
    showPageState();
    return EM_TRUE;
}

void watchForLostPicture() {
    emscripten_set_webglcontextlost_callback("#canvas", nullptr, EM_FALSE, onLost);
    emscripten_set_webglcontextrestored_callback("#canvas", nullptr, EM_FALSE, onRestored);
}

bool pictureLost() { return lost; }

unsigned picturesGivenBack() { return givenBack; }

// 1 while the picture is lost, for the page's notice.
extern "C" EMSCRIPTEN_KEEPALIVE int webPictureLost() { return lost ? 1 : 0; }
