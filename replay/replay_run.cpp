#include "replay/replay_run.h"
#include "replay/replay_steps.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/clock.h"
#include "core/game_state.h"
#include "core/state_hash.h"
#include "game/frame_step.h"
#include "input/events.h"

// The replay that runs, if any.
static ReplayDecoder* decoder = nullptr;
static bool tickPending = false;  // a frame's first reading, not yet taken by the rules
static uint32_t pendingTick = 0;
static uint32_t firstTick = 0;    // the first frame's reading: times are told from there
static uint32_t lastTick = 0;
static bool started = false;     // the first frame has run
static bool silent = false;
static void (*recorderAside)(const SDL_Event&) = nullptr;  // the door's recorder while a replay runs
// The first fault found, and the result as it stood then: the rules end the step they were in.
static bool faulted = false;
static std::string faultFound;
static int scoreAtFault = 0, waveAtFault = 0;

std::string timeInGame() {
    uint32_t s = (lastTick - firstTick) / 1000;
    char text[32];
    snprintf(text, sizeof text, "%u:%02u", s / 60, s % 60);
    return text;
}

static void noteFault(const std::string& fault) {
    if (faulted) return;
    faulted = true;
    faultFound = fault;
    scoreAtFault = game.score;
    waveAtFault = game.highLevel;
}

// Every clock reading of the rules while a replay runs: the recorded one, in order. Past a fault
// the clock stands still until the step ends.
static Uint32 replayTicks() {
    if (faulted) return lastTick;
    if (tickPending) {
        tickPending = false;
        return lastTick = pendingTick;
    }
    ReplayOp op;
    if (!decoder->next(op)) {
        noteFault(decoder->error.empty() ? "it stops in the middle of a frame (truncated)" : decoder->error);
        return lastTick;
    }
    if (op.kind != OpTick) {
        noteFault("its game goes astray at " + timeInGame() +
                  ": the rules read the clock where the recording has no reading (damaged)");
        return lastTick;
    }
    return lastTick = op.tick;
}

bool replayRuns() { return decoder != nullptr; }

bool replayIsSilent() { return decoder && silent; }

void applyReplayHeader(const ReplayHeader& header) {
    applyRuleSettings(header.rules);
    seedChance(game, header.seed);
}

// Whether the replay goes no further after a step: a fault, else the end of play the rules set.
static bool stopsHere(ReplayEnding& stop) {
    if (faulted) {
        game.score = scoreAtFault;
        game.highLevel = waveAtFault;
        stop = ReplayEnding{2, faultFound};
        return true;
    }
    if (game.playEnd == PlayEnd::Playing) return false;
    // The game's own line for a wave with no room; a silent re-simulation prints only its result.
    if (game.playEnd == PlayEnd::NoFreeSlot && !silent) printf("DAmn diggity.\n");
    stop = ReplayEnding{endStatus(game.playEnd), "", game.playEnd};
    return true;
}

// Applies one operation of the recording; a frame takes the clock readings it makes.
bool applyOp(const ReplayOp& op, ReplayEnding& stop) {
    switch (op.kind) {
    case OpFrame:
        if (!started) firstTick = op.tick;
        started = true;
        tickPending = true;
        pendingTick = op.tick;
        simulateFrame();
        break;
    case OpTick: noteFault("a clock reading stands where no rule reads the clock (damaged)"); break;
    case OpEvent: takeInput(op.event); break;
    case OpCheckpoint:
        if ((decoder->format == replayFirstFormat ? hashRulesStateFirstFormat() : hashRulesState()) != op.hash)
            noteFault("the checkpoint at " + timeInGame() + " disagrees with its re-simulation");
        break;
    case OpEnd:
        noteFault("it says its game ended at " + timeInGame() + ", but the re-simulation goes on (the result disagrees)");
        break;
    }
    return stopsHere(stop);
}

// After the rules ended the game: the recording must end there too, with the same result.
std::string checkEnd(int status) {
    ReplayOp op;
    if (!decoder->next(op))
        return decoder->error.empty() ? "it stops at its game's end without the result (truncated)" : decoder->error;
    if (op.kind != OpEnd) return "its game ends at " + timeInGame() + " but the recording goes on (the result disagrees)";
    const ReplayResult& r = op.result;
    if (r.status != status || r.score != game.score || r.wave != game.highLevel) {
        char text[200];
        snprintf(text, sizeof text, "the result disagrees: it says score %d, wave %d, its re-simulation gives %d, %d",
                 r.score, r.wave, game.score, game.highLevel);
        return text;
    }
    if (!decoder->atEnd()) return "it goes on after its end (damaged)";
    return "";
}

