// A live game checked as its bytes come: cut into bundles of any size, at any byte, it reaches the
// end the whole replay reaches; hurried, slowed or spoiled, it is cut with the reason.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "server/live/live_check.h"

#ifndef TILTSHOT_REPLAYS
#error "TILTSHOT_REPLAYS names the golden replays' folder"
#endif

static std::string golden(const std::string& name) {
    std::ifstream in(std::string(TILTSHOT_REPLAYS) + "/" + name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The game's clock over the first `end` bytes: its last reading less its first.
static int64_t clockOf(const std::string& bytes, size_t end) {
    ReplayDecoder d((const unsigned char*)bytes.data(), end);
    ReplayHeader h;
    if (!d.header(h)) return 0;
    ReplayOp op;
    bool read = false;
    uint32_t first = 0, last = 0;
    while (d.next(op))
        if (op.kind == OpFrame || op.kind == OpTick) {
            if (!read) first = op.tick;
            read = true;
            last = op.tick;
        }
    return read ? last - first : 0;
}

// Streams the bytes in pieces of `piece`, each arriving when the game's clock has come that far
// times `pace`, plus `startMs`; the last step.
static LiveStep stream(const std::string& bytes, size_t piece, double pace, LiveSim& sim, int64_t startMs = 300) {
    LiveStep step;
    for (size_t at = 0; at < bytes.size() && step.kind == LiveStep::Going; at += piece) {
        size_t end = std::min(bytes.size(), at + piece);
        sim.bytes.append(bytes, at, end - at);
        step = advanceLive(sim, startMs + (int64_t)(clockOf(bytes, end) * pace), true, LivePaceLimits());
    }
    return step;
}

TEST(LiveCheck, AnyBundlesReachTheWholeReplaysEnd) {
    struct Case {
        const char* file;
        int score, wave;
        bool complete;
    };
    const Case cases[] = {
        {"keys-game-over.tsr", 530, 3, true},
        {"browser-game-over.tsr", 420, 3, true},
        {"keys-left-last-wreck.tsr", 530, 3, false},
    };
    for (const Case& c : cases) {
        std::string bytes = golden(c.file);
        ASSERT_FALSE(bytes.empty()) << c.file;
        // A byte at a time splits every operation; the others split them where they fall.
        for (size_t piece : {(size_t)1, (size_t)7, (size_t)64, (size_t)1000, bytes.size()}) {
            LiveSim sim;
            // Sent whole, the bytes arrive at the game's end.
            LiveStep step = stream(bytes, piece, 1.0, sim, piece == bytes.size() ? 0 : 300);
            EXPECT_EQ(LiveStep::Ended, step.kind) << c.file << " in pieces of " << piece << ": " << step.reason;
            EXPECT_EQ(c.complete, step.complete) << c.file;
            EXPECT_EQ(c.score, sim.score) << c.file;
            EXPECT_EQ(c.wave, sim.wave) << c.file;
        }
    }
}

TEST(LiveCheck, ABentStreamIsCutWithItsReason) {
    std::string bytes = golden("keys-game-over.tsr");
    ASSERT_FALSE(bytes.empty());
    std::string spoiled = bytes;
    // The first checkpoint's hash, one bit of it changed.
    ReplayDecoder d((const unsigned char*)spoiled.data(), spoiled.size());
    ReplayHeader h;
    ASSERT_TRUE(d.header(h));
    ReplayOp op;
    size_t start = d.at;
    while (d.next(op) && op.kind != OpCheckpoint) start = d.at;
    ASSERT_EQ(OpCheckpoint, op.kind);
    spoiled[start + 1] ^= 1;

    struct Case {
        const char* what;
        const std::string& bytes;
        double pace;
        const char* reason;
        bool pacing;
    } cases[] = {
        {"hurried", bytes, 0.5, "played faster than real time", true},
        {"slowed", bytes, 1.5, "played slower than real time", true},
        {"a checkpoint spoiled", spoiled, 1.0, "the replay disagrees with its re-simulation: the checkpoint", false},
    };
    for (const Case& c : cases) {
        LiveSim sim;
        LiveStep step = stream(c.bytes, 200, c.pace, sim);
        EXPECT_EQ(LiveStep::Cut, step.kind) << c.what;
        EXPECT_EQ(0u, step.reason.find(c.reason)) << c.what << ": " << step.reason;
        EXPECT_EQ(c.pacing, step.pacing) << c.what;
    }
}

TEST(LiveCheck, NotAReplayIsCutAtOnceButAShortHeaderWaits) {
    LiveSim sim;
    sim.bytes = "TILTSH";
    EXPECT_EQ(LiveStep::Going, advanceLive(sim, 0, true, LivePaceLimits()).kind);
    LiveSim other;
    other.bytes = "GIF89a";
    EXPECT_EQ(LiveStep::Cut, advanceLive(other, 0, true, LivePaceLimits()).kind);
}
