#include "web/entry/scores.h"

#include <emscripten.h>

#include <cstdarg>
#include <cstdio>

#include "app/game_end.h"
#include "app/kept_replays.h"
#include "core/game_state.h"
#include "app/player_options.h"
#include "app/score_file.h"
#include "app/startup.h"
#include "display/final_screen.h"
#include "web/entry/still_picture.h"

// Where the game's default table lives under the browser's HOME; IndexedDB keeps the folder.
EM_JS(void, mountStoredFolder, (), {
    var folder = '/home/web_user/.local/share/tiltshot';
    FS.mkdirTree(folder);
    FS.mount(IDBFS, {}, folder);
    FS.syncfs(true, function(error) {
        if (error) {
            Module.keepsNothing = true;
            err('tiltshot: the stored best-games table cannot be loaded: ' + error);
        }
        Module.scoresReady = true;
    });
});

EM_JS(int, storedFolderReady, (), { return Module.scoresReady ? 1 : 0; });

// Where the page puts the table as another tab may have stored it since this one loaded.
static const char* const storedCopyPath = "/tmp/tiltshot-stored-scores";

// Copies the folder to IndexedDB after each write, one tab at a time (the Web Locks API, where the
// browser has it): the table as stored now is read first and this game added to it, since another
// tab may have stored a game after this one loaded the table; so are the replays kept beside it.
// Runs once the game's end has kept this game's replay too (the game's write returns first). A
// failure costs the table, as on disk.
EM_JS(void, storeFolder, (const char* storedCopy), {
    var folder = '/home/web_user/.local/share/tiltshot';
    var copy = UTF8ToString(storedCopy);
    var replays = folder + '/scores-replays/';
    function store(done) {
        function push() {
            FS.syncfs(false, function(error) {
                if (error) {
                    Module.keepsNothing = true;
                    err('tiltshot: cannot store the best-games table: ' + error);
                }
                done();
            });
        }
        IDBFS.getDB(folder, function(error, db) {
            if (error) return push();
            var files = db.transaction(['FILE_DATA'], 'readonly').objectStore('FILE_DATA');
            IDBFS.loadRemoteEntry(files, folder + '/scores', function(error, entry) {
                var table = !error && entry && entry.contents;
                function merge() {
                    if (table) {
                        FS.writeFile(copy, entry.contents);
                        Module._webAddGameToStoredTable();
                    }
                    push();
                }
                // The replays another tab kept since this one loaded, which the push would delete.
                var keys = files.getAllKeys();
                keys.onerror = merge;
                keys.onsuccess = function() {
                    var missing = keys.result.filter(function(path) {
                        return String(path).indexOf(replays) === 0 && !FS.analyzePath(path).exists;
                    });
                    (function next() {
                        if (!missing.length) return merge();
                        var path = missing.pop();
                        IDBFS.loadRemoteEntry(files, path, function(error, kept) {
                            if (!error && kept && kept.contents) FS.writeFile(path, kept.contents);
                            next();
                        });
                    })();
                };
            });
        });
    }
    if (navigator.locks) navigator.locks.request('tiltshot-scores', function() { return new Promise(store); });
    else store(function() {});
});

static void storeTable() { storeFolder(storedCopyPath); }

// This game added to the stored table, which is written back as this tab's table and shown on the
// final screen. A stored table that cannot be read is left to this tab's own.
extern "C" EMSCRIPTEN_KEEPALIVE void webAddGameToStoredTable() {
    static char text[4096];
    FILE* in = fopen(storedCopyPath, "rb");
    if (!in) return;
    size_t length = fread(text, 1, sizeof text, in);
    fclose(in);
    remove(storedCopyPath);
    ScoreTable table;
    char path[sizeof game.scorePath];
    if (length == sizeof text || parseScoreTable(text, length, table) != TableRead ||
        !defaultScorePath(path, sizeof path))
        return;
    int rank = insertScoreRow(table, currentGameRow());
    int written = formatScoreTable(table, text, sizeof text);
    FILE* out = written < 0 ? nullptr : fopen(path, "wb");
    if (!out) return;
    bool whole = fwrite(text, 1, (size_t)written, out) == (size_t)written;
    if (fclose(out) != 0 || !whole) return;
    game.bestGames.table = table;
    game.bestGames.rank = rank;
    dropReplaysOutsideTable(table);
}

