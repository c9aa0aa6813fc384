#include "server/verifiers/pipe_io.h"

#include <unistd.h>

#include <cerrno>
#include <cstdint>

bool readAll(int fd, void* data, size_t size) {
    char* p = (char*)data;
    while (size > 0) {
        ssize_t n = read(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= (size_t)n;
    }
    return true;
}

// Longer than any fault a re-simulation names.
const int32_t longestFault = 65535;

bool writeVerdict(int fd, const Verdict& v) {
    int32_t head[4] = {(int32_t)v.kind, v.score, v.wave, (int32_t)v.fault.size()};
    return writeAll(fd, head, sizeof head) && writeAll(fd, v.fault.data(), v.fault.size());
}

bool readVerdict(int fd, Verdict& v) {
    int32_t head[4];
    if (!readAll(fd, head, sizeof head)) return false;
    // A verifier re-simulates and says what it found; the pool alone decides a game took too
    // long or found no verifier.
    if (head[0] != Verdict::Agrees && head[0] != Verdict::Disagrees && head[0] != Verdict::Incomplete) return false;
    if (head[3] < 0 || head[3] > longestFault) return false;
    std::string fault((size_t)head[3], '\0');
    if (!readAll(fd, &fault[0], fault.size())) return false;
    v.kind = (Verdict::Kind)head[0];
    v.score = head[1];
    v.wave = head[2];
    v.fault = fault;
    return true;
}
