// The world table in PostgreSQL, shared by every server process that names the same database.
// Each call takes a connection from a small pool and gives it back; the database holds all the
// state, so any number of servers behind a load balancer see one table.
#include "server/store/store.h"

#include <libpq-fe.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

// Several servers may start at once against a new database: one at a time creates the schema.
const char* const schemaLockKey = "7395061112";

// The same columns as the SQLite store's, every one required.
const char* const schemaStatements[] = {
    "CREATE TABLE IF NOT EXISTS games ("
    " seq bigserial PRIMARY KEY,"
    " id text UNIQUE NOT NULL,"
    " game text,"  // the game's name; null only in rows kept before games were named
    " hidden boolean NOT NULL DEFAULT false,"
    " name text NOT NULL,"
    " score bigint NOT NULL,"
    " wave int NOT NULL,"
    " date text NOT NULL,"
    " version text NOT NULL,"
    " replay bytea NOT NULL,"
    " list text NOT NULL DEFAULT 'open',"
    " reason text NOT NULL DEFAULT 'no ticket',"
    " ticket text)",
    "CREATE INDEX IF NOT EXISTS games_by_rank ON games (score DESC, seq ASC)",
    "CREATE INDEX IF NOT EXISTS games_by_game ON games (game)",
    "CREATE INDEX IF NOT EXISTS games_by_list ON games (list, score DESC, seq ASC)",
    // One ticket ranks one game.
    "CREATE UNIQUE INDEX IF NOT EXISTS games_by_ticket ON games (ticket)",
    // The key every server signs tickets with: one row, made by the first server to start.
    "CREATE TABLE IF NOT EXISTS ticket_key (id int PRIMARY KEY CHECK (id = 1), key bytea NOT NULL)",
    // A replay's digest stamped under its ticket, one per ticket.
    "CREATE TABLE IF NOT EXISTS commits (ticket text PRIMARY KEY, digest text NOT NULL, seed bigint NOT NULL,"
    " issued bigint NOT NULL, committed bigint NOT NULL)",
    "CREATE INDEX IF NOT EXISTS commits_by_digest ON commits (digest)",
    // Every hide and show, with the operator's reason.
    "CREATE TABLE IF NOT EXISTS moderation (seq bigserial PRIMARY KEY, id text NOT NULL, action text NOT NULL,"
    " reason text NOT NULL, at timestamptz NOT NULL DEFAULT now())",
    // One row /healthz writes, so "healthy" means the table can take a game, not only be read.
    "CREATE TABLE IF NOT EXISTS health (id int PRIMARY KEY, checked bigint NOT NULL)",
};

// A table from before games were named by what they are, or could be hidden, gets the two columns
// (checked first, as below); its rows are named at start (nameOldGames).
const char* const hasGameColumn =
    "SELECT count(*) FROM pg_attribute WHERE attrelid = 'games'::regclass AND attname = 'game' AND NOT attisdropped";
const char* const addedColumns =
    "ALTER TABLE games ADD COLUMN game text, ADD COLUMN hidden boolean NOT NULL DEFAULT false";
// A table from before the ranked list: its games had no ticket, so they are open.
const char* const hasListColumn =
    "SELECT count(*) FROM pg_attribute WHERE attrelid = 'games'::regclass AND attname = 'list' AND NOT attisdropped";
const char* const listColumns =
    "ALTER TABLE games ADD COLUMN list text NOT NULL DEFAULT 'open',"
    " ADD COLUMN reason text NOT NULL DEFAULT 'no ticket', ADD COLUMN ticket text";

// Tables made by older servers allowed NULL in all but seq and id, though no server ever wrote
// one: the first server of this version to start on such a table requires every column.
const char* const nullableColumns =
    "SELECT count(*) FROM pg_attribute WHERE attrelid = 'games'::regclass AND attnum > 0"
    " AND NOT attisdropped AND NOT attnotnull AND attname NOT IN ('game', 'ticket')";
