// Watching a replay in the game's window, paced by its own clock. A frame of watching is a step of
// its own, so that a host whose frame loop is not the game's (the browser's) can drive it.
#include <cstdio>
#include <cstring>

#include "app/replay_watch.h"
#include "replay/replay_steps.h"
#include "app/shutdown.h"
#include "core/game_state.h"
#include "render/frame.h"

static const double fastForward = 4;
static const uint32_t longestWait = 500;  // ms: a player's pause is not watched in full

// The replay being watched: its bytes outlive the decoder that reads them.
static LoadedReplay watched;
static ReplayDecoder watchDecoder(nullptr, 0);
static bool running = false;
static bool held = false;       // paused by the watcher
static double speed = 1;
static double shownMs = 0;      // ms of the recording shown so far, from the first frame
static Uint32 before = 0;
static ReplayOp ahead;
static bool haveAhead = false;
static double lengthMs = 0;     // from the first frame's clock reading to the last reading

// A pass over the whole recording, before it is watched: how long its game took.
static double recordingLengthMs(const LoadedReplay& replay) {
    ReplayDecoder scan(replay.bytes.data(), replay.bytes.size());
    ReplayHeader header;
    if (!scan.header(header)) return 0;
    ReplayOp op;
    bool seen = false;
    uint32_t first = 0, last = 0;
    while (scan.next(op)) {
        if (op.kind != OpFrame && op.kind != OpTick) continue;
        if (!seen) first = op.tick;
        seen = true;
        last = op.tick;
    }
    return seen ? (double)(uint32_t)(last - first) : 0;
}

void startWatching(const LoadedReplay& replay) {
    watched = replay;
    watchDecoder = ReplayDecoder(watched.bytes.data(), watched.bytes.size());
    ReplayHeader header;
    watchDecoder.header(header);
    applyReplayHeader(header);
    beginReplay(watchDecoder, false);
    running = true;
    held = false;
    speed = 1;
    shownMs = 0;
    haveAhead = false;
    lengthMs = recordingLengthMs(watched);
    before = SDL_GetTicks();
}

double watchShownMs() { return shownMs < lengthMs ? shownMs : lengthMs; }

double watchLengthMs() { return lengthMs; }

bool watching() { return running; }

void stopWatching() {
    if (!running) return;
    endReplay();
    running = false;
}

bool watchHeld() { return held; }

void holdWatch(bool hold) { held = hold; }

// A host that shows again what it showed before the replay (the browser's final screen) takes a
// sound end here: true when it did, and the program goes on.
static bool (*endKeeper)() = nullptr;

void setWatchEndKeeper(bool (*keeper)()) { endKeeper = keeper; }

// The watched game's end: its two lines, and the exit status it ended with, or 2 with the fault;
// or, for a host's keeper, the watching stops and the frame draws what it restored.
static void endWatching(int status, std::string fault) {
    if (fault.empty()) fault = checkEnd(status);
    endReplay();
    running = false;
    if (fault.empty() && endKeeper && endKeeper()) return;
    if (!fault.empty()) {
        fprintf(stderr, "tiltshot: %s: %s\n", watched.path.c_str(), fault.c_str());
        quitGame(2);
    }
    quitGame(status);
}

void watchFrame() {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        if (event.type == SDL_QUIT) quitGame(0);
        if (event.type != SDL_KEYDOWN) continue;
        SDLKey key = event.key.keysym.sym;
        if (key == SDLK_ESCAPE) quitGame(0);
        if (key == SDLK_SPACE) held = !held;
        if (key == SDLK_f) speed = speed == 1 ? fastForward : 1;
    }
    Uint32 now = SDL_GetTicks();
    if (!held) shownMs += (now - before) * speed;
    before = now;
    ReplayEnding stop;
    for (;;) {
        if (!haveAhead && !watchDecoder.next(ahead)) {
            endWatching(2, watchDecoder.error.empty()
                               ? "it stops at " + timeInGame() + ", before its game's end (truncated)"
                               : watchDecoder.error);
            break;
        }
        haveAhead = true;
        if (held) break;
        if (ahead.kind == OpFrame && replayStarted()) {
            double due = (double)(uint32_t)(ahead.tick - replayFirstTick());
            if (due - shownMs > longestWait) shownMs = due - longestWait;
            if (due > shownMs) break;
        }
        haveAhead = false;
        // A host's keeper may take the end and go on: the frame then draws what it put back.
        if (applyOp(ahead, stop)) {
            endWatching(stop.status, stop.fault);
            break;
        }
    }
    renderFrame();
}

void watchReplay(const LoadedReplay& replay) {
    startWatching(replay);
    for (;;) watchFrame();
}

void watchAfresh(const LoadedReplay& replay) {
    // A fresh game in the services start-up opened: the window, the font, the pad and the sounds,
    // and the way the player has the world drawn.
    GameState fresh;
    fresh.font = game.font;
    fresh.screen = game.screen;
    fresh.joystick = game.joystick;
    memcpy(fresh.soundChunks, game.soundChunks, sizeof fresh.soundChunks);
    fresh.soundIndex = game.soundIndex;
    memcpy(fresh.soundFolder, game.soundFolder, sizeof fresh.soundFolder);
    fresh.maxFps = game.maxFps;
    fresh.calmView = game.calmView;
    game = fresh;
    startWatching(replay);
}

bool startWatchingLastGame(const char* path) {
    LoadedReplay replay = loadReplay(path);
    if (!replay.error.empty()) {
        fprintf(stderr, "tiltshot: %s: %s\n", path, replay.error.c_str());
        return false;
    }
    watchAfresh(replay);
    return true;
}
