// The rules of one frame, simulateFrame(), on hand-built scenes with a fixed 16 ms step,
// timed in thread CPU time with the scene restored outside the timing.
// No audio device is opened, so every sound is a failed load: the file is opened and closed.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "alloc_count.h"
#include "audio/sound.h"
#include "game/frame_step.h"
#include "scenes.h"
#include "timing.h"
#include "summary.h"

#include <ctime>

// The rules run on one thread and the machine is shared: time the thread's own CPU use.
static double threadSeconds() {
    timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec + now.tv_nsec * 1e-9;
}

static const char* const soundFiles[] = {"fire.wav", "explosion.wav", "shield_down.wav", "shield_up.wav",
                                         "big_explosion.wav"};

static std::string withSounds;     // a folder holding the five sound files, as the game's data folder
static std::string withoutSounds;  // an empty folder

// Two scratch folders: sounds present (the game's data folder) and absent.
static void makeSoundFolders() {
    char present[] = "/tmp/tiltshot-bench-XXXXXX";
    char absent[] = "/tmp/tiltshot-bench-XXXXXX";
    withSounds = mkdtemp(present);
    withoutSounds = mkdtemp(absent);
    // The device stays closed, so the files are only opened, never read: empty ones serve.
    for (const char* name : soundFiles) {
        FILE* file = fopen((withSounds + "/" + name).c_str(), "wb");
        if (file) fclose(file);
    }
}

static void removeSoundFolders() {
    for (const char* name : soundFiles) unlink((withSounds + "/" + name).c_str());
    rmdir(withSounds.c_str());
    rmdir(withoutSounds.c_str());
}

static SavedScene saved;  // large: kept off the stack

// Times simulateFrame() alone; the state is restored before each frame, outside the timing.
static void timeFrames(benchmark::State& state, const SceneShape& shape, const std::string& folder) {
    if (chdir(folder.c_str()) != 0) state.SkipWithError("no scratch folder");
    buildScene(shape);
    saved.save();
    driveClockOneStep();
    long allocations = timeRestoredFrames(state, saved, threadSeconds, simulateFrame);
    // What the frame did, to show the scene works as meant: nothing hit, nothing rammed.
    int bullets = 0;
    for (const GameState::Bullet& b : game.bullets) bullets += b.active;
    state.counters["allocs/frame"] = (double)allocations / state.iterations();
    state.counters["bullets_after"] = bullets;
    state.counters["enemies_after"] = game.enemiesLeft;
}

static void SimulateFrame_waveOne(benchmark::State& state) { timeFrames(state, waveOneScene(), withSounds); }
static void SimulateFrame_busy(benchmark::State& state) { timeFrames(state, busyScene(), withSounds); }
static void SimulateFrame_busyNoSoundFiles(benchmark::State& state) {
    timeFrames(state, busyScene(), withoutSounds);
}
static void SimulateFrame_busyNotFiring(benchmark::State& state) {
    SceneShape shape = busyScene();
    shape.firing = 0;
    timeFrames(state, shape, withSounds);
}
static void SimulateFrame_worst(benchmark::State& state) { timeFrames(state, worstScene(), withSounds); }

// How the cost grows with bullets in flight against live enemies.
static void SimulateFrame_sweep(benchmark::State& state) {
    SceneShape shape;
    shape.bullets = (int)state.range(0);
    shape.enemies = (int)state.range(1);
    timeFrames(state, shape, withSounds);
}

// The copy that puts a scene back, for scale: it is not part of any timing above.
static void RestoreScene(benchmark::State& state) {
    buildScene(worstScene());
    saved.save();
    for (auto _ : state) {
        saved.restore();
        benchmark::DoNotOptimize(&game);
        benchmark::ClobberMemory();
    }
}

// One playSound with the device closed: a failed load, with the file present or absent.
static void PlaySoundClosed(benchmark::State& state, const std::string& folder) {
    if (chdir(folder.c_str()) != 0) state.SkipWithError("no scratch folder");
    long allocations = 0;
    for (auto _ : state) {
        startCountingAllocations();
        playSound("fire.wav");
        allocations += stopCountingAllocations();
    }
    state.counters["allocs/call"] = (double)allocations / state.iterations();
}
static void PlaySoundClosed_filePresent(benchmark::State& state) { PlaySoundClosed(state, withSounds); }
static void PlaySoundClosed_fileAbsent(benchmark::State& state) { PlaySoundClosed(state, withoutSounds); }

BENCHMARK(SimulateFrame_waveOne)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(SimulateFrame_busy)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(SimulateFrame_busyNotFiring)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(SimulateFrame_busyNoSoundFiles)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(SimulateFrame_worst)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(SimulateFrame_sweep)
    ->ArgsProduct({{1, 10, 100, 1000}, {1, 10, 100}})
    ->ArgNames({"bullets", "enemies"})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(RestoreScene)->Unit(benchmark::kMicrosecond);
BENCHMARK(PlaySoundClosed_filePresent)->Unit(benchmark::kMicrosecond);
BENCHMARK(PlaySoundClosed_fileAbsent)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    makeSoundFolders();
    int status = runWithSummary(argc, argv, "");
    removeSoundFolders();
    return status;
}
