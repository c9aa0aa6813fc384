#include "server/live/live_sweep.h"

#include <chrono>

LiveSweep::LiveSweep(ServerContext& context, LiveGames& live) : context_(context), live_(live) {
    thread_ = std::thread([this] { run(); });
}

LiveSweep::~LiveSweep() { stop(); }

void LiveSweep::stop() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void LiveSweep::run() {
    std::unique_lock<std::mutex> hold(lock_);
    // sweepLive itself keeps to once every few seconds; asking each second keeps the cut near it.
    while (!wake_.wait_for(hold, std::chrono::seconds(1), [this] { return stopping_; })) {
        hold.unlock();
        sweepLive(context_, live_, liveNowMs());
        hold.lock();
    }
}
