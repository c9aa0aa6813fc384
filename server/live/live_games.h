// The games being streamed now: each one's copy and re-simulation held between its bundles, its
// row and bytes in the store, and the routes under /api/live.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "server/live/live_check.h"
#include "server/live/live_publish.h"
#include "server/store/live_store.h"
#include "server/table/api.h"

struct LiveGame {
    std::mutex lock;  // one bundle of a game at a time
    bool loaded = false;
    bool known = false;  // the store has its row
    LiveRecord record;
    LiveSim sim;
    // The copy read again held the game's end, but its entry was not made (the server stopped
    // between the two): made on the next bundle or probe.
    bool endPending = false;
    LiveStep endStep;
    // Bundles as a bucket: refilled at the stream's rate, one taken a bundle.
    double tokens = 0;
    int64_t tokensAt = 0;
};

struct LiveGames {
    LiveStore* store = nullptr;
    LivePublisher* publisher = nullptr;  // null: nowhere
    std::mutex lock;
    std::map<std::string, std::shared_ptr<LiveGame>> games;
    int64_t sweptAt = 0;
};

// Lets the context's routes and counts reach the live games.
void installLiveGames(ServerContext& context, LiveGames& live);

// The routes themselves (installLiveGames hands them to the context).
ApiReply streamBundle(ServerContext& context, LiveGames& live, const ApiRequest& request);
ApiReply readLive(ServerContext& context, LiveGames& live, const ApiRequest& request);

// A game silent past the limit: cut, its watchers told.
void cutSilent(LiveGames& live, LiveGame& game, int64_t nowMs, int64_t silenceMs);

// Streams silent past the limit closed, games settled forgotten; at most every few seconds.
void sweepLive(ServerContext& context, LiveGames& live, int64_t nowMs);

int64_t liveNowMs();
LivePaceLimits livePaceLimits(const ServerOptions& options);
