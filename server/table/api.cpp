/*
 * Turns one HTTP request into one reply: a health report, a JSON API answer or a static file.
 * handleRequest picks the branch and turns a store failure into a 503; routeApi picks the API
 * handler by path and method. A ranked game takes three requests in order: giveTicket hands out a
 * signed ticket with a seed, commitReplay ties that ticket to a replay's digest, and submitGame
 * re-simulates the replay, after which keepVerifiedGame chooses its list. The handlers share the
 * ServerContext, whose store, limits, quotas and byte count carry over from one request to the
 * next.
 */
#include "server/table/api.h"
#include "server/table/look_alike_names.h"

#include <ctime>

#include <nlohmann/json.hpp>

#include "common/player_name.h"
#include "server/table/day_clock.h"
#include "server/table/day_table.h"
#include "server/table/disk_room.h"
#include "server/table/game_lists.h"
#include "server/table/name_keys.h"
#include "server/verifiers/replay_check.h"
#include "server/verifiers/replay_id.h"
#include "server/edge/live_fanout.h"
#include "server/edge/static_files.h"
#include "server/table/tickets.h"

using nlohmann::json;

// Used by topGames when the query has no top; readDay starts from maxTop instead.
const int defaultTop = 10;
const int maxTop = 100;
// Seconds a client is asked to wait when every verifier is busy and the queue is full.
const int retryAfterSeconds = 5;

static ApiReply jsonReply(int status, const json& value) {
    ApiReply r;
    r.status = status;
    // Bytes that are not valid UTF-8 come out as replacement characters; with the default handler
    // dump would throw on them.
    r.body = value.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
    return r;
}

ApiReply errorReply(int status, const std::string& text) { return jsonReply(status, json{{"error", text}}); }

// The UTC date by the same clock that stamps tickets, its offset included.
static std::string today() { return dayOf(serverNowMs()); }

// The server's wall clock, in ms since the Unix epoch: what tickets and commits are stamped with.
static int64_t nowMs() { return serverNowMs(); }

// Which list an entry is in, and why not the ranked one.
static void addList(json& answer, const TableEntry& e) {
    // A game held for review shows its list but not its stored reason, as only the open list's
    // reason is sent.
    answer["list"] = listName(e.list);
    if (e.list == GameList::Open) answer["reason"] = e.reason;
}

// The ticket and the hidden mark are left out of what readers get; oneGame tests hidden before it
// comes here.
static json entryJson(const TableEntry& e) {
    json entry = {{"id", e.id},     {"name", e.name}, {"score", e.score},
                  {"wave", e.wave}, {"date", e.date}, {"version", e.version}};
    addList(entry, e);
    return entry;
}

// The sender's view of an entry, with its rank; for a game of the day answerDay then overwrites
// that rank with the day's.
static json addedJson(const AddOutcome& outcome) {
    json answer = {{"id", outcome.entry.id},       {"name", outcome.entry.name}, {"score", outcome.entry.score},
                   {"wave", outcome.entry.wave},   {"rank", outcome.rank}};
    addList(answer, outcome.entry);
    return answer;
}

// Leaves value untouched when the key is absent, so callers can keep a default in it. A key
// present with no text still returns true, with an empty value.
static bool queryValue(const ApiRequest& request, const char* key, std::string& value) {
    auto found = request.query.find(key);
    if (found == request.query.end()) return false;
    value = found->second;
    return true;
}

// 503 with Retry-After: the server's own trouble, so the client keeps the game and sends it again.
static ApiReply busyReply(const std::string& fault) {
    // An empty fault stands for a full queue, which is how submitGame calls this when hasRoom says
    // no.
    ApiReply busy = errorReply(503, fault.empty() ? "every verifier is busy; try again shortly" : fault);
    busy.headers.emplace("Retry-After", std::to_string(retryAfterSeconds));
    return busy;
}

// The game is on the table, taken off the lists by its operator: sending it again changes nothing.
static ApiReply hiddenReply() { return errorReply(403, "this game was taken off the table by its operator"); }

static ApiReply tooOften(const std::string& what) {
    ApiReply slow = errorReply(429, "too many " + what + " from this address; try again in a minute");
    slow.headers.emplace("Retry-After", "60");
    return slow;
}

