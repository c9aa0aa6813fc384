// -verify built over the rules and the replay reader alone, answering the rules' calls itself
// as a score server would: it must link without the window, sound or font libraries.
#include <cstdio>
#include <cstdlib>

#include "replay/replay_run.h"
#include "core/rule_events.h"

Uint32 programTicks() { return 0; }
void cueSound(const char*) {}

void finishGame() {}

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: tiltshot_verify_alone FILE\n");
        return 2;
    }
    verifyReplay(argv[1]);
}
