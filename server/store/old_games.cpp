#include "server/store/old_games.h"

#include <climits>

#include "server/verifiers/replay_check.h"

long nameOldGames(Store& store) {
    long named = 0;
    for (;;) {
        // A thousand a transaction: a table of many entries is named in few syncs.
        auto batch = store.unnamedGames(1000);
        if (batch.empty()) return named;
        std::vector<std::pair<std::string, std::string>> names;
        for (const auto& row : batch) {
            ReplayCheck check = checkReplayShape(row.second, LONG_MAX);
            // A replay no longer read as a game keeps its own name: it is never matched again.
            names.emplace_back(row.first, check.gameId.empty() ? row.first : check.gameId);
        }
        store.nameGames(names);
        named += (long)names.size();
    }
}