// What a game may need on the disk: its replay in the table and again in the write-ahead log, and
// room to spare, unless the operator says.
static uint64_t freeBytesNeeded(const ServerOptions& options) {
    // Zero means the operator set nothing: with maxReplayBytes at 1,000,000 the disk then has to
    // have 4,000,000 bytes free.
    return options.minFreeBytes ? (uint64_t)options.minFreeBytes : 4 * (uint64_t)options.maxReplayBytes;
}

// Both placeGame and the ticket lifetime in commitReplay take their limits from here, so a commit
// is refused as late by the same slack and stall that the ranking uses.
static RankedLimits rankedLimits(const ServerOptions& options) {
    RankedLimits limits;
    limits.slackMs = options.rankedSlackMs;
    limits.stallMs = options.rankedStallMs;
    return limits;
}

// A game of the day joins its day's table under its player (once), and its answer says where.
static void answerDay(ServerContext& context, const TableEntry& entry, const std::string& player, json& answer) {
    // Games that went to the open list or to review get no day fields, even if their ticket was a
    // day's.
    if (!context.days || entry.list != GameList::Day) return;
    std::string day = context.days->dayOfTicket(entry.ticket);
    if (day.empty()) return;
    // Added before firstGameOf is asked, so a player's first game can find itself. If A is the
    // first game and B the second, A answers counts true, while B answers counts false with A's
    // rank.
    context.days->addDayGame(day, entry.id, player);
    std::string first = context.days->firstGameOf(day, player);
    answer["day"] = day;
    answer["counts"] = first == entry.id;
    // A practice game answers with the place of the game that counts.
    answer["rank"] = context.days->dayRank(day, first);
}

// Files a game whose verdict already agrees; the verdict's kind is not tested here, so the caller
// must have done it. A nonzero status in the result is a refusal with its text, and nothing has
// been stored then; otherwise outcome holds the entry.
VerifiedKept keepVerifiedGame(ServerContext& context, const ReplayCheck& check, const Verdict& verdict,
                              const std::string& name, const std::string& digest, const std::string& address,
                              const std::string& nameKey) {
    VerifiedKept kept;
    const std::string& id = check.gameId;
    // submitGame asks this before the re-simulation too. It is asked again because other games
    // from the address may have been kept while the verifier ran.
    if (!quotaHasRoom(context.bytesKept, address, (int64_t)check.canonical.size(), std::chrono::steady_clock::now())) {
        kept.status = 429;
        kept.refusal = "this address has had its share of the table's disk kept today; try again later";
        return kept;
    }
    // The whole table's bound: the operator's to raise, so the game is asked to come again.
    if (context.tableBytes + (int64_t)check.canonical.size() > context.options.tableBytes) {
        kept.status = 503;
        kept.refusal = "the table holds all the games its operator gave it room for; try again later";
        return kept;
    }
    TableEntry entry;
    entry.id = id;
    entry.name = name;
    // Score and wave come from the re-simulation, not from anything the client claims in its
    // query.
    entry.score = verdict.score;
    entry.wave = verdict.wave;
    entry.date = today();
    entry.version = shownVersion(check.header.gameVersion);
    // The commit names these very bytes, not the game they hold.
    GameClock clock{check.header.seed, check.clockSpanMs, check.steppedMs, check.pauses};
    // Looks up the commits made for this digest and weighs their times against the game's own
    // length and pauses; the result says whether the game ranks, under which ticket, or why not.
    ListPlace place = placeGame(context.store->commitsOf(digest), clock, rankedLimits(context.options));
    // A stream seen slowed or hurried as it came does not rank, however its ends were timed.
    if (place.ranked && context.livePaceCut) {
        std::string paced = context.livePaceCut(place.ticket);
        // An empty text means the pace raised no objection. Otherwise the game loses its rank and
        // its ticket, and the text becomes the reason shown on the open list.
        if (!paced.empty()) {
            place.ranked = false;
            place.reason = paced;
            place.ticket.clear();
        }
    }
    // What no check can prove, the operator sees: a ranked game past what people reach waits.
    std::string held = place.ranked ? reviewReason(entry, check.inputChanges,
                                                   {context.options.reviewWave, context.options.reviewScore,
                                                    context.options.reviewInputRate})
                                    : "";
    // A day's ticket ranks its game in that day's table alone.
    bool dayGame = place.ranked && context.days && !context.days->dayOfTicket(place.ticket).empty();
    // The order of the tests matters: unranked comes before review, and review before the day. A
    // day's game that is held for review is therefore not listed as Day, and answerDay leaves it
    // out of the day's table.
    entry.list = !place.ranked  ? GameList::Open
                 : !held.empty() ? GameList::Review
                 : dayGame       ? GameList::Day
                                 : GameList::Ranked;
    entry.reason = held.empty() ? place.reason : held;
    entry.ticket = place.ticket;
    // Checked again where it is settled: another game may have taken the name meanwhile.
    if (context.days && !bindName(*context.days, name, nameKey)) {
        kept.status = 403;
        kept.refusal = "the name \"" + name + "\" was just taken by another player's key";
        return kept;
    }
    // Adding to the open list may drop older games to stay within openListKeep; droppedBytes
    // reports what that freed.
    kept.outcome = addGame(*context.store, entry, check.canonical, context.options.openListKeep);
    if (kept.outcome.added) {
        // Counts the net change: a game of 300 bytes that pushes out 500 lowers tableBytes by 200.
        // A game that was already there changes neither count.
        context.tableBytes += (int64_t)check.canonical.size() - kept.outcome.droppedBytes;
        noteKeptBytes(context.bytesKept, address, (int64_t)check.canonical.size(), std::chrono::steady_clock::now());
    }
    return kept;
}

