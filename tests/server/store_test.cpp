// The world table's store, the same cases against each backend. tests/server/store_test.sh runs
// it with a real database and tells it, through the environment, how to make an empty store:
//   TILTSHOT_STORE_KIND      postgresql or sqlite
//   TILTSHOT_STORE_PREFIX    a store's URL but its last part (a database's or a file's name)
//   TILTSHOT_STORE_PAUSE     (optional) a command that stops the database as a crash would,
//   TILTSHOT_STORE_RESUME    and one that starts it again
#include "server/store/store.h"
#include "server/table/game_lists.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <random>
#include <thread>

namespace {

// An unset variable reads as empty, since building a std::string from a null pointer is undefined.
// Callers therefore test for empty rather than for null.
std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::unique_ptr<Store> openUrl(const std::string& url, std::string& error) {
    return openStore(url, error);
}

// A URL no store has used yet: a new database or a new file.
std::string freshStoreUrl() {
    // The process id keeps runs apart and the counter keeps stores within a run apart: process
    // 4321 gets store_4321_1, then store_4321_2. The counter has no lock, so call this from the
    // test's own thread, before any workers start.
    static int made = 0;
    std::string name = "store_" + std::to_string(getpid()) + "_" + std::to_string(++made);
    std::string prefix = environment("TILTSHOT_STORE_PREFIX");
    if (environment("TILTSHOT_STORE_KIND") == "postgresql") {
        // CREATE DATABASE has to be sent over a connection to a database that already exists, so
        // this one goes to tiltshot under the same prefix.
        PGconn* admin = PQconnectdb((prefix + "tiltshot").c_str());
        EXPECT_EQ(PQstatus(admin), CONNECTION_OK) << PQerrorMessage(admin);
        // A database name cannot be a bound parameter, so it is joined into the SQL. It needs no
        // quoting because it holds only lower-case letters, digits and underscores.
        PGresult* created = PQexec(admin, ("CREATE DATABASE " + name).c_str());
        EXPECT_EQ(PQresultStatus(created), PGRES_COMMAND_OK) << PQerrorMessage(admin);
        PQclear(created);
        PQfinish(admin);
    }
    // Nothing is made here for SQLite: the file appears when something first opens it.
    return prefix + name;
}

// The URL is handed out before the store is opened, for tests that open a second store on it or
// run SQL beside it. A failed open is recorded and returns null, so each caller has to assert the
// store before using it.
std::unique_ptr<Store> openFresh(std::string* url = nullptr) {
    std::string fresh = freshStoreUrl(), error;
    if (url) *url = fresh;
    auto store = openUrl(fresh, error);
    EXPECT_TRUE(store) << error;
    return store;
}

// The wave follows from the score by whole division, so 300 gives wave 4 and 1250 gives wave 13.
// The list, ticket and reason keep their defaults; a test about those sets them itself.
TableEntry game(const std::string& id, int64_t score, const std::string& name = "pilot") {
    TableEntry entry;
    entry.id = id;
    entry.name = name;
    entry.score = score;
    entry.wave = static_cast<int>(score / 100 + 1);
    entry.date = "2026-12-16";
    entry.version = "1.0.0";
    return entry;
}

// Compares the six fields that game() fills. The list, reason and ticket are left out, so a test
// that depends on them has to check them separately.
void expectSameEntry(const TableEntry& got, const TableEntry& wanted) {
    EXPECT_EQ(got.id, wanted.id);
    EXPECT_EQ(got.name, wanted.name);
    EXPECT_EQ(got.score, wanted.score);
    EXPECT_EQ(got.wave, wanted.wave);
    EXPECT_EQ(got.date, wanted.date);
    EXPECT_EQ(got.version, wanted.version);
}

// Keeps the order of the entries, so comparing the result with a list of ids checks the ranking as
// well as which games are there.
std::vector<std::string> idsOf(const std::vector<TableEntry>& entries) {
    std::vector<std::string> ids;
    for (const TableEntry& entry : entries) ids.push_back(entry.id);
    return ids;
}

TEST(Store, KeepsAGameAndItsReplay) {
    auto store = openFresh();
    ASSERT_TRUE(store);
    EXPECT_TRUE(store->healthy());
    TableEntry wanted = game("a1b2c3", 1250);
    wanted.wave = 7;
    AddOutcome outcome = addGame(*store, wanted, "replay bytes");
    EXPECT_TRUE(outcome.added);
    EXPECT_EQ(outcome.rank, 1);
    expectSameEntry(outcome.entry, wanted);

    TableEntry found;
    ASSERT_TRUE(store->findGame("a1b2c3", found));
    expectSameEntry(found, wanted);
    std::string replay;
    ASSERT_TRUE(store->findReplay("a1b2c3", replay));
    EXPECT_EQ(replay, "replay bytes");

    EXPECT_FALSE(store->findGame("a1b2c4", found));
    EXPECT_FALSE(store->findReplay("a1b2c4", replay));
    EXPECT_FALSE(store->findGame("", found));
}

TEST(Store, TheSameIdTwiceIsOneEntry) {
    auto store = openFresh();
    ASSERT_TRUE(store);
    TableEntry first = game("same", 500, "first");
    ASSERT_TRUE(addGame(*store, first, "one").added);
    AddOutcome again = addGame(*store, game("same", 900, "second"), "two");
    EXPECT_FALSE(again.added);
    expectSameEntry(again.entry, first);
    EXPECT_EQ(again.rank, 1);
    std::string replay;
    ASSERT_TRUE(store->findReplay("same", replay));
    EXPECT_EQ(replay, "one");
    EXPECT_EQ(store->topGames(10, GameList::Open).size(), 1u);
}

// Servers (two stores, as two processes would hold) adding the same replays at the same moment:
// one of them adds each, and every one answers with that entry.
TEST(Store, TheSameIdAtOnceFromSeveralServersIsOneEntry) {
    std::string url;
    auto first = openFresh(&url);
    ASSERT_TRUE(first);
    std::string error;
    auto second = openUrl(url, error);
    ASSERT_TRUE(second) << error;
    const int threads = 8, rounds = 20;
    std::mutex lock;
    std::condition_variable turn;
    int waiting = 0, round = 0;
    std::vector<std::vector<AddOutcome>> outcomes(rounds, std::vector<AddOutcome>(threads));
    std::atomic<int> faults{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            Store& store = t % 2 ? *second : *first;
            for (int r = 0; r < rounds; ++r) {
                {
                    // All threads start each round together.
                    std::unique_lock<std::mutex> hold(lock);
                    if (++waiting == threads) {
                        waiting = 0;
                        ++round;
                        turn.notify_all();
                    } else {
                        turn.wait(hold, [&] { return round > r; });
                    }
                }
                try {
                    outcomes[r][t] = addGame(store, game("race" + std::to_string(r), 100 * r, "t" + std::to_string(t)),
                                                   "replay" + std::to_string(r));
                } catch (const StoreFault& fault) {
                    ADD_FAILURE() << fault.what;
                    ++faults;
                }
            }
        });
    }
    for (std::thread& worker : workers) worker.join();
    ASSERT_EQ(faults, 0);
    for (int r = 0; r < rounds; ++r) {
        int added = 0;
        TableEntry stored;
        ASSERT_TRUE(first->findGame("race" + std::to_string(r), stored));
        for (const AddOutcome& outcome : outcomes[r]) {
            added += outcome.added;
            expectSameEntry(outcome.entry, stored);
        }
        EXPECT_EQ(added, 1) << "round " << r;
    }
    EXPECT_EQ(first->topGames(100, GameList::Open).size(), static_cast<size_t>(rounds));
}

