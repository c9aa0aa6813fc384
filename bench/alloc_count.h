// Counts heap allocations made by the benchmark's main thread, to check that a frame takes no memory.
#pragma once

// Starts counting this thread's allocations from zero.
void startCountingAllocations();

// Stops counting; returns how many allocations were made since the start.
long stopCountingAllocations();