// Runs its checks from cheap to costly: rate, size, name, shape, signature, known games,
// remembered refusals, disk quotas, and last the verifier. Moving a check below the verifier would
// spend processor time on games that are refused anyway.
static ApiReply submitGame(ServerContext& context, const ApiRequest& request) {
    if (!takeSubmission(context.rateLimit, request.address, std::chrono::steady_clock::now()))
        return tooOften("submissions");
    if (request.body.size() > context.options.maxReplayBytes)
        return errorReply(413, "the replay is larger than this table takes (" +
                                   std::to_string(context.options.maxReplayBytes) + " bytes)");
    std::string raw, name;
    if (!queryValue(request, "name", raw)) return errorReply(400, "the game needs a name (?name=...)");
    // The entry gets the name with look-alike letters folded, while checkName below gets the name
    // as it was sent.
    if (!acceptPlayerName(foldLookAlikes(raw), name))
        return errorReply(400, "a name is 1 to 16 visible characters of UTF-8, without control or invisible characters");
    // A replay that cannot be read is a 400; one that reads but fails the shape check is a 422.
    // Past this point check.canonical holds the bytes that are verified and stored.
    ReplayCheck check = checkReplayShape(request.body, context.options.maxFrames);
    if (check.shape == ReplayShape::Unreadable) return errorReply(400, check.error);
    if (check.shape != ReplayShape::Sound) return errorReply(422, check.error);

    // A name a key holds is that key's: checked before anything costly, bound once the game is kept.
    std::string key, signature;
    queryValue(request, "key", key);
    queryValue(request, "sig", signature);
    NameCheck signer;
    // Without a day store the key and signature are not looked at, and names are not bound to
    // keys.
    if (context.days) {
        signer = checkName(*context.days, raw, key, signature, sha256Hex(request.body));
        if (signer.status != 200) return errorReply(signer.status, signer.why);
    }
    // Built from the key and the folded name just as giveTicket does, so that the ticket's word on
    // counting and the day's table speak of the same player.
    const std::string player = dayPlayer(signer.key, name);

    const std::string& id = check.gameId;
    TableEntry known;
    // The same game again, in whatever bytes, is the entry already there, without a second
    // re-simulation.
    if (context.store->findGame(id, known)) {
        if (known.hidden) return hiddenReply();
        // Kept already, from its live stream perhaps, unsigned: the signed copy still binds its name.
        if (context.days && !signer.key.empty() && known.name == name) bindName(*context.days, name, signer.key);
        // Passes the stored entry rather than a new one, so the answer shows the name the game was
        // first kept under, whatever name this request gave.
        AddOutcome again = addGame(*context.store, known, check.canonical);
        json answer = addedJson(again);
        answerDay(context, again.entry, player, answer);
        return jsonReply(200, answer);
    }
    // A refusal is remembered by what was re-simulated, checkpoints included: a copy with a
    // checkpoint spoiled, sent first, must not refuse the honest game it came from.
    const std::string simulated = sha256Hex(check.canonical);
    int refusedStatus;
    std::string refusedFault;
    if (findRefusal(context.refused, simulated, refusedStatus, refusedFault))
        return errorReply(refusedStatus, refusedFault);
    // Asked here so that a game with no room on the disk costs no re-simulation; keepVerifiedGame
    // asks again afterwards.
    if (!quotaHasRoom(context.bytesKept, request.address, (int64_t)check.canonical.size(),
                      std::chrono::steady_clock::now())) {
        ApiReply full = errorReply(429, "this address has had its share of the table's disk kept today; try again later");
        full.headers.emplace("Retry-After", "3600");
        return full;
    }
    // The whole table's bound: the operator's to raise, so the game is asked to come again.
    if (context.tableBytes + (int64_t)check.canonical.size() > context.options.tableBytes) {
        ApiReply full = errorReply(503, "the table holds all the games its operator gave it room for; try again later");
        full.headers.emplace("Retry-After", "3600");
        return full;
    }
    // Comes before takeShare, so a busy server does not charge the address for a game it did not
    // check.
    if (!context.verifier->hasRoom()) return busyReply("");
    // A granted share has to be given back on every way out of the verifier, hence the catch
    // below; one left out would go on counting against the address.
    ShareAnswer share = takeShare(context.share, request.address, std::chrono::steady_clock::now());
    if (share != ShareAnswer::Granted) {
        ApiReply wait = errorReply(429, share == ShareAnswer::TooManyAtOnce
                                            ? "this address's other games are still being checked; try again shortly"
                                            : "this address has used its share of the verifiers' time; try again later");
        wait.headers.emplace("Retry-After", share == ShareAnswer::TooManyAtOnce ? "5" : "60");
        return wait;
    }
    Verdict verdict;
    try {
        // The game as kept: what was padded around it costs nothing.
        verdict = context.verifier->verify(check.canonical);
    } catch (...) {
        // A verifier that threw reported no processor time, so nothing is charged; the exception
        // then goes on to handleRequest.
        returnShare(context.share, request.address, 0, std::chrono::steady_clock::now());
        throw;
    }
    // Charges the time the verdict reports, so a long game uses up more of the share than a short
    // one.
    returnShare(context.share, request.address, verdict.processorSeconds, std::chrono::steady_clock::now());
    // Verdicts about the game itself are remembered, and the same bytes are then refused without
    // another run. Unavailable is the server's trouble and says nothing about the game, so it is
    // not remembered and the client may send it again.
    switch (verdict.kind) {
    case Verdict::Agrees: break;
    case Verdict::Incomplete:
        rememberRefusal(context.refused, simulated, 400, verdict.fault);
        return errorReply(400, verdict.fault);
    case Verdict::Disagrees:
    case Verdict::TooSlow:
        rememberRefusal(context.refused, simulated, 422, verdict.fault);
        return errorReply(422, verdict.fault);
    case Verdict::Unavailable: return busyReply(verdict.fault);
    }
    // The digest is of the body as sent, because that is what a commit named; a digest of
    // check.canonical could miss the commit and cost the game its rank.
    VerifiedKept kept = keepVerifiedGame(context, check, verdict, name, sha256Hex(request.body), request.address,
                                         signer.key);
    // Waiting does not give a taken name back, so this refusal carries no Retry-After, unlike the
    // full disk cases after it.
    if (kept.status == 403) return errorReply(403, kept.refusal);
    if (kept.status) {
        ApiReply full = errorReply(kept.status, kept.refusal);
        full.headers.emplace("Retry-After", "3600");
        return full;
    }
    // The same game may have been stored by another request during the re-simulation, so the entry
    // that comes back is tested again.
    if (kept.outcome.entry.hidden) return hiddenReply();
    json answer = addedJson(kept.outcome);
    answerDay(context, kept.outcome.entry, player, answer);
    // 201 tells the sender that the game is new on the table, 200 that it was there already.
    return jsonReply(kept.outcome.added ? 201 : 200, answer);
}