// Best first; equal scores in the order they arrived. Rank counts the same way.
TEST(Store, RanksBestFirstWithTiesInOrderOfArrival) {
    auto store = openFresh();
    ASSERT_TRUE(store);
    const std::vector<std::pair<std::string, int64_t>> arrivals = {
        {"g1", 300}, {"g2", 900}, {"g3", 300}, {"g4", 0}, {"g5", 900}, {"g6", 5000000000}, {"g7", 300}, {"g8", 150},
    };
    std::vector<std::pair<std::string, int64_t>> sorted;
    for (const auto& [id, score] : arrivals) {
        int64_t expectedRank = 1;
        for (const auto& earlier : sorted) expectedRank += earlier.second >= score;
        AddOutcome outcome = addGame(*store, game(id, score), id);
        EXPECT_TRUE(outcome.added);
        EXPECT_EQ(outcome.rank, expectedRank) << id;
        sorted.push_back({id, score});
    }
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    std::vector<std::string> best;
    for (const auto& entry : sorted) best.push_back(entry.first);
    EXPECT_EQ(best, (std::vector<std::string>{"g6", "g2", "g5", "g1", "g3", "g7", "g8", "g4"}));

    for (size_t count : {1u, 3u, 5u, 8u, 20u}) {
        std::vector<std::string> wanted(best.begin(), best.begin() + std::min(count, best.size()));
        EXPECT_EQ(idsOf(store->topGames(static_cast<int>(count), GameList::Open)), wanted) << count;
    }
    std::vector<TableEntry> top = store->topGames(1, GameList::Open);
    ASSERT_EQ(top.size(), 1u);
    expectSameEntry(top[0], game("g6", 5000000000));

    // A game sent again answers with its rank now, behind the ones that arrived since.
    EXPECT_EQ(addGame(*store, game("g1", 300), "g1").rank, 4);
    EXPECT_EQ(addGame(*store, game("g7", 300), "g7").rank, 6);
}

