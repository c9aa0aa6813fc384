#include "app/safe_file.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// The folder part of a path: "." for a bare name.
void folderOf(const char* path, char* out) {
    snprintf(out, pathRoom, "%s", path);
    char* slash = strrchr(out, '/');
    if (!slash) snprintf(out, pathRoom, ".");
    else if (slash == out) slash[1] = '\0';
    else *slash = '\0';
}

// Creates the folder and its missing parents, private to the user as the XDG rules ask.
void makeFolders(const char* folder) {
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

// Replaces the file by a new one holding text: a crash at any point leaves the old file or the new.
// The new file takes the old one's mode, owner and group (old: nullptr when there was none).
bool replaceFile(const char* path, const char* folder, const char* text, size_t length,
                        const struct stat* old) {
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
    bool written = fd >= 0;
    if (written && old) {
        struct stat made;
        written = fchmod(fd, old->st_mode & 07777) == 0 && fstat(fd, &made) == 0 &&
                  ((made.st_uid == old->st_uid && made.st_gid == old->st_gid) ||
                   fchown(fd, old->st_uid, old->st_gid) == 0);
    }
    written = written && writeAll(fd, text, length) && fsync(fd) == 0;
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
