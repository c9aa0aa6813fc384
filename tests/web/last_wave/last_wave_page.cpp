// The game's page, played to the wave that finds no free slot in seconds rather than seventy
// minutes: once the game has started, the inputs and clock of a recorded game of that end
// (tests/replays/no-free-slot.tsr) go through the game's own door, its own recorder taking them,
// and the game ends as a player's would.
#include <emscripten.h>

#include <cstdio>
#include <vector>

#include "app/game_end.h"
#include "app/kept_replays.h"
#include "app/replay_record.h"
#include "core/clock.h"
#include "core/game_state.h"
#include "game/frame_step.h"
#include "core/play_end.h"
#include "input/events.h"
#include "replay/replay_format.h"
#include "replay/replay_run.h"
#include "web/entry/ended_game.h"
#include "web/entry/font.h"
#include "web/entry/lost_picture.h"
#include "web/entry/page_input.h"
#include "web/entry/replays.h"
#include "web/entry/scores.h"

static ReplayDecoder* decoder = nullptr;
static bool framePending = false;
static Uint32 frameTick = 0;

// The recorded readings in order: a frame's first, then those it made.
static Uint32 recordedClock() {
    if (framePending) {
        framePending = false;
        return frameTick;
    }
    ReplayOp op;
    if (decoder->next(op) && op.kind == OpTick) return op.tick;
    fprintf(stderr, "last_wave: the recording has no clock reading here\n");
    return frameTick;
}

static void playRecordedGame() {
    static std::vector<char> bytes;
    if (!readReplayFile("/no-free-slot.tsr", bytes)) {
        fprintf(stderr, "last_wave: no recording to play\n");
        return;
    }
    static ReplayDecoder d((const unsigned char*)bytes.data(), bytes.size());
    decoder = &d;
    ReplayHeader header;
    if (!d.header(header)) return;
    applyReplayHeader(header);
    setTickSource(recordedClock);
    recordKeptGame(header.seed);
    ReplayOp op;
    while (d.next(op)) {
        if (op.kind == OpEvent && takeInput(op.event)) leavePlay(game.playEnd);
        if (op.kind != OpFrame) continue;
        framePending = true;
        frameTick = op.tick;
        recordFrameStart();
        simulateFrame();
        if (playStopped()) leavePlay(game.playEnd);
        recordFrameEnd();
    }
    fprintf(stderr, "last_wave: the recording ended before its game\n");
}

static void frame() {
    if (!scoreStorageReady() || !gameFontReady() || !startGameOnceFontReady()) return;
    emscripten_cancel_main_loop();
    playRecordedGame();
}

int main() {
    registerGameFont();
    watchForLostPicture();
    mountScoreStorage();
    keepScoresInBrowser();
    offerGamesEndedWithoutFinalScreen();
    emscripten_set_main_loop(frame, 0, 1);
    return 0;
}
