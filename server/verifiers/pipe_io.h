// Whole messages over the pipes between the server and its verifiers.
#pragma once

#include <cstddef>

#include "common/write_all.h"
#include "server/verifiers/verify.h"

// False when the other end is gone or fails before all `size` bytes went through.
bool readAll(int fd, void* data, size_t size);

// A verdict as a verifier sends it: its kind, score, wave and the fault's length, then the fault.
bool writeVerdict(int fd, const Verdict& v);
// False also when what came is no verdict a verifier gives (another kind, a fault too long): such a
// verifier is not to be trusted any more than one that died.
bool readVerdict(int fd, Verdict& v);