// Runs the whole replay; returns the status the recorded game ended with, or 2 with the fault.
static int runToEnd(std::string& fault, PlayEnd& how) {
    ReplayOp op;
    ReplayEnding stop;
    do {
        if (!decoder->next(op)) {
            fault = decoder->error.empty() ? "it stops at " + timeInGame() + ", before its game's end (truncated)"
                                           : decoder->error;
            return 2;
        }
    } while (!applyOp(op, stop));
    if (!stop.fault.empty()) {
        fault = stop.fault;
        return 2;
    }
    how = stop.how;
    fault = checkEnd(stop.status);
    return fault.empty() ? stop.status : 2;
}

void beginReplay(ReplayDecoder& d, bool quiet) {
    decoder = &d;
    silent = quiet;
    started = tickPending = false;
    firstTick = lastTick = 0;
    faulted = false;
    faultFound.clear();
    game.playEnd = PlayEnd::Playing;
    setTickSource(replayTicks);
    // A game re-simulated is not the one being recorded.
    recorderAside = inputRecorder();
    setInputRecorder(nullptr);
}

ReplayRunState replayRunState() {
    ReplayRunState s;
    s.tickPending = tickPending;
    s.started = started;
    s.faulted = faulted;
    s.pendingTick = pendingTick;
    s.firstTick = firstTick;
    s.lastTick = lastTick;
    s.faultFound = faultFound;
    s.scoreAtFault = scoreAtFault;
    s.waveAtFault = waveAtFault;
    return s;
}

void resumeReplayRun(const ReplayRunState& s) {
    tickPending = s.tickPending;
    started = s.started;
    faulted = s.faulted;
    pendingTick = s.pendingTick;
    firstTick = s.firstTick;
    lastTick = s.lastTick;
    faultFound = s.faultFound;
    scoreAtFault = s.scoreAtFault;
    waveAtFault = s.waveAtFault;
}

void endReplay() {
    decoder = nullptr;
    setTickSource(nullptr);
    setInputRecorder(recorderAside);
    recorderAside = nullptr;
}

LoadedReplay loadReplay(const char* path) {
    LoadedReplay loaded;
    loaded.path = path;
    FILE* f = fopen(path, "rb");
    if (!f) {
        loaded.error = std::string("cannot be read (") + strerror(errno) + ")";
        return loaded;
    }
    unsigned char chunk[65536];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) {
        if (loaded.bytes.size() + n > replayMaxFileSize) {
            loaded.error = "it is larger than a replay can be (" + std::to_string(replayMaxFileSize >> 20) + " MB)";
            break;
        }
        loaded.bytes.insert(loaded.bytes.end(), chunk, chunk + n);
    }
    if (loaded.error.empty() && ferror(f)) loaded.error = std::string("cannot be read (") + strerror(errno) + ")";
    fclose(f);
    if (!loaded.error.empty()) return loaded;
    ReplayDecoder d(loaded.bytes.data(), loaded.bytes.size());
    if (!d.header(loaded.header)) {
        loaded.error = d.error;
        return loaded;
    }
    // Every operation is read once for its shape, so a damaged file is told before a window opens.
    ReplayOp op;
    while (d.next(op)) {
    }
    loaded.error = d.error;
    return loaded;
}

int verifyReplayBytes(const unsigned char* data, size_t size, std::string& fault, PlayEnd* how) {
    ReplayDecoder d(data, size);
    ReplayHeader header;
    if (!d.header(header)) {
        fault = d.error;
        return 2;
    }
    game = GameState();  // as a new process would start
    applyReplayHeader(header);
    beginReplay(d, true);
    PlayEnd ended = PlayEnd::Left;
    int status = runToEnd(fault, ended);
    endReplay();
    if (how) *how = ended;
    return status;
}

void verifyReplay(const char* path) {
    LoadedReplay loaded = loadReplay(path);
    std::string fault = loaded.error;
    // A complete game that agrees is sound whichever way it ended: Escape, game over, no free slot.
    if (fault.empty()) verifyReplayBytes(loaded.bytes.data(), loaded.bytes.size(), fault);
    printf("Score: %d\nHigh level: %d\n", game.score, game.highLevel);
    fflush(stdout);
    if (!fault.empty()) {
        fprintf(stderr, "tiltshot: %s: %s\n", path, fault.c_str());
        exit(2);
    }
    exit(0);
}

bool replayStarted() { return started; }

uint32_t replayFirstTick() { return firstTick; }

uint32_t replayLastTick() { return lastTick; }

void quietReplay(bool quiet) { silent = quiet; }
