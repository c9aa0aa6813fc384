// The timing loop every frame benchmark shares: restore the scene, time one frame, count heap blocks.
#pragma once

#include <benchmark/benchmark.h>

#include "alloc_count.h"
#include "scenes.h"

// Times frame() once per iteration from the saved scene with the given clock (seconds);
// the restore stays outside the timing. Returns the heap blocks taken over all iterations.
template <typename Clock, typename Frame>
long timeRestoredFrames(benchmark::State& state, const SavedScene& saved, Clock clock, Frame frame) {
    long allocations = 0;
    for (auto _ : state) {
        saved.restore();
        startCountingAllocations();
        double start = clock();
        frame();
        double end = clock();
        allocations += stopCountingAllocations();
        state.SetIterationTime(end - start);
    }
    return allocations;
}
