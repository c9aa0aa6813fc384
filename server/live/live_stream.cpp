// A bundle of a live game: where it starts and what it holds, checked against the server's copy,
// the game's pace and the rules before it is kept and acknowledged.
#include "server/live/live_games.h"

#include <algorithm>
#include <chrono>

#include <nlohmann/json.hpp>

#include "common/player_name.h"
#include "server/live/live_id.h"
#include "server/live/live_name.h"
#include "server/table/look_alike_names.h"
#include "server/table/tickets.h"
#include "server/verifiers/replay_id.h"

using nlohmann::json;

// The longest key or signature a stream may carry beside its name.
const size_t longestNameProof = 1024;

// Wall time, so that it can be compared with times in the store and in tickets. It can step
// backwards, which is why later code takes maxima of times.
int64_t liveNowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

LivePaceLimits livePaceLimits(const ServerOptions& o) {
    // All four limits are set from the options and the ranked rule, so the defaults in the struct
    // have no effect on streams.
    LivePaceLimits limits;
    limits.aheadMs = rankedAheadMs;
    limits.behindMs = o.liveBehindMs;
    limits.stallMs = o.rankedStallMs;
    limits.maxFrames = o.maxFrames;
    return limits;
}

static ApiReply reply(int status, const json& value) {
    ApiReply r;
    r.status = status;
    r.body = value.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
    return r;
}

static ApiReply later(int status, const std::string& text, int seconds) {
    ApiReply r = errorReply(status, text);
    r.headers.emplace("Retry-After", std::to_string(seconds));
    return r;
}

static bool queryValue(const ApiRequest& request, const char* key, std::string& value) {
    auto found = request.query.find(key);
    // An absent key leaves value untouched, so the caller's initial value serves as the default.
    if (found == request.query.end()) return false;
    value = found->second;
    return true;
}

static bool offset(const std::string& text, int64_t& value) {
    // At most 12 digits keeps the sum far inside int64_t. 0 is accepted, while 007, -1 and an
    // empty text are refused, so each offset has one spelling.
    if (text.empty() || text.size() > 12 || (text.size() > 1 && text[0] == '0')) return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    return true;
}

static ApiReply progress(const LiveRecord& r) {
    return reply(200, json{{"have", r.have}, {"id", r.id}, {"state", liveStateName(r.state)}});
}

static ApiReply refused(const LiveRecord& r) {
    return reply(410, json{{"error", r.reason.empty() ? "this live game is over" : r.reason}});
}

// The game's copy read again from the store, its bundles run again (the pace was judged as they came).
static void load(LiveGames& live, LiveGame& g, const std::string& id, const LivePaceLimits& limits) {
    g.known = live.store->find(id, g.record);
    g.endPending = false;
    if (g.known && g.record.state == LiveState::Live) {
        g.sim.bytes = live.store->bytes(id);
        // The row's length and the copy must agree, since later offsets are checked against have
        // but compared within sim.bytes.
        if ((int64_t)g.sim.bytes.size() != g.record.have) throw StoreFault{"a live stream's bytes are not its length"};
        g.endStep = advanceLive(g.sim, 0, false, limits);
        g.endPending = g.endStep.kind == LiveStep::Ended;
        // The pace was not judged in this run, so the least lag comes from the row. Otherwise the
        // next bundle would set a new base and forgive all the delay gathered before it.
        g.sim.clock.lagBaseMs = g.record.lagBaseMs;
    }
    // Set last: if the store throws above, the game stays unloaded and the next request reads it
    // again.
    g.loaded = true;
}

static void publishEnd(LiveGames& live, const LiveRecord& r) {
    if (!live.publisher) return;
    LiveEnd end;
    end.cut = r.state == LiveState::Cut;
    end.reason = r.reason;
    end.game = r.game;
    end.rank = r.rank;
    end.list = r.list;
    end.score = r.score;
    end.wave = r.wave;
    live.publisher->ended(r.id, end);
}

// Closes a game for good: the row is stored first and the watchers told after, so they never hear
// of an end the store failed to keep. The simulation is thrown away here, so whatever is needed
// from g.sim must be taken before the call.
static void settle(LiveGames& live, LiveGame& g, LiveState state, const std::string& reason, bool pacing,
                   int64_t now) {
    g.record.state = state;
    g.record.reason = reason;
    g.record.pacing = pacing;
    g.record.updated = now;
    live.store->settle(g.record);
    g.sim = LiveSim();
    publishEnd(live, g.record);
}

void cutSilent(LiveGames& live, LiveGame& g, int64_t now, int64_t silenceMs) {
    // Another server on the store may have taken its bundles since.
    LiveRecord stored;
    if (!live.store->find(g.record.id, stored) || stored.state != LiveState::Live || now - stored.updated <= silenceMs) {
        // The row held here is out of date, so the next request is made to load it again.
        g.loaded = false;
        return;
    }
    settle(live, g, LiveState::Cut, "the stream went silent", false, now);
}