const char* const requireEveryColumn =
    "ALTER TABLE games ALTER COLUMN name SET NOT NULL, ALTER COLUMN score SET NOT NULL,"
    " ALTER COLUMN wave SET NOT NULL, ALTER COLUMN date SET NOT NULL, ALTER COLUMN version SET NOT NULL,"
    " ALTER COLUMN replay SET NOT NULL";

// How long a statement may run when neither the URL (options=-c statement_timeout=...) nor the
// database or role settings say: a database that stops answering fails the request (503) rather
// than holding its connection for ever.
const char* const defaultStatementTimeout =
    "SELECT set_config('statement_timeout', '10s', false) WHERE current_setting('statement_timeout') = '0'";

// How long a request waits for a free connection when the URL's connect_timeout is 0 (no limit).
const int defaultWaitSeconds = 10;

struct Statement {
    const char* name;
    const char* sql;
    int parameters;
};

// Prepared on every new connection; the replay goes in and out as raw bytes.
const Statement statements[] = {
    // Nothing when the id, or the ticket, is taken already.
    {"add_game",
     "INSERT INTO games (id, game, name, score, wave, date, version, list, reason, ticket, replay)"
     " VALUES ($1, $1, $2, $3::bigint, $4::int, $5, $6, $7, $8, NULLIF($9, ''), $10::bytea)"
     " ON CONFLICT DO NOTHING RETURNING seq",
     10},
    {"ranked_game",
     "SELECT g.name, g.score, g.wave, g.date, g.version,"
     " 1 + (SELECT count(*) FROM games o WHERE NOT o.hidden AND o.list = g.list AND o.score > g.score)"
     " + (SELECT count(*) FROM games o WHERE NOT o.hidden AND o.list = g.list AND o.score = g.score"
     " AND o.seq < g.seq),"
     " g.id, g.hidden, g.list, g.reason, g.ticket"
     " FROM games g WHERE g.id = $1 OR g.game = $1 ORDER BY g.seq LIMIT 1",
     1},
    {"top_games",
     "SELECT id, name, score, wave, date, version, hidden, list, reason, ticket FROM games"
     " WHERE NOT hidden AND list = $2 ORDER BY score DESC, seq ASC LIMIT $1::int",
     2},
    {"find_game",
     "SELECT id, name, score, wave, date, version, hidden, list, reason, ticket FROM games"
     " WHERE id = $1 OR game = $1 ORDER BY seq LIMIT 1",
     1},
    {"keep_key", "INSERT INTO ticket_key (id, key) VALUES (1, $1::bytea) ON CONFLICT DO NOTHING", 1},
    {"read_key", "SELECT key FROM ticket_key WHERE id = 1", 0},
    {"add_commit",
     "INSERT INTO commits (ticket, digest, seed, issued, committed)"
     " VALUES ($1, $2, $3::bigint, $4::bigint, $5::bigint) ON CONFLICT (ticket) DO NOTHING",
     5},
    {"commit_by_ticket", "SELECT ticket, digest, seed, issued, committed FROM commits WHERE ticket = $1", 1},
    {"commits_by_digest",
     "SELECT ticket, digest, seed, issued, committed FROM commits WHERE digest = $1 ORDER BY committed LIMIT 16", 1},
    {"replay_bytes", "SELECT coalesce(sum(length(replay)), 0) FROM games", 0},
    {"drop_late_commits", "DELETE FROM commits WHERE committed - issued > $1::bigint", 1},
    {"find_replay", "SELECT replay FROM games WHERE id = $1 OR game = $1 ORDER BY seq LIMIT 1", 1},
    // Either word settles a game under review: shown, it is ranked.
    {"set_hidden",
     "UPDATE games SET hidden = $2::boolean,"
     " list = CASE WHEN list = 'under review' AND NOT $2::boolean THEN 'ranked' ELSE list END WHERE id = $1",
     2},
    {"log_moderation", "INSERT INTO moderation (id, action, reason) VALUES ($1, $2, $3)", 3},
    {"unnamed_games", "SELECT id, replay FROM games WHERE game IS NULL LIMIT $1::int", 1},
    {"name_game", "UPDATE games SET game = $2 WHERE id = $1 AND game IS NULL", 2},
};

