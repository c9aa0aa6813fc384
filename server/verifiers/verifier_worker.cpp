// The verifier process: replays in on standard input, verdicts out on standard output, until the
// server closes its end.
#include "server/verifiers/verifier_pool.h"

#include "server/verifiers/pipe_io.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>

// Processor time, not wall time: a busy machine slows a re-simulation without failing it.
static void limitTime(long milliseconds) {
    itimerval timer = {};
    timer.it_value.tv_sec = milliseconds / 1000;
    timer.it_value.tv_usec = milliseconds % 1000 * 1000;
    setitimer(ITIMER_VIRTUAL, &timer, nullptr);
}

int runVerifierWorker(long cpuMilliseconds) {
    // A server killed outright takes its verifiers with it.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The answers get a descriptor of their own: anything printed in this process goes to the
    // server's log, never into the middle of an answer.
    int answers = dup(1);
    if (answers < 0 || dup2(2, 1) < 0) return 1;
    // Re-simulating is the background work: on a busy machine the table's readers come first.
    errno = 0;
    if (nice(10) == -1 && errno != 0) perror("tiltshot-server: verifier priority");
    for (;;) {
        uint32_t size;
        if (!readAll(0, &size, sizeof size)) return 0;
        if (size > (64u << 20)) return 1;
        std::string bytes(size, '\0');
        if (!readAll(0, &bytes[0], size)) return 0;
        limitTime(cpuMilliseconds);
        Verdict v = verifyHere(bytes);
        limitTime(0);
        if (!writeVerdict(answers, v)) return 0;
    }
}
