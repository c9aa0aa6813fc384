// The live streams' checked bundles and ends handed to the fan-out, which holds each for the watch
// delay from its arrival and publishes it once to the game's watchers.
#pragma once

#include "server/edge/live_fanout.h"
#include "server/live/live_publish.h"

struct FanoutPublisher : LivePublisher {
    explicit FanoutPublisher(LiveFanout& fanout) : fanout(fanout) {}
    void checked(const std::string& liveId, int64_t at, const std::string& bytes, int64_t arrivedMs) override;
    void ended(const std::string& liveId, const LiveEnd& end) override;
    int64_t watchers(const std::string& liveId) override { return fanout.watchers(liveId); }
    LiveFanout& fanout;
};