// Gives an ordinary ticket, or one for the day's game when day=1 is asked and a day store exists.
// Tickets have a rate limit of their own, so asking for them does not use up submissions.
static ApiReply giveTicket(ServerContext& context, const ApiRequest& request) {
    if (!takeSubmission(context.ticketLimit, request.address, std::chrono::steady_clock::now()))
        return tooOften("tickets");
    std::string day;
    if (queryValue(request, "day", day) && day != "1") return errorReply(400, "day is 1, for the day's game, or absent");
    // An empty day means the parameter was absent, since day= with no text was refused above. With
    // no day store, day=1 quietly gets an ordinary ticket, without the day and counts fields.
    if (day.empty() || !context.days) {
        Ticket ticket = newTicket(nowMs());
        return jsonReply(201, json{{"ticket", ticketToken(context.ticketKey, ticket)},
                                   {"seed", ticket.seed},
                                   {"issued", ticket.issued}});
    }
    // Only the player's word: says whether this attempt will count, proves nothing.
    std::string key, raw, name, canonical;
    // The key is optional, but one that is given must be readable. Its canonical form goes into
    // the player, so two spellings of one key do not make two players.
    if (queryValue(request, "key", key) && !readPublicKey(key, canonical))
        return errorReply(400, "the key is not an ECDSA P-256 public key (its SPKI in base64url)");
    if (queryValue(request, "name", raw) && !acceptPlayerName(foldLookAlikes(raw), name))
        return errorReply(400, "a name is 1 to 16 visible characters of UTF-8, without control or invisible characters");
    // With neither key nor name the player stays empty instead of being built from two empty
    // texts.
    std::string player = canonical.empty() && name.empty() ? "" : dayPlayer(canonical, name);
    // Always today's: a day's seed is drawn when that day has begun, never ahead of it.
    DayTicket given = newDayTicket(*context.days, nowMs(), player);
    return jsonReply(201, json{{"ticket", ticketToken(context.ticketKey, given.ticket)},
                               {"seed", given.ticket.seed},
                               {"issued", given.ticket.issued},
                               {"day", given.day},
                               {"counts", given.counts}});
}

