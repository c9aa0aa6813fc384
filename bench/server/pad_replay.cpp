// The padded-replay attack's replay, for tools/bench-busy-day.sh: a real game with each of its
// checkpoints repeated until the file is about BYTES long. Every copy holds the true hash, so a
// verifier that takes them all hashes the whole state once a copy. With "edit", the score is one
// higher: the replay is refused at its very end, after all that work.
//
//   tiltshot_pad_replay IN OUT BYTES [edit]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "replay/replay_format.h"

int main(int argc, char** argv) {
    if (argc < 4 || (argc == 5 && std::strcmp(argv[4], "edit") != 0) || argc > 5) {
        std::fprintf(stderr, "usage: tiltshot_pad_replay IN OUT BYTES [edit]\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The bytes are copied as they are, so a replay of either format keeps its own checkpoints.
    ReplayDecoder d((const unsigned char*)bytes.data(), bytes.size());
    ReplayHeader header;
    struct Span { ReplayOp op; size_t from, to; };
    std::vector<Span> ops;
    size_t headerEnd = 0;
    ReplayOp op;
    if (d.header(header)) {
        headerEnd = d.at;
        for (size_t from = d.at; d.next(op); from = d.at) ops.push_back({op, from, d.at});
    }
    size_t checkpoints = 0;
    for (const Span& s : ops) checkpoints += s.op.kind == OpCheckpoint;
    if (!d.error.empty() || checkpoints == 0) {
        std::fprintf(stderr, "%s: not a replay with checkpoints (%s)\n", argv[1], d.error.c_str());
        return 1;
    }
    long target = std::atol(argv[3]);
    long extra = target > (long)bytes.size() ? target - (long)bytes.size() : 0;
    size_t copies = 1 + (size_t)extra / (9 * checkpoints);

    std::string padded = bytes.substr(0, headerEnd);
    for (Span& s : ops) {
        std::string piece = bytes.substr(s.from, s.to - s.from);
        if (s.op.kind == OpCheckpoint) {
            for (size_t i = 0; i < copies; i++) padded += piece;
        } else if (s.op.kind == OpEnd && argc == 5) {
            s.op.result.score++;
            ReplayEncoder e;
            e.end(s.op.result);
            padded.append((const char*)e.bytes.data(), e.bytes.size());
        } else {
            padded += piece;
        }
    }
    std::ofstream out(argv[2], std::ios::binary);
    out.write(padded.data(), (std::streamsize)padded.size());
    return out ? 0 : 1;
}
