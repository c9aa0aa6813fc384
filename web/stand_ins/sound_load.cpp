// The browser's mixer decodes the page's own sound files itself (it has no SDL streams to check
// a header on, nor a converter to crash), so the file goes to it as it is.
#include "audio/sound_load.h"

Mix_Chunk* loadSoundFile(const char* path) { return Mix_LoadWAV_RW(SDL_RWFromFile(path, "rb"), 1); }
