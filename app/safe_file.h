// Files that must survive a crash: written whole beside the old one, reaching the disk, then
// renamed over it, so that a crash at any moment leaves the old file or the new.
#pragma once

#include <cstddef>
#include <sys/stat.h>

#include "core/path_room.h"

// The folder part of a path ("." for a bare name), into out of pathRoom bytes.
void folderOf(const char* path, char* out);

// Creates the folder and its missing parents, private to the user as the XDG rules ask.
void makeFolders(const char* folder);

#include "common/write_all.h"

// Replaces the file by a new one holding text. The new file takes the old one's mode, owner and
// group (old: nullptr when there was none). False with errno set; the old file is then untouched.
bool replaceFile(const char* path, const char* folder, const char* text, size_t length, const struct stat* old);
