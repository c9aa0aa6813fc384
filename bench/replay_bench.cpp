// -verify's speed: each golden replay re-simulated whole, as the game's -verify does it, timed in
// thread CPU time. Reported beside each: its frames, its length in game time, and how many times
// faster than real time it re-simulates.
#include <benchmark/benchmark.h>

#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "replay/replay_format.h"
#include "replay/replay_run.h"

// Each registered name is one replay file, read into memory once per benchmark run and decoded to
// count its frames and span. The same bytes then go through the verifier on every iteration, with
// only that call between the two clock readings. The counters combine both passes: game time from
// decoding, cost from verifying.
static double threadSeconds() {
    timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec + now.tv_nsec * 1e-9;
}

struct Golden {
    std::string name;
    std::vector<unsigned char> bytes;
    long frames = 0;
    double gameSeconds = 0;
};

// A refused header returns early with frames and gameSeconds still 0.
static Golden readGolden(const std::string& name) {
    Golden g;
    g.name = name;
    std::ifstream in(std::string(TILTSHOT_REPLAY_DIR) + "/" + name, std::ios::binary);
    g.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    ReplayDecoder d(g.bytes.data(), g.bytes.size());
    ReplayHeader h;
    ReplayOp op;
    uint32_t first = 0, last = 0;
    if (!d.header(h)) return g;
    while (d.next(op))
        if (op.kind == OpFrame) {
            // The post-increment makes the test true for the first frame alone, so first stays put
            // while last moves on.
            if (g.frames++ == 0) first = op.tick;
            last = op.tick;
        }
    // Ticks are milliseconds: 500 to 60500 gives 60 s, and a single frame gives 0. The unsigned
    // subtraction comes before the division, so one wrap of the tick counter does no harm.
    g.gameSeconds = (last - first) / 1000.0;
    return g;
}

static void verifyGolden(benchmark::State& state, const std::string& name) {
    Golden g = readGolden(name);
    double spent = 0;
    for (auto _ : state) {
        // Declared per iteration, so one run's message can't be taken for the next one's.
        std::string fault;
        double start = threadSeconds();
        int status = verifyReplayBytes(g.bytes.data(), g.bytes.size(), fault);
        spent += threadSeconds() - start;
        if (!fault.empty() || status == 2) state.SkipWithError(fault.c_str());
    }
    // Mean seconds per verification: 2 s over 40 iterations is 0.05, so a 60 s replay reports 1200
    // times real time.
    double each = spent / state.iterations();
    state.SetIterationTime(each);
    state.counters["frames"] = g.frames;
    state.counters["game_s"] = g.gameSeconds;
    state.counters["frames_per_s"] = g.frames / each;
    state.counters["x_real_time"] = g.gameSeconds / each;
}

int main(int argc, char** argv) {
    for (const char* name : {"long-stick.tsr", "stick-game-over.tsr", "keys-game-over.tsr", "native-window.tsr",
                             "native-game-over.tsr"})
        benchmark::RegisterBenchmark(name, verifyGolden, std::string(name))->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