static ApiReply readDay(ServerContext& context, const ApiRequest& request, const std::string& day) {
    if (!context.days) return errorReply(404, "no such API");
    // Without top the whole permitted length is answered, 100 games.
    int count = maxTop;
    std::string text;
    if (queryValue(request, "top", text)) {
        // At most three digits reach stoi, which would throw on letters or on a huge number.
        // Anything else becomes 0 and fails the range check: "25" gives 25, "1000" and "-5" give
        // 0.
        bool digits = !text.empty() && text.size() <= 3;
        for (char c : text) digits = digits && c >= '0' && c <= '9';
        count = digits ? std::stoi(text) : 0;
        if (count < 1 || count > maxTop) return errorReply(400, "top is a whole number from 1 to 100");
    }
    json answer;
    std::string error;
    int status = dayTableAnswer(*context.days, day, nowMs(), count, answer, error);
    return status == 200 ? jsonReply(200, answer) : errorReply(status, error);
}

// Records that a replay with this digest existed at this moment, for placeGame to compare with the
// game's length later. The replay itself is not needed yet.
static ApiReply commitReplay(ServerContext& context, const ApiRequest& request) {
    if (!takeSubmission(context.commitLimit, request.address, std::chrono::steady_clock::now()))
        return tooOften("commits");
    std::string token, digest;
    if (!queryValue(request, "ticket", token) || !queryValue(request, "digest", digest))
        return errorReply(400, "a commit needs its ticket and its replay's digest (?ticket=...&digest=...)");
    if (!looksLikeReplayId(digest))
        return errorReply(400, "the digest is the replay's SHA-256 as 64 lowercase hex digits");
    Ticket ticket;
    // Seed and issue time are read out of the signed token, so the client cannot choose them in
    // the query.
    switch (readTicket(context.ticketKey, token, ticket)) {
    case TicketRead::Genuine: break;
    case TicketRead::Malformed: return errorReply(400, "this is not a ticket");
    case TicketRead::Forged: return errorReply(403, "this ticket was not given by this table");
    }
    // The commit time is the server's own; a time from the client would prove nothing about when
    // the game ended.
    TicketCommit commit{ticket.id, digest, ticket.seed, ticket.issued, nowMs()}, stored;
    // A day's game is played within its day: after it, its best games can be watched and copied.
    if (context.days && !dayStillOpen(context.days->dayOfTicket(ticket.id), commit.committed))
        return errorReply(410, "this ticket's day has ended; the game can only be listed open");
    // Past the longest game that could still rank, a commit proves nothing.
    if (commit.committed - ticket.issued > ticketLifetimeMs(context.options.maxFrames, rankedLimits(context.options)))
        return errorReply(410, "this ticket has expired; the game can only be listed open");
    // stored comes back as the commit on record for the ticket. Repeating the same digest is
    // harmless and answers 200 with the recorded time; another digest gets 409, so a ticket stays
    // with its first replay.
    bool added = context.store->addCommit(commit, stored);
    if (stored.digest != digest) return errorReply(409, "this ticket has committed another replay");
    return jsonReply(added ? 201 : 200, json{{"committed", stored.committed}});
}