// Names and ids reach the database as bound parameters: quotes and SQL are kept as written.
TEST(Store, KeepsTextVerbatim) {
    auto store = openFresh();
    ASSERT_TRUE(store);
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"'); DROP TABLE games; --", "Robert'); DROP TABLE games;--"},
        {"x' OR '1'='1", "\" OR \"\"=\""},
        {"%_\\", "100% _under_ \\back\\"},
        {"$1::text", "$$ dollar $$"},
        {"E'\\x00'", "/* c */ ; SELECT 1"},
        {"ünï", "Zoë 東京 🚀"},
    };
    int64_t score = 1000;
    for (const auto& [id, name] : cases) {
        TableEntry wanted = game(id, score--, name);
        AddOutcome outcome = addGame(*store, wanted, id + name);
        EXPECT_TRUE(outcome.added) << id;
        expectSameEntry(outcome.entry, wanted);
        TableEntry found;
        ASSERT_TRUE(store->findGame(id, found)) << id;
        expectSameEntry(found, wanted);
        std::string replay;
        ASSERT_TRUE(store->findReplay(id, replay));
        EXPECT_EQ(replay, id + name);
    }
    std::vector<TableEntry> top = store->topGames(100, GameList::Open);
    ASSERT_EQ(top.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(top[i].name, cases[i].second);
}

TEST(Store, ReturnsReplaysByteForByte) {
    auto store = openFresh();
    ASSERT_TRUE(store);
    std::string everyByte;
    for (int round = 0; round < 4; ++round)
        for (int value = 0; value < 256; ++value) everyByte.push_back(static_cast<char>(value));
    std::string large(3 << 20, '\0');
    std::mt19937 random(22);
    for (char& byte : large) byte = static_cast<char>(random());
    const std::vector<std::pair<std::string, std::string>> replays = {
        {"every-byte", everyByte},
        {"nuls", std::string(1000, '\0')},
        {"nul-first", std::string("\0\\x41'\"", 6)},
        {"empty", ""},
        {"large", large},
    };
    for (const auto& [id, replay] : replays) addGame(*store, game(id, 10), replay);
    for (const auto& [id, replay] : replays) {
        std::string found;
        ASSERT_TRUE(store->findReplay(id, found)) << id;
        EXPECT_EQ(found.size(), replay.size()) << id;
        EXPECT_TRUE(found == replay) << id;
    }
}

// More requests at once than a database takes connections (the test's PostgreSQL takes 40): they
// wait their turn rather than fail.
TEST(Store, ManyRequestsAtOnceAllAnswered) {
    auto store = openFresh();
    ASSERT_TRUE(store);
    const int threads = 48, each = 4;
    std::atomic<int> faults{0};
    std::vector<std::thread> requests;
    for (int t = 0; t < threads; ++t) {
        requests.emplace_back([&, t] {
            for (int i = 0; i < each; ++i) {
                try {
                    addGame(*store, game("busy" + std::to_string(t * each + i), i), "r");
                    store->topGames(10, GameList::Open);
                } catch (const StoreFault& fault) {
                    if (faults++ == 0) ADD_FAILURE() << fault.what;
                }
            }
        });
    }
    for (std::thread& request : requests) request.join();
    EXPECT_EQ(faults, 0);
    EXPECT_EQ(store->topGames(1000, GameList::Open).size(), static_cast<size_t>(threads * each));
}

