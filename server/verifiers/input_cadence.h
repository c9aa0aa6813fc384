// How fast a game's input changes, read from the replay alone: what no re-simulation can refuse,
// but an operator can weigh (a program deciding frame by frame goes on past what hands keep up).
#pragma once

#include <cstdint>
#include <deque>

// Changes are counted within any this long of the player's clock: a burst is not a pace.
const int64_t inputWindowMs = 10000;
// A stick counts once per swing this far back the other way on either of its axes (a quarter of
// the range), and once a frame at most: a thumb moving smoothly sends a stream of values, and a
// held stick's jitter is far smaller.
const int stickTurnSwing = 16384;

struct InputCadence {
    // The most changes within any inputWindowMs: presses and releases of keys and buttons, and
    // the sticks' turns.
    int mostInWindow = 0;

    // A key or button pressed or let go at this clock reading.
    void press(int64_t at);
    // Where one of the rules' stick axes (0 to 3: move across, up-down, aim across, up-down)
    // stands as the frame at this clock reading reads it.
    void stick(int axis, int value, int64_t at);

private:
    std::deque<int64_t> recent;
    int anchor[4] = {};     // the far end of the swing under way
    int direction[4] = {};  // of that swing: 0 before the first
    int64_t turned[2] = {-1, -1};  // the frame each stick last counted at
    void change(int64_t at);
};
