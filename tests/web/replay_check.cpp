// The browser build's -verify, run under node with the host's files: it re-simulates a replay file
// with the rules as compiled to WebAssembly and answers as the native game does.
#include <cstdio>

#include "replay/replay_run.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: replay_check FILE\n");
        return 2;
    }
    verifyReplay(argv[1]);
}
