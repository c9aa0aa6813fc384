// A sound file's header checked before the mixer sees it: SDL's loaders trust the numbers in it.
#pragma once

#include <SDL.h>

const long maxSoundFileBytes = 16L << 20;     // larger than any effect needs
const long maxDecodedSoundBytes = 16L << 20;  // what the mixer would hold after converting it

// The device the sound is converted for, as the mixer opened it.
struct MixerFormat {
    int rate = 22050;  // sample frames per second
    int channels = 2;
    int bytesPerFrame = 4;
};

// True when the stream holds a RIFF/WAVE file whose format and data chunks are ones a WAV really
// has and the mixer converts for the device without fault, and which fits the size limits above.
// Reads from the stream's current position and puts it back there.
bool wavHeaderFits(SDL_RWops* stream, const MixerFormat& device);
