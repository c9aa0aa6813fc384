// libFuzzer entry for the replay reader and its re-simulation: any bytes are read as a replay file
// and run. A crash, a sanitizer report, a hang (libFuzzer's -timeout) or an answer other than a
// result or a named fault fails.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "replay/replay_format.h"
#include "replay/replay_run.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return -1;
    std::string fault;
    int status = verifyReplayBytes(data, size, fault);
    if (status == 2 && fault.empty()) {
        fprintf(stderr, "a replay refused without a reason\n");
        abort();
    }
    if (status != 2 && !fault.empty()) {
        fprintf(stderr, "a replay both agreed and refused: %s\n", fault.c_str());
        abort();
    }
    return 0;
}
