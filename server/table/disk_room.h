// Whether the folder that holds an SQLite table has room for one more game: a nearly full disk
// answers /healthz 503, so a front or an operator's check sees it before games are refused.
#pragma once

#include <cstdint>
#include <string>

// True when the store is not an SQLite file (PostgreSQL's disk is the database's to watch), or the
// file's folder has at least `needed` bytes free for this process; false when it has fewer or
// cannot be read.
bool roomForAGame(const std::string& storeUrl, uint64_t needed);