// Servers started together against a database no one has used yet all find the table made. The
// race is short, so it is run on a few new databases.
TEST(Store, ServersStartingTogetherMakeOneTableAndOneTicketKey) {
    for (int round = 0; round < 5; ++round) {
        std::string url = freshStoreUrl();
        const int servers = 6;
        std::vector<std::unique_ptr<Store>> stores(servers);
        std::vector<std::string> errors(servers), keys(servers);
        std::vector<std::thread> starting;
        // Each offers a key of its own as it starts, as a server does.
        for (int s = 0; s < servers; ++s)
            starting.emplace_back([&, s] {
                stores[s] = openUrl(url, errors[s]);
                if (stores[s]) keys[s] = stores[s]->ticketKey("key of server " + std::to_string(s));
            });
        for (std::thread& thread : starting) thread.join();
        EXPECT_EQ(std::count(keys.begin(), keys.end(), keys[0]), servers) << "round " << round;
        EXPECT_EQ(keys[0].rfind("key of server ", 0), 0u);
        for (int s = 0; s < servers; ++s) {
            ASSERT_TRUE(stores[s]) << "round " << round << ": " << errors[s];
            EXPECT_TRUE(addGame(*stores[s], game("server" + std::to_string(s), s), "r").added);
        }
        for (int s = 0; s < servers; ++s)
            EXPECT_EQ(stores[s]->topGames(100, GameList::Open).size(), static_cast<size_t>(servers));
    }
}

TicketCommit commitOf(const std::string& ticket, const std::string& digest, int64_t committed) {
    TicketCommit c;
    c.ticket = ticket;
    c.digest = digest;
    c.seed = 4000000000u;  // past a signed 32-bit number
    c.issued = 1797000000000;
    c.committed = committed;
    return c;
}

TEST(Store, ATicketCommitsOneReplay) {
    auto store = openFresh();
    ASSERT_TRUE(store);
    TicketCommit first = commitOf("t1", "d1", 1797000005000), stored;
    ASSERT_TRUE(store->addCommit(first, stored));
    EXPECT_EQ(stored.seed, first.seed);
    EXPECT_EQ(stored.issued, first.issued);
    // Again, or with another digest: the first stamp stands.
    for (const std::string& digest : {"d1", "d2"}) {
        SCOPED_TRACE(digest);
        EXPECT_FALSE(store->addCommit(commitOf("t1", digest, 1797000009000), stored));
        EXPECT_EQ(stored.digest, "d1");
        EXPECT_EQ(stored.committed, first.committed);
    }
    ASSERT_TRUE(store->addCommit(commitOf("t2", "d1", 1797000006000), stored));
    std::vector<TicketCommit> commits = store->commitsOf("d1");
    ASSERT_EQ(commits.size(), 2u);
    EXPECT_EQ(commits[0].ticket, "t1");
    EXPECT_EQ(commits[1].ticket, "t2");
    EXPECT_TRUE(store->commitsOf("d2").empty());
    // Commits made later after their ticket than any game could rank go; the others stay.
    EXPECT_EQ(store->dropLateCommits(5500), 1);
    commits = store->commitsOf("d1");
    ASSERT_EQ(commits.size(), 1u);
    EXPECT_EQ(commits[0].ticket, "t1");
    EXPECT_EQ(store->dropLateCommits(5500), 0);
}

