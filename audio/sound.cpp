#include "audio/sound.h"

#include <cstdio>

#include "audio/sound_load.h"
#include "core/game_state.h"

void playSound(const char* name) {
    game.soundIndex = (game.soundIndex + 1) % soundRingSize;
    // The chunk loaded 30 plays ago is freed (and cut off) when its slot comes round again.
    Mix_FreeChunk(game.soundChunks[game.soundIndex]);
    // The folder found at start-up, if any, is joined afresh: each play still opens its own file.
    char path[sizeof game.soundFolder + 64];
    if (game.soundFolder[0]) {
        snprintf(path, sizeof path, "%s/%s", game.soundFolder, name);
        name = path;
    }
    game.soundChunks[game.soundIndex] = loadSoundFile(name);
    Mix_PlayChannelTimed(-1, game.soundChunks[game.soundIndex], 0, -1);
}
