// Counts the opens of one file through inotify, for the e2e scripts: the game opens a sound's file
// each time it plays it, so the count says how many times it played.
//   tiltshot_open_count FILE COUNT SECONDS
// Prints "watching" once the watch is in place and "opened N" as the count grows; ends when FILE
// has been opened COUNT times (status 0) or SECONDS have passed (status 1).
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: %s FILE COUNT SECONDS\n", argv[0]);
        return 2;
    }
    const long wanted = atol(argv[2]);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(atol(argv[3]));
    int watcher = inotify_init1(IN_CLOEXEC);
    if (watcher < 0 || inotify_add_watch(watcher, argv[1], IN_OPEN) < 0) {
        perror(argv[1]);
        return 2;
    }
    printf("watching\n");
    fflush(stdout);
    long opens = 0;
    alignas(inotify_event) char buffer[4096];
    while (opens < wanted) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd ready = {watcher, POLLIN, 0};
        if (poll(&ready, 1, (int)left.count()) <= 0) continue;
        ssize_t got = read(watcher, buffer, sizeof buffer);
        const long before = opens;
        for (ssize_t at = 0; at < got;) {
            const inotify_event* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if (event->mask & IN_OPEN) opens++;
            at += sizeof(inotify_event) + event->len;
        }
        if (opens != before) {
            printf("opened %ld\n", opens);
            fflush(stdout);
        }
    }
    return opens >= wanted ? 0 : 1;
}
