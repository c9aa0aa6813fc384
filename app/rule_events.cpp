// The game's side of what the rules hand over: sounds to the mixer, the end of the game to the
// recording, the replay that runs, the final screen and the exit.
#include "core/rule_events.h"

#include "app/replay_record.h"
#include "app/replay_run.h"
#include "audio/sound.h"
#include "core/game_end.h"
#include "core/shutdown.h"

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
