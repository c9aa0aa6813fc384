// One pass of the game's frame loop: the input, the rules unless paused, the picture.
#include "app/event_queue.h"
#include "app/game_end.h"
#include "app/kept_replays.h"
#include "app/replay_record.h"
#include "app/replay_watch.h"
#include "app/shutdown.h"
#include "app/run_frame.h"
#include "game/frame_step.h"
#include "core/game_state.h"
#include "app/event_queue.h"
#include "input/events.h"
#include "render/frame.h"

void runFrame() {
    // Watching the game just played takes the whole frame: the watcher's keys, the recording, the picture.
    if (watching()) {
        watchFrame();
        return;
    }
    if (game.finalScreen) {
        // The world stands still behind the final screen; only leaving is left to do.
        handleFinalScreenEvents();
        if (game.watchAsked) {
            // The game itself ended well; only its replay is lost.
            if (!startWatchingLastGame(lastGameReplay())) quitGame(0);
            return;
        }
        renderFrame();
        return;
    }
    handleEvents();
    if (!game.paused) {
        recordFrameStart();
        simulateFrame();
        if (playStopped()) leavePlay(game.playEnd);
        recordFrameEnd();
    }
    renderFrame();
}
