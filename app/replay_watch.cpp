// Watching a replay in the game's window, paced by its own clock.
#include <cstdio>
#include <cstring>

#include "app/replay_run.h"
#include "app/replay_steps.h"
#include "app/shutdown.h"
#include "core/game_state.h"
#include "render/frame.h"

static const double fastForward = 4;
static const uint32_t longestWait = 500;  // ms: a player's pause is not watched in full

void watchReplay(const LoadedReplay& replay) {
    ReplayDecoder d(replay.bytes.data(), replay.bytes.size());
    ReplayHeader header;
    d.header(header);
    applyReplayHeader(header);
    beginReplay(d, false);
    bool watchPaused = false;
    double speed = 1;
    double watched = 0;  // ms of the recording shown so far, from the first frame
    Uint32 before = SDL_GetTicks();
    ReplayOp ahead;
    bool haveAhead = false;
    std::string fault;
    int status = 0;
    try {
        for (;;) {
            SDL_Event event;
            while (SDL_PollEvent(&event)) {
                if (event.type == SDL_QUIT) quitGame(0);
                if (event.type != SDL_KEYDOWN) continue;
                SDLKey key = event.key.keysym.sym;
                if (key == SDLK_ESCAPE) quitGame(0);
                if (key == SDLK_SPACE) watchPaused = !watchPaused;
                if (key == SDLK_f) speed = speed == 1 ? fastForward : 1;
            }
            Uint32 now = SDL_GetTicks();
            if (!watchPaused) watched += (now - before) * speed;
            before = now;
            for (;;) {
                if (!haveAhead && !d.next(ahead)) {
                    fault = d.error.empty() ? "it stops at " + timeInGame() + ", before its game's end (truncated)"
                                            : d.error;
                    throw ReplayStop{2, fault};
                }
                haveAhead = true;
                if (watchPaused) break;
                if (ahead.kind == OpFrame && replayStarted()) {
                    double due = (double)(uint32_t)(ahead.tick - replayFirstTick());
                    if (due - watched > longestWait) watched = due - longestWait;
                    if (due > watched) break;
                }
                haveAhead = false;
                applyOp(ahead);
            }
            renderFrame();
        }
    } catch (const ReplayStop& stop) {
        fault = stop.fault;
        status = stop.status;
        if (fault.empty()) fault = checkEnd(status);
    }
    endReplay();
    if (!fault.empty()) {
        fprintf(stderr, "tiltshot: %s: %s\n", replay.path.c_str(), fault.c_str());
        quitGame(2);
    }
    quitGame(status);
}

void watchLastGame(const char* path) {
    LoadedReplay replay = loadReplay(path);
    if (!replay.error.empty()) {
        fprintf(stderr, "tiltshot: %s: %s\n", path, replay.error.c_str());
        quitGame(0);  // the game itself ended well; only its replay is lost
    }
    // A fresh game in the services start-up opened: the window, the font, the pad and the sounds.
    GameState fresh;
    fresh.font = game.font;
    fresh.screen = game.screen;
    fresh.joystick = game.joystick;
    memcpy(fresh.soundChunks, game.soundChunks, sizeof fresh.soundChunks);
    fresh.soundIndex = game.soundIndex;
    memcpy(fresh.soundFolder, game.soundFolder, sizeof fresh.soundFolder);
    fresh.maxFps = game.maxFps;
    game = fresh;
    watchReplay(replay);
}