// The game's end: its entry made from the server's own copy, as a committed and sent game's is.
static void finish(ServerContext& context, LiveGames& live, LiveGame& g, const LiveStep& step, int64_t now) {
    // Copied first because each settle below clears g.sim and stores g.record.
    g.record.score = g.sim.score;
    g.record.wave = g.sim.wave;
    // A game the player left is settled as ended, not cut, but gets no entry and keeps the reason.
    if (!step.complete) {
        settle(live, g, LiveState::Ended, "the game did not end at game over (a game left before its end is not ranked)",
               false, now);
        return;
    }
    ReplayCheck check = checkReplayShape(g.sim.bytes, context.options.maxFrames);
    if (check.shape != ReplayShape::Sound) {
        settle(live, g, LiveState::Cut, check.error, false, now);
        return;
    }
    std::string digest = sha256Hex(g.sim.bytes);
    // The digest is committed even for a game without a name, which gets no entry here.
    TicketCommit commit{g.record.ticket, digest, g.record.seed, g.record.issued, now}, stored;
    context.store->addCommit(commit, stored);
    if (!g.record.name.empty()) {
        // The verdict is filled from the live run, which has already played these same bytes
        // through the rules.
        Verdict verdict;
        verdict.kind = Verdict::Agrees;
        verdict.score = g.sim.score;
        verdict.wave = g.sim.wave;
        VerifiedKept kept = keepVerifiedGame(context, check, verdict, g.record.name, digest, g.record.address,
                                             g.record.key);
        // Refused for the disk's bounds: the player's own sending still has the game.
        if (kept.status == 0) {
            g.record.game = kept.outcome.entry.id;
            g.record.rank = kept.outcome.rank;
            g.record.list = listName(kept.outcome.entry.list);
        }
    }
    settle(live, g, LiveState::Ended, "", false, now);
}

static ApiReply takeHeld(ServerContext& context, LiveGames& live, LiveGame& g, const std::string& id,
                         const ApiRequest& request, const Ticket& ticket, int64_t at, const std::string& name,
                         bool named, const std::string& key, const std::string& sig, bool again, int64_t arrived);

static ApiReply take(ServerContext& context, LiveGames& live, const ApiRequest& request, const Ticket& ticket,
                     int64_t at, const std::string& name, bool named, const std::string& key, const std::string& sig,
                     bool again, int64_t arrived) {
    // The same ticket gives the same id, so all bundles of one game meet at one LiveGame.
    const std::string id = liveIdOf(context.ticketKey, ticket.id);
    std::shared_ptr<LiveGame> held;
    {
        // The map's lock is held just long enough to find or make the slot. The shared pointer
        // keeps the game alive if a sweep erases it while this request waits for the game's own
        // lock.
        std::lock_guard<std::mutex> hold(live.lock);
        std::shared_ptr<LiveGame>& slot = live.games[id];
        if (!slot) slot = std::make_shared<LiveGame>();
        held = slot;
    }
    LiveGame& g = *held;
    std::lock_guard<std::mutex> hold(g.lock);
    try {
        return takeHeld(context, live, g, id, request, ticket, at, name, named, key, sig, again, arrived);
    } catch (...) {
        // The store failed part-way: what this server holds may no longer be what the store has.
        g.loaded = false;
        throw;
    }
}

