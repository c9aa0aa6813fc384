// A player driven by a stream of bytes: real SDL events, a driven clock and the real frame.
// The long-game tests feed it from a seeded generator, the fuzzer from its input.
#pragma once

#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <string>

// The bytes that decide every event and clock step.
class ScriptBytes {
public:
    explicit ScriptBytes(uint64_t seed);          // endless, from a seeded generator
    ScriptBytes(const uint8_t* data, size_t size); // ends with the buffer
    // The next byte; false once a buffer is used up.
    bool next(uint8_t& out);

private:
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t position = 0;
    uint64_t state = 0;  // xorshift64*, when there is no buffer
};

// The longest clock step between two frames, in milliseconds.
const int maxScriptStep = 150;

// A fresh record (keeping the font, screen and joystick handles), an empty event queue, the script's own clock at 0 and rand seeded.
// Needs SDL's event queue (SDL_Init with video) to be up.
void startScriptedGame(unsigned seed);

// The script's clock, in milliseconds.
Uint32 scriptTicks();

enum class FrameOutcome {
    Played,
    ScriptEnded,      // the bytes ran out before the frame
    WouldEndProgram,  // the frame could find no free slot for a wave: quitGame would end the process
};

// One frame: 0 to 3 events through SDL's queue, a clock step of 0 to 150 ms, then runFrame()
// when drawing, else the same frame without the picture. Before the last life can go, a real
// ExtraLife upgrade is applied, so a scripted game never reaches its game over.
FrameOutcome playScriptedFrame(ScriptBytes& script, bool draw);

// What a long scripted game came to.
struct ScriptedGameResult {
    uint64_t checksum = 0;  // of the record after the last frame, mixed with every game's end
    long frames = 0;
    int games = 0;          // a new game starts where a wave would find no room
    int highestLevel = 0;
    int deaths = 0;
    std::string violation;  // the first broken invariant, with its frame; empty when all held
};

// Plays `frames` frames from the seed, checking the invariants after every one; draws every
// drawEvery-th frame (0: never). Stops at the first violation.
ScriptedGameResult playScriptedGame(uint64_t seed, long frames, int drawEvery);
