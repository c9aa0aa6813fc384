// Whole messages over the pipes between the server and its verifiers.
#pragma once

#include <cstddef>

// False when the other end is gone or fails before all `size` bytes went through.
bool readAll(int fd, void* data, size_t size);
bool writeAll(int fd, const void* data, size_t size);
