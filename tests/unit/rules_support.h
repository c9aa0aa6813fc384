// Small helpers shared by the tests of the rules of play.
#pragma once

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

#include "game/frame_step.h"
#include "core/game_state.h"
#include "game_fixture.h"

// Keeps the arena empty: the wave step only starts a wave when no enemy is left.
inline void holdWaves() { game.enemiesLeft = 1; }

// One unpaused frame, the given milliseconds after the previous clock update.
inline void frameAfter(Uint32 ms) {
    advanceTestTicks(ms);
    simulateFrame();
}

// Unpaused frames of the given length until the given time has passed.
inline void runFor(Uint32 totalMs, Uint32 stepMs) {
    for (Uint32 t = 0; t < totalMs; t += stepMs) frameAfter(stepMs);
}

// Puts a live enemy into a slot, as a wave would.
inline GameState::Enemy& placeEnemy(int slot, float x, float y, float vx = 0, float vy = 0) {
    GameState::Enemy& e = game.enemies[slot];
    e.active = 1;
    e.exploding = 0;
    e.isUpgrade = 0;
    e.position[0] = x;
    e.position[1] = y;
    e.velocity[0] = vx;
    e.velocity[1] = vy;
    e.radius = 0.05f;
    return e;
}

// Puts a flying bullet into a slot, as a volley would.
inline GameState::Bullet& placeBullet(int slot, float x, float y, float vx, float vy) {
    GameState::Bullet& b = game.bullets[slot];
    b.active = 1;
    b.position[0] = x;
    b.position[1] = y;
    b.velocity[0] = vx;
    b.velocity[1] = vy;
    b.speed = (float)std::sqrt((double)vx * vx + (double)vy * vy);
    return b;
}

inline int activeEnemyCount() {
    int n = 0;
    for (const GameState::Enemy& e : game.enemies) n += e.active;
    return n;
}

// How a forked child ended: its exit status (-1 if it did not exit) and what it printed.
struct ChildRun {
    int status;
    std::string out;
};

// Runs code in a forked child with standard output on a pipe; the code is expected to end the process.
inline ChildRun runInChild(const std::function<void()>& body) {
    fflush(stdout);
    fflush(stderr);
    int fds[2];
    if (pipe(fds) != 0) return {-2, ""};
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        dup2(fds[1], 1);
        close(fds[1]);
        body();
        fflush(stdout);
        _exit(99);  // the code under test should never come back
    }
    close(fds[1]);
    std::string out;
    char buf[256];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, (size_t)n);
    close(fds[0]);
    int st = 0;
    waitpid(pid, &st, 0);
    return {WIFEXITED(st) ? WEXITSTATUS(st) : -1, out};
}
