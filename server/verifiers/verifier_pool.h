// A bounded pool of verifier processes, each this program started again with --verifier and fed
// replays over a socket pair: one re-simulation per process at a time, a worker that dies or runs
// out of processor time is replaced, and no more submissions wait than the queue holds.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <sys/types.h>
#include <string>
#include <thread>
#include <vector>

#include "server/verifiers/verify.h"

// One verifier process, on the far end of its socket.
struct Worker {
    pid_t pid = -1;
    int fd = -1;
};

struct VerifierPool : Verifier {
    VerifierPool(int workers, int queue, double cpuSeconds);
    ~VerifierPool() override;
    // Starts the workers; false with `error` set when the first cannot start.
    bool start(std::string& error);
    Verdict verify(const std::string& bytes) override;
    bool hasRoom() override;
    VerifierLoad load() override;
    // Every game waiting or being re-simulated answered at once (503), the workers ended.
    void stop() override;

    struct Job {
        const std::string* bytes;
        Verdict verdict;
        bool finished = false;
    };

private:
    void serve(Worker w);
    int workerCount, queueLength;
    long cpuMilliseconds;
    std::mutex lock;
    std::condition_variable jobReady, jobDone;
    std::deque<Job*> jobs;
    int inFlight = 0;
    int busy = 0;
    std::set<pid_t> working;  // workers re-simulating a game now
    bool stopping = false;
    std::vector<std::thread> threads;
};

// The verifier process's loop over standard input and output; returns its exit status.
int runVerifierWorker(long cpuMilliseconds);
