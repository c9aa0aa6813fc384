#include "app/data_folder.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/game_state.h"

// Set by the build: the installed data folder, and the same folder seen from the installed binary.
#ifndef TILTSHOT_INSTALLED_DATA
#define TILTSHOT_INSTALLED_DATA ""
#endif
#ifndef TILTSHOT_DATA_FROM_BINARY
#define TILTSHOT_DATA_FROM_BINARY ""
#endif

static const char* const soundFiles[] = {"fire.wav", "explosion.wav", "shield_down.wav", "shield_up.wav",
                                         "big_explosion.wav"};
static const int maxCandidates = 4;

bool holdsSounds(const char* folder) {
    for (const char* name : soundFiles) {
        char path[pathRoom + 32];
        int length = snprintf(path, sizeof path, "%s%s%s", folder, *folder ? "/" : "", name);
        if (length < 0 || length >= (int)sizeof path || access(path, R_OK) != 0) return false;
    }
    return true;
}

// The folder of the running binary, or false where the system cannot tell.
static bool binaryFolder(char* out, size_t room) {
    ssize_t length = readlink("/proc/self/exe", out, room - 1);
    if (length <= 0) return false;
    out[length] = '\0';
    char* slash = strrchr(out, '/');
    if (!slash) return false;
    *slash = '\0';
    return true;
}

int dataFolderCandidates(char (*paths)[pathRoom], int room) {
    int count = 0;
    auto add = [&](const char* a, const char* b) {
        if (count >= room) return;
        // A folder whose name would be cut short is no candidate at all.
        int length = snprintf(paths[count], pathRoom, "%s%s%s", a, *a && *b ? "/" : "", b);
        if (length >= 0 && length < pathRoom) count++;
    };
    const char* chosen = getenv("TILTSHOT_DATA");
    if (chosen && *chosen) {
        add(chosen, "");
        return count;
    }
    add("", "");  // the current folder, as the game has always looked
    if (*TILTSHOT_INSTALLED_DATA) add(TILTSHOT_INSTALLED_DATA, "");
    char binary[pathRoom];
    if (binaryFolder(binary, sizeof binary)) {
        // A relocated install keeps its layout; the build tree keeps the sounds in data/ beside the binary.
        if (*TILTSHOT_DATA_FROM_BINARY) add(binary, TILTSHOT_DATA_FROM_BINARY);
        add(binary, "data");
    }
    return count;
}

void findSoundFolder() {
    if (Mix_QuerySpec(nullptr, nullptr, nullptr) == 0) return;
    char paths[maxCandidates][pathRoom];
    int count = dataFolderCandidates(paths, maxCandidates);
    for (int k = 0; k < count; k++) {
        if (holdsSounds(paths[k])) {
            if (snprintf(game.soundFolder, sizeof game.soundFolder, "%s", paths[k]) < (int)sizeof game.soundFolder)
                return;
        }
    }
    // Silence as before, but said once, with every place that was tried.
    fprintf(stderr, "tiltshot: no sound files (fire.wav and four more) in");
    for (int k = 0; k < count; k++) fprintf(stderr, "%s %s", k ? "," : "", *paths[k] ? paths[k] : ".");
    // A chosen folder whose name is too long to open is no candidate, but still the one meant.
    const char* chosen = getenv("TILTSHOT_DATA");
    if (count == 0 && chosen && *chosen) {
        size_t length = strlen(chosen);
        const int head = 60, tail = 30;  // characters of the name shown from each end
        fprintf(stderr, " %.*s...%s (a name of %zu characters, too long to open)", head, chosen,
                chosen + length - tail, length);
    }
    fprintf(stderr, "; playing without sound\n");
    game.soundFolder[0] = '\0';
}
