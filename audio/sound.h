// Fire-and-forget sound effects through a ring of the last 30 loaded chunks.
#pragma once

// Loads the named WAV file afresh and plays it once; every failure is silent.
void playSound(const char* name);
