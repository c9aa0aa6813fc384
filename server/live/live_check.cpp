/*
 * Checks a growing replay bundle by bundle and says whether the game goes on, has ended or must be
 * cut. advanceLive first decodes what lies past sim.at without running it, for readForClock and
 * then judgePace, and only then has runRules play the operations. The decoder's place, the clock
 * and the rules' state are kept in LiveSim, so the next call goes on from there. The rules work on
 * one global state, which is copied in and out under rulesLock. A cut can leave the clock ahead of
 * sim.at, so a cut game's LiveSim is not to be advanced again.
 */
#include "server/live/live_check.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "core/clock.h"
#include "replay/input_seen.h"
#include "replay/replay_run.h"
#include "server/verifiers/replay_check.h"

// The rules' one state is lent to one game at a time.
static std::mutex rulesLock;

// The error's text is what tells bytes that merely stop short from damaged ones, so its last 11
// characters are compared.
static bool truncated(const std::string& error) {
    const std::string mark = "(truncated)";
    return error.size() >= mark.size() && error.compare(error.size() - mark.size(), mark.size(), mark) == 0;
}

int64_t livePlayedMs(const LiveSim& sim) {
    return sim.clock.clockRead ? (int64_t)(sim.clock.lastTick - sim.clock.firstTick) : 0;
}

static LiveStep cut(const std::string& reason, bool pacing = false) {
    LiveStep s;
    s.kind = LiveStep::Cut;
    s.reason = reason;
    s.pacing = pacing;
    return s;
}

// Rounds to the nearest second: 30499 ms reads 30 s, 30500 ms reads 31 s.
static std::string seconds(int64_t ms) { return std::to_string((ms + 500) / 1000) + " s"; }

// One operation read for the clock and for padding, as the table reads a whole replay.
static std::string readForClock(LiveClock& c, const ReplayOp& op, const RuleSettings& rules, long maxFrames) {
    switch (op.kind) {
    case OpFrame:
        if (++c.frames > maxFrames) return "the game is longer than this table takes";
        c.checkpointsHere = c.idleHere = 0;
        // The count rises when a frame's tick equals the last one read, whether a frame or an
        // OpTick read it, and returns to 0 at a frame with another tick.
        if (c.clockRead && op.tick == c.lastTick && ++c.framesAtReading > mostFramesAtOneReading)
            return "padded: more frames at one clock reading than play makes";
        if (!c.clockRead || op.tick != c.lastTick) c.framesAtReading = 0;
        // The step is measured from the rules' previous clock, so this must run before ruleClock
        // moves to the new tick.
        c.steppedSeconds += frameStep(secondsOfTick(op.tick), c.ruleClock);
        c.ruleClock = secondsOfTick(op.tick);
        c.toggleReads = false;
        if (!c.clockRead) c.firstTick = op.tick;
        c.clockRead = true;
        c.lastTick = op.tick;
        break;
    case OpTick:
        // Only the first reading after a pause toggle moves the rules' clock. The next frame then
        // steps from here, and the time before this reading ends up as stalled in judgePace.
        if (c.toggleReads) c.ruleClock = secondsOfTick(op.tick);
        c.toggleReads = false;
        if (!c.clockRead) c.firstTick = op.tick;
        c.clockRead = true;
        c.lastTick = op.tick;
        break;
    case OpEvent:
        // Judged against the keys held before this event, so noteHeldKeys must come later. An idle
        // event leaves the pause and the held keys alone.
        if (changesNothing(op.event, c.held, rules)) {
            if (++c.idleHere > mostIdleEventsBeforeFrame) return "padded: more idle events between frames than play makes";
            break;
        }
        if (togglesPause(op.event, rules)) {
            // paused starts true, so the first toggle starts play and the second is the first one
            // counted in pauses.
            c.paused = !c.paused;
            if (c.paused) c.pauses++;
            c.toggleReads = true;
        }
        noteHeldKeys(op.event, c.held);
        break;
    case OpCheckpoint:
        if (++c.checkpointsHere > mostCheckpointsAfterFrame) return "padded: more checkpoints after a frame than play makes";
        break;
    case OpEnd: break;
    }
    return "";
}

// The game's clock against the wall at the bytes' arrival: never ahead of it, never further behind
// than the least it has been plus the tolerance; stalls and pauses count as played, up to a bound.
static LiveStep judgePace(LiveClock& c, int64_t wallMs, const LivePaceLimits& limits) {
    LiveStep going;
    if (!c.clockRead || c.frames == 0) return going;
    int64_t span = c.lastTick - c.firstTick;
    int64_t stepped = std::min<int64_t>(span, (int64_t)(c.steppedSeconds * 1000 + 0.5));
    int64_t stalled = span - stepped;
    if (span > wallMs + limits.aheadMs) return cut("played faster than real time", true);
    // With stallMs 30000, a span of 85000 ms of which 35000 were stepped has 50000 stalled and is
    // credited 65000. At 86000 ms of wall time the lag is 21000, and a base of 400 then cuts the
    // game.
    int64_t lag = wallMs - (stepped + std::min(stalled, limits.stallMs));
    // Lowered before the comparison, so the first judgement has a difference of 0 and a constant
    // delay in the stream is not held against the player.
    c.lagBaseMs = std::min(c.lagBaseMs, lag);
    if (lag - c.lagBaseMs > limits.behindMs) {
        if (stalled > limits.stallMs)
            return cut("stalled or paused " + seconds(stalled) + " (a ranked game may " + seconds(limits.stallMs) + ")",
                       true);
        return cut("played slower than real time", true);
    }
    return going;
}

