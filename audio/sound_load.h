// Loading one sound file for the mixer.
#pragma once

#include <SDL_mixer.h>

// The file's chunk, or null (silently) when it is missing, unreadable, or a file the mixer
// cannot take safely; null too while the audio device is closed.
Mix_Chunk* loadSoundFile(const char* path);
