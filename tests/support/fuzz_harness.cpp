#include "fuzz_harness.h"

#include "core/game_state.h"
#include "invariants.h"
#include "scripted_player.h"

std::string playFuzzInput(const uint8_t* data, size_t size) {
    if (size < 2) return "";
    // The first two bytes seed rand; the rest is the player.
    startScriptedGame((unsigned)(data[0] | data[1] << 8));
    ScriptBytes script(data + 2, size - 2);
    InvariantTracker tracker;
    // Start the game at once, by the real Space press: pauses are the input's to make.
    SDL_Event space = {};
    space.type = space.key.type = SDL_KEYDOWN;
    space.key.state = SDL_PRESSED;
    space.key.keysym.sym = SDLK_SPACE;
    SDL_PushEvent(&space);
    for (long frame = 1;; frame++) {
        // A frame that could end the process (no room for a wave) ends the input instead.
        if (playScriptedFrame(script, false) != FrameOutcome::Played) return "";
        std::string problem = checkInvariants(tracker);
        if (!problem.empty()) return "frame " + std::to_string(frame) + ": " + problem;
    }
}
