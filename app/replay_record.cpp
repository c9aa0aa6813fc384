#include "app/replay_record.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "replay/replay_format.h"
#include "core/clock.h"
#include "core/game_state.h"
#include "core/path_room.h"
#include "core/state_hash.h"
#include "input/events.h"

#ifndef TILTSHOT_VERSION
#define TILTSHOT_VERSION "unknown"
#endif

static const float checkpointEvery = 1.0f;  // seconds of the game's clock

static FILE* file = nullptr;
static ReplayEncoder encoder;
static bool frameOpen = false;   // the next clock reading opens a frame
static float nextCheckpoint = 0;
static TickSource clockBeneath = nullptr;  // the clock the recording reads and notes
static char pathRecorded[pathRoom] = "";
static bool complete = false;
static uint32_t seedRecorded = 0;
static bool taken = false;                  // an event or a clock reading is in the recording
static void (*beforeFirstTake)() = nullptr;
static Uint32 lastReading = 0;              // what the rules were last given
static bool readBefore = false;
static Uint32 setBack = 0;                  // how far the clock beneath has gone back, in all
static size_t written = 0;                  // bytes the file holds
static void (*tap)(size_t at, const char* data, size_t length) = nullptr;

// The hook runs once, before the recording takes its first event or clock reading.
static void noteTaking() {
    if (taken) return;
    if (beforeFirstTake) beforeFirstTake();
    taken = true;
}

// Keeps what is encoded on disk, so that a game that is killed still leaves its replay.
static void flushEncoded() {
    if (!file || encoder.bytes.empty()) return;
    if (fwrite(encoder.bytes.data(), 1, encoder.bytes.size(), file) != encoder.bytes.size() || fflush(file) != 0) {
        fprintf(stderr, "tiltshot: the replay could not be written (%s); the game goes on unrecorded\n",
                strerror(errno));
        fclose(file);
        file = nullptr;
    } else {
        if (tap) tap(written, reinterpret_cast<const char*>(encoder.bytes.data()), encoder.bytes.size());
        written += encoder.bytes.size();
    }
    encoder.bytes.clear();
}

// Every clock reading the rules make passes here while recording.
static Uint32 recordedTicks() {
    if (file) noteTaking();
    // A clock set back (the browser's follows the wall clock) would leave a recording no reader
    // takes. The rules step 0 over it either way, so the readings go on from where they were.
    Uint32 now = clockBeneath() + setBack;
    if (readBefore && (int32_t)(now - lastReading) < 0) {
        setBack += lastReading - now;
        now = lastReading;
    }
    lastReading = now;
    readBefore = true;
    // A recording that could not be written notes nothing more: it would only grow in memory.
    if (file) {
        if (frameOpen) encoder.frame(now);
        else encoder.tick(now);
    }
    frameOpen = false;
    return now;
}

// The header starts the file; what follows it starts afresh.
static void writeHeader(uint32_t seed) {
    ReplayHeader h;
    h.gameVersion = TILTSHOT_VERSION;
    h.seed = seed;
    h.rules = ruleSettingsInPlay();
    encoder.bytes.reserve(4096);
    written = 0;
    encoder.header(h);
    flushEncoded();
    seedRecorded = seed;
    taken = false;
    readBefore = false;
    nextCheckpoint = 0;
    frameOpen = false;
    encoder.lastTick = 0;
}

bool startRecording(const char* path, uint32_t seed) {
    snprintf(pathRecorded, sizeof pathRecorded, "%s", path);
    complete = false;
    file = fopen(path, "wb");
    if (!file) {
        fprintf(stderr, "tiltshot: cannot record to %s (%s); the game is played unrecorded\n", path, strerror(errno));
        return false;
    }
    writeHeader(seed);
    clockBeneath = currentTickSource();
    setTickSource(recordedTicks);
    setInputRecorder(recordEvent);  // every input the rules' door takes is noted first
    return file != nullptr;
}

bool restartRecordingFromSeed(uint32_t seed) {
    if (!file || taken) return false;
    // Only a generator nothing has drawn from yet may be seeded again: a draw already shaped the game.
    std::unique_ptr<GameState> fresh(new GameState());
    seedChance(*fresh, seedRecorded);
    if (memcmp(&fresh->chance, &game.chance, sizeof game.chance) != 0) return false;
    if (fflush(file) != 0 || fseek(file, 0, SEEK_SET) != 0 || ftruncate(fileno(file), 0) != 0) return false;
    encoder.bytes.clear();
    seedChance(game, seed);
    writeHeader(seed);
    return file != nullptr;
}

void setBeforeFirstTake(void (*hook)()) { beforeFirstTake = hook; }

void setRecordingTap(void (*hook)(size_t at, const char* data, size_t length)) { tap = hook; }

bool recordingTookNothing() { return file && !taken; }

bool isRecording() { return file != nullptr; }

const char* recordedPath() { return pathRecorded; }

bool recordingComplete() { return complete; }

void recordEvent(const SDL_Event& event) {
    if (!file) return;
    noteTaking();
    if (file) encoder.event(event);
}

void recordFrameStart() {
    if (file) frameOpen = true;
}

void recordFrameEnd() {
    if (!file || game.lastTime < nextCheckpoint) return;
    encoder.checkpoint(hashRulesState());
    nextCheckpoint = game.lastTime + checkpointEvery;
    flushEncoded();
}

void finishRecording(int status) {
    if (!file) return;
    ReplayResult r;
    r.status = status;
    r.score = game.score;
    r.wave = game.highLevel;
    encoder.end(r);
    flushEncoded();
    complete = file != nullptr;
    if (file && fclose(file) != 0) {
        fprintf(stderr, "tiltshot: the replay could not be written (%s)\n", strerror(errno));
        complete = false;
    }
    file = nullptr;
    setTickSource(clockBeneath);
    setInputRecorder(nullptr);
}
