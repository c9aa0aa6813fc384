#include "web/entry/font.h"

#include <emscripten.h>

#include "app/startup.h"

// The path the game opens the font by, where the build preloads Vera.
static const char* const fontPath = "/usr/share/fonts/truetype/ttf-bitstream-vera/Vera.ttf";

// The browser's SDL_ttf draws with canvas text and takes the opened path as the font family.
EM_JS(void, registerFontFace, (const char* path), {
    var name = UTF8ToString(path);
    var face = new FontFace(name, FS.readFile(name));
    document.fonts.add(face);
    face.load().then(function() { Module.fontReady = true; },
                     function(e) { err('Could not load the font: ' + e); Module.fontReady = true; });
});

EM_JS(int, fontFaceReady, (), { return Module.fontReady ? 1 : 0; });

void registerGameFont() { registerFontFace(fontPath); }

int gameFontReady() { return fontFaceReady(); }

bool startGameOnceFontReady() {
    static bool started = false;
    if (started) return true;
    if (!gameFontReady()) return false;
    // A page never takes the whole screen by itself.
    char program[] = "tiltshot", windowed[] = "-window";
    char* argv[] = {program, windowed, nullptr};
    startGame(2, argv);
    started = true;
    return true;
}
