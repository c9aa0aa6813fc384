// The browser's entry: registers the font, then runs the game's own frame from the page's frame callback.
#include <emscripten.h>

#include "core/frame_loop.h"
#include "core/startup.h"

static const char* const fontPath = "/usr/share/fonts/truetype/ttf-bitstream-vera/Vera.ttf";

// The browser draws text with its own fonts: the preloaded Vera goes in under the very name the
// game opens it by, so that canvas text finds it.
EM_JS(void, registerFont, (const char* path), {
    var name = UTF8ToString(path);
    var face = new FontFace(name, FS.readFile(name));
    document.fonts.add(face);
    face.load().then(function() { Module.fontReady = true; },
                     function(e) { err('Could not load the font: ' + e); Module.fontReady = true; });
});

EM_JS(int, fontReady, (), { return Module.fontReady ? 1 : 0; });

// One frame, from the page's frame callback; the game starts once its font can be drawn.
static void webFrame() {
    static bool started = false;
    if (!started) {
        if (!fontReady()) return;
        // A page never takes the whole screen by itself.
        char program[] = "tiltshot", windowed[] = "-window";
        char* argv[] = {program, windowed, nullptr};
        startGame(2, argv);
        started = true;
    }
    runFrame();
}

int main() {
    registerFont(fontPath);
    emscripten_set_main_loop(webFrame, 0, 1);
    return 0;
}
