// The game's side of what the rules hand over: sounds to the mixer, the end of the game to the
// recording, the replay that runs, the final screen and the exit; and SDL's clock.
#include "core/rule_events.h"

#include <SDL.h>

#include <cstdio>

#include "app/replay_record.h"
#include "app/replay_run.h"
#include "audio/sound.h"
#include "app/game_end.h"
#include "app/shutdown.h"

Uint32 programTicks() { return SDL_GetTicks(); }

void cueSound(const char* name) {
    if (!replayIsSilent()) playSound(name);
}

void endGame(PlayEnd how) {
    // The game's own line for a wave with no room; a silent re-simulation prints only its result.
    if (how == PlayEnd::NoFreeSlot && !replayIsSilent()) printf("DAmn diggity.\n");
    replayHandlesEnd(how);
    int status = endStatus(how);
    finishRecording(status);
    handPlayEnd(how);
    quitGame(status);
}

void finishGame() {
    replayHandlesEnd(PlayEnd::GameOver);
    finishRecording(0);
    handPlayEnd(PlayEnd::GameOver);
    openFinalScreen();
}
