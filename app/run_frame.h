// One pass of the endless frame loop.
#pragma once

// A whole frame: input, the rules unless paused, then the picture; at the end of play, the
// game's lines and the exit.
void runFrame();
