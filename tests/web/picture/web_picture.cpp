// The picture test's page: draws the scene named by the page's hash once and stops, setting
// Module.pictureDrawn; the test reads the canvas then.
#include <emscripten.h>

#include <string>

#include "scenes.h"
#include "web/entry/font.h"

EM_JS(char*, sceneName, (), {
    var name = location.hash.substring(1);
    var size = lengthBytesUTF8(name) + 1;
    var text = _malloc(size);
    stringToUTF8(name, text, size);
    return text;
});

EM_JS(void, reportDrawn, (int known), { Module.pictureDrawn = known ? 'drawn' : 'unknown scene'; });

// Waits for the font, draws the scene once, then ends the frame loop.
static void drawOnce() {
    if (!startGameOnceFontReady()) return;
    char* name = sceneName();
    bool known = knownPictureScene(name);
    if (known) drawPictureScene(name);
    free(name);
    reportDrawn(known);
    emscripten_cancel_main_loop();
}

int main() {
    registerGameFont();
    emscripten_set_main_loop(drawOnce, 0, 1);
    return 0;
}
