// How play ended: state the rules set and the program running them reads after each step.
#pragma once

enum class PlayEnd {
    Playing,     // play goes on
    Left,        // Escape or the window closed: the game was not played out
    GameOver,    // the last ship lost
    NoFreeSlot,  // a wave found its 100 enemy slots full
};

// The exit status the game ends with: 1 for a wave without a free slot, else 0.
inline int endStatus(PlayEnd how) { return how == PlayEnd::NoFreeSlot ? 1 : 0; }

// Play ends here: the rule that ends it returns at once, and so does the rest of its step.
void endPlay(PlayEnd how);

// Whether the step that runs must stop: play ended, unless the final screen stands over a game
// over (the world goes on to the end of that frame behind it, as it always has).
bool playStopped();