struct Result {
    PGresult* result;
    explicit Result(PGresult* r) : result(r) {}
    ~Result() { PQclear(result); }
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;
    bool ok() const {
        ExecStatusType status = PQresultStatus(result);
        return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
    }
    int rows() const { return PQntuples(result); }
    std::string text(int row, int column) const {
        return std::string(PQgetvalue(result, row, column), PQgetlength(result, row, column));
    }
    int64_t number(int row, int column) const { return std::strtoll(PQgetvalue(result, row, column), nullptr, 10); }
};

std::string oneLine(const char* message) {
    std::string text = message ? message : "";
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    for (char& c : text)
        if (c == '\n') c = ' ';
    return text;
}

// A lost connection, as opposed to a query the database refused.
struct ConnectionLost {};

void ignoreNotice(void*, const char*) {}

PGconn* openConnection(const std::string& url) {
    // Keywords later in the list win: the URL may set its own timeout; the encoding is ours.
    const char* keywords[] = {"connect_timeout", "application_name", "dbname", "client_encoding", nullptr};
    const char* values[] = {"10", "tiltshot-server", url.c_str(), "UTF8", nullptr};
    PGconn* connection = PQconnectdbParams(keywords, values, 1);
    // "relation already exists, skipping" and the like would break the log's one line a request.
    PQsetNoticeProcessor(connection, ignoreNotice, nullptr);
    return connection;
}

// The connect_timeout the connection was made with (the URL's, else our 10 s), as the longest a
// request waits for a free connection; never a wait without end.
int connectTimeout(PGconn* connection) {
    int seconds = 0;
    PQconninfoOption* options = PQconninfo(connection);
    for (PQconninfoOption* option = options; option && option->keyword; ++option)
        if (std::strcmp(option->keyword, "connect_timeout") == 0 && option->val) seconds = std::atoi(option->val);
    PQconninfoFree(options);
    return seconds > 0 ? seconds : defaultWaitSeconds;
}

struct PostgresStore final : Store {
    std::string url;
    // At most this many connections a server: the database's max_connections is shared by every
    // server, and requests past it wait for a connection, for as long as the URL's connect_timeout,
    // rather than fail at once. The server's sixteenth is the day's and the names' tables' own
    // (postgres_days.cpp).
    static constexpr int mostOpen = 15;
    std::chrono::seconds longestWait{defaultWaitSeconds};
    std::mutex poolLock;
    std::condition_variable released;
    std::vector<PGconn*> idle;
    int open = 0;  // idle ones, those in use and those being opened

    ~PostgresStore() override {
        for (PGconn* connection : idle) PQfinish(connection);
    }

    // Null and `error` set when the database cannot be reached or the statements not prepared.
    PGconn* connect(std::string& error) {
        PGconn* connection = openConnection(url);
        if (PQstatus(connection) != CONNECTION_OK) {
            error = oneLine(PQerrorMessage(connection));
            PQfinish(connection);
            return nullptr;
        }
        Result timed(PQexec(connection, defaultStatementTimeout));
        bool ready = timed.ok();
        for (const Statement& statement : statements) {
            if (!ready) break;
            Result prepared(PQprepare(connection, statement.name, statement.sql, statement.parameters, nullptr));
            ready = prepared.ok();
        }
        if (!ready) {
            error = oneLine(PQerrorMessage(connection));
            PQfinish(connection);
            return nullptr;
        }
        return connection;
    }

