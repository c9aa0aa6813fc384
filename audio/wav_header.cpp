#include "audio/wav_header.h"

#include <cstdint>
#include <cstring>

#include "core/file_header.h"

// Rates outside these make the classic SDL 1.2's converter overrun its filter list (it crashed
// below 200 Hz and at 50 MHz); real WAV files lie well inside, from 8 kHz to 384 kHz.
static const long minRate = 1000;
static const long maxRate = 384000;
static const int maxChannels = 8;  // 7.1
static const int maxBitsPerSample = 64;
static const int pcmFormat = 1, floatFormat = 3, extensibleFormat = 0xFFFE;

// The fmt chunk's fields that decide how the sound is decoded and converted.
struct WavFormat {
    int tag = 0;
    int channels = 0;
    int64_t rate = 0;     // sample frames per second
    int blockAlign = 0;   // bytes per block of frames
    int bitsPerSample = 0;
};

static bool formatFits(const WavFormat& format) {
    if (format.channels < 1 || format.channels > maxChannels) return false;
    if (format.rate < minRate || format.rate > maxRate) return false;
    if (format.bitsPerSample < 1 || format.bitsPerSample > maxBitsPerSample) return false;
    if (format.blockAlign < 1) return false;
    // Uncompressed frames have one size only; compressed ones (ADPCM) are checked by their decoder.
    bool plain = format.tag == pcmFormat || format.tag == floatFormat || format.tag == extensibleFormat;
    return !plain || format.blockAlign == format.channels * ((format.bitsPerSample + 7) / 8);
}

// What the data would take once converted for the device.
static double decodedBytes(const WavFormat& format, int64_t dataBytes, const MixerFormat& device) {
    double frames = dataBytes * 8.0 / ((double)format.bitsPerSample * format.channels);
    return frames * device.rate / format.rate * device.bytesPerFrame;
}

// Finds the first fmt and data chunks; false when the file is no RIFF/WAVE file or either is
// missing, malformed or runs past the end of the file.
static bool walkChunks(SDL_RWops* stream, long start, int64_t fileBytes, WavFormat& format, int64_t& dataBytes) {
    Uint8 header[12];
    if (SDL_RWread(stream, header, sizeof header, 1) != 1) return false;
    if (memcmp(header, "RIFF", 4) != 0 || memcmp(header + 8, "WAVE", 4) != 0) return false;
    bool haveFormat = false;
    int64_t at = 12;
    while (at + 8 <= fileBytes) {
        Uint8 chunk[8];
        if (SDL_RWseek(stream, start + (long)at, RW_SEEK_SET) < 0 || SDL_RWread(stream, chunk, sizeof chunk, 1) != 1)
            return false;
        int64_t size = readLittle(chunk + 4, 4);
        if (size > fileBytes - (at + 8)) return false;
        if (!haveFormat && memcmp(chunk, "fmt ", 4) == 0) {
            Uint8 fields[16];
            if (size < (int64_t)sizeof fields || SDL_RWread(stream, fields, sizeof fields, 1) != 1) return false;
            format.tag = (int)readLittle(fields, 2);
            format.channels = (int)readLittle(fields + 2, 2);
            format.rate = readLittle(fields + 4, 4);
            format.blockAlign = (int)readLittle(fields + 12, 2);
            format.bitsPerSample = (int)readLittle(fields + 14, 2);
            haveFormat = true;
        } else if (haveFormat && memcmp(chunk, "data", 4) == 0) {
            dataBytes = size;
            return true;
        }
        at += 8 + size + (size & 1);  // chunks are padded to an even length
    }
    return false;
}

bool wavHeaderFits(SDL_RWops* stream, const MixerFormat& device) {
    if (!stream) return false;
    long start, fileBytes;
    if (!measureStream(stream, start, fileBytes)) return false;
    if (fileBytes > maxSoundFileBytes) return false;
    WavFormat format;
    int64_t dataBytes = 0;
    bool fits = walkChunks(stream, start, fileBytes, format, dataBytes) && formatFits(format) &&
                decodedBytes(format, dataBytes, device) <= maxDecodedSoundBytes;
    return SDL_RWseek(stream, start, RW_SEEK_SET) >= 0 && fits;
}
