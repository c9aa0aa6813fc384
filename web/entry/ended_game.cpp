#include "web/entry/ended_game.h"

#include <emscripten.h>

#include <vector>

#include "app/game_end.h"
#include "app/kept_replays.h"
#include "app/replay_record.h"

// A copy in the page's own memory: the game's memory and files go with the program.
EM_JS(void, handReplayToPage, (const char* data, int size), {
    Module.endedGameReplay = HEAPU8.slice(data, data + size);
});

static void offerEndedGame(PlayEnd how) {
    // Left games are not sent; a game over has its final screen, which offers it.
    if (how != PlayEnd::NoFreeSlot || !recordingComplete()) return;
    std::vector<char> bytes;
    if (!readReplayFile(recordedPath(), bytes)) return;
    handReplayToPage(bytes.data(), (int)bytes.size());
}

void offerGamesEndedWithoutFinalScreen() { setPlayEndHandler(offerEndedGame); }
