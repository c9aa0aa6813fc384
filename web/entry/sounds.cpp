#include "web/entry/sounds.h"

#include <cstdio>

// tools/make_sounds.cpp's own entry, renamed by the build.
int makeSoundFiles(int argc, char** argv);

void makeGameSounds() {
    // The game opens them by bare name from the folder it runs in, the file system's root.
    char program[] = "make_sounds", root[] = "";
    char* argv[] = {program, root, nullptr};
    if (makeSoundFiles(2, argv) != 0) fprintf(stderr, "The game's sounds could not be made\n");
}
