#include "web/entry/replays.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <emscripten.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/game_end.h"
#include "app/kept_replays.h"
#include "app/replay_record.h"
#include "replay/replay_format.h"
#include "app/replay_watch.h"
#include "app/startup.h"
#include "core/chance.h"
#include "core/game_state.h"

// Where the page puts a replay file the player opens.
static const char* const openedPath = "/tmp/opened.tsr";
// Where it puts a game played now: its bytes so far, then each piece that comes.
static const char* const livePath = "/tmp/live.tsr";

// The page's answer for the game about to start: a seed the world table gave (0 to 2^32 - 1), -1
// for the game's own, or -2 while the page still waits for one (a few seconds at most).
EM_JS(double, pageGameSeed, (), { return Module.seedForGame ? Module.seedForGame() : -1; });

static bool seedSettled = false;
static bool seedGiven = false;
static unsigned givenSeed = 0;

bool gameSeedSettled() {
    if (seedSettled) return true;
    double answer = pageGameSeed();
    if (answer == -2) return false;
    seedSettled = true;
    seedGiven = answer >= 0 && answer <= 4294967295.0;
    if (seedGiven) givenSeed = (unsigned)answer;
    return true;
}

// The recording's bytes as they reach its file, for the page to stream a game played online.
EM_JS(void, handLiveBytes, (double at, const char* data, double length), {
    if (Module.liveBytes) Module.liveBytes(at, HEAPU8.slice(data, data + length));
});

// A game ended with Escape is not sent: its end does not stream either.
static void tapRecording(size_t at, const char* data, size_t length) {
    if (game.playEnd != PlayEnd::Left) handLiveBytes(at, data, length);
}

void recordPageGame() {
    static bool recording = false;
    if (recording) return;
    recording = true;
    setRecordingTap(tapRecording);
    unsigned seed = launchSeed();
    if (seedGiven) {
        seed = givenSeed;
        seedChance(game, seed);
    }
    recordKeptGame(seed);
}

EM_JS(void, markWatching, (int watching), { Module.watchingReplay = !!watching; });

// The final screen a replay watched from it replaced, which leaving the replay with Escape shows
// again as it was: its score, its table and its game to send or download.
static GameState finalScreenLeft;
static bool finalScreenKept = false;

// Kept before every frame it stands, as its R starts watching within the game's own frame.
void keepFinalScreen() {
    if (watching()) return;  // a replay watched after another goes back where the first came from
    finalScreenKept = game.finalScreen != 0;
    if (!finalScreenKept) return;
    finalScreenLeft = game;
    finalScreenLeft.watchAsked = 0;
}

// Puts back the final screen a replay replaced: as it was, but the view the player chose meanwhile.
static bool backToFinalScreen() {
    if (!finalScreenKept) return false;
    Mix_HaltChannel(-1);
    int calm = game.calmView;
    game = finalScreenLeft;
    game.calmView = calm;
    finalScreenKept = false;
    return true;
}

// What a game played now, watched from anywhere but the final screen, replaced: shown again when
// the watcher leaves or the game ends. Its end is kept for the page to tell.
static GameState liveLeft;
static bool liveLeftKept = false;
static int liveEndScore = -1, liveEndWave = -1;
static bool liveWatched = false;  // the replay watched now is a game played now

static bool backFromWatching() {
    if (liveWatched) {
        liveEndScore = game.score;
        liveEndWave = game.highLevel;
        liveWatched = false;
    }
    if (!liveLeftKept) return backToFinalScreen();
    Mix_HaltChannel(-1);
    int calm = game.calmView;
    game = liveLeft;
    game.calmView = calm;
    liveLeftKept = false;
    return true;
}

// A replay watched from the final screen goes back to it at its end too, with the game still to
// send or download.
void keepFinalScreenAtWatchEnd() { setWatchEndKeeper(backFromWatching); }

static std::vector<unsigned char> takeLiveFile() {
    std::vector<unsigned char> bytes;
    FILE* f = fopen(livePath, "rb");
    if (!f) return bytes;
    unsigned char chunk[65536];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
    fclose(f);
    remove(livePath);
    return bytes;
}

void notePageWatching() {
    static bool noted = false;
    if (noted == watching()) return;
    noted = watching();
    markWatching(noted);
}

