// How fast a game's input changes, as the table reads it from a replay, and what holds a ranked
// game under review.
#include "server/table/game_lists.h"
#include "server/verifiers/replay_check.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "replay/replay_format.h"

namespace {

// Zeroing the event first leaves the fields not set here at 0, so a case depends on the type and
// the key alone.
SDL_Event key(Uint8 type, SDLKey sym) {
    SDL_Event e = {};
    e.type = type;
    e.key.keysym.sym = sym;
    return e;
}

SDL_Event axis(int number, int value) {
    SDL_Event e = {};
    e.type = SDL_JOYAXISMOTION;
    e.jaxis.axis = (Uint8)number;
    e.jaxis.value = (Sint16)value;
    return e;
}

// A game of 30 s at 50 frames a second; `before(i)` gives the events ahead of frame i.
int changesIn(const std::function<std::vector<SDL_Event>(int)>& before) {
    ReplayEncoder e;
    e.header(ReplayHeader());
    for (int i = 0; i < 1500; i++) {
        for (const SDL_Event& event : before(i)) e.event(event);
        // Events go in ahead of the frame that reads them. Frames are stamped 20 ms apart, from
        // 1000 to 30980.
        e.frame(1000 + 20 * i);
    }
    e.end(ReplayResult());
    ReplayCheck check = checkReplayShape(std::string(e.bytes.begin(), e.bytes.end()), 1 << 20);
    // A replay that fails the shape check shows up here, not just as a puzzling count.
    EXPECT_EQ(check.error, "");
    return check.inputChanges;
}

// Flicked from one edge to the other every 100 ms: 10 turns a second.
int flick(int i) { return i / 5 % 2 ? -30000 : 30000; }

TEST(InputCadence, CountsChangesAsHandsMakeThem) {
    struct Case {
        const char* what;
        std::function<std::vector<SDL_Event>(int)> before;
        int changes;  // the most within 10 s
    };
    const Case cases[] = {
        {"a key tapped 5 times a second", [](int i) {
             // Down at frame 0, up at frame 5, down again at frame 10: press and release each
             // count, so 2 changes every 200 ms make 100 in 10 s.
             return i % 10 == 0 ? std::vector<SDL_Event>{key(SDL_KEYDOWN, SDLK_LEFT)}
                  : i % 10 == 5 ? std::vector<SDL_Event>{key(SDL_KEYUP, SDLK_LEFT)}
                                : std::vector<SDL_Event>{};
         }, 100},
        {"pressed again while down: once", [](int i) {
             // The second press finds the key already down and adds nothing, so the count matches
             // the case above.
             return i % 10 == 0 ? std::vector<SDL_Event>{key(SDL_KEYDOWN, SDLK_LEFT), key(SDL_KEYDOWN, SDLK_LEFT)}
                  : i % 10 == 5 ? std::vector<SDL_Event>{key(SDL_KEYUP, SDLK_LEFT)}
                                : std::vector<SDL_Event>{};
         }, 100},
        {"a burst of 20 taps in 2 s is no pace", [](int i) {
             // Taps stop after frame 99, which is 2 s. 20 taps make 40 changes, and the 10 s
             // window spreads them to 4 a second, though the burst itself ran at 20.
             if (i >= 100) return std::vector<SDL_Event>{};
             return i % 5 == 0 ? std::vector<SDL_Event>{key(SDL_KEYDOWN, SDLK_z)}
                  : i % 5 == 2 ? std::vector<SDL_Event>{key(SDL_KEYUP, SDLK_z)}
                               : std::vector<SDL_Event>{};
         }, 40},
        {"a stick flicked across", [](int i) { return std::vector<SDL_Event>{axis(0, flick(i))}; }, 100},
        {"the same stick on the slant: one thumb",
         [](int i) { return std::vector<SDL_Event>{axis(0, flick(i)), axis(1, flick(i))}; }, 100},
        {"both sticks flicked", [](int i) { return std::vector<SDL_Event>{axis(0, flick(i)), axis(4, flick(i))}; }, 200},
        {"an ignored axis", [](int i) { return std::vector<SDL_Event>{axis(3, flick(i))}; }, 0},
        {"a held stick's jitter: the push alone",
         [](int i) { return std::vector<SDL_Event>{axis(2, 25000 + (i % 2 ? 300 : -300))}; }, 1},
        {"swept smoothly back and forth every 2 s: ten turns and the first push", [](int i) {
             // Climbs from -30000 to 30000 over 50 frames and back over the next 50, so the stick
             // turns once a second however many small steps lie between.
             int along = i % 100;
             return std::vector<SDL_Event>{axis(0, -30000 + 1200 * (along < 50 ? along : 100 - along))};
         }, 11},
        {"moves the frame never read", [](int) {
             // All three land before the same frame, which sees just the last, 20000. That value
             // is the same at every frame, so the first push is the one change.
             return std::vector<SDL_Event>{axis(1, 32767), axis(1, -32768), axis(1, 20000)};
         }, 1},
    };
    for (const Case& c : cases) EXPECT_EQ(changesIn(c.before), c.changes) << c.what;
}

TEST(InputCadence, WhatHoldsARankedGameUnderReview) {
    // The wave and the score are set; the other fields keep their defaults.
    auto entry = [](int wave, int64_t score) {
        TableEntry e;
        e.wave = wave;
        e.score = score;
        return e;
    };
    struct Case {
        const char* what;
        TableEntry entry;
        int changes;
        ReviewBounds bounds;
        std::string reason;
    };
    // Bounds are wave, score and input changes a second. The wave bound holds a game that reaches
    // it (100 passes, 101 does not), while score and input must go past theirs: 5000 and 200 pass,
    // 5001 and 201 do not. Changes are counted over 10 s, so 201 reads as 20.1 a second. A score
    // or input bound of 0 switches that test off, and several reasons are joined in the order
    // wave, score, input.
    const Case cases[] = {
        {"nothing past a bound", entry(100, 5000), 200, {101, 5000, 20}, ""},
        {"the wave", entry(101, 10), 0, {101, 0, 0}, "wave 101"},
        {"the score", entry(3, 5001), 0, {101, 5000, 0}, "score above 5000"},
        {"no score bound", entry(3, 1 << 30), 0, {101, 0, 0}, ""},
        {"input past the bound", entry(3, 10), 201, {101, 0, 20}, "20.1 input changes a second"},
        {"no input bound", entry(3, 10), 100000, {101, 0, 0}, ""},
        {"all three", entry(101, 5001), 345, {101, 5000, 20}, "wave 101; score above 5000; 34.5 input changes a second"},
    };
    for (const Case& c : cases) EXPECT_EQ(reviewReason(c.entry, c.changes, c.bounds), c.reason) << c.what;
}

}  // namespace
