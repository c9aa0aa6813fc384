#include "core/score_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "core/path_room.h"

static const size_t largestTable = 4096;  // bytes; a longer file is not a table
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

// The folder part of a path: "." for a bare name.
static void folderOf(const char* path, char* out) {
    snprintf(out, pathRoom, "%s", path);
    char* slash = strrchr(out, '/');
    if (!slash) snprintf(out, pathRoom, ".");
    else if (slash == out) slash[1] = '\0';
    else *slash = '\0';
}

// Creates the folder and its missing parents, private to the user as the XDG rules ask.
static void makeFolders(const char* folder) {
    char partial[pathRoom];
    snprintf(partial, sizeof partial, "%s", folder);
    for (char* p = partial + 1; *p; p++) {
        if (*p != '/') continue;
        *p = '\0';
        mkdir(partial, 0700);
        *p = '/';
    }
    mkdir(partial, 0700);
}

// Reads the whole file into text; a missing file is no failure, and leaves exists false.
// Returns false with errno on failure.
static bool readWhole(const char* path, char* text, size_t room, size_t& length, bool& exists) {
    length = 0;
    exists = false;
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT;
    exists = true;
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
static bool writeAll(int fd, const char* text, size_t length) {
    while (length > 0) {
        ssize_t done = write(fd, text, length);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) {
            if (done == 0) errno = ENOSPC;
            return false;
        }
        text += done;
        length -= (size_t)done;
    }
    return true;
}

// Replaces the file by a new one holding text: a crash at any point leaves the old file or the new.
static bool replaceFile(const char* path, const char* folder, const char* text, size_t length) {
    char temporary[pathRoom];
    if (snprintf(temporary, sizeof temporary, "%s.XXXXXX", path) >= (int)sizeof temporary) {
        errno = ENAMETOOLONG;
        return false;
    }
    // Past a file-size limit, write() must fail like a full disk rather than kill the game.
    struct sigaction ignore = {}, before = {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &before);
    int fd = mkstemp(temporary);
    bool written = fd >= 0 && writeAll(fd, text, length) && fsync(fd) == 0;
    int saved = errno;
    if (fd >= 0 && close(fd) != 0 && written) {
        written = false;
        saved = errno;
    }
    if (written && rename(temporary, path) != 0) {
        written = false;
        saved = errno;
    }
    if (!written && fd >= 0) unlink(temporary);
    sigaction(SIGXFSZ, &before, nullptr);
    if (written) {
        // The rename itself reaches the disk only with the folder.
        int folderFd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folderFd >= 0) {
            fsync(folderFd);
            close(folderFd);
        }
    }
    errno = saved;
    return written;
}

// Merges the row into the table read from the file and writes it back; the lock is the caller's.
static void mergeAndWrite(const char* path, const char* folder, const ScoreRow& row, ScoreRecording& result) {
    static char text[largestTable + 1];
    size_t length = 0;
    bool exists = false;
    if (!readWhole(path, text, largestTable + 1, length, exists)) {
        // Writing over a file that could not be read would lose it.
        fprintf(stderr, "tiltshot: cannot read the best-games table %s (%s); this game is not kept\n", path,
                strerror(errno));
        result.rank = insertScoreRow(result.table, row);
        return;
    }
    ScoreTableReading reading = exists ? parseScoreTable(text, length, result.table) : TableRead;
    if (reading != TableRead) {
        char aside[pathRoom];
        if (!setAside(path, aside)) {
            fprintf(stderr, "tiltshot: the best-games table %s cannot be read nor set aside (%s); this game is not kept\n",
                    path, strerror(errno));
            result.rank = insertScoreRow(result.table, row);
            return;
        }
        fprintf(stderr, "tiltshot: the best-games table %s %s; kept as %s, a new table begins\n", path,
                reading == TableTooNew ? "is from a later version" : "cannot be read", aside);
    }
    result.rank = insertScoreRow(result.table, row);
    if (result.rank < 0) {
        result.saved = true;   // nothing changed
        return;
    }
    char out[largestTable];
    int outLength = formatScoreTable(result.table, out, sizeof out);
    if (outLength < 0 || !replaceFile(path, folder, out, (size_t)outLength)) {
        fprintf(stderr, "tiltshot: cannot save the best-games table in %s (%s); this game is not kept\n", folder,
                strerror(outLength < 0 ? ENOMEM : errno));
        return;
    }
    result.saved = true;
    if (savedHook) savedHook();
}

ScoreRecording recordScore(const char* path, const ScoreRow& row, bool makeFolder) {
    ScoreRecording result;
    char folder[pathRoom];
    folderOf(path, folder);
    if (makeFolder) makeFolders(folder);
    // A lock file of its own: the table's file is replaced on every write, so a lock held on it
    // would be left behind on the old one. Without a lock (a read-only folder), the write fails anyway.
    char lockPath[pathRoom];
    int lockFd = -1;
    if (snprintf(lockPath, sizeof lockPath, "%s.lock", path) < (int)sizeof lockPath)
        lockFd = open(lockPath, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lockFd >= 0)
        while (flock(lockFd, LOCK_EX) != 0 && errno == EINTR) {}
    mergeAndWrite(path, folder, row, result);
    if (lockFd >= 0) close(lockFd);
    return result;
}
