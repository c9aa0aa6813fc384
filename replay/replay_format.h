// The replay file: a header with what the game started from, then what the rules consumed, in the
// order they consumed it: every input event, every clock reading, a marker for each simulated
// frame, a hash of the whole state about once a second, and at the end the game's result.
//
//   "TILTSHOTREPLAY" 0x1A, format version (1 byte: 2; 1 is still read), then varints: the game's
//   version as a length and bytes, the seed, aiming axes across and up-down, the pause button, the
//   lives at start, whether the table was kept; then operations, one byte each with their operands:
//     0x00-0xBF  a simulated frame whose first clock reading is that many ms after the last
//     0xC0 d     a simulated frame, first reading d ms later
//     0xC1-0xCF  one more clock reading, 0 to 14 ms after the last
//     0xD0 d     one more clock reading, d ms later
//     0xD1 k     key down (key number, 0 to 511: the rules take no other)
//     0xD2 k     key up
//     0xD3 a v   pad axis a moved to v (zigzag)
//     0xD4 b     pad button down            0xD5 b  pad button up
//     0xD6       the window closed
//     0xE0       checkpoint: 8 bytes, little-endian, of the state's hash (format 1: the hash
//                without the random generator and the fields the rules only read)
//     0xE1 s c w the end: exit status, score (zigzag), highest wave
// Varints are little-endian base-128. Clock differences are never negative: a reading earlier than
// the last (one that would wrap past 2^32) is refused.
#pragma once

#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "replay/rule_settings.h"

const int replayFormatVersion = 2;
const int replayFirstFormat = 1;  // the oldest format still read
const size_t replayMaxFileSize = 64u << 20;  // a day of play at 300 frames a second fits well within

struct ReplayHeader {
    int format = replayFormatVersion;  // as read; the game always records in the newest
    std::string gameVersion;
    uint32_t seed = 0;
    RuleSettings rules;
};

struct ReplayResult {
    int status = 0;
    int score = 0;
    int wave = 0;
};

enum ReplayOpKind {
    OpFrame,       // a simulated frame; tick holds its first clock reading
    OpTick,        // one more clock reading
    OpEvent,       // event holds it
    OpCheckpoint,  // hash holds it
    OpEnd,         // result holds it
};

struct ReplayOp {
    ReplayOpKind kind = OpFrame;
    uint32_t tick = 0;  // the clock reading itself, not its difference
    SDL_Event event = {};
    uint64_t hash = 0;
    ReplayResult result;
};

// Appends the header, then operations, to a byte buffer.
struct ReplayEncoder {
    std::vector<unsigned char> bytes;
    uint32_t lastTick = 0;

    void header(const ReplayHeader& h);
    void frame(uint32_t tick);
    void tick(uint32_t tick);
    void event(const SDL_Event& e);
    void checkpoint(uint64_t hash);
    void end(const ReplayResult& r);
};

// Reads a whole replay held in memory. Any fault leaves `error` set and every later read failing.
struct ReplayDecoder {
    const unsigned char* data = nullptr;
    size_t size = 0;
    size_t at = 0;
    uint32_t lastTick = 0;
    int format = 0;  // once the header is read
    std::string error;
    bool ranOut = false;  // the fault in `error` is only that the bytes ended inside a read

    ReplayDecoder(const unsigned char* bytes, size_t length) : data(bytes), size(length) {}
    bool header(ReplayHeader& h);
    // The next operation; false at the end of the data (error empty) or on a fault (error set).
    bool next(ReplayOp& op);
    bool atEnd() const { return at >= size; }

    // A recording that still grows (a game played now): the bytes held end inside an operation, or
    // inside the header, without fault. Then `waiting` is set, nothing is taken, and the same read
    // goes again once grow() has given more.
    bool nextHeld(ReplayOp& op, bool& waiting);
    bool headerHeld(ReplayHeader& h, bool& waiting);
    // The same bytes, longer; they may have moved.
    void grow(const unsigned char* bytes, size_t length) {
        data = bytes;
        size = length;
    }
};