// With the game's clock then, by which its grace before a key may leave is counted.
EM_JS(void, markFinalScreen, (), {
    Module.finalScreenShown = true;
    Module.finalScreenAt = Date.now();
});

static const char* const keysLeavePrompt = "Press any key or tap to play again";

void mountScoreStorage() { mountStoredFolder(); }

bool scoreStorageReady() { return storedFolderReady() != 0; }

void keepScoresInBrowser() {
    char program[] = "tiltshot", scores[] = "-scores";
    char* argv[] = {program, scores, nullptr};
    applyPlayerOptions(readCommandLine(2, argv));
    game.leavePrompt = keysLeavePrompt;
    setScoreSavedHook(storeTable);
}

// Appends one formatted line to the text of size bytes, used of them so far; a line that would not
// fit is cut short and nothing more is written.
static void appendLine(char* text, size_t size, size_t& used, const char* format, ...) {
    if (used >= size) return;
    va_list args;
    va_start(args, format);
    int n = vsnprintf(text + used, size - used, format, args);
    va_end(args);
    used = n < 0 ? size : used + (size_t)n;
}

extern "C" {

// The final screen's rows and lines drawn in the picture (1) or left to the page (0), which shows
// them as text a phone player can read; the title stays in the picture.
EMSCRIPTEN_KEEPALIVE void webDrawFinalText(int drawn) {
    if (game.finalTextDrawn == (drawn ? 1 : 0)) return;
    game.finalTextDrawn = drawn ? 1 : 0;
    wakeStillPicture();
}

// The final screen's other lines, one a line: height in HUD units, 1 for the larger size, look and
// text apart by tabs.
EMSCRIPTEN_KEEPALIVE const char* webFinalLines() {
    static char text[finalLinesMost * (hudTextBufferSize + 24) + 1];
    FinalLine lines[finalLinesMost];
    int count = listFinalLines(lines);
    size_t used = 0;
    text[0] = '\0';
    for (int k = 0; k < count; k++)
        appendLine(text, sizeof text, used, "%g\t%d\t%s\t%s\n", lines[k].y, lines[k].large ? 1 : 0, lines[k].look,
                   lines[k].text);
    return text;
}

// The final screen's rows, one a line: score, wave and date apart by tabs, and a 1 on this game's row.
EMSCRIPTEN_KEEPALIVE const char* webScoreRows() {
    static char text[scoreTableRows * 48 + 1];
    const ScoreRecording& best = game.bestGames;
    size_t used = 0;
    text[0] = '\0';
    for (int k = 0; k < best.table.count; k++) {
        const ScoreRow& row = best.table.rows[k];
        appendLine(text, sizeof text, used, "%d\t%d\t%s\t%d\n", row.score, row.wave, row.date, k == best.rank ? 1 : 0);
    }
    return text;
}

// The final screen's words for the input the player uses (0 keys, 1 touch, 2 a pad): a player
// with no keyboard is not told about keys, and watches again with the button under the picture.
EMSCRIPTEN_KEEPALIVE void webUseInputWords(int input) {
    static const char* const keysWatchPrompt = game.watchPrompt;  // the game's own, taken before any change
    game.leavePrompt = input == 1 ? "Tap to play again" : input == 2 ? "Press a button to play again" : keysLeavePrompt;
    game.watchPrompt = input == 0 ? keysWatchPrompt : "";
}

}

void noteFinalScreen() {
    static bool noted = false;
    if (noted || !game.finalScreen) return;
    noted = true;
    markFinalScreen();
}
