#include "server/verifiers/verifier_pool.h"

#include "server/verifiers/pipe_io.h"

#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>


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

// The processor time a worker has used so far, from /proc; 0 when it cannot be read.
static double processorSeconds(pid_t pid) {
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/stat", (int)pid);
    FILE* f = fopen(path, "re");
    if (!f) return 0;
    char text[1024];
    size_t n = fread(text, 1, sizeof text - 1, f);
    fclose(f);
    text[n] = '\0';
    // The command name may hold anything up to its last ')'; the fields after it are numbers.
    const char* p = strrchr(text, ')');
    unsigned long user = 0, system = 0;
    if (!p || sscanf(p + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &user, &system) != 2) return 0;
    return (double)(user + system) / (double)sysconf(_SC_CLK_TCK);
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
    // Every worker is running before the server listens: a server that can never verify says so at
    // start, and the first games never wait for a worker to be made.
    std::vector<Worker> workers((size_t)workerCount);
    for (Worker& w : workers) {
        if (spawnWorker(cpuMilliseconds, w, error)) continue;
        for (Worker& made : workers) endWorker(made);
        return false;
    }
    for (Worker& w : workers) threads.emplace_back(&VerifierPool::serve, this, w);
    return true;
}

void VerifierPool::stop() {
    {
        std::lock_guard<std::mutex> hold(lock);
        if (stopping) return;
        stopping = true;
        // Stopping answers every game now (503, to be sent again) rather than after its
        // re-simulation: the games waiting, and those being re-simulated, whose workers end here.
        for (Job* job : jobs) job->finished = true;
        jobs.clear();
        for (pid_t pid : working) kill(pid, SIGKILL);
    }
    jobDone.notify_all();
    jobReady.notify_all();
    for (std::thread& t : threads) t.join();
    threads.clear();
}

bool VerifierPool::hasRoom() {
    std::lock_guard<std::mutex> hold(lock);
    return inFlight < workerCount + queueLength;
}

VerifierLoad VerifierPool::load() {
    std::lock_guard<std::mutex> hold(lock);
    return VerifierLoad{workerCount, busy, (int)jobs.size()};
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

void VerifierPool::serve(Worker w) {
    std::string error;
    for (;;) {
        Job* job;
        {
            std::unique_lock<std::mutex> hold(lock);
            jobReady.wait(hold, [&] { return stopping || !jobs.empty(); });
            if (jobs.empty()) break;
            job = jobs.front();
            jobs.pop_front();
            busy++;
        }
        Verdict v;
        double spent = 0;
        // A worker that dies for any reason but its time limit gets one more try on a fresh one.
        for (int attempt = 0; attempt < 2; attempt++) {
            if (w.pid < 0 && !spawnWorker(cpuMilliseconds, w, error)) {
                fprintf(stderr, "tiltshot-server: %s\n", error.c_str());
                v = Verdict();
                break;
            }
            {
                std::lock_guard<std::mutex> hold(lock);
                if (stopping) {
                    v = Verdict();
                    break;
                }
                working.insert(w.pid);
            }
            int signal = 0;
            pid_t pid = w.pid;
            double before = processorSeconds(pid);
            bool answered = askWorker(w, *job->bytes, v, signal);
            bool outOfTime = !answered && (signal == SIGVTALRM || signal == SIGXCPU);
            // What this game cost, charged to its address: a worker killed by its timer spent it all.
            spent += answered ? processorSeconds(pid) - before : outOfTime ? cpuMilliseconds / 1000.0 : 0;
            {
                std::lock_guard<std::mutex> hold(lock);
                working.erase(pid);
                if (!answered && stopping) {
                    v = Verdict();
                    break;
                }
            }
            if (answered) break;
            if (outOfTime) {
                v.kind = Verdict::TooSlow;
                v.fault = "its re-simulation takes longer than this table allows";
                break;
            }
            fprintf(stderr, "tiltshot-server: a verifier ended (%s)\n", signal ? strsignal(signal) : "exit");
            // The server's own fault as far as the player can tell: asked to try again, not refused.
            v.kind = Verdict::Unavailable;
            v.fault = "a verifier failed; try again shortly";
        }
        bool stopped;
        {
            std::lock_guard<std::mutex> hold(lock);
            job->verdict = v;
            job->verdict.processorSeconds = spent;
            job->finished = true;
            busy--;
            stopped = stopping;
        }
        jobDone.notify_all();
        // A worker lost is replaced now rather than when the next game comes.
        if (!stopped && w.pid < 0 && !spawnWorker(cpuMilliseconds, w, error))
            fprintf(stderr, "tiltshot-server: %s\n", error.c_str());
    }
    if (w.pid > 0) endWorker(w);
}
