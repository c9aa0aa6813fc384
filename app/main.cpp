#include <cstdio>
#include <cstdlib>

#include "app/kept_replays.h"
#include "app/replay_record.h"
#include "app/replay_watch.h"
#include "app/data_folder.h"
#include "app/run_frame.h"
#include "app/player_options.h"
#include "app/startup.h"
#include "app/world/world_game.h"
#include "app/world/world_watch.h"

int main(int argc, char** argv) {
    // Help, the version and bad player settings are answered before anything starts.
    LaunchOptions options = readCommandLine(argc, argv);
    answerBeforeStart(options);
    if (options.watchUrl[0]) watchWorldGame(options, argc, argv);
    // A recorded game is checked without a window, a sound or a font.
    if (options.verifyPath[0]) verifyReplay(options.verifyPath);
    LoadedReplay replay;
    if (options.replayPath[0]) {
        replay = loadReplay(options.replayPath);
        if (!replay.error.empty()) {
            fprintf(stderr, "tiltshot: %s: %s\n", options.replayPath, replay.error.c_str());
            return 2;
        }
    }
    const bool world = options.worldUrl[0] && !options.replayPath[0];
    if (world) prepareWorldTable(options);
    applyPlayerOptions(options);
    startGame(argc, argv);
    findSoundFolder();
    if (options.replayPath[0]) watchReplay(replay);
    if (world) reseedGame(takeWorldSeed(launchSeed()));
    if (options.recordPath[0]) startRecording(options.recordPath, launchSeed());
    else if (options.rules.keepScores) recordKeptGame(launchSeed());
    // The world table needs the game's replay even where the options' own recording could not start.
    if (world && !isRecording()) recordForWorld(launchSeed());
    for (;;) {
        runFrame();
        waitForFrameSlot();
    }
}