    // A pooled connection, or a new one when none is idle or `fresh` asks for one.
    PGconn* take(bool fresh) {
        PGconn* replaced = nullptr;
        {
            std::unique_lock<std::mutex> hold(poolLock);
            if (!released.wait_for(hold, longestWait, [&] { return !idle.empty() || open < mostOpen; }))
                throw StoreFault{"PostgreSQL: all " + std::to_string(mostOpen) + " connections stayed busy for " +
                                 std::to_string(longestWait.count()) + " s"};
            if (!fresh && !idle.empty()) {
                PGconn* connection = idle.back();
                idle.pop_back();
                return connection;
            }
            if (open < mostOpen) {
                ++open;
            } else {
                replaced = idle.back();
                idle.pop_back();
            }
        }
        PQfinish(replaced);
        std::string error;
        PGconn* connection = connect(error);
        if (!connection) {
            closed(nullptr);
            throw StoreFault{"PostgreSQL: " + error};
        }
        return connection;
    }

    void closed(PGconn* connection) {
        PQfinish(connection);
        {
            std::lock_guard<std::mutex> hold(poolLock);
            --open;
        }
        released.notify_one();
    }

    // After one connection was lost the idle ones most likely were too (the database restarted).
    void dropIdle() {
        std::vector<PGconn*> dropped;
        {
            std::lock_guard<std::mutex> hold(poolLock);
            dropped.swap(idle);
        }
        for (PGconn* connection : dropped) closed(connection);
    }

    void giveBack(PGconn* connection) {
        if (PQstatus(connection) != CONNECTION_OK || PQtransactionStatus(connection) != PQTRANS_IDLE) {
            closed(connection);
            return;
        }
        {
            std::lock_guard<std::mutex> hold(poolLock);
            idle.push_back(connection);
        }
        released.notify_one();
    }

    // Runs `work` on a pooled connection. A pooled connection may have died since it was last
    // used (the database restarted, a proxy dropped it): the work is tried once more on a new one.
    // Every statement here can be repeated safely, the insert included.
    template <typename Work>
    auto withConnection(Work work) -> decltype(work(nullptr)) {
        for (bool fresh : {false, true}) {
            PGconn* connection = take(fresh);
            try {
                auto answer = work(connection);
                giveBack(connection);
                return answer;
            } catch (const ConnectionLost&) {
                std::string message = oneLine(PQerrorMessage(connection));
                closed(connection);
                dropIdle();
                if (fresh) throw StoreFault{"PostgreSQL: " + message};
            } catch (...) {
                giveBack(connection);
                throw;
            }
        }
        throw StoreFault{"PostgreSQL: unreachable"};
    }

    // Runs a prepared statement; text parameters unless `binaryLast`, which sends the last one as
    // raw bytes. `binaryResult` asks for the columns as raw bytes.
    static PGresult* run(PGconn* connection, const char* name, const std::vector<const std::string*>& parameters,
                         bool binaryLast = false, bool binaryResult = false) {
        std::vector<const char*> values;
        std::vector<int> lengths, formats;
        for (const std::string* parameter : parameters) {
            values.push_back(parameter->data());
            lengths.push_back(static_cast<int>(parameter->size()));
            formats.push_back(0);
        }
        if (binaryLast && !formats.empty()) formats.back() = 1;
        PGresult* result = PQexecPrepared(connection, name, static_cast<int>(values.size()), values.data(),
                                          lengths.data(), formats.data(), binaryResult ? 1 : 0);
        ExecStatusType status = PQresultStatus(result);
        if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return result;
        std::string message = oneLine(result ? PQresultErrorMessage(result) : PQerrorMessage(connection));
        PQclear(result);
        if (PQstatus(connection) != CONNECTION_OK) throw ConnectionLost{};
        throw StoreFault{"PostgreSQL: " + message};
    }

    static TableEntry entryAt(const Result& result, int row) {
        TableEntry entry;
        entry.id = result.text(row, 0);
        entry.name = result.text(row, 1);
        entry.score = result.number(row, 2);
        entry.wave = static_cast<int>(result.number(row, 3));
        entry.date = result.text(row, 4);
        entry.version = result.text(row, 5);
        entry.hidden = result.text(row, 6) == "t";
        entry.list = listNamed(result.text(row, 7));
        entry.reason = result.text(row, 8);
        entry.ticket = result.text(row, 9);
        return entry;
    }