// Only the ranked and open lists can be asked for; any other list name, review included, is a 400.
static ApiReply topGames(ServerContext& context, const ApiRequest& request) {
    int count = defaultTop;
    std::string text;
    if (queryValue(request, "top", text)) {
        bool digits = !text.empty() && text.size() <= 3;
        for (char c : text) digits = digits && c >= '0' && c <= '9';
        count = digits ? std::stoi(text) : 0;
        if (count < 1 || count > maxTop) return errorReply(400, "top is a whole number from 1 to 100");
    }
    GameList list = GameList::Ranked;
    // text still holds the value of top here, and is read as a list name only if the query has
    // one.
    if (queryValue(request, "list", text)) {
        if (text == "open") list = GameList::Open;
        else if (text != "ranked") return errorReply(400, "list is ranked or open");
    }
    json games = json::array();
    for (const TableEntry& e : context.store->topGames(count, list)) games.push_back(entryJson(e));
    return jsonReply(200, games);
}

static ApiReply oneGame(ServerContext& context, const std::string& id, bool replay) {
    // Only an id of the right form goes on to the store and into the file name of the download
    // header.
    if (!looksLikeReplayId(id)) return errorReply(404, "no such game");
    TableEntry e;
    // A hidden game is off the table for everyone but its operator; its replay stays in the store.
    if (!context.store->findGame(id, e) || e.hidden) return errorReply(404, "no such game");
    if (replay) {
        // Until the day is over its replays stay closed, or players could copy the best games; the
        // entry itself can still be read.
        if (context.days && !replayOpen(*context.days, e.id, nowMs()))
            return errorReply(404, "the replays of a day's games open when the day ends");
        ApiReply r;
        if (!context.store->findReplay(id, r.body)) return errorReply(404, "no such game");
        r.contentType = "application/octet-stream";
        r.headers.emplace("Content-Disposition", "attachment; filename=\"" + id + ".tsr\"");
        return r;
    }
    return jsonReply(200, entryJson(e));
}