TEST(Store, ATicketRanksOneGameAndEachListRanksApart) {
    auto store = openFresh();
    ASSERT_TRUE(store);
    TableEntry ranked = game("ranked", 100), again = game("again", 900), open = game("open", 500);
    ranked.list = again.list = GameList::Ranked;
    ranked.ticket = again.ticket = "t1";
    open.reason = "no ticket";
    // An open game of the same score, kept first, ranks in its list alone.
    TableEntry tie = game("tie", 100);
    tie.reason = "no ticket";
    EXPECT_EQ(addGame(*store, tie, "t").rank, 1);
    AddOutcome first = addGame(*store, ranked, "r");
    EXPECT_EQ(first.entry.list, GameList::Ranked);
    EXPECT_EQ(first.rank, 1);
    AddOutcome second = addGame(*store, again, "a");
    EXPECT_TRUE(second.added);
    EXPECT_EQ(second.entry.list, GameList::Open);
    EXPECT_EQ(second.entry.reason, "its ticket ranked another game");
    EXPECT_EQ(second.rank, 1);
    EXPECT_EQ(addGame(*store, open, "o").rank, 2);
    // The ranked game sent again is the entry kept, still ranked.
    AddOutcome repeated = addGame(*store, ranked, "r");
    EXPECT_FALSE(repeated.added);
    EXPECT_EQ(repeated.entry.list, GameList::Ranked);
    EXPECT_EQ(idsOf(store->topGames(10, GameList::Ranked)), std::vector<std::string>{"ranked"});
    EXPECT_EQ(idsOf(store->topGames(10, GameList::Open)), (std::vector<std::string>{"again", "open", "tie"}));
    TableEntry found;
    ASSERT_TRUE(store->findGame("again", found));
    EXPECT_EQ(found.reason, "its ticket ranked another game");
}

bool isPostgres() { return environment("TILTSHOT_STORE_KIND") == "postgresql"; }

// Runs SQL on the store's database past the store; false with `error` set when it is refused.
bool runDirectly(const std::string& url, const std::string& sql, std::string& error) {
    if (isPostgres()) {
        PGconn* connection = PQconnectdb(url.c_str());
        // The string may hold several statements: PQexec stops at the first that fails and returns
        // its result, or else the last one's. Only SQL that returns no rows counts as done, since
        // a SELECT would give PGRES_TUPLES_OK.
        PGresult* result = PQexec(connection, sql.c_str());
        bool done = PQresultStatus(result) == PGRES_COMMAND_OK;
        // Copied before PQfinish, because the message belongs to the connection and goes with it.
        error = PQerrorMessage(connection);
        PQclear(result);
        PQfinish(connection);
        return done;
    }
    sqlite3* db = nullptr;
    char* message = nullptr;
    // Dropping seven characters removes the leading sqlite: and leaves the path. sqlite3_open
    // creates a missing file, so a test can make an old table before any store has opened it.
    bool done = sqlite3_open(url.substr(7).c_str(), &db) == SQLITE_OK &&
                sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK;
    error = message ? message : "";
    // sqlite3_free accepts null. The close is needed even after a failed open, which normally
    // still hands back a handle.
    sqlite3_free(message);
    sqlite3_close(db);
    return done;
}

// A row with each column left out in turn is refused by the database itself, in either store: the
// games' and their replays'.
void expectEveryColumnRequired(const std::string& url) {
    struct Table {
        std::string name, key;
        std::vector<std::pair<std::string, std::string>> columns;
    };
    const Table tables[] = {
        {"games", "id", {{"name", "'n'"}, {"score", "1"}, {"wave", "1"}, {"date", "'2026-12-17'"}, {"version", "'1.0.0'"}}},
        {"replays", "seq", {{"replay", "''"}}},
    };
    int row = 1000000;
    for (const Table& table : tables)
        for (size_t left = 0; left < table.columns.size(); ++left) {
            SCOPED_TRACE(table.name + " without " + table.columns[left].first);
            std::string names = table.key,
                        values = table.key == "id" ? "'without-" + table.columns[left].first + "'" : std::to_string(++row);
            for (size_t c = 0; c < table.columns.size(); ++c) {
                if (c == left) continue;
                names += ", " + table.columns[c].first;
                values += ", " + table.columns[c].second;
            }
            std::string error;
            EXPECT_FALSE(runDirectly(url, "INSERT INTO " + table.name + " (" + names + ") VALUES (" + values + ")", error));
            std::transform(error.begin(), error.end(), error.begin(), [](unsigned char c) { return std::tolower(c); });
            EXPECT_NE(error.find("null"), std::string::npos) << error;
        }
}

TEST(Store, EveryColumnIsRequired) {
    std::string url;
    auto store = openFresh(&url);
    ASSERT_TRUE(store);
    expectEveryColumnRequired(url);
}