extern "C" {

// 1 while the game's recording holds nothing yet (the start screen stands): its seed may still change.
EMSCRIPTEN_KEEPALIVE int webRecordingTookNothing() { return recordingTookNothing() ? 1 : 0; }

// Starts the game's recording again from a fresh ticket's seed (0 to 2^32 - 1): 1 when it did, 0 when
// the game had already taken something and stays as it is.
EMSCRIPTEN_KEEPALIVE int webRestartFromSeed(double seed) {
    if (!(seed >= 0 && seed <= 4294967295.0)) return 0;
    return restartRecordingFromSeed((uint32_t)seed) ? 1 : 0;
}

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
    if (!fault.empty()) return fault.c_str();
    keepFinalScreen();
    watchAfresh(replay);
    return fault.c_str();
}

// What is wrong with the replay file at webOpenedReplayPath(), or "" when it can be watched; the
// file is let go either way and nothing else changes.
EMSCRIPTEN_KEEPALIVE const char* webCheckOpenedReplay() {
    static std::string fault;
    fault = loadReplay(openedPath).error;
    remove(openedPath);
    return fault.c_str();
}

// The final screen's R, from the page's button.
EMSCRIPTEN_KEEPALIVE void webWatchLastGame() {
    if (game.finalScreen && game.replayKept) game.watchAsked = 1;
}

// The watcher's f (four times as fast, or back), from the page's button.
EMSCRIPTEN_KEEPALIVE void webToggleWatchSpeed() {
    if (!watching()) return;
    SDL_Event event = {};
    event.type = SDL_KEYDOWN;
    event.key.state = SDL_PRESSED;
    event.key.keysym.sym = SDLK_f;
    SDL_PushEvent(&event);
}

EMSCRIPTEN_KEEPALIVE int webWatching() { return watching() ? 1 : 0; }

// How far the replay watched now has gone, of how long it lasts, in ms of its game's clock.
EMSCRIPTEN_KEEPALIVE double webWatchShownMs() { return watching() ? watchShownMs() : 0; }
EMSCRIPTEN_KEEPALIVE double webWatchLengthMs() { return watching() ? watchLengthMs() : 0; }

// 1 when the replay watched now was started from the final screen, which leaving it shows again
// (or is a game played now, which leaves to what it replaced).
EMSCRIPTEN_KEEPALIVE int webWatchLeavesToFinalScreen() { return watching() && (finalScreenKept || liveLeftKept) ? 1 : 0; }

// Escape while watching such a replay: the final screen as the replay found it, but the view the
// player chose meanwhile.
EMSCRIPTEN_KEEPALIVE void webBackToFinalScreen() {
    if (!webWatchLeavesToFinalScreen()) return;
    liveWatched = false;  // left, not ended
    stopWatching();
    backFromWatching();
    notePageWatching();
}

// Where the page puts a game played now's bytes: all it has at the start, then each piece.
EMSCRIPTEN_KEEPALIVE const char* webLivePath() { return livePath; }

// Starts watching the game played now whose bytes so far the page put at webLivePath(): 1 when it
// is watched, 0 when they do not yet hold its header, -1 when it cannot be (webLiveFault says why).
static std::string liveFault;
EMSCRIPTEN_KEEPALIVE int webWatchLive() {
    std::vector<unsigned char> bytes = takeLiveFile();
    bool replacing = !watching();
    GameState before = game;
    int started = startWatchingLive(bytes, "the game played now", liveFault);
    if (started <= 0) return started;
    liveEndScore = liveEndWave = -1;
    liveWatched = true;
    // A final screen stays kept as keepFinalScreen found it; anything else is kept here.
    if (replacing && !before.finalScreen) {
        liveLeft = before;
        liveLeftKept = true;
    }
    notePageWatching();
    return 1;
}

EMSCRIPTEN_KEEPALIVE const char* webLiveFault() { return liveFault.c_str(); }

// More of the game watched now, from webLivePath(); and the end of its bytes.
EMSCRIPTEN_KEEPALIVE void webGrowLive() {
    std::vector<unsigned char> bytes = takeLiveFile();
    if (!bytes.empty()) growWatched(bytes.data(), bytes.size());
}
EMSCRIPTEN_KEEPALIVE void webEndLiveBytes() { endWatchedGrowth(); }

// Bytes of the game watched now held, 0 when none is watched as it is played.
EMSCRIPTEN_KEEPALIVE double webLiveHave() { return watchingLive() ? (double)watchedLength() : 0; }

// The clock of the newest frame of the game watched now that has been shown, ms from its first;
// -1 while it is caught up (or none is watched as it is played).
EMSCRIPTEN_KEEPALIVE double webLiveShownMs() { return watchingLive() ? watchFollowingMs() : -1; }

// The score and wave the last game watched as it was played ended with, -1 while none has ended.
EMSCRIPTEN_KEEPALIVE int webLiveEndScore() { return liveEndScore; }
EMSCRIPTEN_KEEPALIVE int webLiveEndWave() { return liveEndWave; }

}