// Handles one bundle or, with an empty body, one probe, with g.lock held. A reply with an empty
// body is a signal to streamBundle: what was held was out of date, so call once more with again
// true. Real answers therefore need a body. Refusals for size or rate leave the game open, while a
// gap, a differing overlap, silence or a failed check settles it as cut.
static ApiReply takeHeld(ServerContext& context, LiveGames& live, LiveGame& g, const std::string& id,
                         const ApiRequest& request, const Ticket& ticket, int64_t at, const std::string& name,
                         bool named, const std::string& key, const std::string& sig, bool again, int64_t arrived) {
    const ServerOptions& o = context.options;
    const LivePaceLimits limits = livePaceLimits(o);
    // The pace is judged at the bundle's arrival, not after waiting for its game or the store.
    int64_t now = arrived;
    if (!g.loaded) load(live, g, id, limits);
    const std::string& body = request.body;
    if (!g.known) {
        // A probe for an unknown game creates no row: it tells the client to start at 0.
        if (body.empty()) return reply(200, json{{"have", 0}, {"id", id}, {"state", "live"}});
        if (at != 0) return reply(409, json{{"error", "a live game starts at its first byte"}, {"have", 0}});
        if (o.liveGames == 0) return errorReply(404, "this table takes no live games");
        int64_t since = now - o.liveSilenceMs;
        if (live.store->countLive(since, request.address) >= o.liveAddressGames)
            return later(429, "this address streams as many games as it may at once; try again later", 60);
        if (live.store->countLive(since, "") >= o.liveGames)
            return later(503, "the table follows as many live games as it can; try again later", 60);
        LiveRecord fresh;
        fresh.id = id;
        fresh.ticket = ticket.id;
        fresh.seed = ticket.seed;
        fresh.issued = ticket.issued;
        fresh.address = request.address;
        fresh.opened = fresh.updated = now;
        bool created = false;
        // When created comes back false, the row was there already and its copy is loaded before
        // the bundle is judged.
        g.record = live.store->open(fresh, created);
        g.known = true;
        g.sim = LiveSim();
        // The bucket starts full with two seconds' worth: at 5 bundles a second it holds 10.
        g.tokens = (double)o.liveBundlesPerSecond * 2;
        g.tokensAt = now;
        if (!created) load(live, g, id, limits);
    }
    // A reference, so what settle and finish write to g.record shows in the replies built from r.
    LiveRecord& r = g.record;
    if (r.address != request.address) return errorReply(403, "this live game is streamed from another address");
    if (g.endPending && r.state == LiveState::Live) {
        g.endPending = false;
        // Ended when its last bundle came, whenever the entry is made.
        finish(context, live, g, g.endStep, r.updated);
    }
    if (r.state == LiveState::Cut) return refused(r);
    if (r.state == LiveState::Ended) {
        // The last bundle sent again, its answer lost: as it was.
        if (body.empty() || at + (int64_t)body.size() <= r.have) return progress(r);
        return refused(r);
    }
    // What this server holds may be behind another's on the same store: look again before cutting,
    // and before telling a resuming client where the copy ends.
    bool stale = now - r.updated > o.liveSilenceMs || at > r.have;
    if (body.empty() && !again) {
        // A probe reads the row alone: the copy is read again only when another server moved it.
        LiveRecord stored;
        // This replaces the test above: a silent game whose row is unchanged goes straight to the
        // silence check, without its copy being read and run again.
        stale = !live.store->find(id, stored) || stored.have != r.have || stored.state != r.state;
    }
    // Only the first pass asks for a reload. On the second the data was just read, so the checks
    // below may settle the game on it.
    if (stale && !again) {
        g.loaded = false;
        return ApiReply{};
    }
    if (now - r.updated > o.liveSilenceMs) {
        settle(live, g, LiveState::Cut, "the stream went silent", false, now);
        return refused(r);
    }
    if (body.empty()) return progress(r);
    if ((long)body.size() > o.liveBundleBytes)
        return errorReply(413, "a live bundle holds at most " + std::to_string(o.liveBundleBytes) + " bytes");
    // Bundles as often as play sends them, not faster.
    g.tokens = std::min<double>((double)o.liveBundlesPerSecond * 2,
                                g.tokens + (double)std::max<int64_t>(0, now - g.tokensAt) * (double)o.liveBundlesPerSecond / 1000.0);
    // Arrival is taken before waiting for the lock, so bundles may get here out of order. Keeping
    // the later time means no interval is refilled twice. At 5 a second, 400 ms adds 2 tokens.
    g.tokensAt = std::max(g.tokensAt, now);
    if (g.tokens < 1) return later(429, "this live game sends bundles faster than play makes them", 1);
    g.tokens -= 1;
    // A bundle past the end would leave a hole in the copy. The first pass has already reloaded
    // for this case, so here the gap is real.
    if (at > r.have) {
        settle(live, g, LiveState::Cut, "a gap: the bundle starts past the bytes the server holds", false, now);
        return reply(409, json{{"error", r.reason}, {"have", r.have}});
    }
    // With 1000 bytes held, a bundle of 300 at 900 overlaps by 100: those must equal bytes 900 to
    // 999, and the other 200 are fresh. A bundle sent again in full has no fresh bytes and is
    // simply acknowledged.
    int64_t overlap = std::min<int64_t>(r.have - at, (int64_t)body.size());
    if (g.sim.bytes.compare((size_t)at, (size_t)overlap, body, 0, (size_t)overlap) != 0) {
        settle(live, g, LiveState::Cut, "an overlap that differs from the bytes the server holds", false, now);
        return reply(409, json{{"error", r.reason}, {"have", r.have}});
    }
    std::string fresh = body.substr((size_t)overlap);
    if (fresh.empty()) return progress(r);
    // Real play makes only so many bytes a second.
    if (r.have + (int64_t)fresh.size() > o.liveBytesPerSecond * ((now - r.opened) / 1000 + 4))
        return later(429, "this live game holds more bytes than play makes in its time", 1);
    size_t before = g.sim.bytes.size();
    // Appended before the check because advanceLive reads from sim.bytes; the store gets them only
    // once they have passed.
    g.sim.bytes += fresh;
    // Wall time runs from the ticket's issue, not from the stream's first bundle, so a late start
    // shows as lag and is taken into the base.
    LiveStep step = advanceLive(g.sim, now - r.issued, true, limits);
    if (step.kind == LiveStep::Cut) {
        g.sim.bytes.resize(before);
        settle(live, g, LiveState::Cut, step.reason, step.pacing, now);
        return reply(409, json{{"error", r.reason}, {"have", r.have}});
    }
    // Changes go into a copy, so r still matches the store if the append fails.
    LiveRecord next = r;
    // A bundle without a name keeps the one given earlier.
    if (named) {
        next.name = name;
        next.key = key;
        next.sig = sig;
    }
    next.score = g.sim.score;
    next.wave = g.sim.wave;
    next.playedMs = livePlayedMs(g.sim);
    next.lagBaseMs = g.sim.clock.lagBaseMs;
    next.updated = std::max(r.updated, now);
    // The old length goes along so that the append can be turned down when the row has moved on.
    // The simulation is then ahead of the store, and the game has to be loaded again.
    if (!live.store->append(next, r.have, fresh)) {
        // Another request or server got there first: start again from what the store holds.
        g.loaded = false;
        if (again) return later(503, "the live game changed while this bundle was checked; send it again", 1);
        return ApiReply{};
    }
    // Taken before r is replaced, as the publisher needs the offset where the fresh bytes start.
    int64_t from = r.have;
    r = next;
    r.have = from + (int64_t)fresh.size();
    // Published only after the append, so watchers get no bytes the store lacks, and before
    // finish, so the last bytes go out ahead of the end.
    if (live.publisher) live.publisher->checked(id, from, fresh, now);
    if (step.kind == LiveStep::Ended) finish(context, live, g, step, now);
    return progress(r);
}