// Tables made by older servers took NULLs in PostgreSQL: a server opening one requires every
// column from then on, and keeps the games it holds.
// The table as the server before the two lists made it: its games had no ticket.
TEST(Store, GamesFromBeforeTheListsAreOpen) {
    // Only the URL is made here, not a store, because the old table has to be in place before a
    // store first opens the database.
    std::string url = freshStoreUrl(), error;
    std::string table = isPostgres()
                            ? "CREATE TABLE games (seq bigserial PRIMARY KEY, id text UNIQUE NOT NULL, game text,"
                              " hidden boolean NOT NULL DEFAULT false, name text NOT NULL, score bigint NOT NULL,"
                              " wave int NOT NULL, date text NOT NULL, version text NOT NULL, replay bytea NOT NULL);"
                            : "CREATE TABLE games (seq INTEGER PRIMARY KEY AUTOINCREMENT, id TEXT UNIQUE NOT NULL,"
                              " game TEXT, hidden INTEGER NOT NULL DEFAULT 0, name TEXT NOT NULL, score BIGINT NOT NULL,"
                              " wave INT NOT NULL, date TEXT NOT NULL, version TEXT NOT NULL, replay BLOB NOT NULL);";
    ASSERT_TRUE(runDirectly(url,
                            table +
                                "INSERT INTO games (id, game, name, score, wave, date, version, replay)"
                                " VALUES ('old', 'old', 'pilot', 300, 4, '2026-12-16', '1.0.0', 'bytes')",
                            error))
        << error;
    // The first start meets the old table and the second the table as the first start left it;
    // both must give the same answers. Each store is destroyed at the end of its pass, before the
    // next one opens.
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start ? "started again" : "first start");
        auto store = openUrl(url, error);
        ASSERT_TRUE(store) << error;
        TableEntry found;
        ASSERT_TRUE(store->findGame("old", found));
        EXPECT_EQ(found.list, GameList::Open);
        EXPECT_EQ(found.reason, "no ticket");
        EXPECT_EQ(idsOf(store->topGames(10, GameList::Open)), std::vector<std::string>{"old"});
        EXPECT_TRUE(store->topGames(10, GameList::Ranked).empty());
    }
}

TEST(Store, AnOlderTableIsMadeToRequireEveryColumn) {
    if (!isPostgres()) GTEST_SKIP() << "SQLite's table always required every column";
    std::string url = freshStoreUrl(), error;
    // Here only the id is declared NOT NULL besides the key. The row has a value in every column,
    // so no stored NULL stands in the way of the stricter rule.
    ASSERT_TRUE(runDirectly(url,
                            "CREATE TABLE games (seq bigserial PRIMARY KEY, id text UNIQUE NOT NULL, name text,"
                            " score bigint, wave int, date text, version text, replay bytea);"
                            "CREATE INDEX games_by_rank ON games (score DESC, seq ASC);"
                            "INSERT INTO games (id, name, score, wave, date, version, replay)"
                            " VALUES ('old', 'pilot', 300, 4, '2026-12-16', '1.0.0', 'bytes')",
                            error))
        << error;
    auto store = openUrl(url, error);
    ASSERT_TRUE(store) << error;
    TableEntry found;
    ASSERT_TRUE(store->findGame("old", found));
    // game() gives the values inserted above, wave 4 included (300 / 100 + 1), so this shows the
    // row came through the change intact.
    expectSameEntry(found, game("old", 300));
    expectEveryColumnRequired(url);
    std::string again;
    // The first store is still open here, so the table has to open again while another server is
    // using it.
    auto second = openUrl(url, again);
    EXPECT_TRUE(second) << "a server opening it later: " << again;
}

