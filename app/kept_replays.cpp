#include "app/kept_replays.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "replay/replay_format.h"
#include "app/replay_record.h"
#include "core/game_state.h"
#include "app/safe_file.h"
#include "app/score_file.h"

static const char* const lastName = "last.tsr";
static char folder[pathRoom] = "";      // the replays' folder; empty when none
static char lastPath[pathRoom + 16] = "";    // set once the last game's replay is complete
static unsigned gameSeed = 0;

// The table's file, as the game will keep it.
static bool tablePath(char* out) {
    if (game.scorePath[0]) return snprintf(out, pathRoom, "%s", game.scorePath) < (int)pathRoom;
    return defaultScorePath(out, pathRoom);
}

void recordKeptGame(unsigned seed) {
    char table[pathRoom], path[pathRoom];
    if (!tablePath(table) || snprintf(folder, sizeof folder, "%s-replays", table) >= (int)sizeof folder ||
        snprintf(path, sizeof path, "%s/%s", folder, lastName) >= (int)sizeof path) {
        folder[0] = '\0';
        return;  // no table, no replays: the table says so itself at the game over
    }
    makeFolders(folder);
    gameSeed = seed;
    if (!startRecording(path, seed)) folder[0] = '\0';
}

// The file name a row's replay is kept under: its score, wave, date and the game's seed.
static std::string keptName(const ScoreRow& row, unsigned seed) {
    char name[96];
    snprintf(name, sizeof name, "%d-%d-%s-%u.tsr", row.score, row.wave, row.date, seed);
    return name;
}

// Whether a kept replay's name belongs to a row of the table.
static bool inTable(const char* name, const ScoreTable& table) {
    for (int k = 0; k < table.count; k++) {
        char prefix[64];
        const ScoreRow& r = table.rows[k];
        int n = snprintf(prefix, sizeof prefix, "%d-%d-%s-", r.score, r.wave, r.date);
        if (strncmp(name, prefix, (size_t)n) == 0) return true;
    }
    return false;
}

// A kept replay's name: digits and dashes, then ".tsr"; the last game and anything else stay.
static bool isKeptName(const char* name) {
    size_t n = strlen(name);
    if (n < 5 || strcmp(name + n - 4, ".tsr") != 0 || strcmp(name, lastName) == 0) return false;
    for (size_t i = 0; i + 4 < n; i++)
        if (!(name[i] >= '0' && name[i] <= '9') && name[i] != '-') return false;
    return true;
}

bool readReplayFile(const char* path, std::vector<char>& bytes) {
    FILE* f = fopen(path, "rb");
    if (!f) return false;
    char chunk[65536];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, f)) > 0 && bytes.size() <= replayMaxFileSize)
        bytes.insert(bytes.end(), chunk, chunk + n);
    bool ok = !ferror(f) && bytes.size() <= replayMaxFileSize;
    fclose(f);
    return ok;
}

void keepReplayWithTable(const ScoreRow& row) {
    if (!folder[0]) return;
    char path[pathRoom + 16];
    snprintf(path, sizeof path, "%s/%s", folder, lastName);
    std::vector<char> bytes;
    if (!readReplayFile(path, bytes)) {
        fprintf(stderr, "tiltshot: this game's replay could not be read back from %s (%s)\n", path, strerror(errno));
        return;
    }
    // The last game's replay was written as the game went; now it is made to last.
    if (!replaceFile(path, folder, bytes.data(), bytes.size(), nullptr)) {
        fprintf(stderr, "tiltshot: this game's replay could not be kept in %s (%s)\n", folder, strerror(errno));
        return;
    }
    snprintf(lastPath, sizeof lastPath, "%s", path);
    const ScoreRecording& best = game.bestGames;
    if (!best.saved) return;
    if (best.rank >= 0) {
        std::string kept = std::string(folder) + "/" + keptName(row, gameSeed);
        if (!replaceFile(kept.c_str(), folder, bytes.data(), bytes.size(), nullptr))
            fprintf(stderr, "tiltshot: this game's replay could not be kept as %s (%s)\n", kept.c_str(), strerror(errno));
    }
    dropReplaysOutsideTable(best.table);
}

void dropReplaysOutsideTable(const ScoreTable& table) {
    if (!folder[0]) return;
    DIR* dir = opendir(folder);
    if (!dir) return;
    std::vector<std::string> gone;
    while (dirent* entry = readdir(dir))
        if (isKeptName(entry->d_name) && !inTable(entry->d_name, table)) gone.push_back(entry->d_name);
    closedir(dir);
    for (const std::string& name : gone) unlink((std::string(folder) + "/" + name).c_str());
}

const char* lastGameReplay() { return lastPath; }
