// Tickets: a seed of the server's choosing and the instant it was given, signed with the key every
// server reads from the store, so any server checks any ticket and none keeps a list of them. A
// game ranks only when its replay was committed under a genuine ticket soon enough after it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Longest token a client must carry.
const size_t longestTicket = 200;
// A ranked game may pause this often: more, and pausing could stand in for a slowed clock.
const int rankedPauseLimit = 5;
// How far the replay's clock may run ahead of the wall before it is called faster than real time.
const int64_t rankedAheadMs = 2000;
// Beyond the slack, a game may fall behind the wall by this share (1/50) of the wall time.
const int64_t rankedDriftDivisor = 50;

struct Ticket {
    std::string id;       // 32 lowercase hex digits, unique to the ticket
    uint32_t seed = 0;
    int64_t issued = 0;   // ms since the Unix epoch, the server's wall clock
};

// A random key for a store that has none yet.
std::string newTicketKey();
// A new ticket, random id and seed.
Ticket newTicket(int64_t issued);
// The token a client carries for it.
std::string ticketToken(const std::string& key, const Ticket& ticket);

enum class TicketRead { Genuine, Malformed, Forged };
// Reads a token: Malformed when it is not in a ticket's shape, Forged when its signature is not
// this key's.
TicketRead readTicket(const std::string& key, const std::string& token, Ticket& ticket);

// A replay's digest stamped under a ticket: one per ticket.
struct TicketCommit {
    std::string ticket;   // the ticket's id
    std::string digest;   // SHA-256 of the replay's bytes, lowercase hex
    uint32_t seed = 0;
    int64_t issued = 0;
    int64_t committed = 0;  // ms since the Unix epoch, the server's wall clock
};

struct ListPlace {
    bool ranked = false;
    std::string reason;  // why not, when open
    std::string ticket;  // the ticket that ranks it
};

// What a replay's clock says of its game.
struct GameClock {
    uint32_t seed = 0;
    uint32_t spanMs = 0;     // its last clock reading less its first
    uint32_t steppedMs = 0;  // the game time the rules stepped: the span less stalls and pauses
    int pauses = 0;
};

struct RankedLimits {
    int64_t slackMs = 15000;  // what a client may lose between the ticket and the game's start, and
                              // between its end and the commit
    int64_t stallMs = 30000;  // stalls and pauses together that may stand in for game time
};

// Where a verified game belongs, from the commits of its replay's bytes (any order) and its clock.
ListPlace placeGame(const std::vector<TicketCommit>& commits, const GameClock& clock, const RankedLimits& limits);

// The longest wall time from a ticket to its commit that can still rank a game of at most
// `maxFrames` frames (each steps at most 0.1 s): a later commit is refused.
int64_t ticketLifetimeMs(long maxFrames, const RankedLimits& limits);
