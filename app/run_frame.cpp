// One pass of the game's frame loop: the input, the rules unless paused, the picture.
#include "app/kept_replays.h"
#include "app/replay_record.h"
#include "app/replay_run.h"
#include "core/frame_loop.h"
#include "core/game_state.h"
#include "input/events.h"
#include "render/frame.h"

void runFrame() {
    if (game.finalScreen) {
        // The world stands still behind the final screen; only leaving is left to do.
        handleFinalScreenEvents();
        if (game.watchAsked) watchLastGame(lastGameReplay());
        renderFrame();
        return;
    }
    handleEvents();
    if (!game.paused) {
        recordFrameStart();
        simulateFrame();
        recordFrameEnd();
    }
    renderFrame();
}
