#include "app/world/live_stream.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "app/world/world_http.h"
#include "replay/replay_format.h"

using Clock = std::chrono::steady_clock;

// The recorder hands its bytes over once a second of play; the sender looks this often.
static const std::chrono::milliseconds lookEvery(250);
static const double bundleSeconds = 5;
static const size_t maxBundle = 64 * 1024;  // a backlog after an outage goes in pieces
static const double maxBackoffSeconds = 8;
static const double maxRetryAfterSeconds = 60;

static std::mutex guard;
static std::condition_variable wake;     // the sender: stop, or hurry
static std::condition_variable settled;  // the game's end: the server holds more, or the stream gave up
static std::vector<char> kept;           // the recording so far, from its header
static size_t held = 0;                  // how much of it the server said it holds
static bool opened = false;
static bool givenUp = false;             // refused, or not this recording's bytes any more
static bool hurry = false;
static std::atomic<bool> stopping(false);
static std::thread* sender = nullptr;    // never destroyed: the process may end with it stopped
static std::string base, token, name, key, sig;

void keepLiveBytes(size_t at, const char* data, size_t length) {
    std::lock_guard<std::mutex> lock(guard);
    if (givenUp) return;
    if (at == 0 && !opened) kept.clear();  // the recording started again from another seed
    if (at != kept.size() || kept.size() + length > replayMaxFileSize) {
        givenUp = true;
        kept.clear();
        settled.notify_all();
        return;
    }
    kept.insert(kept.end(), data, data + length);
}

static bool stopAsked() { return stopping.load(); }

static Clock::time_point after(double seconds) {
    return Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

static void sendAll() {
    LiveLink link;
    bool probe = false;  // after no answer: where the server's copy ends is asked first
    double backoff = 0;
    Clock::time_point next = Clock::now();
    std::vector<char> body;
    std::unique_lock<std::mutex> lock(guard);
    while (!stopping && !givenUp) {
        wake.wait_until(lock, std::min(next, Clock::now() + lookEvery), [] { return stopping || hurry; });
        if (stopping) break;
        if (!hurry && Clock::now() < next) continue;
        hurry = false;
        if (!probe && held >= kept.size()) {
            next = Clock::now() + lookEvery;
            continue;
        }
        size_t at = held, end = probe ? held : std::min(kept.size(), held + maxBundle);
        body.assign(kept.begin() + at, kept.begin() + end);
        lock.unlock();
        LiveAnswer a = sendLiveBundle(link, base, bundleSeconds, token, at, name, key, sig, body.data(), body.size(), stopAsked);
        lock.lock();
        if (a.status == 200 && a.have >= 0) {
            if ((size_t)a.have > kept.size()) {
                givenUp = true;  // the server holds more than was played: not this game's stream
            } else {
                held = (size_t)a.have;
                probe = false;
                backoff = 0;
                // A backlog goes on at once; else the next bytes are waited for.
                next = held < kept.size() && held > at ? Clock::now() : Clock::now() + lookEvery;
            }
        } else if (a.status == 429 || a.status == 503) {
            // Refused before anything was taken: the same bytes again, once the server asks.
            next = after(std::min(std::max(a.retryAfter, 1.0), maxRetryAfterSeconds));
        } else if (a.status == 0 || a.status == 408 || a.status >= 500) {
            probe = true;
            backoff = backoff > 0 ? std::min(backoff * 2, maxBackoffSeconds) : 1;
            next = after(backoff);
        } else {
            // Cut or refused: the game goes on, and is committed and sent at its end as ever.
            givenUp = true;
        }
        settled.notify_all();
    }
    settled.notify_all();
}

static void stopSender() {
    std::thread* running;
    {
        std::lock_guard<std::mutex> lock(guard);
        running = sender;
        sender = nullptr;
        stopping = true;
        wake.notify_all();
    }
    if (running) running->join();
}

void openLiveStream(const std::string& toBase, const std::string& ticketToken, const std::string& playerName,
                    const std::string& publicKey, const std::string& signature) {
    std::lock_guard<std::mutex> lock(guard);
    if (opened || givenUp) return;
    base = toBase;
    token = ticketToken;
    name = playerName;
    key = publicKey;
    sig = signature;
    opened = true;
    sender = new std::thread(sendAll);
    // However the process ends, the sender is stopped before the libraries it uses are.
    atexit(stopSender);
}

void finishLiveStream(double seconds) {
    std::unique_lock<std::mutex> lock(guard);
    if (!sender) return;
    hurry = true;
    wake.notify_all();
    settled.wait_until(lock, after(seconds), [] { return givenUp || held >= kept.size(); });
    lock.unlock();
    stopSender();
}

void dropLiveStream() { stopSender(); }