static bool isLiveId(const std::string& text) {
    return text.size() == 16 && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// Without a front this server holds a few watchers itself; with one, the front answers these.
static ApiReply watchLive(ServerContext& context, const ApiRequest& request, const std::string& id) {
    // Needs a live hub that holds watchers itself; otherwise the answer is 404.
    if (request.method != "GET" && request.method != "HEAD") {
        ApiReply r = errorReply(405, "a live game is only watched");
        r.headers.emplace("Allow", "GET, HEAD");
        return r;
    }
    if (!context.live || !context.live->holdsWatchers())
        return errorReply(404, "live games are watched through the front");
    // The two conditional headers tell the hub what the watcher already has.
    LiveAnswer answer = context.live->subscribe(id, request.ifModifiedSince, request.ifNoneMatch);
    ApiReply r;
    r.status = answer.status;
    r.body = answer.body;
    r.contentType = "application/json";
    for (const auto& h : answer.headers) {
        // The content type has its own field in ApiReply, so it is kept out of the header map.
        if (h.first == "Content-Type") r.contentType = h.second;
        else r.headers.emplace(h.first, h.second);
    }
    return r;
}

static ApiReply routeApi(ServerContext& context, const ApiRequest& request) {
    const std::string& path = request.path;
    bool reading = request.method == "GET" || request.method == "HEAD";
    const std::string games = "/api/games";
    // Takes the trailing slash too, which would otherwise reach oneGame with an empty id.
    if (path == games || path == games + "/") {
        if (request.method == "POST") return submitGame(context, request);
        if (reading) return topGames(context, request);
        ApiReply r = errorReply(405, "the table takes GET and POST");
        r.headers.emplace("Allow", "GET, HEAD, POST");
        return r;
    }
    const std::string live = "/api/live/", sub = "/sub";
    // The length is tested first: 10 characters of prefix, 16 of id and 4 of suffix make 30.
    // Without it a path shorter than the suffix would make the second compare throw.
    if (path.size() == live.size() + 16 + sub.size() && path.compare(0, live.size(), live) == 0 &&
        path.compare(path.size() - sub.size(), sub.size(), sub) == 0 && isLiveId(path.substr(live.size(), 16)))
        return watchLive(context, request, path.substr(live.size(), 16));
    // Must stay below the watcher's route, which it would otherwise swallow. With no liveRoute
    // set, these paths end in the 404 at the bottom.
    if ((path == "/api/live" || path.compare(0, 10, "/api/live/") == 0) && context.liveRoute)
        return context.liveRoute(context, request);
    if (path == "/api/tickets" || path == "/api/commits") {
        if (request.method == "POST") return path == "/api/tickets" ? giveTicket(context, request)
                                                                     : commitReplay(context, request);
        ApiReply r = errorReply(405, "only POST here");
        r.headers.emplace("Allow", "POST");
        return r;
    }
    const std::string days = "/api/days/";
    if (path.compare(0, days.size(), days) == 0) {
        if (!reading) {
            ApiReply r = errorReply(405, "a day's table is only read");
            r.headers.emplace("Allow", "GET, HEAD");
            return r;
        }
        return readDay(context, request, path.substr(days.size()));
    }
    if (path.compare(0, games.size() + 1, games + "/") == 0) {
        std::string rest = path.substr(games.size() + 1);
        bool replay = false;
        const std::string suffix = "/replay";
        // The strict comparison leaves at least one character for the id, so "/replay" alone is
        // treated as an id and refused.
        if (rest.size() > suffix.size() && rest.compare(rest.size() - suffix.size(), suffix.size(), suffix) == 0) {
            replay = true;
            rest.resize(rest.size() - suffix.size());
        }
        if (!reading) {
            ApiReply r = errorReply(405, "a game is only read");
            r.headers.emplace("Allow", "GET, HEAD");
            return r;
        }
        return oneGame(context, rest, replay);
    }
    return errorReply(404, "no such API");
}

// Only StoreFault is caught here; any other exception passes to the caller.
ApiReply handleRequest(ServerContext& context, const ApiRequest& request) {
    try {
        const std::string& path = request.path;
        if (path == "/healthz") {
            // A nearly full disk makes the server unhealthy before the store is even asked.
            if (!roomForAGame(context.options.db, freeBytesNeeded(context.options)))
                return errorReply(503, "the table's disk is nearly full");
            if (context.store->healthy()) {
                VerifierLoad load = context.verifier->load();
                json verifiers = {{"workers", load.workers}, {"busy", load.busy}, {"waiting", load.waiting}};
                json health = {{"status", "ok"}, {"verifiers", verifiers}};
                if (context.liveCount) health["live"] = context.liveCount();
                return jsonReply(200, health);
            }
            return errorReply(503, "the store does not answer");
        }
        // The slash in the prefix matters: "/apis" is not an API path and goes to the web folder.
        if (path == "/api" || path.compare(0, 5, "/api/") == 0) return routeApi(context, request);
        if (context.webRoot.empty() || (request.method != "GET" && request.method != "HEAD"))
            return errorReply(404, "not found");
        return serveStaticFile(context.webRoot, path, request.acceptEncoding, request.ifNoneMatch);
    } catch (const StoreFault& fault) {
        // The details go to the server's own log, while the client gets a general text.
        fprintf(stderr, "tiltshot-server: the store failed: %s\n", fault.what.c_str());
        ApiReply r = errorReply(503, "the table's store is unavailable; try again shortly");
        r.headers.emplace("Retry-After", std::to_string(retryAfterSeconds));
        return r;
    }
}
