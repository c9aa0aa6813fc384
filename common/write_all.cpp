/*
 * Calls write() until the buffer is used up, as one call may take only part of it.
 */
#include "common/write_all.h"

#include <unistd.h>

#include <cerrno>

bool writeAll(int fd, const void* data, size_t size) {
    const char* p = (const char*)data;
    while (size > 0) {
        ssize_t done = write(fd, p, size);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) {
            // A zero return leaves errno unset, so callers would read a stale value.
            if (done == 0) errno = ENOSPC;
            return false;
        }
        p += done;
        size -= (size_t)done;
    }
    return true;
}
