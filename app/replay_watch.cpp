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

// A game played now: its recording grows as the watcher watches. It is caught up at once by
// re-simulation, silent, then follows a little behind the newest frame held, so that bytes
// arriving unevenly still play at the game's pace.
static bool growing = false;
static bool catchingUp = false;
static const double cushion = 500;  // ms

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
    growing = catchingUp = false;
    before = SDL_GetTicks();
}

double watchShownMs() { return shownMs < lengthMs ? shownMs : lengthMs; }

double watchLengthMs() { return lengthMs; }

int startWatchingLive(const std::vector<unsigned char>& bytes, const std::string& name, std::string& fault) {
    ReplayDecoder d(bytes.data(), bytes.size());
    ReplayHeader header;
    bool waiting = false;
    if (!d.headerHeld(header, waiting)) {
        fault = waiting ? "" : d.error;
        return waiting ? 0 : -1;
    }
    LoadedReplay replay;
    replay.path = name;
    replay.bytes = bytes;
    replay.header = header;
    watchAfresh(replay);
    growing = catchingUp = true;
    quietReplay(true);
    return 1;
}

void growWatched(const unsigned char* bytes, size_t length) {
    if (!running || !growing) return;
    watched.bytes.insert(watched.bytes.end(), bytes, bytes + length);
    watchDecoder.grow(watched.bytes.data(), watched.bytes.size());
    lengthMs = recordingLengthMs(watched);  // so far: the game is still being played
}

size_t watchedLength() { return running ? watched.bytes.size() : 0; }

// A catch-up under way goes on to the end of what is held, silent still.
void endWatchedGrowth() { growing = false; }

bool watchingLive() { return running && growing; }

double watchFollowingMs() {
    if (!running || catchingUp || !replayStarted()) return -1;
    return (double)(uint32_t)(replayLastTick() - replayFirstTick());
}

bool watching() { return running; }

void stopWatching() {
    if (!running) return;
    endReplay();
    running = false;
}

bool watchHeld() { return held; }

// A game played now is caught up again after the watcher's pause.
void holdWatch(bool hold) {
    if (held && !hold && growing) {
        catchingUp = true;
        quietReplay(true);
    }
    held = hold;
}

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

// Whether the clock readings after the operation ahead are all held: the rules take them as it
// runs (a frame, and an input too).
static bool readingsHeld() {
    ReplayDecoder look = watchDecoder;
    ReplayOp op;
    bool waiting = false;
    while (look.nextHeld(op, waiting))
        if (op.kind != OpTick) return true;
    return !waiting;  // a fault is found when the frame runs
}

// Every byte held has run: a catch-up ends a little behind the newest frame, and the watcher's
// clock waits with the bytes rather than run ahead of them.
static void caughtUp() {
    double newest = replayStarted() ? (double)(uint32_t)(replayLastTick() - replayFirstTick()) : 0;
    if (catchingUp) {
        catchingUp = false;
        quietReplay(false);
        shownMs = newest - cushion;
    } else if (shownMs > newest) {
        shownMs = newest;
    }
}

void watchFrame() {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        if (event.type == SDL_QUIT) quitGame(0);
        if (event.type != SDL_KEYDOWN) continue;
        SDLKey key = event.key.keysym.sym;
        if (key == SDLK_ESCAPE) quitGame(0);
        if (key == SDLK_SPACE) holdWatch(!held);
        if (key == SDLK_f) speed = speed == 1 ? fastForward : 1;
    }
    Uint32 now = SDL_GetTicks();
    if (!held) shownMs += (now - before) * speed;
    before = now;
    ReplayEnding stop;
    for (;;) {
        bool waiting = false;
        if (!haveAhead && !(growing ? watchDecoder.nextHeld(ahead, waiting) : watchDecoder.next(ahead))) {
            if (waiting) {
                caughtUp();
                break;
            }
            endWatching(2, watchDecoder.error.empty()
                               ? "it stops at " + timeInGame() + ", before its game's end (truncated)"
                               : watchDecoder.error);
            break;
        }
        haveAhead = true;
        if (held) break;
        if (growing && !readingsHeld()) {
            caughtUp();
            break;
        }
        if (ahead.kind == OpFrame && replayStarted() && !catchingUp) {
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
