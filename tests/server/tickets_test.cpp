// Tickets read back only as given, where a verified game lands from its commits, and the pauses and
// clock span the table reads from a replay against what the rules themselves do.
#include "server/table/tickets.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "replay/replay_format.h"
#include "replay/rule_settings.h"
#include "core/game_state.h"
#include "input/events.h"
#include "core/rule_events.h"
#include "core/clock.h"
#include "server/verifiers/replay_check.h"

// The rules' calls out: no clock, no sound, and no event here ends a game.
Uint32 programTicks() { return 0; }
void cueSound(const char*) {}
void finishGame() {}

namespace {

// Signing and reading share this key, so a token made under any other key must come back as
// forged.
const std::string tableKey = "the table's key";

// A round trip: what ticketToken writes, readTicket must give back field by field under the same
// key. The length and alphabet checks hold the token to the reader's own limit and to letters,
// digits, dots, underscores and hyphens.
TEST(Tickets, AGivenTicketReadsBackWhole) {
    Ticket given = newTicket(1797000000123);
    std::string token = ticketToken(tableKey, given);
    EXPECT_LE(token.size(), longestTicket);
    EXPECT_EQ(token.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._-"),
              std::string::npos);
    Ticket read;
    ASSERT_EQ(readTicket(tableKey, token, read), TicketRead::Genuine);
    EXPECT_EQ(read.id, given.id);
    EXPECT_EQ(read.seed, given.seed);
    EXPECT_EQ(read.issued, given.issued);
    // The ids must differ from one call to the next; the seeds are not compared, since two draws
    // may be equal.
    EXPECT_NE(newTicket(0).id, given.id);
}

// The cases separate two refusals. A token of the right shape whose signature does not match its
// text is Forged, while one whose shape is wrong is Malformed, even when it carries a signature
// that was once genuine.
TEST(Tickets, OnlyTheTablesOwnTokensAreGenuine) {
    Ticket t;
    t.id = std::string(32, 'a');
    // The largest 32-bit seed, so that the case with 4294967296 is exactly one past the range.
    t.seed = 4294967295u;
    t.issued = 1797000000000;
    std::string token = ticketToken(tableKey, t);
    // The signature follows the last dot, so splitting there leaves the signed part whole, with
    // its own dots between version, id, seed and issue time.
    std::string signedText = token.substr(0, token.rfind('.'));
    std::string mac = token.substr(token.rfind('.') + 1);
    // The tail starts with its dot and carries seed, time and signature, so a case can change the
    // id or the version and leave the rest as it was.
    std::string id = t.id, tail = ".4294967295.1797000000000." + mac;
    struct Case {
        const char* what;
        std::string token;
        TicketRead read;
    };
    // The changed signature swaps its first character for A, or for B when it already is A, so it
    // differs whatever the key yields. A signature one character short counts as Forged, not
    // Malformed: its length is no part of the shape.
    const Case cases[] = {
        {"another key's", ticketToken("another key", t), TicketRead::Forged},
        {"its signature changed", signedText + "." + (mac[0] == 'A' ? "B" : "A") + mac.substr(1), TicketRead::Forged},
        {"its signature cut short", token.substr(0, token.size() - 1), TicketRead::Forged},
        {"its seed changed", "t1." + id + ".4294967294.1797000000000." + mac, TicketRead::Forged},
        {"its id changed", "t1." + std::string(31, 'a') + "b" + tail, TicketRead::Forged},
        {"empty", "", TicketRead::Malformed},
        {"a seed past 32 bits", "t1." + id + ".4294967296.1797000000000." + mac, TicketRead::Malformed},
        {"a seed with a leading zero", "t1." + id + ".04294967295.1797000000000." + mac, TicketRead::Malformed},
        {"a signed seed", "t1." + id + ".+4294967295.1797000000000." + mac, TicketRead::Malformed},
        {"an id in capitals", "t1." + std::string(32, 'A') + tail, TicketRead::Malformed},
        {"another version", "t2." + id + tail, TicketRead::Malformed},
        {"a part more", token + ".x", TicketRead::Malformed},
        {"too long", token + std::string(longestTicket, 'A'), TicketRead::Malformed},
    };
    for (const Case& c : cases) {
        Ticket read;
        // A marker that no token here carries: if a refused read wrote its seed into the ticket,
        // the 7 would be gone.
        read.seed = 7;
        EXPECT_EQ(readTicket(tableKey, c.token, read), c.read) << c.what;
        EXPECT_EQ(read.seed, 7u) << c.what << ": a ticket not genuine is not read";
    }
}

// Both times are in milliseconds, and their difference is the real time within which the game must
// have been played.
TicketCommit commit(const std::string& ticket, uint32_t seed, int64_t issued, int64_t committed) {
    TicketCommit c;
    c.ticket = ticket;
    c.seed = seed;
    c.issued = issued;
    c.committed = committed;
    return c;
}

TEST(Tickets, AGameRanksOnlyWhenPlayedInRealTimeFromItsTicketsSeed) {
    RankedLimits limits;
    limits.slackMs = 15000;
    limits.stallMs = 30000;
    // 100 s from the ticket to the commit: 2 s ahead at most, 15 s and 2 s (2 %) behind, and up to
    // 30 s of stalls and pauses besides.
    const std::vector<TicketCommit> hundred = {commit("t", 42, 1000000, 1100000)};
    struct Case {
        const char* what;
        std::vector<TicketCommit> commits;
        // Span is the time the game's clock covered and stepped is the part the rules advanced,
        // both in ms. Their difference was stalled or paused: 100000 against 70000 is 30 s.
        uint32_t seed, span, stepped;
        int pauses;
        const char* reason;  // empty: ranked
    };
    // Most cases come in pairs on either side of a limit. The slack and the stall allowance add
    // up: over 100 s, a game that stepped 53000 ms still ranks (17 s behind and 30 s stalled), and
    // 52999 does not. A ticket issued after its commit leaves a negative real time, so even a game
    // of span 0 is ahead of it.
    const Case cases[] = {
        {"in real time", hundred, 42, 100000, 100000, 0, ""},
        {"2 s ahead", hundred, 42, 102000, 102000, 0, ""},
        {"past 2 s ahead", hundred, 42, 102001, 102001, 0, "played faster than real time"},
        {"17 s behind", hundred, 42, 83000, 83000, 0, ""},
        {"past 17 s behind", hundred, 42, 82999, 82999, 0, "played slower than real time"},
        {"30 s stalled or paused", hundred, 42, 100000, 70000, 0, ""},
        {"17 s behind and 30 s stalled", hundred, 42, 83000, 53000, 0, ""},
        {"one stall filling the wall", hundred, 42, 99000, 5600, 0, "stalled or paused 93 s (a ranked game may 30 s)"},
        {"past 17 s behind with 30 s stalled", hundred, 42, 82999, 52999, 0, "played slower than real time"},
        {"17 s behind, 30 s of it stalled and 1 ms more", hundred, 42, 100000, 52999, 0,
         "stalled or paused 47 s (a ranked game may 30 s)"},
        {"paused 5 times", hundred, 42, 100000, 100000, 5, ""},
        {"paused 6 times", hundred, 42, 100000, 100000, 6, "paused 6 times (a ranked game may pause 5)"},
        {"another seed", hundred, 43, 100000, 100000, 0, "its seed is not its ticket's"},
        {"no commit", {}, 42, 100000, 100000, 0, "no ticket"},
        {"a ticket issued after its commit", {commit("t", 42, 1100000, 1000000)}, 42, 0, 0, 0,
         "played faster than real time"},
        // Anyone may commit another's digest: one that fits is enough; else the first speaks.
        {"one of two fits", {commit("late", 42, 1000000, 1200000), commit("fits", 42, 1000000, 1100000)}, 42,
         100000, 100000, 0, ""},
        {"neither fits", {commit("seed", 7, 1000000, 1100000), commit("late", 42, 1000000, 1200000)}, 42, 100000,
         100000, 0, "its seed is not its ticket's"},
    };
    for (const Case& c : cases) {
        ListPlace place = placeGame(c.commits, GameClock{c.seed, c.span, c.stepped, c.pauses}, limits);
        EXPECT_EQ(place.ranked, std::string(c.reason).empty()) << c.what;
        EXPECT_EQ(place.reason, c.reason) << c.what;
        // A ranked game names the ticket that fitted it, which in the case with two commits is the
        // second; an unranked one names none.
        EXPECT_EQ(place.ticket, place.ranked ? (c.commits.size() > 1 ? "fits" : "t") : "") << c.what;
    }
}

TEST(Tickets, ATicketLivesAsLongAsTheLongestGameThatCouldRank) {
    RankedLimits limits;
    // At 0.1 s a frame this is 43200 s, or 12 hours of play.
    long frames = 432000;
    int64_t life = ticketLifetimeMs(frames, limits);
    // Issued at 0, so the commit time is also the ticket's age, here the last millisecond of its
    // life.
    TicketCommit c = commit("t", 42, 0, life);
    // The longest game: every frame steps 0.1 s, and the stalls' whole allowance besides.
    GameClock longest{42, (uint32_t)(frames * 100 + limits.stallMs), (uint32_t)(frames * 100), 0};
    EXPECT_TRUE(placeGame({c}, longest, limits).ranked);
    // One millisecond more must already fail; together the two checks pin the lifetime exactly, so
    // changing a limit without the lifetime shows up here.
    c.committed = life + 1;
    EXPECT_FALSE(placeGame({c}, longest, limits).ranked) << "a commit later than that ranks nothing";
}

SDL_Event key(Uint8 type, SDLKey sym) {
    SDL_Event e = {};
    e.type = type;
    e.key.keysym.sym = sym;
    return e;
}

SDL_Event button(Uint8 type, int number) {
    SDL_Event e = {};
    e.type = type;
    e.jbutton.button = (Uint8)number;
    return e;
}

// The events between frames of a short game, the clock read at 1200 ms (the first press) and at
// each frame, 17 ms apart.
ReplayCheck readGame(const std::vector<SDL_Event>& events, const RuleSettings& rules) {
    ReplayEncoder e;
    ReplayHeader h;
    h.rules = rules;
    e.header(h);
    e.tick(1200);
    uint32_t tick = 1200;
    for (const SDL_Event& event : events) {
        e.event(event);
        // Each event is followed by one frame, so the clock spans 17 ms per event: seven events
        // give 119 ms.
        e.frame(tick += 17);
    }
    e.end(ReplayResult());
    return checkReplayShape(std::string(e.bytes.begin(), e.bytes.end()), 1000);
}

// Times the rules go into their paused state on these events.
int rulesPauses(const std::vector<SDL_Event>& events, const RuleSettings& rules) {
    game = GameState();
    applyRuleSettings(rules);
    int pauses = 0;
    for (const SDL_Event& event : events) {
        int before = game.paused;
        applyEvent(event);
        // Only a change from running to paused counts. A new game starts paused, so the first
        // press resumes it and adds nothing.
        pauses += !before && game.paused;
    }
    return pauses;
}

// Each list of events goes both through the replay reader and through the rules, and both must
// give the expected count. In the longest case the seven presses play, pause, resume, pause,
// resume, pause and resume: three pauses.
TEST(Tickets, PausesAreCountedAsTheRulesPause) {
    RuleSettings padOnThree;
    padOnThree.pauseButton = 3;
    const SDL_Event space = key(SDL_KEYDOWN, SDLK_SPACE), pad = button(SDL_JOYBUTTONDOWN, 9);
    struct Case {
        const char* what;
        std::vector<SDL_Event> events;
        RuleSettings rules;
        int pauses;
    };
    const Case cases[] = {
        {"the first press plays: no pause", {space}, RuleSettings(), 0},
        {"Space, then the pad's button", {space, pad}, RuleSettings(), 1},
        {"three pauses and their resumes", {space, space, space, pad, pad, space, space}, RuleSettings(), 3},
        {"letting go of Space does nothing", {space, key(SDL_KEYUP, SDLK_SPACE), space}, RuleSettings(), 1},
        {"another button", {space, button(SDL_JOYBUTTONDOWN, 3), button(SDL_JOYBUTTONUP, 9)}, RuleSettings(), 0},
        {"the pause button as set", {space, button(SDL_JOYBUTTONDOWN, 3), pad}, padOnThree, 1},
    };
    for (const Case& c : cases) {
        ReplayCheck check = readGame(c.events, c.rules);
        // A replay that was refused has no counts worth comparing, so the test stops here.
        ASSERT_EQ(check.error, "") << c.what;
        EXPECT_EQ(check.pauses, c.pauses) << c.what;
        EXPECT_EQ(rulesPauses(c.events, c.rules), c.pauses) << c.what << ": as the rules do";
        EXPECT_EQ(check.clockSpanMs, 17u * c.events.size()) << c.what;
    }
}

// One operation of a game as recorded: an event (a pause or resume reads the clock at `tick`), or a
// frame whose first reading is `tick`.
struct Played {
    bool frame;
    uint32_t tick;
    SDL_Event event;
};

// Global because the tick source is a plain function, which cannot carry the time itself.
Uint32 rulesNow = 0;
Uint32 rulesClock() { return rulesNow; }

// One list of operations drives the rules and the recording side by side, so the stepped time read
// from the replay can be held against what the rules really stepped.
TEST(Tickets, TheGameTimeReadIsWhatTheRulesStepped) {
    const SDL_Event space = key(SDL_KEYDOWN, SDLK_SPACE), up = key(SDL_KEYDOWN, SDLK_UP);
    auto frame = [](uint32_t tick) { return Played{true, tick, SDL_Event()}; };
    auto press = [](uint32_t tick, const SDL_Event& e) { return Played{false, tick, e}; };
    struct Case {
        const char* what;
        std::vector<Played> game;
        uint32_t stepped;  // ms, within 1
    };
    // Steps are summed from one reading to the next, and one over 100 ms counts as 0: the stall
    // case gives 17 + 0 + 17 + 17 = 51. In the pause case the 13 ms before the pause are lost and
    // the resume at 6000 starts afresh, giving 17 + 17 + 17 = 51.
    const Case cases[] = {
        {"60 frames a second", {press(1200, space), frame(1217), frame(1234), frame(1250), frame(1267)}, 67},
        {"one long stall steps 0",
         {press(1200, space), frame(1217), frame(91217), frame(91234), frame(91251)}, 51},
        {"a pause's time is not stepped",
         {press(1200, space), frame(1217), press(1230, space), press(6000, space), frame(6017), frame(6034)}, 51},
        {"a key that does not pause reads no clock", {press(1200, space), frame(1250), press(0, up), frame(1300)}, 100},
        // The rules' seconds are floats: of three steps of 100 ms, one falls under 0.1 s.
        {"steps of 0.1 s", {press(1200, space), frame(1300), frame(1400), frame(1500)}, 100},
        {"steps just over 0.1 s", {press(1200, space), frame(1301), frame(1402), frame(1403)}, 1},
    };
    for (const Case& c : cases) {
        ReplayEncoder e;
        e.header(ReplayHeader());
        game = GameState();
        setTickSource(rulesClock);
        double rules = 0;
        for (const Played& p : c.game) {
            // Set before the operation runs, since a frame or a pause reads the clock while it is
            // applied.
            rulesNow = p.tick;
            if (p.frame) {
                e.frame(p.tick);
                game.updateFrameClock();
                rules += game.frameTime;
            } else {
                e.event(p.event);
                bool before = game.paused;
                applyEvent(p.event);
                // The reading is recorded after its event, and only when the event paused or
                // resumed the game; the Up key therefore leaves none, and its tick of 0 never
                // reaches the replay.
                if (game.paused != before) e.tick(p.tick);
            }
        }
        // The test's clock must not outlive the test, or later ones would read its last time.
        setTickSource(nullptr);
        e.end(ReplayResult());
        ReplayCheck check = checkReplayShape(std::string(e.bytes.begin(), e.bytes.end()), 1000);
        ASSERT_EQ(check.error, "") << c.what;
        // The first check holds the rules to the sum worked out by hand, the second holds the
        // replay's reading to the rules. Frame times are float seconds, hence the tolerance of 1
        // ms.
        EXPECT_NEAR(rules * 1000, c.stepped, 1) << c.what << ": as the rules step";
        EXPECT_NEAR(check.steppedMs, rules * 1000, 1) << c.what;
    }
}

TEST(Tickets, AGamesIdHoldsItsSeed) {
    // The same inputs and clock from two seeds are two games: a second player's game must not be
    // taken for the first's.
    std::string ids[2];
    // Only the seed in the header differs between the two recordings, so nothing else can set
    // their ids apart.
    for (uint32_t seed : {1u, 2u}) {
        ReplayEncoder e;
        ReplayHeader h;
        h.seed = seed;
        e.header(h);
        e.event(key(SDL_KEYDOWN, SDLK_SPACE));
        e.tick(1200);
        e.frame(1217);
        e.end(ReplayResult());
        ReplayCheck check = checkReplayShape(std::string(e.bytes.begin(), e.bytes.end()), 1000);
        ASSERT_EQ(check.error, "");
        ids[seed - 1] = check.gameId;
    }
    EXPECT_NE(ids[0], ids[1]);
}

}  // namespace
