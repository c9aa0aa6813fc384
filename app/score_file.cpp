#include "app/score_file.h"

#include "app/safe_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <climits>
#include <cstring>
#include <ctime>

#include "core/path_room.h"

static const size_t largestTable = 4096;  // bytes; a longer file is not a table
static const time_t staleTemporaryAge = 10 * 60;   // seconds; no write takes that long
static void (*savedHook)() = nullptr;

void setScoreSavedHook(void (*hook)()) { savedHook = hook; }

bool defaultScorePath(char* out, size_t room) {
    // A relative XDG_DATA_HOME is invalid and ignored, as the XDG rules say.
    const char* data = getenv("XDG_DATA_HOME");
    int length = -1;
    if (data && data[0] == '/') {
        length = snprintf(out, room, "%s/tiltshot/scores", data);
    } else {
        const char* home = getenv("HOME");
        if (!home || home[0] != '/') return false;
        length = snprintf(out, room, "%s/.local/share/tiltshot/scores", home);
    }
    return length > 0 && (size_t)length < room;
}

// Reads the whole file into text, and what it is into seen; a missing file is no failure, and
// leaves exists false. Returns false with errno on failure, EINVAL for what is no regular file: a
// FIFO or a device is opened without waiting and never read, so that it cannot hold the game.
static bool readWhole(const char* path, char* text, size_t room, size_t& length, bool& exists, struct stat& seen) {
    length = 0;
    exists = false;
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT;
    exists = true;
    int statError = fstat(fd, &seen) != 0 ? errno : 0;
    if (statError || !S_ISREG(seen.st_mode)) {
        close(fd);
        errno = statError ? statError : EINVAL;
        return false;
    }
    for (;;) {
        ssize_t got = read(fd, text + length, room - length);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            int saved = errno;
            close(fd);
            errno = saved;
            return false;
        }
        if (got == 0) break;
        length += (size_t)got;
        if (length == room) break;   // too long to be a table: the parser says so
    }
    close(fd);
    return true;
}

// Moves an unreadable file to a dated name beside it that no other file has.
static bool setAside(const char* path, char* aside) {
    char stamp[32];
    time_t now = time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    for (int n = 0; n < 100; n++) {
        int length = n ? snprintf(aside, pathRoom, "%s.unreadable-%s-%d", path, stamp, n)
                       : snprintf(aside, pathRoom, "%s.unreadable-%s", path, stamp);
        if (length < 0 || (size_t)length >= pathRoom) return false;
        struct stat seen;
        if (lstat(aside, &seen) == 0) continue;
        return rename(path, aside) == 0;
    }
    errno = EEXIST;
    return false;
}

// Writes all of text to fd; false with errno on failure.
// True when a file made by this process can have the file's owner and group.
static bool ownerKeepable(const struct stat& file) {
    if (geteuid() == 0) return true;
    if (file.st_uid != geteuid()) return false;
    if (file.st_gid == getegid()) return true;
    gid_t groups[256];
    int count = getgroups(256, groups);
    for (int k = 0; k < count; k++)
        if (groups[k] == file.st_gid) return true;
    return false;
}

// Merges the row into the table read from the file and writes it back; the lock is the caller's.
static void mergeAndWrite(const char* path, const char* folder, const ScoreRow& row, ScoreRecording& result) {
    static char text[largestTable + 1];
    size_t length = 0;
    bool exists = false;
    struct stat seen;
    auto notKept = [&]() { result.rank = insertScoreRow(result.table, row); };
    if (!readWhole(path, text, largestTable + 1, length, exists, seen)) {
        // Writing over a file that could not be read would lose it.
        if (errno == EINVAL)
            fprintf(stderr, "tiltshot: the best-games table %s is not a regular file; this game is not kept\n", path);
        else
            fprintf(stderr, "tiltshot: cannot read the best-games table %s (%s); this game is not kept\n", path,
                    strerror(errno));
        notKept();
        return;
    }
    ScoreTableReading reading = exists ? parseScoreTable(text, length, result.table) : TableRead;
    if (reading == TableTooNew) {
        // Most likely an older build run beside a newer one: the newer one still needs its table.
        fprintf(stderr, "tiltshot: the best-games table %s is from a later version of tiltshot and is left as it is; "
                "this game is not kept\n", path);
        notKept();
        return;
    }
    if (reading != TableRead) {
        char aside[pathRoom];
        if (!setAside(path, aside)) {
            fprintf(stderr, "tiltshot: the best-games table %s cannot be read nor set aside (%s); this game is not kept\n",
                    path, strerror(errno));
            notKept();
            return;
        }
        fprintf(stderr, "tiltshot: the best-games table %s is damaged; kept as %s, a new table begins\n", path, aside);
        exists = false;
    }
    result.rank = insertScoreRow(result.table, row);
    if (result.rank < 0) {
        result.saved = true;   // nothing changed
        return;
    }
    if (exists && !ownerKeepable(seen)) {
        // A new file would be this user's: a table shared through its group would be lost to the others.
        fprintf(stderr, "tiltshot: the best-games table %s belongs to another user or group, which a new file "
                "cannot keep; this game is not kept\n", path);
        return;
    }
    char out[largestTable];
    int outLength = formatScoreTable(result.table, out, sizeof out);
    if (outLength < 0 || !replaceFile(path, folder, out, (size_t)outLength, exists ? &seen : nullptr)) {
        fprintf(stderr, "tiltshot: cannot save the best-games table in %s (%s); this game is not kept\n", folder,
                strerror(outLength < 0 ? ENOMEM : errno));
        return;
    }
    result.saved = true;
    if (savedHook) savedHook();
}

