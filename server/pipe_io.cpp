/*
 * Loops over read and write until the whole size has gone through, since one call on a pipe may
 * move fewer bytes than asked.
 */
#include "server/pipe_io.h"

#include <unistd.h>

#include <cerrno>

bool writeAll(int fd, const void* data, size_t size) {
    const char* p = (const char*)data;
    while (size > 0) {
        ssize_t n = write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= (size_t)n;
    }
    return true;
}

bool readAll(int fd, void* data, size_t size) {
    char* p = (char*)data;
    while (size > 0) {
        ssize_t n = read(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        // Zero means the other end closed; bytes already stored are then an incomplete message.
        if (n <= 0) return false;
        p += n;
        size -= (size_t)n;
    }
    return true;
}
