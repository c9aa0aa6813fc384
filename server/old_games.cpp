#include "server/old_games.h"

#include <climits>

#include "server/replay_check.h"

long nameOldGames(Store& store) {
    long named = 0;
    for (;;) {
        auto batch = store.unnamedGames(100);
        if (batch.empty()) return named;
        for (const auto& row : batch) {
            ReplayCheck check = checkReplayShape(row.second, LONG_MAX);
            // A replay no longer read as a game keeps its own name: it is never matched again.
            store.nameGame(row.first, check.gameId.empty() ? row.first : check.gameId);
            named++;
        }
    }
}
