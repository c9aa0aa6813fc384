/*
 * Turns each checked bundle and each ending of a live game into a watcher message for the fan-out.
 */
#include "server/fanout_publisher.h"

#include <chrono>

#include "server/live/live_games.h"

void FanoutPublisher::checked(const std::string& liveId, int64_t at, const std::string& bytes, int64_t arrivedMs) {
    // The arrival on the wall clock, as the fan-out's steady one reads it.
    auto arrived = std::chrono::steady_clock::now() - std::chrono::milliseconds(liveNowMs() - arrivedMs);
    // Only the bundle's age crosses between the clocks: one that arrived 300 ms ago by the wall is
    // given a steady time 300 ms before now.
    fanout.publishAt(liveId, liveBundleMessage(at, bytes), arrived);
}

void FanoutPublisher::ended(const std::string& liveId, const LiveEnd& end) {
    fanout.publish(liveId, end.cut ? liveCutMessage(end.reason)
                                   : liveEndMessage(end.game, (long)end.rank, end.list == "ranked", (long)end.score,
                                                    (long)end.wave));
}
