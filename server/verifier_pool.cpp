#include "server/verifier_pool.h"

#include "server/pipe_io.h"

#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {
struct Worker {
    pid_t pid = -1;
    int fd = -1;
};
}

// This program again, as a verifier on the far end of a socket pair, with no other descriptor and
// the signals it would have by default.
static bool spawnWorker(long cpuMilliseconds, Worker& w, std::string& error) {
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
        error = std::string("socketpair: ") + strerror(errno);
        return false;
    }
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_adddup2(&files, pair[1], 0);
    posix_spawn_file_actions_adddup2(&files, pair[1], 1);
    posix_spawn_file_actions_addclosefrom_np(&files, 3);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGTERM);
    sigaddset(&defaults, SIGINT);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    std::string milliseconds = std::to_string(cpuMilliseconds);
    char* argv[] = {(char*)"tiltshot-server", (char*)"--verifier", (char*)milliseconds.c_str(), nullptr};
    // A verifier reads nothing from its environment, and the server's may hold secrets
    // (PGPASSWORD): it gets only what a sanitizer's runtime reads in a test build.
    std::vector<std::string> settings;
    for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"})
        if (const char* value = getenv(name)) settings.push_back(std::string(name) + "=" + value);
    std::vector<char*> envp;
    for (std::string& setting : settings) envp.push_back(&setting[0]);
    envp.push_back(nullptr);
    int failed = posix_spawn(&w.pid, "/proc/self/exe", &files, &attr, argv, envp.data());
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attr);
    close(pair[1]);
    if (failed) {
        close(pair[0]);
        error = std::string("cannot start a verifier: ") + strerror(failed);
        return false;
    }
    w.fd = pair[0];
    return true;
}

static void endWorker(Worker& w) {
    if (w.fd >= 0) close(w.fd);
    int status;
    if (w.pid > 0) {
        kill(w.pid, SIGKILL);
        waitpid(w.pid, &status, 0);
    }
    w = Worker();
}

// One replay through one worker; false when the worker died or answered what no verifier answers,
// with how it died in `signal`.
static bool askWorker(Worker& w, const std::string& bytes, Verdict& v, int& signal) {
    uint32_t size = (uint32_t)bytes.size();
    if (writeAll(w.fd, &size, sizeof size) && writeAll(w.fd, bytes.data(), bytes.size()) && readVerdict(w.fd, v))
        return true;
    close(w.fd);
    int status = 0;
    // One that answered nonsense may still run: it goes as a dead one does.
    kill(w.pid, SIGKILL);
    waitpid(w.pid, &status, 0);
    signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    w = Worker();
    return false;
}

VerifierPool::VerifierPool(int workers, int queue, double cpuSeconds)
    : workerCount(workers), queueLength(queue), cpuMilliseconds((long)(cpuSeconds * 1000)) {}

VerifierPool::~VerifierPool() { stop(); }

bool VerifierPool::start(std::string& error) {
    // One worker is tried here, so a server that can never verify says so at start.
    Worker probe;
    if (!spawnWorker(cpuMilliseconds, probe, error)) return false;
    endWorker(probe);
    for (int slot = 0; slot < workerCount; slot++) threads.emplace_back(&VerifierPool::serve, this, slot);
    return true;
}

void VerifierPool::stop() {
    {
        std::lock_guard<std::mutex> hold(lock);
        if (stopping) return;
        stopping = true;
    }
    jobReady.notify_all();
    for (std::thread& t : threads) t.join();
    threads.clear();
}

bool VerifierPool::hasRoom() {
    std::lock_guard<std::mutex> hold(lock);
    return inFlight < workerCount + queueLength;
}

Verdict VerifierPool::verify(const std::string& bytes) {
    Job job{&bytes, Verdict(), false};
    std::unique_lock<std::mutex> hold(lock);
    if (stopping || inFlight >= workerCount + queueLength) return Verdict();
    inFlight++;
    jobs.push_back(&job);
    jobReady.notify_one();
    jobDone.wait(hold, [&] { return job.finished; });
    inFlight--;
    return job.verdict;
}

void VerifierPool::serve(int) {
    Worker w;
    std::string error;
    // Started now, so the first game does not wait for it.
    if (!spawnWorker(cpuMilliseconds, w, error)) fprintf(stderr, "tiltshot-server: %s\n", error.c_str());
    for (;;) {
        Job* job;
        {
            std::unique_lock<std::mutex> hold(lock);
            jobReady.wait(hold, [&] { return stopping || !jobs.empty(); });
            if (jobs.empty()) break;
            job = jobs.front();
            jobs.pop_front();
        }
        Verdict v;
        // A worker that dies for any reason but its time limit gets one more try on a fresh one.
        for (int attempt = 0; attempt < 2; attempt++) {
            if (w.pid < 0 && !spawnWorker(cpuMilliseconds, w, error)) {
                fprintf(stderr, "tiltshot-server: %s\n", error.c_str());
                v = Verdict();
                break;
            }
            int signal = 0;
            if (askWorker(w, *job->bytes, v, signal)) break;
            if (signal == SIGVTALRM || signal == SIGXCPU) {
                v.kind = Verdict::TooSlow;
                v.fault = "its re-simulation takes longer than this table allows";
                break;
            }
            fprintf(stderr, "tiltshot-server: a verifier ended (%s)\n", signal ? strsignal(signal) : "exit");
            v.kind = Verdict::Disagrees;
            v.fault = "the replay could not be re-simulated";
        }
        {
            std::lock_guard<std::mutex> hold(lock);
            job->verdict = v;
            job->finished = true;
        }
        jobDone.notify_all();
        // A worker lost is replaced now rather than when the next game comes.
        if (w.pid < 0 && !spawnWorker(cpuMilliseconds, w, error))
            fprintf(stderr, "tiltshot-server: %s\n", error.c_str());
    }
    if (w.pid > 0) endWorker(w);
}
