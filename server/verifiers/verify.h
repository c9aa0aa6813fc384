// Re-simulating a submitted replay with the game's rules. The rules live in one global state, so
// one process runs one re-simulation at a time: the server hands them to a pool of processes.
#pragma once

#include <string>

struct Verdict {
    enum Kind {
        Agrees,       // the re-simulation reached the recorded result
        Disagrees,    // checkpoints or result differ: 422
        Incomplete,   // agrees, but the player left (Escape, the window closed): 400
        TooSlow,      // ran out of processor time: 422
        Unavailable,  // no verifier could take it, or one failed twice on it: 503
    };
    Kind kind = Unavailable;
    int score = 0;
    int wave = 0;
    std::string fault;
    double processorSeconds = 0;  // what the re-simulation cost, where it was measured
};

// In this process: the server's verifier processes, and the fuzzer.
Verdict verifyHere(const std::string& bytes);

// What /healthz tells of the verifiers: how many there are, how many are re-simulating a game now,
// and how many games wait for one.
struct VerifierLoad {
    int workers = 0;
    int busy = 0;
    int waiting = 0;
};

// What answers a submission: the pool, or verifyHere where one thread runs alone.
struct Verifier {
    virtual ~Verifier() = default;
    virtual Verdict verify(const std::string& bytes) = 0;
    // False when a submission now would wait beyond the queue: 503 at once.
    virtual bool hasRoom() = 0;
    virtual VerifierLoad load() = 0;
    // The server is stopping: nothing waits for a verdict any more.
    virtual void stop() {}
};

struct VerifyHere : Verifier {
    Verdict verify(const std::string& bytes) override { return verifyHere(bytes); }
    bool hasRoom() override { return true; }
    VerifierLoad load() override { return VerifierLoad(); }
};
