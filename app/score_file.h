// The best-games table on disk: where it lives, and adding a game to it safely.
#pragma once

#include <cstddef>

#include "core/score_table.h"

// The table's file by default: $XDG_DATA_HOME/tiltshot/scores, else ~/.local/share/tiltshot/scores.
// False when neither folder is known.
bool defaultScorePath(char* out, size_t room);

// Adds a game to the table in the file, under a lock, through a temporary file renamed over the old
// one that keeps its mode and owner; a symbolic link is followed, and the file it leads to replaced.
// A damaged file is set aside beside it; a file that cannot be read, a table from a later version or
// what is no regular file is left as it is. Either way nothing is overwritten, and any problem costs
// the table and one line on standard error, never more. makeFolder creates a missing folder first.
ScoreRecording recordScore(const char* path, const ScoreRow& row, bool makeFolder);

// Called after each write that reached the disk; the browser copies its files to lasting storage then.
void setScoreSavedHook(void (*hook)());
