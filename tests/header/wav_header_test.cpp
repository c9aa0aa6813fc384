// The sound header check on its own, over a table of broken headers, built for 64 and for 32 bits:
// a long is 32 bits on i386 and armhf, where a chunk size of 2^31 or more turns negative. A plain
// program rather than a gtest one, so that the 32-bit build needs no 32-bit libraries; each case
// runs in a child process of its own under a time limit, since a bad size can loop forever.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "audio/wav_header.h"

static const unsigned caseSeconds = 10;

// A stream over bytes in memory, made here rather than by SDL_RWFromMem: the check needs nothing
// from SDL's library, only its stream type.
struct Memory {
    std::string bytes;
    long at = 0;
};

static int memorySeek(SDL_RWops* stream, int offset, int whence) {
    Memory* memory = (Memory*)stream->hidden.unknown.data1;
    long base = whence == RW_SEEK_SET ? 0 : whence == RW_SEEK_CUR ? memory->at : (long)memory->bytes.size();
    long to = base + offset;
    if (to < 0 || to > (long)memory->bytes.size()) return -1;
    memory->at = to;
    return (int)to;
}

static int memoryRead(SDL_RWops* stream, void* out, int size, int count) {
    Memory* memory = (Memory*)stream->hidden.unknown.data1;
    if (size <= 0 || count <= 0) return 0;
    int whole = (int)(((long)memory->bytes.size() - memory->at) / size);
    if (whole > count) whole = count;
    memcpy(out, memory->bytes.data() + memory->at, (size_t)whole * size);
    memory->at += (long)whole * size;
    return whole;
}

static int memoryWrite(SDL_RWops*, const void*, int, int) { return 0; }
static int memoryClose(SDL_RWops*) { return 0; }

static void put(std::string& bytes, uint32_t value, int count) {
    for (int i = 0; i < count; i++) bytes += (char)(value >> (8 * i) & 0xFF);
}

// One chunk: its name, its size field as given, and as many bytes as really follow.
struct Chunk {
    const char* name;
    uint32_t declared;
    uint32_t written;
};

// A RIFF/WAVE file of the given chunks; the fmt chunk's fields are 16-bit mono at 22,050 Hz
// unless the rate is given.
static std::string wavOf(const std::vector<Chunk>& chunks, uint32_t rate = 22050) {
    std::string bytes = "RIFF";
    put(bytes, 0, 4);  // the RIFF size: SDL's loaders and the check ignore it
    bytes += "WAVE";
    for (const Chunk& chunk : chunks) {
        bytes += chunk.name;
        put(bytes, chunk.declared, 4);
        if (strcmp(chunk.name, "fmt ") == 0) {
            std::string fields;
            put(fields, 1, 2), put(fields, 1, 2), put(fields, rate, 4), put(fields, rate * 2, 4);
            put(fields, 2, 2), put(fields, 16, 2);
            fields.resize(chunk.written, '\0');
            bytes += fields;
        } else {
            bytes += std::string(chunk.written, '\1');
        }
    }
    return bytes;
}

static const Chunk format = {"fmt ", 16, 16};

struct Case {
    const char* what;
    std::string bytes;
    bool fits;
};

// The check's answer in a child process; -1 when it did not answer in time, -2 when the stream
// was not put back where it started.
static int checkInChild(const std::string& bytes) {
    pid_t child = fork();
    if (child == 0) {
        alarm(caseSeconds);
        Memory memory;
        memory.bytes = "junk" + bytes;  // the check starts where the stream stands
        memory.at = 4;
        SDL_RWops stream = {};
        stream.seek = memorySeek, stream.read = memoryRead, stream.write = memoryWrite, stream.close = memoryClose;
        stream.hidden.unknown.data1 = &memory;
        bool fits = wavHeaderFits(&stream, MixerFormat());
        _exit(memory.at != 4 ? 3 : fits ? 1 : 0);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) return -3;
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM) return -1;
    if (!WIFEXITED(status)) return -3;
    return WEXITSTATUS(status) == 3 ? -2 : WEXITSTATUS(status);
}

int main() {
    const Case cases[] = {
        {"a plain 16-bit mono file", wavOf({format, {"data", 4410, 4410}}), true},
        {"an odd-sized LIST chunk, padded, before the data", wavOf({format, {"LIST", 5, 6}, {"data", 100, 100}}), true},
        {"4,410 data bytes claimed over a 1,000-byte file", wavOf({format, {"data", 4410, 1000 - 44}}), false},
        {"a data size one past the file", wavOf({format, {"data", 101, 100}}), false},
        {"a data size of 2^31", wavOf({format, {"data", 0x80000000u, 100}}), false},
        {"a data size of 0xFFFFFFFF", wavOf({format, {"data", 0xFFFFFFFFu, 100}}), false},
        {"a LIST chunk of 0xFFFFFFF8", wavOf({format, {"LIST", 0xFFFFFFF8u, 8}, {"data", 100, 100}}), false},
        {"a LIST chunk of 0xFFFFFFF7, padded to wrap", wavOf({format, {"LIST", 0xFFFFFFF7u, 8}, {"data", 100, 100}}),
         false},
        {"a fmt chunk of 0xFFFFFFFF", wavOf({{"fmt ", 0xFFFFFFFFu, 16}, {"data", 100, 100}}), false},
        {"a rate of 0xFFFFFFFF", wavOf({format, {"data", 100, 100}}, 0xFFFFFFFFu), false},
        {"a rate of 2^31", wavOf({format, {"data", 100, 100}}, 0x80000000u), false},
        {"data before the format", wavOf({{"data", 100, 100}, format}), false},
        {"no data chunk", wavOf({format}), false},
        {"no fmt chunk", wavOf({{"data", 100, 100}}), false},
        {"a fmt chunk too short for its fields", wavOf({{"fmt ", 8, 8}, {"data", 100, 100}}), false},
        {"not a RIFF file", "RIFX" + wavOf({format, {"data", 100, 100}}).substr(4), false},
        {"cut inside the header", wavOf({format, {"data", 100, 100}}).substr(0, 30), false},
        {"nothing at all", "", false},
    };
    int failed = 0;
    for (const Case& c : cases) {
        int answer = checkInChild(c.bytes);
        bool right = answer == (c.fits ? 1 : 0);
        if (!right) failed++;
        printf("%s: %s", right ? "ok" : "FAIL", c.what);
        if (answer == -1) printf(" (no answer in %u s)", caseSeconds);
        else if (answer == -2) printf(" (the stream was left elsewhere)");
        else if (answer == -3) printf(" (the check crashed)");
        else if (!right) printf(" (%s, expected %s)", answer ? "fits" : "refused", c.fits ? "fits" : "refused");
        printf("\n");
    }
    printf("%d-bit build: %d of %zu cases right\n", (int)(8 * sizeof(long)), (int)(sizeof cases / sizeof *cases) - failed,
           sizeof cases / sizeof *cases);
    return failed ? 1 : 0;
}
