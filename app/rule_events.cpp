// The game's side of what the rules hand over: sounds to the mixer, the end of the game to the
// recording, the replay that runs, the final screen and the exit; and SDL's clock.
#include "core/rule_events.h"

#include <SDL.h>

#include "app/replay_record.h"
#include "app/replay_run.h"
#include "audio/sound.h"
#include "app/game_end.h"
#include "app/shutdown.h"

Uint32 programTicks() { return SDL_GetTicks(); }

void cueSound(const char* name) {
    if (!replayIsSilent()) playSound(name);
}

void endGame(int status) {
    replayHandlesEnd(status);
    finishRecording(status);
    quitGame(status);
}

void finishGame() {
    replayHandlesEnd(0);
    finishRecording(0);
    openFinalScreen();
}
