#include "web/entry/replays.h"

#include <emscripten.h>

#include <cstdio>
#include <string>

#include "app/game_end.h"
#include "app/kept_replays.h"
#include "app/replay_format.h"
#include "app/replay_run.h"
#include "app/startup.h"
#include "core/game_state.h"

// Where the page puts a replay file the player opens.
static const char* const openedPath = "/tmp/opened.tsr";

void recordPageGame() {
    static bool recording = false;
    if (recording) return;
    recording = true;
    recordKeptGame(launchSeed());
}

EM_JS(void, markWatching, (int watching), { Module.watchingReplay = !!watching; });

void notePageWatching() {
    static bool noted = false;
    if (noted == watching()) return;
    noted = watching();
    markWatching(noted);
}

extern "C" {

// The last game's replay once it is kept (at the game over), else "".
EMSCRIPTEN_KEEPALIVE const char* webLastReplayPath() { return lastGameReplay(); }

// The name a download of the last game's replay takes: its score, wave and date.
EMSCRIPTEN_KEEPALIVE const char* webLastReplayName() {
    static char name[96];
    if (!game.finalScreen) return "tiltshot.tsr";
    ScoreRow row = currentGameRow();
    snprintf(name, sizeof name, "tiltshot-%d-%d-%s.tsr", row.score, row.wave, row.date);
    return name;
}

// Where the page puts a replay file the player opens, and the most it may hold: the game's reader
// takes no more, so the page need not read a larger file at all.
EMSCRIPTEN_KEEPALIVE const char* webOpenedReplayPath() { return openedPath; }
EMSCRIPTEN_KEEPALIVE int webLargestReplay() { return (int)replayMaxFileSize; }

// Watches the replay file the page put at webOpenedReplayPath(), from now on in place of whatever ran.
// Answers "" when it is being watched, else what is wrong with it, and nothing changes.
EMSCRIPTEN_KEEPALIVE const char* webWatchOpenedReplay() {
    static std::string fault;
    LoadedReplay replay = loadReplay(openedPath);
    remove(openedPath);
    fault = replay.error;
    if (fault.empty()) watchAfresh(replay);
    return fault.c_str();
}

// The final screen's R, from the page's button.
EMSCRIPTEN_KEEPALIVE void webWatchLastGame() {
    if (game.finalScreen && game.replayKept) game.watchAsked = 1;
}

EMSCRIPTEN_KEEPALIVE int webWatching() { return watching() ? 1 : 0; }

}
