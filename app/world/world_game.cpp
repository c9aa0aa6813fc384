#include "app/world/world_game.h"

#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <cstring>
#include <string>
#include <vector>

#include "app/game_end.h"
#include "app/kept_replays.h"
#include "replay/replay_format.h"
#include "app/replay_record.h"
#include "app/safe_file.h"
#include "app/score_file.h"
#include "app/world/live_stream.h"
#include "core/game_state.h"
#include "app/world/world_http.h"
#include "app/world/world_key.h"
#include "common/player_name.h"

// Long enough for a loaded server, short enough that the player hardly waits.
static const double ticketSeconds = 3;
static const double commitSeconds = 3;
static const double sendSeconds = 6;
// The server takes a ticket at most this old when play starts.
static const double ticketFreshSeconds = 10;
// What of the stream has not reached the server by the game's end is waited for this long at most:
// the replay sent after it holds the whole game anyway.
static const double streamEndSeconds = 2;

static std::string base;        // the server's URL without a trailing slash
static std::string playerName;
static WorldTicket ticket;
static bool hasTicket = false;
static double ticketAskedAt = 0;  // when the held ticket was asked for, on the monotonic clock
static std::string recordedBy;   // "record" (-record FILE), "scores" (-scores) or "world" (our own file)
static std::string finalLine;    // printed after the game's own lines
static bool dayGame = false;     // -day: the world table's game of the day
static std::string publicKey;    // the player's key, as the table takes it; empty: games go unsigned

static void printFinalLine() {
    if (finalLine.empty()) return;
    printf("%s\n", finalLine.c_str());
    fflush(stdout);
}

std::string loginPlayerName(const char* login) {
    std::string cleaned;
    for (const char* c = login ? login : ""; *c; c++)
        if (*c > ' ' && *c < 0x7f) cleaned += *c;
    cleaned = cleaned.substr(0, 16);
    std::string name;
    return acceptPlayerName(cleaned, name) ? name : "player";
}

static void sendPlayedGame(PlayEnd how);

// Where the game keeps its files: beside the best-games table.
static bool dataFolder(char* out) {
    char table[pathRoom];
    if (!defaultScorePath(table, sizeof table)) return false;
    folderOf(table, out);
    return true;
}

// The key that keeps the player's name theirs, made on first use; without it games go unsigned.
static void loadPlayerKey() {
    char folder[pathRoom], path[pathRoom] = "key.pem";
    std::string why = "no data folder";
    if (dataFolder(folder) && snprintf(path, sizeof path, "%s/key.pem", folder) < (int)sizeof path &&
        loadWorldKey(path, why)) {
        publicKey = worldPublicKey();
        return;
    }
    fprintf(stderr, "tiltshot: world table: no key in %s (%s); games go unsigned, and a name a key holds refuses them\n",
            path, why.c_str());
}

// Before the day's game starts: whether it is the one in the day's table.
static void sayWhetherItCounts() {
    if (ticket.counts) printf("World table: the game of %s: this attempt counts in the day's table\n", ticket.day.c_str());
    else printf("World table: the game of %s: practice; your attempt of the day is already in its table\n",
                ticket.day.c_str());
    fflush(stdout);
}

void prepareWorldTable(const LaunchOptions& options) {
    if (options.playerName[0]) {
        if (!acceptPlayerName(options.playerName, playerName)) {
            fprintf(stderr,
                    "tiltshot: -name: \"%.40s\" is not 1 to 16 visible characters (see tiltshot --help)\n",
                    options.playerName);
            exit(1);
        }
    } else {
        const struct passwd* user = getpwuid(getuid());
        playerName = loginPlayerName(user ? user->pw_name : getenv("USER"));
    }
    base = options.worldUrl;
    while (!base.empty() && base.back() == '/') base.pop_back();
    dayGame = options.worldDay;
    loadPlayerKey();
    recordedBy = options.recordPath[0] ? "record" : options.rules.keepScores ? "scores" : "world";
    setPlayEndHandler(sendPlayedGame);
    atexit(printFinalLine);
}

static double monotonicSeconds() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec + now.tv_nsec / 1e9;
}

// The start screen may stand for as long as the player reads it: when play starts with a ticket
// too old to rank, the game starts from a fresh ticket's seed instead, if it can.
static void freshenTicketAtStart() {
    if (!hasTicket || monotonicSeconds() - ticketAskedAt <= ticketFreshSeconds) return;
    WorldTicket fresh;
    std::string why;
    double askedAt = monotonicSeconds();
    if (!takeTicket(base, ticketSeconds, fresh, why, dayGame, publicKey, playerName) ||
        !restartRecordingFromSeed(fresh.seed))
        return;
    ticket = fresh;
    ticketAskedAt = askedAt;
}

// A game left, not played out, is not sent: its last bytes, its end, do not stream either.
static void streamRecorded(size_t at, const char* data, size_t length) {
    if (game.playEnd != PlayEnd::Left) keepLiveBytes(at, data, length);
}

// Play starts: its ticket is settled, so the game streams under it from here on.
static void startPlayForWorld() {
    freshenTicketAtStart();
    openLiveStream(base, ticket.token, playerName, publicKey, signName(playerName, ticket.token));
}

