// The live games as anyone reads them: the list of games being played now, and one game as far as
// its watchers may see it (its bytes a delay behind their arrival).
#include "server/live/live_games.h"

#include <nlohmann/json.hpp>

#include "server/live/live_id.h"

using nlohmann::json;

static ApiReply reply(int status, const json& value) {
    ApiReply r;
    r.status = status;
    // Invalid UTF-8 is replaced in the output; with the default handler dump would throw on it.
    r.body = value.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
    return r;
}

static json summary(LiveGames& live, const LiveRecord& r) {
    return json{{"id", r.id},
                {"name", r.name},
                {"wave", r.wave},
                {"score", r.score},
                {"seconds", r.playedMs / 1000},
                {"watchers", live.publisher ? live.publisher->watchers(r.id) : 0}};
}

// Closes silent rows in the store first, then drops idle games from memory. Forgetting a game
// loses nothing kept, as its next bundle makes a new LiveGame and loads it from the store.
void sweepLive(ServerContext& context, LiveGames& live, int64_t now) {
    {
        std::lock_guard<std::mutex> hold(live.lock);
        if (now - live.sweptAt < 5000) return;
        // Claimed before the work and under the lock, so of several requests arriving together one
        // sweeps and the others return. The lock is then released, so the store calls do not hold
        // up streams looking for their game.
        live.sweptAt = now;
    }
    const ServerOptions& o = context.options;
    live.store->closeSilent(now - o.liveSilenceMs, "the stream went silent");
    // A settled game's bytes are kept in its entry; watchers have had an hour to see its end.
    live.store->dropSettledBytes(now - 3600 * 1000);
    std::lock_guard<std::mutex> hold(live.lock);
    for (auto i = live.games.begin(); i != live.games.end();) {
        // This reference keeps the game, and the mutex inside it, alive past the erase until the
        // lock below is released.
        std::shared_ptr<LiveGame> g = i->second;
        // Never waits here: live.lock is held, so waiting for one game's bundle would stop every
        // other stream. A game whose lock is taken is in use and stays.
        std::unique_lock<std::mutex> one(g->lock, std::try_to_lock);
        bool idle = one.owns_lock() && (!g->known || g->record.state != LiveState::Live ||
                                        now - g->record.updated > o.liveSilenceMs);
        if (idle) i = live.games.erase(i);
        else ++i;
    }
}

static ApiReply oneGame(ServerContext& context, LiveGames& live, const std::string& id, bool bytes) {
    LiveRecord r;
    if (!looksLikeLiveId(id) || !live.store->find(id, r)) return errorReply(404, "no such live game");
    // With a watch delay of 10 s, bytes that arrived 4 s ago are not yet counted in seen.
    int64_t now = liveNowMs();
    // Watchers see the game a delay behind the player, never sooner.
    int64_t seen = live.store->heldBy(id, now - context.options.watchDelayMs);
    // The end is told only once the last byte is visible and the delay has passed since the row
    // last changed. Until then the game is reported as live, so that its state does not give the
    // end away early.
    bool over = r.state != LiveState::Live && seen >= r.have && now - r.updated >= context.options.watchDelayMs;
    if (bytes) {
        ApiReply out;
        out.contentType = "application/octet-stream";
        out.body = live.store->bytes(id).substr(0, (size_t)seen);
        // Counts the bytes really sent, which may be fewer than seen if the store returns a
        // shorter copy.
        out.headers.emplace("X-Live-Have", std::to_string(out.body.size()));
        return out;
    }
    json game = summary(live, r);
    game["have"] = seen;
    game["state"] = over ? liveStateName(r.state) : "live";
    // A game can end without an entry, and then it has no rank or list to show.
    if (over && r.state == LiveState::Ended && !r.game.empty()) {
        game["game"] = r.game;
        game["rank"] = r.rank;
        game["list"] = r.list;
    }
    if (over && r.state == LiveState::Cut) game["reason"] = r.reason;
    return reply(200, game);
}

ApiReply readLive(ServerContext& context, LiveGames& live, const ApiRequest& request) {
    const std::string& path = request.path;
    bool reading = request.method == "GET" || request.method == "HEAD";
    if (path == "/api/live" || path == "/api/live/") {
        if (request.method == "POST") return streamBundle(context, live, request);
        if (!reading) {
            ApiReply r = errorReply(405, "live games take GET and POST");
            r.headers.emplace("Allow", "GET, HEAD, POST");
            return r;
        }
        int64_t now = liveNowMs();
        // Sweeping may be skipped when one ran in the last 5 seconds, so the query below applies
        // the silence limit again.
        sweepLive(context, live, now);
        json games = json::array();
        for (const LiveRecord& r : live.store->live(now - context.options.liveSilenceMs, "", 100))
            games.push_back(summary(live, r));
        return reply(200, games);
    }
    if (!reading) {
        ApiReply r = errorReply(405, "a live game is only read here");
        r.headers.emplace("Allow", "GET, HEAD");
        return r;
    }
    // Skips the 10 characters of /api/live/, with which the path must start. For
    // /api/live/0123456789abcdef/bytes the rest is cut down to the 16 digits and bytes is true.
    std::string rest = path.substr(10);
    const std::string suffix = "/bytes";
    bool bytes = rest.size() > suffix.size() && rest.compare(rest.size() - suffix.size(), suffix.size(), suffix) == 0;
    if (bytes) rest.resize(rest.size() - suffix.size());
    return oneGame(context, live, rest, bytes);
}

// The functions stored here keep a pointer to live, and the counting one also a reference to
// context, so both must outlive every call to them.
void installLiveGames(ServerContext& context, LiveGames& live) {
    LiveGames* games = &live;
    context.liveRoute = [games](ServerContext& c, const ApiRequest& request) { return readLive(c, *games, request); };
    context.liveCount = [games, &context]() {
        return games->store->countLive(liveNowMs() - context.options.liveSilenceMs, "");
    };
    context.livePaceCut = [games](const std::string& ticket) {
        LiveRecord r;
        // The empty string means no pace cut: the ticket has no live game, or it was not cut, or
        // it was cut for something else.
        if (!games->store->findByTicket(ticket, r) || r.state != LiveState::Cut || !r.pacing) return std::string();
        return r.reason;
    };
}
