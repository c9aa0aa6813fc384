// libFuzzer entry: any bytes become a game; a broken invariant aborts.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>

#include "fuzz_harness.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    if (SDL_Init(SDL_INIT_VIDEO) < 0) {
        fprintf(stderr, "SDL_Init: %s\n", SDL_GetError());
        abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > maxFuzzInput) return -1;  // keep inputs out of the corpus rather than run them long
    std::string problem = playFuzzInput(data, size);
    if (!problem.empty()) {
        fprintf(stderr, "invariant broken at %s\n", problem.c_str());
        abort();
    }
    return 0;
}
