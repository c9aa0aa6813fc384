#include "server/verifiers/input_cadence.h"

#include <algorithm>
#include <cstdlib>

void InputCadence::change(int64_t at) {
    recent.push_back(at);
    while (recent.front() <= at - inputWindowMs) recent.pop_front();
    mostInWindow = std::max(mostInWindow, (int)recent.size());
}

void InputCadence::press(int64_t at) { change(at); }

void InputCadence::stick(int axis, int value, int64_t at) {
    if (axis < 0 || axis > 3) return;
    int d = value - anchor[axis];
    if (direction[axis] != 0 && (d > 0) == (direction[axis] > 0)) {
        anchor[axis] = value;  // further the same way: the swing goes on
    } else if (std::abs(d) >= stickTurnSwing) {
        direction[axis] = d > 0 ? 1 : -1;
        anchor[axis] = value;
        // A turn on the slant turns both axes at once: one move of one thumb.
        if (turned[axis / 2] != at) change(at);
        turned[axis / 2] = at;
    }
}
