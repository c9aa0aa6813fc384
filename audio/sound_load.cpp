#include "audio/sound_load.h"

#include "audio/wav_header.h"

Mix_Chunk* loadSoundFile(const char* path) {
    MixerFormat device;
    Uint16 deviceFormat = 0;
    // No device: the mixer would refuse the load anyway; the file is not even opened.
    if (Mix_QuerySpec(&device.rate, &deviceFormat, &device.channels) == 0) return nullptr;
    device.bytesPerFrame = device.channels * ((deviceFormat & 0xFF) / 8);
    // One open: the header is checked on the very stream the mixer then reads.
    SDL_RWops* stream = SDL_RWFromFile(path, "rb");
    if (!wavHeaderFits(stream, device)) {
        if (stream) SDL_RWclose(stream);
        return nullptr;
    }
    return Mix_LoadWAV_RW(stream, 1);
}
