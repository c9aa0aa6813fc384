// Whole buffers written to a file descriptor.
#pragma once

#include <cstddef>

// Writes all SIZE bytes, going on after signals; false with errno set (ENOSPC when nothing more
// could be written) when it cannot.
bool writeAll(int fd, const void* data, size_t size);
