// Where the world table lives: an SQLite file on one machine, or PostgreSQL shared by several
// server processes. Every call is safe from any of the server's threads; nothing is kept between
// calls that another process could change.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "server/table/tickets.h"

// Ranked: played in real time from a seed the server gave; open: every other game that verifies;
// under review: a ranked game past what people reach, held out of the ranked list until the
// operator shows it (then ranked) or hides it; day: ranked from a day's ticket, in that day's
// table alone.
enum class GameList { Ranked, Open, Review, Day };
const char* listName(GameList list);
GameList listNamed(const std::string& name);

struct TableEntry {
    std::string id;       // names the game (see checkReplayShape): the same game is the same entry
    std::string name;
    int64_t score = 0;
    int wave = 0;
    std::string date;     // when the server took it, "YYYY-MM-DD" in UTC
    std::string version;  // the game's version that recorded it, as the server read it
    bool hidden = false;  // taken off the lists by the operator; the replay is kept
    GameList list = GameList::Open;
    std::string reason;   // why an open game is not ranked
    std::string ticket;   // the ticket's id that ranks it; empty when open
};

struct AddOutcome {
    bool added = false;  // false: the replay was there already, `entry` is the stored one
    TableEntry entry;
    int64_t rank = 0;    // within its list: 1 for the best; ties on score keep the order of arrival
};

// A store failing (disk full, database gone) throws StoreFault; the request answers 503.
struct StoreFault {
    std::string what;
};

struct Store {
    virtual ~Store() = default;
    // Keeps the game and its replay, durably, before returning; one entry per id, whoever else
    // adds the same replay at the same moment. A ranked game whose ticket already ranks another
    // is kept open instead.
    virtual AddOutcome addGame(const TableEntry& entry, const std::string& replay) = 0;
    // The best `count` games shown in the list, best first; ranks count only the games shown.
    virtual std::vector<TableEntry> topGames(int count, GameList list) = 0;
    // By the entry's id, or by the game it holds (an entry from before games were named by what
    // they are keeps its old id and is found by both); hidden ones too.
    virtual bool findGame(const std::string& id, TableEntry& entry) = 0;
    virtual bool findReplay(const std::string& id, std::string& replay) = 0;
    // Hides or shows the entry again, noting who asked why in the store's moderation log; false
    // when there is no such entry. `entry` is the entry as it now stands.
    virtual bool setHidden(const std::string& id, bool hidden, const std::string& reason, TableEntry& entry) = 0;
    // Entries kept before games were named by what they are: up to `count` of their ids and
    // replays; and (id, game) names given to such entries, in one transaction.
    virtual std::vector<std::pair<std::string, std::string>> unnamedGames(int count) = 0;
    virtual void nameGames(const std::vector<std::pair<std::string, std::string>>& names) = 0;
    // The key tickets are signed with: the one already kept, else `fresh`, kept now. Every server
    // on one store gets the same, however many start at once.
    virtual std::string ticketKey(const std::string& fresh) = 0;
    // Keeps the commit unless its ticket has one already; true when kept. `stored` is the
    // ticket's commit as it now stands.
    virtual bool addCommit(const TicketCommit& commit, TicketCommit& stored) = 0;
    // The commits of a replay's bytes, by their digest (a few at most).
    virtual std::vector<TicketCommit> commitsOf(const std::string& digest) = 0;
    // The bytes of every replay kept, hidden ones too: read once at start (it reads every row).
    virtual int64_t replayBytes() = 0;
    // Drops the commits made more than `longestMs` after their ticket, which can rank no game;
    // how many went.
    virtual int64_t dropLateCommits(int64_t longestMs) = 0;
    // For /healthz: the store can take a game now (a small write goes through).
    virtual bool healthy() = 0;
};

// The entry as hiding or showing leaves it: a game under review shown is ranked.
void settled(TableEntry& entry, bool hidden);

// "sqlite:PATH" or "postgresql://…" (also "postgres://…"); null and `error` set when it cannot open.
std::unique_ptr<Store> openStore(const std::string& url, std::string& error);
std::unique_ptr<Store> openSqliteStore(const std::string& path, std::string& error);
std::unique_ptr<Store> openPostgresStore(const std::string& url, std::string& error);
