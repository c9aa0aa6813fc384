// The game's side of what the rules hand over: sounds to the mixer, the final screen at a game over
// with the table kept, and SDL's clock. The rest of the end of play is read after each step
// (leavePlay).
#include "core/rule_events.h"

#include <SDL.h>

#include "app/game_end.h"
#include "app/replay_record.h"
#include "audio/sound.h"
#include "replay/replay_run.h"

Uint32 programTicks() { return SDL_GetTicks(); }

void cueSound(const char* name) {
    if (!replayIsSilent()) playSound(name);
}

void finishGame() {
    // A replay that runs reads its game over after the step that reached it.
    if (replayRuns()) return;
    finishRecording(0);
    handPlayEnd(PlayEnd::GameOver);
    openFinalScreen();
}
