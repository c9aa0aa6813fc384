// Runs the game on arbitrary bytes: the fuzzer's target and the corpus replay share it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The longest input the fuzzer is given, in bytes.
const size_t maxFuzzInput = 8192;

// Plays the game the bytes describe, checking the invariants after every frame.
// Needs SDL's event queue (SDL_Init with video) to be up. Returns the first broken
// invariant with its frame, or an empty string.
std::string playFuzzInput(const uint8_t* data, size_t size);
