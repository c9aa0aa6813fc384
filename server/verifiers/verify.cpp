#include "server/verifiers/verify.h"

#include <cstdlib>

#include "replay/replay_run.h"
#include "core/game_state.h"
#include "core/rule_events.h"

// The rules' calls out, answered as a silent re-simulation needs: the replay supplies the clock
// and reads the game's end after each step.
Uint32 programTicks() { return 0; }
void cueSound(const char*) {}
void finishGame() {}

Verdict verifyHere(const std::string& bytes) {
    Verdict v;
    std::string fault;
    PlayEnd how = PlayEnd::Left;
    verifyReplayBytes((const unsigned char*)bytes.data(), bytes.size(), fault, &how);
    v.score = game.score;
    v.wave = game.highLevel;
    if (!fault.empty()) {
        v.kind = Verdict::Disagrees;
        v.fault = "the replay disagrees with its re-simulation: " + fault;
    } else if (how == PlayEnd::Left) {
        // Escape on the last wreck too: the game over is the rules' to reach, not the player's.
        v.kind = Verdict::Incomplete;
        v.fault = "the game did not end at game over (a game left before its end is not ranked)";
    } else {
        v.kind = Verdict::Agrees;
    }
    return v;
}