// The table as it stood before replays were kept apart, its steps not yet numbered: its games and
// their replays are found, the list's rows hold no replay, and a second start takes no step again.
TEST(Store, ReplaysKeptInTheGamesRowsMoveApart) {
    std::string url = freshStoreUrl(), error;
    std::string table = isPostgres()
                            ? "CREATE TABLE games (seq bigserial PRIMARY KEY, id text UNIQUE NOT NULL, game text,"
                              " hidden boolean NOT NULL DEFAULT false, name text NOT NULL, score bigint NOT NULL,"
                              " wave int NOT NULL, date text NOT NULL, version text NOT NULL, replay bytea NOT NULL,"
                              " list text NOT NULL DEFAULT 'open', reason text NOT NULL DEFAULT 'no ticket', ticket text);"
                            : "CREATE TABLE games (seq INTEGER PRIMARY KEY AUTOINCREMENT, id TEXT UNIQUE NOT NULL,"
                              " game TEXT, hidden INTEGER NOT NULL DEFAULT 0, name TEXT NOT NULL, score BIGINT NOT NULL,"
                              " wave INT NOT NULL, date TEXT NOT NULL, version TEXT NOT NULL, replay BLOB NOT NULL,"
                              " list TEXT NOT NULL DEFAULT 'open', reason TEXT NOT NULL DEFAULT 'no ticket', ticket TEXT);";
    ASSERT_TRUE(runDirectly(url,
                            table +
                                "INSERT INTO games (id, game, name, score, wave, date, version, replay, list, reason, ticket)"
                                " VALUES ('low', 'low', 'pilot', 100, 2, '2026-12-16', '1.0.0', 'low bytes', 'open',"
                                " 'no ticket', NULL),"
                                " ('high', 'high', 'pilot', 900, 10, '2026-12-16', '1.0.0', 'high bytes', 'ranked', '', 't1')",
                            error))
        << error;
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start ? "started again" : "first start");
        auto store = openUrl(url, error);
        ASSERT_TRUE(store) << error;
        EXPECT_EQ(idsOf(store->topGames(10, GameList::Ranked)), std::vector<std::string>{"high"});
        EXPECT_EQ(idsOf(store->topGames(10, GameList::Open)),
                  (start ? std::vector<std::string>{"new", "low"} : std::vector<std::string>{"low"}));
        std::string replay;
        ASSERT_TRUE(store->findReplay("high", replay));
        EXPECT_EQ(replay, "high bytes");
        ASSERT_TRUE(store->findReplay("low", replay));
        EXPECT_EQ(replay, "low bytes");
        EXPECT_EQ(store->replayBytes(), start ? 28 : 19);
        // A new game after the move keeps its replay beside the old ones.
        if (start == 0) ASSERT_TRUE(addGame(*store, game("new", 500), "new bytes").added);
        ASSERT_TRUE(store->findReplay("new", replay));
        EXPECT_EQ(replay, "new bytes");
    }
    EXPECT_FALSE(runDirectly(url, "UPDATE games SET replay = replay WHERE 1 = 0", error)) << "the games' rows still hold replays";
}

// A table a newer server moved past what this one knows is left alone, not opened.
TEST(Store, ATableFromANewerServerIsNotOpened) {
    std::string url;
    ASSERT_TRUE(openFresh(&url));
    std::string error;
    ASSERT_TRUE(runDirectly(url, isPostgres() ? "UPDATE schema_version SET version = 99" : "PRAGMA user_version = 99", error))
        << error;
    EXPECT_FALSE(openUrl(url, error));
    EXPECT_NE(error.find("newer server"), std::string::npos) << error;
}

// Games nobody will see do not fill the disk: past the best few of the open list, each new open
// game pushes the lowest out with its replay, itself when it is the lowest; ranked games, those
// under review and hidden ones stay whatever they score.
TEST(Store, TheOpenListKeepsItsBestAndNothingElseGoes) {
    auto store = openFresh();
    ASSERT_TRUE(store);
    const int keep = 3;
    TableEntry ranked = game("ranked", 0), review = game("review", 0), hidden = game("hidden", 0);
    ranked.list = GameList::Ranked;
    ranked.ticket = "t1";
    review.list = GameList::Review;
    review.ticket = "t2";
    for (const TableEntry& entry : {ranked, review, hidden}) ASSERT_TRUE(addGame(*store, entry, "kept", keep).added);
    TableEntry found;
    ASSERT_TRUE(store->setHidden("hidden", true, "test", found));
    for (int score : {50, 40, 30}) EXPECT_EQ(addGame(*store, game("o" + std::to_string(score), score), "open", keep).droppedBytes, 0);

    struct Arrival {
        std::string id;
        int64_t score;
        std::string gone;  // the open game it pushes out
    };
    const Arrival arrivals[] = {
        {"o20", 20, "o20"},  // the lowest: it goes at once
        {"o100", 100, "o30"},
        {"o40again", 40, "o40again"},  // a tie comes after the game it ties with
    };
    for (const Arrival& arrival : arrivals) {
        SCOPED_TRACE(arrival.id);
        const std::string replay = arrival.id + " replay";
        KeptInList kept = addGame(*store, game(arrival.id, arrival.score), replay, keep);
        EXPECT_TRUE(kept.added);
        std::string goneReplay = arrival.gone == arrival.id ? replay : arrival.gone == "o30" ? "open" : "";
        EXPECT_EQ(kept.droppedBytes, (int64_t)goneReplay.size());
        std::string bytes;
        EXPECT_FALSE(store->findGame(arrival.gone, found));
        EXPECT_FALSE(store->findReplay(arrival.gone, bytes));
    }
    EXPECT_EQ(idsOf(store->topGames(10, GameList::Open)), (std::vector<std::string>{"o100", "o50", "o40"}));
    // A flood of games scoring nothing leaves the store as it was.
    int64_t before = store->replayBytes();
    for (int i = 0; i < 40; ++i) addGame(*store, game("zero" + std::to_string(i), 0), std::string(1000, 'z'), keep);
    EXPECT_EQ(store->replayBytes(), before);
    // The same game again is the entry there, and pushes nothing out.
    EXPECT_EQ(addGame(*store, game("o40", 40), "open", keep).droppedBytes, 0);
    EXPECT_EQ(idsOf(store->topGames(10, GameList::Open)), (std::vector<std::string>{"o100", "o50", "o40"}));
    for (const char* id : {"ranked", "review", "hidden"}) {
        SCOPED_TRACE(id);
        std::string bytes;
        EXPECT_TRUE(store->findGame(id, found));
        ASSERT_TRUE(store->findReplay(id, bytes));
        EXPECT_EQ(bytes, "kept");
    }
}

