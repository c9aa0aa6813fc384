#include "web/scores.h"

#include <emscripten.h>

#include "core/game_state.h"
#include "core/player_options.h"
#include "core/score_file.h"
#include "core/startup.h"

// Where the game's default table lives under the browser's HOME; IndexedDB keeps the folder.
EM_JS(void, mountStoredFolder, (), {
    var folder = '/home/web_user/.local/share/tiltshot';
    FS.mkdirTree(folder);
    FS.mount(IDBFS, {}, folder);
    FS.syncfs(true, function(error) {
        if (error) err('tiltshot: the stored best-games table cannot be loaded: ' + error);
        Module.scoresReady = true;
    });
});

EM_JS(int, storedFolderReady, (), { return Module.scoresReady ? 1 : 0; });

// Copies the folder to IndexedDB after each write; a failure costs the table, as on disk.
EM_JS(void, storeFolder, (), {
    FS.syncfs(false, function(error) {
        if (error) err('tiltshot: cannot store the best-games table: ' + error);
    });
});

// With the game's clock then, by which its grace before a key may leave is counted.
EM_JS(void, markFinalScreen, (), {
    Module.finalScreenShown = true;
    Module.finalScreenAt = Date.now();
});

void mountScoreStorage() { mountStoredFolder(); }

bool scoreStorageReady() { return storedFolderReady() != 0; }

void keepScoresInBrowser() {
    char program[] = "tiltshot", scores[] = "-scores";
    char* argv[] = {program, scores, nullptr};
    applyPlayerOptions(readCommandLine(2, argv));
    game.leavePrompt = "Press any key or tap to play again";
    setScoreSavedHook(storeFolder);
}

void noteFinalScreen() {
    static bool noted = false;
    if (noted || !game.finalScreen) return;
    noted = true;
    markFinalScreen();
}
