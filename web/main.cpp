// The browser's entry: registers the font, then runs the game's own frame from the page's frame callback.
#include <emscripten.h>

#include "core/frame_loop.h"
#include "web/font.h"
#include "web/page_input.h"

// One frame, from the page's frame callback; the game starts once its font can be drawn.
static void webFrame() {
    if (!startGameOnceFontReady()) return;
    takePageInput();
    runFrame();
}

int main() {
    registerGameFont();
    emscripten_set_main_loop(webFrame, 0, 1);
    return 0;
}
