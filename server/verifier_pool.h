// A bounded pool of verifier processes, each this program started again with --verifier and fed
// replays over a socket pair: one re-simulation per process at a time, a worker that dies or runs
// out of processor time is replaced, and no more submissions wait than the queue holds.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "server/verify.h"

struct VerifierPool : Verifier {
    VerifierPool(int workers, int queue, double cpuSeconds);
    ~VerifierPool() override;
    // Starts the workers; false with `error` set when the first cannot start.
    bool start(std::string& error);
    Verdict verify(const std::string& bytes) override;
    bool hasRoom() override;
    void stop();

    struct Job {
        const std::string* bytes;
        Verdict verdict;
        bool finished = false;
    };

private:
    void serve(int slot);
    int workerCount, queueLength;
    long cpuMilliseconds;
    std::mutex lock;
    std::condition_variable jobReady, jobDone;
    std::deque<Job*> jobs;
    int inFlight = 0;
    bool stopping = false;
    std::vector<std::thread> threads;
};

// The verifier process's loop over standard input and output; returns its exit status.
int runVerifierWorker(long cpuMilliseconds);
