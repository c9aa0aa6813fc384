// The browser's entry: registers the font, then runs the game's own frame from the page's frame callback.
#include <emscripten.h>

#include "app/run_frame.h"
#include "web/entry/drawing_size.h"
#include "web/entry/ended_game.h"
#include "web/entry/font.h"
#include "web/entry/lost_picture.h"
#include "web/entry/page_input.h"
#include "web/entry/replays.h"
#include "web/entry/scores.h"
#include "web/entry/still_picture.h"

// One frame, from the page's frame callback; the game starts once its font can be drawn, its
// stored table is in and its seed is settled; none is drawn while the browser holds the picture back,
// and none while the last one still shows the game (the loop then sleeps until it can change).
static void webFrame() {
    if (!scoreStorageReady() || !gameFontReady() || !gameSeedSettled() || !startGameOnceFontReady() ||
        pictureLost())
        return;
    takePageInput();
    recordPageGame();
    fitDrawingToPage();
    if (pictureStill()) {
        sleepWhileStill();
        return;
    }
    keepFinalScreen();
    runFrame();
    notePictureDrawn();
    noteFinalScreen();
    notePageWatching();
    showPageState();
}

int main() {
    registerGameFont();
    watchForLostPicture();
    mountScoreStorage();
    keepScoresInBrowser();
    keepFinalScreenAtWatchEnd();
    offerGamesEndedWithoutFinalScreen();
    emscripten_set_main_loop(webFrame, 0, 1);
    return 0;
}