// Checks the request from its form to its ticket, the ticket's age and the name before any live
// game is touched. The bundle then goes to take, at most twice.
ApiReply streamBundle(ServerContext& context, LiveGames& live, const ApiRequest& request) {
    std::string token, text, raw, name, key, sig;
    if (!queryValue(request, "ticket", token) || !queryValue(request, "at", text))
        return errorReply(400, "a live bundle needs its ticket and where it starts (?ticket=...&at=...)");
    int64_t at;
    if (!offset(text, at)) return errorReply(400, "at is where the bundle starts in the game's bytes, a whole number");
    bool named = queryValue(request, "name", raw);
    // Look-alike characters are folded before the name is accepted, so the row holds the folded
    // form.
    if (named && !acceptPlayerName(foldLookAlikes(raw), name))
        return errorReply(400, "a name is 1 to 16 visible characters of UTF-8, without control or invisible characters");
    queryValue(request, "key", key);
    queryValue(request, "sig", sig);
    if (key.size() > longestNameProof || sig.size() > longestNameProof)
        return errorReply(400, "key and sig are at most " + std::to_string(longestNameProof) + " characters");
    Ticket ticket;
    switch (readTicket(context.ticketKey, token, ticket)) {
    case TicketRead::Genuine: break;
    case TicketRead::Malformed: return errorReply(400, "this is not a ticket");
    case TicketRead::Forged: return errorReply(403, "this ticket was not given by this table");
    }
    RankedLimits limits;
    limits.slackMs = context.options.rankedSlackMs;
    limits.stallMs = context.options.rankedStallMs;
    // Counted from the ticket's issue, with a lifetime that depends on the longest game and the
    // ranked slack and stall limits.
    if (liveNowMs() - ticket.issued > ticketLifetimeMs(context.options.maxFrames, limits))
        return errorReply(410, "this ticket has expired; the game can only be listed open");
    if (named) {
        int status = 403;
        // The name goes in as sent, not folded, since that is the text a signature covers. On
        // success key comes back in the spelling that is then stored.
        std::string why = liveNameRefusal(context, token, raw, key, sig, status);
        if (!why.empty()) return errorReply(status, why);
    }
    // Read once and given to both passes, so time spent reloading is not counted against the
    // player's pace.
    int64_t arrived = liveNowMs();
    sweepLive(context, live, arrived);
    ApiReply first = take(context, live, request, ticket, at, name, named, key, sig, false, arrived);
    // An empty body is takeHeld's request for a second pass, which answers in full because again
    // is true.
    if (!first.body.empty()) return first;
    return take(context, live, request, ticket, at, name, named, key, sig, true, arrived);
}