// With the rules' state lent to this game: runs the operations in [sim.at, end).
static LiveStep runRules(LiveSim& sim, size_t end) {
    LiveStep step;
    ReplayDecoder d((const unsigned char*)sim.bytes.data(), end);
    d.at = sim.at;
    d.lastTick = sim.decoderTick;
    d.format = sim.header.format;
    game = sim.state;
    beginReplay(d, true);
    resumeReplayRun(sim.run);
    ReplayOp op;
    ReplayEnding stop;
    if (!sim.stopped) {
        while (d.next(op)) {
            if (applyOp(op, stop)) {
                if (!stop.fault.empty()) {
                    step = cut("the replay disagrees with its re-simulation: " + stop.fault);
                } else {
                    // Remembered across calls: later ones skip the loop above and only look for
                    // the result.
                    sim.stopped = true;
                    sim.stopStatus = stop.status;
                    sim.how = stop.how;
                }
                break;
            }
        }
        if (step.kind == LiveStep::Going && !sim.stopped && !d.error.empty())
            step = cut("the replay is damaged: " + d.error);
    }
    if (step.kind == LiveStep::Going && sim.stopped) {
        // The result must follow, and nothing after it; until it comes the game waits.
        d.size = sim.bytes.size();
        // The peek runs on a copy so that d, and with it sim.at, stays before the result while
        // that has not come.
        ReplayDecoder peek = d;
        if (peek.next(op) || !peek.error.empty()) {
            std::string fault = checkEnd(sim.stopStatus);
            if (!fault.empty()) {
                step = cut("the replay disagrees with its re-simulation: " + fault);
            } else {
                step.kind = LiveStep::Ended;
                step.complete = sim.how != PlayEnd::Left;
            }
        }
    }
    // All that the next call needs is copied out before the lock is released, since the next game
    // to hold it overwrites the global state.
    sim.score = game.score;
    sim.wave = game.highLevel;
    sim.at = d.at;
    sim.decoderTick = d.lastTick;
    sim.run = replayRunState();
    sim.state = game;
    endReplay();
    return step;
}

LiveStep advanceLive(LiveSim& sim, int64_t wallMs, bool pace, const LivePaceLimits& limits) {
    if (!sim.headerRead) {
        ReplayDecoder d((const unsigned char*)sim.bytes.data(), sim.bytes.size());
        if (!d.header(sim.header)) {
            // Too short to tell yet, unless what is there is already not a replay.
            static const std::string magic("TILTSHOTREPLAY\x1A", 15);
            // TILTSHOTR, or no bytes at all, may still become a replay and is waited for. A first
            // byte of X is cut at once, unless the decoder calls it truncated.
            bool prefix = sim.bytes.size() < magic.size() && magic.compare(0, sim.bytes.size(), sim.bytes) == 0;
            if (truncated(d.error) || prefix) return LiveStep();
            return cut("this is not a readable replay: " + d.error);
        }
        sim.headerRead = true;
        sim.at = d.at;
        // Starts where a new game's own clock does, so that the first frame's step is measured
        // from the same time as in the rules.
        sim.clock.ruleClock = GameState().lastTime;
        std::lock_guard<std::mutex> hold(rulesLock);
        game = GameState();
        applyReplayHeader(sim.header);
        sim.state = game;
    }
    // Read ahead for shape and clock; the last operation with the clock readings after it waits,
    // since its frame may read more of them than have come.
    ReplayDecoder d((const unsigned char*)sim.bytes.data(), sim.bytes.size());
    d.at = sim.at;
    d.lastTick = sim.decoderTick;
    d.format = sim.header.format;
    std::vector<std::pair<size_t, ReplayOp>> ops;
    ReplayOp op;
    size_t start = d.at;
    while (d.next(op)) {
        ops.emplace_back(start, op);
        start = d.at;
    }
    if (!d.error.empty() && !truncated(d.error)) return cut("the replay is damaged: " + d.error);
    size_t end = start;  // where the unread tail begins
    bool ends = !ops.empty() && ops.back().second.kind == OpEnd;
    if (!ends) {
        // For a frame, an event and two ticks, i steps back over both ticks and then over the
        // event, so end is the event's offset and only the frame is run now. With ticks alone
        // nothing is run.
        size_t i = ops.size();
        while (i > 0 && ops[i - 1].second.kind == OpTick) i--;
        if (i > 0) i--;
        end = i < ops.size() ? ops[i].first : start;
    }
    LiveClock before = sim.clock;
    for (auto& one : ops) {
        if (one.first >= end) break;
        std::string padded = readForClock(sim.clock, one.second, sim.header.rules, limits.maxFrames);
        if (!padded.empty()) return cut("the replay is " + padded);
    }
    // A bundle that brought no new frame is not judged: the wall moved on but the game had no
    // chance to show it.
    if (pace && sim.clock.frames > before.frames) {
        LiveStep judged = judgePace(sim.clock, wallMs, limits);
        if (judged.kind != LiveStep::Going) return judged;
    }
    // A stopped game goes on even with no new operation to run, because runRules must still look
    // for its result in the held-back bytes.
    if (end <= sim.at && !sim.stopped) return LiveStep();
    std::lock_guard<std::mutex> hold(rulesLock);
    return runRules(sim, end);
}