TEST(Store, ADatabaseThatCannotBeReachedIsAnErrorNotAStore) {
    const std::string secret = "not-for-logs";
    // Neither place can be opened: a loopback port where no database is expected, with a time
    // limit on connecting, and a file in a directory that does not exist.
    std::string url = environment("TILTSHOT_STORE_KIND") == "postgresql"
                          ? "postgresql://tiltshot:" + secret + "@127.0.0.1:1/tiltshot?connect_timeout=5"
                          : "sqlite:/nonexistent-" + secret + "/table.db";
    std::string error;
    EXPECT_FALSE(openUrl(url, error));
    EXPECT_FALSE(error.empty());
    // Only in the PostgreSQL URL is the secret a password, which the error must not repeat. For
    // SQLite it is merely part of a path.
    if (environment("TILTSHOT_STORE_KIND") == "postgresql") EXPECT_EQ(error.find(secret), std::string::npos) << error;
}

// The database stops as in a crash: every call fails with StoreFault, nothing crashes, and once
// it is back the same store answers again with every game it had acknowledged.
TEST(Store, ADatabaseThatGoesAwayIsAFaultThenComesBack) {
    std::string pause = environment("TILTSHOT_STORE_PAUSE"), resume = environment("TILTSHOT_STORE_RESUME");
    if (pause.empty() || resume.empty()) GTEST_SKIP() << "this store cannot be stopped from outside";
    auto store = openFresh();
    ASSERT_TRUE(store);
    // Several pooled connections, each of which the stop breaks.
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t) readers.emplace_back([&] { store->topGames(10, GameList::Open); });
    for (std::thread& reader : readers) reader.join();
    TableEntry acknowledged = game("before", 700);
    ASSERT_TRUE(addGame(*store, acknowledged, "kept").added);

    ASSERT_EQ(std::system(pause.c_str()), 0);
    // A long outage: more connects fail than the pool holds connections, and each gives its place back.
    for (int i = 0; i < 40; ++i) EXPECT_FALSE(store->healthy());
    TableEntry found;
    std::string replay;
    EXPECT_THROW(addGame(*store, game("during", 800), "lost"), StoreFault);
    EXPECT_THROW(store->topGames(10, GameList::Open), StoreFault);
    EXPECT_THROW(store->findGame("before", found), StoreFault);
    EXPECT_THROW(store->findReplay("before", replay), StoreFault);

    ASSERT_EQ(std::system(resume.c_str()), 0);
    EXPECT_TRUE(store->healthy());
    ASSERT_TRUE(store->findGame("before", found));
    expectSameEntry(found, acknowledged);
    ASSERT_TRUE(store->findReplay("before", replay));
    EXPECT_EQ(replay, "kept");
    EXPECT_TRUE(addGame(*store, game("after", 900), "new").added);
    EXPECT_EQ(idsOf(store->topGames(10, GameList::Open)), (std::vector<std::string>{"after", "before"}));
}

}  // namespace