unsigned takeWorldSeed(unsigned ownSeed) {
    std::string why;
    ticketAskedAt = monotonicSeconds();
    hasTicket = takeTicket(base, ticketSeconds, ticket, why, dayGame, publicKey, playerName);
    if (hasTicket) {
        if (dayGame) sayWhetherItCounts();
        setBeforeFirstTake(startPlayForWorld);
        setRecordingTap(streamRecorded);
        return ticket.seed;
    }
    fprintf(stderr, "tiltshot: world table: no ticket from %s (%s); this game cannot be ranked, only listed open\n",
            base.c_str(), why.c_str());
    return ownSeed;
}

// Where the game keeps replays of its own for the world table: beside the best-games table.
static bool worldFolder(char* out) {
    char folder[pathRoom];
    if (!dataFolder(folder)) return false;
    return snprintf(out, pathRoom, "%s/world-replays", folder) < (int)pathRoom;
}

// A new file of the game's own, private to the player: its path in out, or false.
static bool newWorldFile(char* out) {
    char folder[pathRoom];
    if (worldFolder(folder)) makeFolders(folder);
    else {
        const char* tmp = getenv("TMPDIR");
        snprintf(folder, sizeof folder, "%s", tmp && tmp[0] == '/' ? tmp : "/tmp");
    }
    if (snprintf(out, pathRoom, "%s/game-XXXXXX.tsr", folder) >= (int)pathRoom) return false;
    int fd = mkstemps(out, 4);
    if (fd < 0) return false;
    close(fd);
    return true;
}

void recordForWorld(unsigned seed) {
    char path[pathRoom];
    if (!newWorldFile(path)) {
        fprintf(stderr, "tiltshot: world table: no file to record this game in (%s); it will not be sent\n",
                strerror(errno));
        return;
    }
    recordedBy = "world";
    startRecording(path, seed);
}

// The replay of a game the server did not take in: where it stays, to be sent later.
static std::string keepUnsent(const std::vector<char>& bytes) {
    // -scores writes its last game over with the next one: a copy of its own is kept.
    if (recordedBy != "scores") return recordedPath();
    char path[pathRoom], folder[pathRoom];
    if (!newWorldFile(path)) return recordedPath();
    folderOf(path, folder);
    if (!replaceFile(path, folder, bytes.data(), bytes.size(), nullptr)) {
        unlink(path);
        return recordedPath();
    }
    return path;
}

// The game's own file is only a vehicle: once the server has answered for the game, it goes.
static void dropOwnRecording() {
    if (recordedBy == "world" && recordedPath()[0]) unlink(recordedPath());
}

static void sendPlayedGame(PlayEnd how) {
    static bool handled = false;
    if (handled) return;
    handled = true;
    if (how == PlayEnd::Left) {
        dropLiveStream();
        finalLine = "World table: not sent (the game was left, not played out)";
        dropOwnRecording();
        return;
    }
    std::vector<char> bytes;
    if (!recordingComplete() || !readReplayFile(recordedPath(), bytes)) {
        dropLiveStream();
        fprintf(stderr, "tiltshot: world table: this game's replay is not whole; it was not sent\n");
        return;
    }
    std::string digest = sha256Hex(bytes), why;
    // The commit stamps the game's end: it goes at once, the replay after it.
    if (hasTicket) {
        long status = commitGame(base, commitSeconds, ticket.token, digest, why);
        if (status == 0) {
            std::string kept = keepUnsent(bytes);
            fprintf(stderr, "tiltshot: world table: the game could not be committed (%s); its replay is kept in %s\n",
                    why.c_str(), kept.c_str());
            return;
        }
        // Refused: the game can still go to the open list.
        if (status != 200 && status != 201)
            fprintf(stderr, "tiltshot: world table: the game's commit was refused (%s); it cannot be ranked\n",
                    why.c_str());
    }
    // The stream's last bundle went on its own while the commit did; the replay follows it.
    finishLiveStream(streamEndSeconds);
    WorldAnswer a = sendGame(base, sendSeconds, playerName, bytes, publicKey, signName(playerName, digest));
    if ((a.status == 200 || a.status == 201) && !a.problem.empty()) {
        finalLine = "World table: sent (" + a.problem + ")";
        dropOwnRecording();
        return;
    }
    if (a.status == 200 || a.status == 201) {
        char line[256];
        if (!a.day.empty() && a.counts)
            snprintf(line, sizeof line, "World table: number %ld in the day's table of %s", a.rank, a.day.c_str());
        else if (!a.day.empty())
            snprintf(line, sizeof line, "World table: practice; your attempt of %s stands at number %ld", a.day.c_str(),
                     a.rank);
        else if (a.list == "open")
            snprintf(line, sizeof line, "World table: open list, rank %ld (%s)", a.rank, a.reason.c_str());
        else if (a.list.empty())
            snprintf(line, sizeof line, "World rank: %ld", a.rank);
        else
            snprintf(line, sizeof line, "World rank: %ld (%s)", a.rank, a.list.c_str());
        finalLine = line;
        dropOwnRecording();
        return;
    }
    // A refusal is final; no answer, a busy or failing server are not: the replay waits.
    bool refused = a.status >= 400 && a.status < 500 && a.status != 408 && a.status != 429;
    if (refused && a.problem.empty()) {
        finalLine = "World table: not kept (" + a.reason + ")";
        dropOwnRecording();
        return;
    }
    std::string kept = keepUnsent(bytes);
    fprintf(stderr, "tiltshot: world table: the game could not be sent (%s); its replay is kept in %s\n",
            (a.problem.empty() ? a.reason : a.problem).c_str(), kept.c_str());
}
