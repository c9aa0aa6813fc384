#include "server/verifiers/replay_check.h"

#include "core/clock.h"
#include "core/game_state.h"
#include "replay/input_seen.h"
#include "server/verifiers/input_cadence.h"
#include "server/verifiers/replay_id.h"

#include <algorithm>
#include <vector>

#ifndef TILTSHOT_VERSION
#define TILTSHOT_VERSION "unknown"
#endif

// The lives a game starts with when no test setting changes them.
const int normalLives = 5;

// Every version the game has recorded replays as.
static const char* const releasedVersions[] = {"1.0.0", TILTSHOT_VERSION};

std::string shownVersion(const std::string& written) {
    for (const char* v : releasedVersions)
        if (written == v) return written;
    return "";
}

ReplayCheck checkReplayShape(const std::string& bytes, long maxFrames) {
    ReplayCheck check;
    ReplayDecoder d((const unsigned char*)bytes.data(), bytes.size());
    if (!d.header(check.header)) {
        check.error = "this is not a readable replay: " + d.error;
        return check;
    }
    const RuleSettings& rules = check.header.rules;
    ReplayHeader kept = check.header;
    kept.gameVersion = shownVersion(check.header.gameVersion);
    // What the digest reads: the settings that only name things (the axes, the pause button) at
    // their defaults with the events renamed to match, the table setting (it changes no result),
    // no version text and no checkpoints.
    ReplayHeader named;
    named.seed = check.header.seed;
    named.rules.lives = rules.lives;
    ReplayEncoder keep, content;
    keep.header(kept);
    content.header(named);

    unsigned char held[keyTableSize] = {};
    int checkpointsHere = 0, idleHere = 0, framesAtReading = 0;
    long framesSinceKept = framesBetweenKeptCheckpoints;
    ReplayOp op;
    bool ended = false;
    bool paused = true, clockRead = false;
    uint32_t firstTick = 0, lastTick = 0;
    // The rules' own frame clock, step for step: it moves at each frame's first reading and at the
    // reading a pause or resume makes, and steps 0 over a stall.
    float ruleClock = GameState().lastTime;
    double stepped = 0;
    bool toggleReads = false;
    // Stick moves not yet kept: of a run of them with nothing else between, only the last on each
    // axis leaves a mark (each sets what the one before set, and reads no clock), so the kept copy
    // holds those alone, however many the player's bytes held.
    std::vector<SDL_Event> stickMoves;
    // Where each of the rules' sticks stands, read as the next frame reads it: moves that a later
    // one overwrites before then left no mark.
    InputCadence cadence;
    int stickAt[4] = {};
    bool stickMoved[4] = {};
    auto keepStickMoves = [&] {
        for (const SDL_Event& e : stickMoves) keep.event(e);
        stickMoves.clear();
    };
    while (d.next(op)) {
        bool stickMove = op.kind == OpEvent && op.event.type == SDL_JOYAXISMOTION;
        // A key pressed again while down is the same hand on it.
        bool again = op.kind == OpEvent && op.event.type == SDL_KEYDOWN && op.event.key.keysym.sym >= 0 &&
                     op.event.key.keysym.sym < keyTableSize && held[op.event.key.keysym.sym];
        if (!stickMove && !(op.kind == OpEvent && changesNothing(op.event, held, rules))) keepStickMoves();
        if (ended) {
            check.error = "the replay goes on after its result (damaged)";
            return check;
        }
        switch (op.kind) {
        case OpFrame:
            if (++check.frames > maxFrames) {
                check.shape = ReplayShape::TooLong;
                check.error = "the game is longer than this table takes (" + std::to_string(maxFrames) + " frames)";
                return check;
            }
            checkpointsHere = idleHere = 0;
            if (clockRead && op.tick == lastTick && ++framesAtReading > mostFramesAtOneReading) {
                check.error = "the replay is padded: more than " + std::to_string(mostFramesAtOneReading) +
                              " frames at one clock reading";
                return check;
            }
            if (!clockRead || op.tick != lastTick) framesAtReading = 0;
            framesSinceKept++;
            for (int i = 0; i < 4; i++)
                if (stickMoved[i]) cadence.stick(i, stickAt[i], op.tick), stickMoved[i] = false;
            keep.frame(op.tick);
            content.frame(op.tick);
            stepped += frameStep(secondsOfTick(op.tick), ruleClock);
            ruleClock = secondsOfTick(op.tick);
            toggleReads = false;
            if (!clockRead) firstTick = op.tick;
            clockRead = true;
            lastTick = op.tick;
            break;
        case OpTick:
            if (toggleReads) ruleClock = secondsOfTick(op.tick);
            toggleReads = false;
            if (!clockRead) firstTick = op.tick;
            clockRead = true;
            lastTick = op.tick;
            keep.tick(op.tick);
            content.tick(op.tick);
            break;
        case OpEvent:
            if (changesNothing(op.event, held, rules)) {
                if (++idleHere > mostIdleEventsBeforeFrame) {
                    check.error = "the replay is padded: more than " + std::to_string(mostIdleEventsBeforeFrame) +
                                  " events that change nothing between two frames";
                    return check;
                }
                break;
            }
            if (togglesPause(op.event, rules)) {
                paused = !paused;
                if (paused) check.pauses++;
                toggleReads = true;
            }
            noteHeldKeys(op.event, held);
            if (stickMove) {
                for (size_t i = 0; i < stickMoves.size(); i++)
                    if (stickMoves[i].jaxis.axis == op.event.jaxis.axis) {
                        stickMoves.erase(stickMoves.begin() + (long)i);
                        break;
                    }
                stickMoves.push_back(op.event);
            } else {
                keep.event(op.event);
            }
            renameInput(op.event, rules, named.rules);
            content.event(op.event);
            if (stickMove) {
                int axis = op.event.jaxis.axis, which = axis == 0   ? 0
                                                        : axis == 1 ? 1
                                                        : axis == named.rules.aimAxes[0] ? 2 : 3;
                stickAt[which] = op.event.jaxis.value;
                stickMoved[which] = true;
            } else if (!again) {
                cadence.press(lastTick);
            }
            break;
        case OpCheckpoint:
            if (++checkpointsHere > mostCheckpointsAfterFrame) {
                check.error = "the replay is padded: more than " + std::to_string(mostCheckpointsAfterFrame) +
                              " checkpoints after one frame";
                return check;
            }
            if (framesSinceKept >= framesBetweenKeptCheckpoints) {
                keep.checkpoint(op.hash);
                framesSinceKept = 0;
            }
            break;
        case OpEnd:
            ended = true;
            keep.end(op.result);
            content.end(op.result);
            break;
        }
    }
    if (!d.error.empty()) {
        check.error = "the replay is damaged: " + d.error;
        return check;
    }
    if (!ended) {
        check.error = "the replay is incomplete: it stops before its game's end";
        return check;
    }
    if (rules.lives != normalLives) {
        check.shape = ReplayShape::TestSettings;
        int lives = rules.lives;
        check.error = "the game was played under a test setting (" + std::to_string(lives) +
                      (lives == 1 ? " life" : " lives") + "), not taken on the table";
        return check;
    }
    check.canonical.assign(keep.bytes.begin(), keep.bytes.end());
    check.clockSpanMs = lastTick - firstTick;
    check.steppedMs = (uint32_t)std::min<double>(check.clockSpanMs, stepped * 1000 + 0.5);
    check.inputChanges = cadence.mostInWindow;
    check.gameId = sha256Hex(std::string(content.bytes.begin(), content.bytes.end()));
    check.shape = ReplayShape::Sound;
    return check;
}
