#include "core/frame_loop.h"
#include "core/player_options.h"
#include "core/startup.h"
#include "core/data_folder.h"

int main(int argc, char** argv) {
    // Help, the version and bad player settings are answered before anything starts.
    LaunchOptions options = readCommandLine(argc, argv);
    answerBeforeStart(options);
    applyPlayerOptions(options);
    startGame(argc, argv);
    findSoundFolder();
    for (;;) {
        runFrame();
        waitForFrameSlot();
    }
}