    static TicketCommit commitAt(const Result& result, int row) {
        TicketCommit commit;
        commit.ticket = result.text(row, 0);
        commit.digest = result.text(row, 1);
        commit.seed = static_cast<uint32_t>(result.number(row, 2));
        commit.issued = result.number(row, 3);
        commit.committed = result.number(row, 4);
        return commit;
    }

    // Committed on its own, so durable once PostgreSQL answers (synchronous_commit); true when it
    // went in, false when its id or its ticket is taken.
    static bool insert(PGconn* connection, const TableEntry& entry, const std::string& replay) {
        std::string score = std::to_string(entry.score), wave = std::to_string(entry.wave);
        bool ranked = entry.list != GameList::Open;
        std::string list = listName(entry.list), reason = ranked ? "" : entry.reason,
                    ticket = ranked ? entry.ticket : "";
        Result inserted(run(connection, "add_game",
                            {&entry.id, &entry.name, &score, &wave, &entry.date, &entry.version, &list, &reason,
                             &ticket, &replay},
                            true));
        return inserted.rows() == 1;
    }

    AddOutcome addGame(const TableEntry& entry, const std::string& replay) override {
        return withConnection([&](PGconn* connection) {
            AddOutcome outcome;
            outcome.added = insert(connection, entry, replay);
            if (!outcome.added && !entry.ticket.empty()) {
                Result there(run(connection, "ranked_game", {&entry.id}));
                if (there.rows() == 0) {
                    // Not the game, so its ticket: it ranks another game already.
                    TableEntry open = entry;
                    open.list = GameList::Open;
                    open.reason = "its ticket ranked another game";
                    open.ticket.clear();
                    outcome.added = insert(connection, open, replay);
                }
            }
            Result stored(run(connection, "ranked_game", {&entry.id}));
            if (stored.rows() != 1) throw StoreFault{"PostgreSQL: the game just added is not there"};
            outcome.entry.id = stored.text(0, 6);
            outcome.entry.hidden = stored.text(0, 7) == "t";
            outcome.entry.name = stored.text(0, 0);
            outcome.entry.score = stored.number(0, 1);
            outcome.entry.wave = static_cast<int>(stored.number(0, 2));
            outcome.entry.date = stored.text(0, 3);
            outcome.entry.version = stored.text(0, 4);
            outcome.rank = stored.number(0, 5);
            outcome.entry.list = listNamed(stored.text(0, 8));
            outcome.entry.reason = stored.text(0, 9);
            outcome.entry.ticket = stored.text(0, 10);
            return outcome;
        });
    }

    std::vector<TableEntry> topGames(int count, GameList list) override {
        std::string limit = std::to_string(count < 0 ? 0 : count), name = listName(list);
        return withConnection([&](PGconn* connection) {
            Result top(run(connection, "top_games", {&limit, &name}));
            std::vector<TableEntry> entries;
            for (int row = 0; row < top.rows(); ++row) entries.push_back(entryAt(top, row));
            return entries;
        });
    }

    bool findGame(const std::string& id, TableEntry& entry) override {
        return withConnection([&](PGconn* connection) {
            Result found(run(connection, "find_game", {&id}));
            if (found.rows() != 1) return false;
            entry = entryAt(found, 0);
            return true;
        });
    }

    bool findReplay(const std::string& id, std::string& replay) override {
        return withConnection([&](PGconn* connection) {
            Result found(run(connection, "find_replay", {&id}, false, true));
            if (found.rows() != 1) return false;
            replay = found.text(0, 0);
            return true;
        });
    }

