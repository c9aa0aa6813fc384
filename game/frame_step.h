// One frame of the rules.
#pragma once

// The unpaused part of a frame: clock, view easing and every rule, in order. Returns early when
// play ends (game.playEnd), as the rest of the frame never ran then.
void simulateFrame();
