// Verdicts between a verifier and the server over a real socket pair: what a verifier sends is
// read back whole, and what no verifier sends is refused rather than acted on.
#include "server/verifiers/pipe_io.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>

namespace {

struct Pair {
    int fd[2] = {-1, -1};
    Pair() { EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fd), 0); }
    ~Pair() {
        close(fd[0]);
        close(fd[1]);
    }
};

TEST(Verdicts, EachKindAVerifierGivesReadsBackWhole) {
    for (Verdict::Kind kind : {Verdict::Agrees, Verdict::Disagrees, Verdict::Incomplete}) {
        SCOPED_TRACE(kind);
        Pair pair;
        Verdict sent;
        sent.kind = kind;
        sent.score = 2241685;
        sent.wave = 101;
        sent.fault = kind == Verdict::Agrees ? "" : "the checkpoint at 1:02 disagrees";
        ASSERT_TRUE(writeVerdict(pair.fd[1], sent));
        Verdict read;
        ASSERT_TRUE(readVerdict(pair.fd[0], read));
        EXPECT_EQ(read.kind, sent.kind);
        EXPECT_EQ(read.score, sent.score);
        EXPECT_EQ(read.wave, sent.wave);
        EXPECT_EQ(read.fault, sent.fault);
    }
}

// What a verifier gone wrong could send: each refused, never taken as a verdict.
TEST(Verdicts, WhatNoVerifierSendsIsRefused) {
    struct Case {
        const char* what;
        int32_t head[4];
        std::string after;
    } const cases[] = {
        {"too slow: the pool's own verdict", {Verdict::TooSlow, 0, 0, 0}, ""},
        {"unavailable: the pool's own verdict", {Verdict::Unavailable, 0, 0, 0}, ""},
        {"a kind past the last", {Verdict::Unavailable + 1, 0, 0, 0}, ""},
        {"a kind far out", {0x7fffffff, 0, 0, 0}, ""},
        {"a negative kind", {-1, 0, 0, 0}, ""},
        {"a fault of negative length", {Verdict::Disagrees, 0, 0, -1}, ""},
        {"a fault longer than any", {Verdict::Disagrees, 0, 0, 1 << 20}, std::string(1 << 16, 'x')},
        {"a fault cut short", {Verdict::Disagrees, 0, 0, 10}, "cut"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Pair pair;
        ASSERT_EQ(write(pair.fd[1], c.head, sizeof c.head), (ssize_t)sizeof c.head);
        ASSERT_EQ(write(pair.fd[1], c.after.data(), c.after.size()), (ssize_t)c.after.size());
        shutdown(pair.fd[1], SHUT_WR);
        Verdict read;
        EXPECT_FALSE(readVerdict(pair.fd[0], read));
    }
}

}  // namespace
