// One pass of the endless frame loop.
#pragma once

// A whole frame: input, the rules unless paused, then the picture.
void runFrame();

// The unpaused part of a frame: clock, view easing and every rule, in order.
void simulateFrame();
