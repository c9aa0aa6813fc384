// Live games swept on the clock as well as on a read or a bundle: a game whose player went quiet
// is cut even on a table nobody reads, so its watchers hear it has ended.
#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

#include "server/live/live_games.h"

class LiveSweep {
public:
    LiveSweep(ServerContext& context, LiveGames& live);
    ~LiveSweep();
    void stop();

private:
    void run();
    ServerContext& context_;
    LiveGames& live_;
    std::mutex lock_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread thread_;
};