    bool setHidden(const std::string& id, bool hidden, const std::string& reason, TableEntry& entry) override {
        const std::string flag = hidden ? "true" : "false", action = hidden ? "hide" : "show";
        return withConnection([&](PGconn* connection) {
            // One transaction: the entry's state and its log line stand or fall together.
            Result begun(PQexec(connection, "BEGIN"));
            if (!begun.ok()) {
                if (PQstatus(connection) != CONNECTION_OK) throw ConnectionLost{};
                throw StoreFault{"PostgreSQL: " + oneLine(PQerrorMessage(connection))};
            }
            try {
                Result found(run(connection, "find_game", {&id}));
                if (found.rows() != 1) {
                    Result ended(PQexec(connection, "ROLLBACK"));
                    return false;
                }
                entry = entryAt(found, 0);
                Result set(run(connection, "set_hidden", {&entry.id, &flag}));
                Result logged(run(connection, "log_moderation", {&entry.id, &action, &reason}));
                Result committed(PQexec(connection, "COMMIT"));
                if (!committed.ok()) throw StoreFault{"PostgreSQL: " + oneLine(PQerrorMessage(connection))};
            } catch (...) {
                Result ended(PQexec(connection, "ROLLBACK"));
                throw;
            }
            settled(entry, hidden);
            return true;
        });
    }

    std::vector<std::pair<std::string, std::string>> unnamedGames(int count) override {
        std::string limit = std::to_string(count);
        return withConnection([&](PGconn* connection) {
            Result rows(run(connection, "unnamed_games", {&limit}, false, true));
            std::vector<std::pair<std::string, std::string>> games;
            for (int row = 0; row < rows.rows(); ++row) games.emplace_back(rows.text(row, 0), rows.text(row, 1));
            return games;
        });
    }

    void nameGames(const std::vector<std::pair<std::string, std::string>>& names) override {
        withConnection([&](PGconn* connection) {
            Result begun(PQexec(connection, "BEGIN"));
            if (!begun.ok()) {
                if (PQstatus(connection) != CONNECTION_OK) throw ConnectionLost{};
                throw StoreFault{"PostgreSQL: " + oneLine(PQerrorMessage(connection))};
            }
            try {
                for (const auto& n : names) Result named(run(connection, "name_game", {&n.first, &n.second}));
                Result committed(PQexec(connection, "COMMIT"));
                if (!committed.ok()) throw StoreFault{"PostgreSQL: " + oneLine(PQerrorMessage(connection))};
            } catch (...) {
                Result ended(PQexec(connection, "ROLLBACK"));
                throw;
            }
            return true;
        });
    }

    std::string ticketKey(const std::string& fresh) override {
        return withConnection([&](PGconn* connection) {
            // Servers starting together: the first insert stands, and every one reads it.
            Result kept(run(connection, "keep_key", {&fresh}, true));
            Result read(run(connection, "read_key", {}, false, true));
            if (read.rows() != 1) throw StoreFault{"PostgreSQL: the ticket key just kept is not there"};
            return read.text(0, 0);
        });
    }

    bool addCommit(const TicketCommit& commit, TicketCommit& stored) override {
        std::string seed = std::to_string(commit.seed), issued = std::to_string(commit.issued),
                    committed = std::to_string(commit.committed);
        return withConnection([&](PGconn* connection) {
            Result added(run(connection, "add_commit", {&commit.ticket, &commit.digest, &seed, &issued, &committed}));
            Result found(run(connection, "commit_by_ticket", {&commit.ticket}));
            if (found.rows() != 1) throw StoreFault{"PostgreSQL: the commit just added is not there"};
            stored = commitAt(found, 0);
            // A repeat after a lost answer finds its own commit: the same as added.
            return std::strtoll(PQcmdTuples(added.result), nullptr, 10) == 1 ||
                   (stored.digest == commit.digest && stored.committed == commit.committed);
        });
    }

    int64_t replayBytes() override {
        return withConnection([&](PGconn* connection) {
            Result total(run(connection, "replay_bytes", {}));
            return (int64_t)std::strtoll(total.text(0, 0).c_str(), nullptr, 10);
        });
    }