// The file the table is written to: path itself, or for a symbolic link the file it leads to, so
// that the link and whatever shares its target stay as they are. False, with one line, for a link
// that leads nowhere.
static bool tableFile(const char* path, char* out) {
    struct stat seen;
    snprintf(out, pathRoom, "%s", path);
    if (lstat(path, &seen) != 0 || !S_ISLNK(seen.st_mode)) return true;
    char resolved[PATH_MAX];
    if (realpath(path, resolved)) {
        snprintf(out, pathRoom, "%s", resolved);
        return true;
    }
    fprintf(stderr, "tiltshot: the best-games table %s is a link to nothing that can be written (%s); this game is "
            "not kept\n", path, strerror(errno));
    return false;
}

// True for a name mkstemp made from the table's ("scores.Ab3xYz").
static bool isTemporaryName(const char* name, const char* table) {
    size_t length = strlen(table);
    if (strncmp(name, table, length) != 0 || name[length] != '.' || strlen(name) != length + 7) return false;
    for (const char* p = name + length + 1; *p; p++)
        if (!((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') || (*p >= '0' && *p <= '9'))) return false;
    return true;
}

// Removes the temporary files a writer killed between making and renaming them left beside the
// table. Called under the lock, which every writer holds from making its file to renaming it, so
// none is being written; the age and the content are checked too, so that a file of the player's
// that happens to have such a name is never removed.
static void clearStaleTemporaries(const char* path, const char* folder) {
    const char* slash = strrchr(path, '/');
    const char* table = slash ? slash + 1 : path;
    DIR* dir = opendir(folder);
    if (!dir) return;
    time_t now = time(nullptr);
    while (struct dirent* entry = readdir(dir)) {
        if (!isTemporaryName(entry->d_name, table)) continue;
        struct stat seen;
        if (fstatat(dirfd(dir), entry->d_name, &seen, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(seen.st_mode) ||
            seen.st_uid != geteuid() || seen.st_size > (off_t)largestTable || now - seen.st_mtime < staleTemporaryAge)
            continue;
        int fd = openat(dirfd(dir), entry->d_name, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) continue;
        // Empty, or the start of a table: what the writer had written when it was killed.
        char start[16];
        ssize_t got = read(fd, start, sizeof start);
        close(fd);
        static const char header[] = "tiltshot-scores ";
        if (got < 0 || memcmp(start, header, (size_t)got) != 0) continue;
        unlinkat(dirfd(dir), entry->d_name, 0);
    }
    closedir(dir);
}

ScoreRecording recordScore(const char* given, const ScoreRow& row, bool makeFolder) {
    ScoreRecording result;
    char folder[pathRoom];
    folderOf(given, folder);
    if (makeFolder) makeFolders(folder);
    char path[pathRoom];
    if (!tableFile(given, path)) {
        result.rank = insertScoreRow(result.table, row);
        return result;
    }
    folderOf(path, folder);
    // A lock file of its own: the table's file is replaced on every write, so a lock held on it
    // would be left behind on the old one. Without a lock (a read-only folder), the write fails anyway.
    char lockPath[pathRoom];
    int lockFd = -1;
    if (snprintf(lockPath, sizeof lockPath, "%s.lock", path) < (int)sizeof lockPath)
        lockFd = open(lockPath, O_RDWR | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0600);
    bool locked = false;
    if (lockFd >= 0) {
        int status;
        while ((status = flock(lockFd, LOCK_EX)) != 0 && errno == EINTR) {}
        locked = status == 0;
    }
    if (locked) clearStaleTemporaries(path, folder);
    mergeAndWrite(path, folder, row, result);
    if (lockFd >= 0) close(lockFd);
    return result;
}
