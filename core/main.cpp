#include "core/frame_loop.h"
#include "core/startup.h"

int main(int argc, char** argv) {
    startGame(argc, argv);
    for (;;) runFrame();
}