    int64_t dropLateCommits(int64_t longestMs) override {
        std::string longest = std::to_string(longestMs);
        return withConnection([&](PGconn* connection) {
            Result dropped(run(connection, "drop_late_commits", {&longest}));
            return (int64_t)std::strtoll(PQcmdTuples(dropped.result), nullptr, 10);
        });
    }

    std::vector<TicketCommit> commitsOf(const std::string& digest) override {
        return withConnection([&](PGconn* connection) {
            Result found(run(connection, "commits_by_digest", {&digest}));
            std::vector<TicketCommit> commits;
            for (int row = 0; row < found.rows(); ++row) commits.push_back(commitAt(found, row));
            return commits;
        });
    }

    bool healthy() override {
        try {
            return withConnection([](PGconn* connection) {
                Result answer(PQexec(connection,
                                     "INSERT INTO health (id, checked) VALUES (1, extract(epoch FROM now())::bigint)"
                                     " ON CONFLICT (id) DO UPDATE SET checked = EXCLUDED.checked"));
                if (answer.ok()) return true;
                if (PQstatus(connection) != CONNECTION_OK) throw ConnectionLost{};
                return false;
            });
        } catch (const StoreFault&) {
            return false;
        }
    }

    // Creates the table and its index when missing, under a lock that serialises servers starting
    // together (CREATE ... IF NOT EXISTS alone can still collide).
    bool createSchema(PGconn* connection, std::string& error) {
        Result begun(PQexec(connection, "BEGIN"));
        bool done = begun.ok();
        const char* lockParameters[] = {schemaLockKey};
        if (done) {
            Result locked(PQexecParams(connection, "SELECT pg_advisory_xact_lock($1::bigint)", 1, nullptr,
                                       lockParameters, nullptr, nullptr, 0));
            done = locked.ok();
        }
        for (const char* sql : schemaStatements) {
            if (!done) break;
            Result created(PQexec(connection, sql));
            done = created.ok();
            // Right after the games table: an older one gets the columns the index below names.
            if (done && sql == schemaStatements[0]) {
                Result has(PQexec(connection, hasGameColumn));
                done = has.ok() && has.rows() == 1;
                if (done && has.number(0, 0) == 0) {
                    Result added(PQexec(connection, addedColumns));
                    done = added.ok();
                }
                if (done) {
                    Result hasList(PQexec(connection, hasListColumn));
                    done = hasList.ok() && hasList.rows() == 1;
                    if (done && hasList.number(0, 0) == 0) {
                        Result added(PQexec(connection, listColumns));
                        done = added.ok();
                    }
                }
            }
        }
        if (done) {
            // Checked first: ALTER TABLE would lock out the servers already running every time.
            Result nullable(PQexec(connection, nullableColumns));
            done = nullable.ok() && nullable.rows() == 1;
            if (done && nullable.number(0, 0) > 0) {
                Result required(PQexec(connection, requireEveryColumn));
                done = required.ok();
            }
        }
        if (done) {
            Result committed(PQexec(connection, "COMMIT"));
            done = committed.ok();
        }
        if (!done) {
            error = oneLine(PQerrorMessage(connection));
            Result rolledBack(PQexec(connection, "ROLLBACK"));
        }
        return done;
    }
};

}  // namespace

std::unique_ptr<Store> openPostgresStore(const std::string& url, std::string& error) {
    auto store = std::make_unique<PostgresStore>();
    store->url = url;
    // The schema first: statements cannot be prepared against a table that is not there yet.
    PGconn* first = openConnection(url);
    bool ready = PQstatus(first) == CONNECTION_OK && store->createSchema(first, error);
    if (PQstatus(first) != CONNECTION_OK) error = oneLine(PQerrorMessage(first));
    if (ready) store->longestWait = std::chrono::seconds(connectTimeout(first));
    PQfinish(first);
    if (!ready) {
        error = "PostgreSQL: " + error;
        return nullptr;
    }
    try {
        // The first pooled connection, counted as every other is.
        store->giveBack(store->take(false));
    } catch (const StoreFault& fault) {
        error = fault.what;
        return nullptr;
    }
    return store;
}
