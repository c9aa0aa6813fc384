// The browser's entry: registers the font, then runs the game's own frame from the page's frame callback.
#include <emscripten.h>

#include "core/frame_loop.h"
#include "core/startup.h"
#include "web/font.h"

// One frame, from the page's frame callback; the game starts once its font can be drawn.
static void webFrame() {
    static bool started = false;
    if (!started) {
        if (!gameFontReady()) return;
        // A page never takes the whole screen by itself.
        char program[] = "tiltshot", windowed[] = "-window";
        char* argv[] = {program, windowed, nullptr};
        startGame(2, argv);
        started = true;
    }
    runFrame();
}

int main() {
    registerGameFont();
    emscripten_set_main_loop(webFrame, 0, 1);
    return 0;
}
