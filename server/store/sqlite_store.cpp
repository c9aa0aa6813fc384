// The table in one SQLite file: write-ahead log, each commit synced before the game is answered,
// a connection per request in flight, every value bound to a prepared statement.
#include "server/store/store.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <chrono>
#include <ctime>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// How long a request waits for another connection's lock before its store reports a fault.
const int busyMilliseconds = 10000;

// The schema moves forward by numbered steps, each taken once, under the write lock; the file's
// user_version says how far it has come. A table from before the steps were numbered is at 0, and
// step 1 finds its age by its columns.
const int schemaVersion = 3;

// A table from before games were named by what they are, or could be hidden, gets the two columns;
// its rows are named at start (nameOldGames).
const char* const addedColumns =
    "ALTER TABLE games ADD COLUMN game TEXT;"
    "ALTER TABLE games ADD COLUMN hidden INTEGER NOT NULL DEFAULT 0;";
// A table from before the ranked list: its games had no ticket, so they are open.
const char* const listColumns =
    "ALTER TABLE games ADD COLUMN list TEXT NOT NULL DEFAULT 'open';"
    "ALTER TABLE games ADD COLUMN reason TEXT NOT NULL DEFAULT 'no ticket';"
    "ALTER TABLE games ADD COLUMN ticket TEXT;";
const char* const gameIndex =
    "CREATE INDEX IF NOT EXISTS games_by_game ON games (game);"
    "CREATE INDEX IF NOT EXISTS games_by_list ON games (list, score DESC, seq ASC);"
    // One ticket ranks one game.
    "CREATE UNIQUE INDEX IF NOT EXISTS games_by_ticket ON games (ticket);";

const char* const entryColumns = "seq, id, name, score, wave, date, version, hidden, list, reason, ticket";

// Step 1: the tables as they stood when the steps began to be numbered.
const char* const schema =
    "CREATE TABLE IF NOT EXISTS games ("
    " seq INTEGER PRIMARY KEY AUTOINCREMENT,"
    " id TEXT UNIQUE NOT NULL,"
    " game TEXT,"  // the game's name; null only in rows kept before games were named
    " hidden INTEGER NOT NULL DEFAULT 0,"
    " name TEXT NOT NULL,"
    " score BIGINT NOT NULL,"
    " wave INT NOT NULL,"
    " date TEXT NOT NULL,"
    " version TEXT NOT NULL,"
    " replay BLOB NOT NULL,"
    " list TEXT NOT NULL DEFAULT 'open',"
    " reason TEXT NOT NULL DEFAULT 'no ticket',"
    " ticket TEXT);"
    "CREATE INDEX IF NOT EXISTS games_by_rank ON games (score DESC, seq ASC);"
    // Every hide and show, with the operator's reason.
    "CREATE TABLE IF NOT EXISTS moderation ("
    " seq INTEGER PRIMARY KEY AUTOINCREMENT,"
    " id TEXT NOT NULL,"
    " action TEXT NOT NULL,"
    " reason TEXT NOT NULL,"
    " at TEXT NOT NULL);"
    // The key every server signs tickets with: one row, made by the first server to start.
    "CREATE TABLE IF NOT EXISTS ticket_key (id INTEGER PRIMARY KEY CHECK (id = 1), key BLOB NOT NULL);"
    // A replay's digest stamped under its ticket, one per ticket.
    "CREATE TABLE IF NOT EXISTS commits ("
    " ticket TEXT PRIMARY KEY,"
    " digest TEXT NOT NULL,"
    " seed INTEGER NOT NULL,"
    " issued INTEGER NOT NULL,"
    " committed INTEGER NOT NULL);"
    "CREATE INDEX IF NOT EXISTS commits_by_digest ON commits (digest);"
    // One row /healthz writes, so "healthy" means the table can take a game, not only be read.
    "CREATE TABLE IF NOT EXISTS health (id INTEGER PRIMARY KEY, checked INTEGER NOT NULL);";

// Step 2: replays in a table of their own, so a list's read never walks a replay's pages. Dropping
// the column rewrites every row of games.
const char* const replaysApart =
    "CREATE TABLE replays (seq INTEGER PRIMARY KEY, replay BLOB NOT NULL);"  // seq: the game's
    "INSERT INTO replays (seq, replay) SELECT seq, replay FROM games;"
    "ALTER TABLE games DROP COLUMN replay;";

// Step 3: the lists read, and the open list is cut, from the index alone.
const char* const shownListIndex =
    "CREATE INDEX games_by_shown_list ON games (list, hidden, score DESC, seq ASC);"
    "DROP INDEX IF EXISTS games_by_list;";

[[noreturn]] void fail(sqlite3* db, const char* what) {
    throw StoreFault{std::string(what) + ": " + (db ? sqlite3_errmsg(db) : "no connection")};
}

// A statement prepared once per connection, reset and cleared after each use.
struct Statement {
    sqlite3* db;
    sqlite3_stmt* s = nullptr;
    Statement(sqlite3* connection, const char* sql) : db(connection) {
        if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK) fail(db, "prepare");
    }
    ~Statement() { sqlite3_finalize(s); }
    void text(int i, const std::string& v) { sqlite3_bind_text(s, i, v.data(), (int)v.size(), SQLITE_TRANSIENT); }
    void blob(int i, const std::string& v) { sqlite3_bind_blob(s, i, v.data(), (int)v.size(), SQLITE_TRANSIENT); }
    void number(int i, int64_t v) { sqlite3_bind_int64(s, i, v); }
    void textOrNull(int i, const std::string& v) {
        if (v.empty()) sqlite3_bind_null(s, i);
        else text(i, v);
    }
    // True while a row comes.
    bool step() {
        int rc = sqlite3_step(s);
        if (rc == SQLITE_ROW) return true;
        if (rc != SQLITE_DONE) fail(db, "step");
        return false;
    }
    std::string column(int i) {
        const void* p = sqlite3_column_blob(s, i);
        if (!p) return std::string();  // NULL, or empty
        return std::string((const char*)p, (size_t)sqlite3_column_bytes(s, i));
    }
    int64_t columnNumber(int i) { return sqlite3_column_int64(s, i); }
    void done() {
        sqlite3_reset(s);
        sqlite3_clear_bindings(s);
    }
};

// Leaves the statement ready for its next use however its use ends.
struct Use {
    Statement& s;
    ~Use() { s.done(); }
    Statement* operator->() { return &s; }
};

struct Connection {
    sqlite3* db = nullptr;
    Statement *insert = nullptr, *findById = nullptr, *rankOf = nullptr, *top = nullptr, *replayById = nullptr,
              *begin = nullptr, *commit = nullptr, *rollback = nullptr, *touchHealth = nullptr, *hide = nullptr,
              *logModeration = nullptr, *unnamed = nullptr, *name = nullptr, *keepKey = nullptr, *readKey = nullptr,
              *addCommit = nullptr, *commitByTicket = nullptr, *commitsByDigest = nullptr, *insertReplay = nullptr,
              *openPast = nullptr, *replayLength = nullptr, *dropGame = nullptr, *dropReplay = nullptr;
    explicit Connection(const std::string& path) {
        try {
            open(path);
        } catch (...) {
            close();
            throw;
        }
    }
    ~Connection() { close(); }
    void close() {
        for (Statement* s : {insert, findById, rankOf, top, replayById, begin, commit, rollback, touchHealth, hide,
                             logModeration, unnamed, name, keepKey, readKey, addCommit, commitByTicket, commitsByDigest,
                             insertReplay, openPast, replayLength, dropGame, dropReplay})
            delete s;
        sqlite3_close(db);
        db = nullptr;
    }
    void open(const std::string& path) {
        if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                            nullptr) != SQLITE_OK) {
            std::string error = db ? sqlite3_errmsg(db) : "out of memory";
            throw StoreFault{"cannot open " + path + ": " + error};
        }
        // SQLite opens a file it cannot write read-only without a word: every game would then fail.
        if (sqlite3_db_readonly(db, "main") == 1) throw StoreFault{"cannot write " + path};
        sqlite3_busy_timeout(db, busyMilliseconds);
        // FULL: with the write-ahead log, each commit is on the disk before the game is answered.
        execWhileBusy("PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;");
        int version = userVersion();
        if (version > schemaVersion)
            throw StoreFault{path + " was made by a newer server (its schema is at step " + std::to_string(version) +
                             ", this server knows " + std::to_string(schemaVersion) + ")"};
        if (version < schemaVersion) stepForward(path);
        const std::string columns = entryColumns;
        insert = new Statement(db,
                               "INSERT INTO games (id, game, name, score, wave, date, version, list, reason,"
                               " ticket) VALUES (?1, ?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9) ON CONFLICT DO NOTHING");
        insertReplay = new Statement(db, "INSERT INTO replays (seq, replay) VALUES (?1, ?2)");
        openPast = new Statement(db,
                                 "SELECT seq FROM games WHERE hidden = 0 AND list = 'open'"
                                 " ORDER BY score DESC, seq ASC LIMIT -1 OFFSET ?1");
        replayLength = new Statement(db, "SELECT length(replay) FROM replays WHERE seq = ?1");
        dropGame = new Statement(db, "DELETE FROM games WHERE seq = ?1");
        dropReplay = new Statement(db, "DELETE FROM replays WHERE seq = ?1");
        findById = new Statement(
            db, ("SELECT " + columns + " FROM games WHERE id = ?1 OR game = ?1 ORDER BY seq LIMIT 1").c_str());
        rankOf = new Statement(
            db, "SELECT 1 + count(*) FROM games WHERE hidden = 0 AND list = ?3"
                " AND (score > ?1 OR (score = ?1 AND seq < ?2))");
        top = new Statement(db, ("SELECT " + columns +
                                 " FROM games WHERE hidden = 0 AND list = ?2 ORDER BY score DESC, seq ASC LIMIT ?1")
                                    .c_str());
        replayById = new Statement(db,
                                   "SELECT r.replay FROM games g JOIN replays r ON r.seq = g.seq"
                                   " WHERE g.id = ?1 OR g.game = ?1 ORDER BY g.seq LIMIT 1");
        hide = new Statement(db, "UPDATE games SET hidden = ?2, list = ?3 WHERE seq = ?1");
        logModeration = new Statement(db,
                                      "INSERT INTO moderation (id, action, reason, at)"
                                      " VALUES (?1, ?2, ?3, strftime('%Y-%m-%dT%H:%M:%SZ', 'now'))");
        unnamed = new Statement(
            db, "SELECT g.id, r.replay FROM games g JOIN replays r ON r.seq = g.seq WHERE g.game IS NULL LIMIT ?1");
        name = new Statement(db, "UPDATE games SET game = ?2 WHERE id = ?1 AND game IS NULL");
        begin = new Statement(db, "BEGIN IMMEDIATE");
        commit = new Statement(db, "COMMIT");
        rollback = new Statement(db, "ROLLBACK");
        keepKey = new Statement(db, "INSERT INTO ticket_key (id, key) VALUES (1, ?1) ON CONFLICT DO NOTHING");
        readKey = new Statement(db, "SELECT key FROM ticket_key WHERE id = 1");
        addCommit = new Statement(db,
                                  "INSERT INTO commits (ticket, digest, seed, issued, committed)"
                                  " VALUES (?1, ?2, ?3, ?4, ?5) ON CONFLICT (ticket) DO NOTHING");
        commitByTicket = new Statement(db, "SELECT ticket, digest, seed, issued, committed FROM commits WHERE ticket = ?1");
        commitsByDigest = new Statement(db,
                                        "SELECT ticket, digest, seed, issued, committed FROM commits WHERE digest = ?1"
                                        " ORDER BY committed LIMIT 16");
        touchHealth = new Statement(db, "INSERT OR REPLACE INTO health (id, checked) VALUES (1, ?1)");
    }
    int userVersion() {
        Statement s(db, "PRAGMA user_version");
        return s.step() ? (int)s.columnNumber(0) : 0;
    }
    // Under the write lock, the version read again: of servers starting together, one takes the steps.
    void stepForward(const std::string& path) {
        execWhileBusy("BEGIN IMMEDIATE");
        try {
            int version = userVersion();
            if (version < 1) {
                exec(schema);
                if (!hasColumn("game")) exec(addedColumns);
                if (!hasColumn("list")) exec(listColumns);
                exec(gameIndex);
            }
            if (version < 2) exec(replaysApart);
            if (version < 3) exec(shownListIndex);
            if (version < schemaVersion) exec(("PRAGMA user_version = " + std::to_string(schemaVersion)).c_str());
            exec("COMMIT");
        } catch (const StoreFault& fault) {
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            throw StoreFault{"cannot bring " + path + " to this server's schema: " + fault.what};
        }
    }
    // Where waiting could deadlock SQLite answers "busy" at once, without its busy handler, and
    // servers setting up a new file together meet exactly that: setting up tries again instead.
    void execWhileBusy(const char* sql) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(busyMilliseconds);
        for (;;) {
            try {
                exec(sql);
                return;
            } catch (const StoreFault&) {
                int code = sqlite3_errcode(db) & 0xff;
                if ((code != SQLITE_BUSY && code != SQLITE_LOCKED) || std::chrono::steady_clock::now() > deadline)
                    throw;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    bool hasColumn(const char* column) {
        Statement s(db, "SELECT count(*) FROM pragma_table_info('games') WHERE name = ?1");
        s.text(1, column);
        bool has = s.step() && s.columnNumber(0) > 0;
        return has;
    }
    void exec(const char* sql) {
        char* error = nullptr;
        if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
            std::string text = error ? error : "unknown";
            sqlite3_free(error);
            throw StoreFault{text};
        }
    }
};

TableEntry readEntry(Statement& s, int64_t& seq) {
    TableEntry e;
    seq = s.columnNumber(0);
    e.id = s.column(1);
    e.name = s.column(2);
    e.score = s.columnNumber(3);
    e.wave = (int)s.columnNumber(4);
    e.date = s.column(5);
    e.version = s.column(6);
    e.hidden = s.columnNumber(7) != 0;
    e.list = listNamed(s.column(8));
    e.reason = s.column(9);
    e.ticket = s.column(10);
    return e;
}

TicketCommit readCommit(Statement& s) {
    TicketCommit c;
    c.ticket = s.column(0);
    c.digest = s.column(1);
    c.seed = (uint32_t)s.columnNumber(2);
    c.issued = s.columnNumber(3);
    c.committed = s.columnNumber(4);
    return c;
}

// Which file a path names: a file deleted or replaced under a running server is written by its
// open connections into a file nobody will read again.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileIdentity& o) const { return device == o.device && inode == o.inode; }
};

bool identify(const std::string& path, FileIdentity& id) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return false;
    id = FileIdentity{st.st_dev, st.st_ino};
    return true;
}

struct SqliteStore : Store {
    std::string path;
    FileIdentity opened;
    std::mutex lock;
    std::vector<Connection*> idle;

    // Before a game is acknowledged: the file the connections write is still the table's file.
    void checkFile() {
        FileIdentity now;
        if (!identify(path, now)) throw StoreFault{path + " is gone"};
        if (!(now == opened)) throw StoreFault{path + " was replaced"};
    }

    // Runs body between BEGIN and COMMIT; rolled back when it throws or answers false. A write that
    // must reach the table's file is committed only once the file is checked: a game written to a
    // deleted file is rolled back, not acknowledged and lost.
    template <class Body> bool inTransaction(Connection& c, bool checkingFile, Body body) {
        Use{*c.begin}->step();
        try {
            if (!body()) {
                Use{*c.rollback}->step();
                return false;
            }
            if (checkingFile) checkFile();
            Use{*c.commit}->step();
            return true;
        } catch (...) {
            if (!sqlite3_get_autocommit(c.db)) Use{*c.rollback}->step();
            throw;
        }
    }

    ~SqliteStore() override {
        for (Connection* c : idle) delete c;
    }

    // A connection of its own for each request in flight; kept for the next one.
    struct Lease {
        SqliteStore& store;
        Connection* c;
        explicit Lease(SqliteStore& s) : store(s), c(nullptr) {
            {
                std::lock_guard<std::mutex> hold(store.lock);
                if (!store.idle.empty()) {
                    c = store.idle.back();
                    store.idle.pop_back();
                }
            }
            if (!c) c = new Connection(store.path);
        }
        ~Lease() {
            std::lock_guard<std::mutex> hold(store.lock);
            store.idle.push_back(c);
        }
    };

    bool findWith(Connection& c, const std::string& id, TableEntry& entry, int64_t& seq) {
        Use s{*c.findById};
        s->text(1, id);
        bool found = s->step();
        if (found) entry = readEntry(s.s, seq);
        return found;
    }

    KeptGame keepGame(const TableEntry& entry, const std::string& replay) override {
        Lease lease(*this);
        Connection& c = *lease.c;
        KeptGame out;
        inTransaction(c, true, [&] {
            int64_t seq = 0;
            if (insertWith(c, entry, replay)) out.kept = Kept::Added;
            else if (findWith(c, entry.id, out.entry, seq)) out.kept = Kept::AlreadyThere;
            else if (!entry.ticket.empty()) {
                // Not the game, so its ticket.
                out.kept = Kept::TicketTaken;
                return false;
            }
            if (!findWith(c, entry.id, out.entry, seq)) fail(c.db, "the game just added is missing");
            Use r{*c.rankOf};
            r->number(1, out.entry.score);
            r->number(2, seq);
            r->text(3, listName(out.entry.list));
            r->step();
            out.rank = r->columnNumber(0);
            return true;
        });
        return out;
    }

    int64_t dropOpenPast(int64_t keep) override {
        Lease lease(*this);
        Connection& c = *lease.c;
        int64_t bytes = 0;
        inTransaction(c, false, [&] {
            std::vector<int64_t> past;
            {
                Use s{*c.openPast};
                s->number(1, keep);
                while (s->step()) past.push_back(s->columnNumber(0));
            }
            for (int64_t seq : past) {
                {
                    Use s{*c.replayLength};
                    s->number(1, seq);
                    if (s->step()) bytes += s->columnNumber(0);
                }
                for (Statement* drop : {c.dropReplay, c.dropGame}) {
                    Use s{*drop};
                    s->number(1, seq);
                    s->step();
                }
            }
            return !past.empty();
        });
        return bytes;
    }

    // True when it went in; false when its id or its ticket is taken.
    static bool insertWith(Connection& c, const TableEntry& entry, const std::string& replay) {
        Use s{*c.insert};
        s->text(1, entry.id);
        s->text(2, entry.name);
        s->number(3, entry.score);
        s->number(4, entry.wave);
        s->text(5, entry.date);
        s->text(6, entry.version);
        s->text(7, listName(entry.list));
        s->text(8, entry.list == GameList::Ranked ? "" : entry.reason);
        s->textOrNull(9, entry.list != GameList::Open ? entry.ticket : "");
        s->step();
        if (sqlite3_changes(c.db) == 0) return false;
        Use r{*c.insertReplay};
        r->number(1, sqlite3_last_insert_rowid(c.db));
        r->blob(2, replay);
        r->step();
        return true;
    }

    std::vector<TableEntry> topGames(int count, GameList list) override {
        Lease lease(*this);
        Use s{*lease.c->top};
        std::vector<TableEntry> games;
        s->number(1, count);
        s->text(2, listName(list));
        int64_t seq;
        while (s->step()) games.push_back(readEntry(s.s, seq));
        return games;
    }

    bool findGame(const std::string& id, TableEntry& entry) override {
        Lease lease(*this);
        int64_t seq;
        return findWith(*lease.c, id, entry, seq);
    }

    bool findReplay(const std::string& id, std::string& replay) override {
        Lease lease(*this);
        Use s{*lease.c->replayById};
        s->text(1, id);
        bool found = s->step();
        if (found) replay = s->column(0);
        return found;
    }

    bool setHidden(const std::string& id, bool hidden, const std::string& reason, TableEntry& entry) override {
        Lease lease(*this);
        Connection& c = *lease.c;
        bool found = inTransaction(c, true, [&] {
            int64_t seq = 0;
            if (!findWith(c, id, entry, seq)) return false;
            settled(entry, hidden);
            {
                Use s{*c.hide};
                s->number(1, seq);
                s->number(2, hidden ? 1 : 0);
                s->text(3, listName(entry.list));
                s->step();
            }
            {
                Use s{*c.logModeration};
                s->text(1, entry.id);
                s->text(2, hidden ? "hide" : "show");
                s->text(3, reason);
                s->step();
            }
            return true;
        });
        return found;
    }

    std::vector<std::pair<std::string, std::string>> unnamedGames(int count) override {
        Lease lease(*this);
        Use s{*lease.c->unnamed};
        s->number(1, count);
        std::vector<std::pair<std::string, std::string>> rows;
        while (s->step()) rows.emplace_back(s->column(0), s->column(1));
        return rows;
    }

    void nameGames(const std::vector<std::pair<std::string, std::string>>& names) override {
        Lease lease(*this);
        Connection& c = *lease.c;
        inTransaction(c, false, [&] {
            for (const auto& n : names) {
                Use s{*c.name};
                s->text(1, n.first);
                s->text(2, n.second);
                s->step();
            }
            return true;
        });
    }

    std::string ticketKey(const std::string& fresh) override {
        Lease lease(*this);
        Connection& c = *lease.c;
        {
            Use s{*c.keepKey};
            s->blob(1, fresh);
            s->step();
        }
        Use s{*c.readKey};
        if (!s->step()) fail(c.db, "the ticket key just kept is missing");
        return s->column(0);
    }

    bool addCommit(const TicketCommit& commit, TicketCommit& stored) override {
        Lease lease(*this);
        Connection& c = *lease.c;
        bool added = false;
        inTransaction(c, true, [&] {
            {
                Use s{*c.addCommit};
                s->text(1, commit.ticket);
                s->text(2, commit.digest);
                s->number(3, commit.seed);
                s->number(4, commit.issued);
                s->number(5, commit.committed);
                s->step();
                added = sqlite3_changes(c.db) > 0;
            }
            {
                Use s{*c.commitByTicket};
                s->text(1, commit.ticket);
                if (!s->step()) fail(c.db, "the commit just added is missing");
                stored = readCommit(s.s);
            }
            return true;
        });
        return added;
    }

    int64_t replayBytes() override {
        Lease lease(*this);
        Statement s(lease.c->db, "SELECT coalesce(sum(length(replay)), 0) FROM replays");
        s.step();
        return s.columnNumber(0);
    }

    int64_t dropLateCommits(int64_t longestMs) override {
        Lease lease(*this);
        Connection& c = *lease.c;
        int64_t dropped = 0;
        inTransaction(c, true, [&] {
            Statement s(c.db, "DELETE FROM commits WHERE committed - issued > ?1");
            s.number(1, longestMs);
            s.step();
            dropped = sqlite3_changes(c.db);
            return true;
        });
        return dropped;
    }

    std::vector<TicketCommit> commitsOf(const std::string& digest) override {
        Lease lease(*this);
        Use s{*lease.c->commitsByDigest};
        s->text(1, digest);
        std::vector<TicketCommit> commits;
        while (s->step()) commits.push_back(readCommit(s.s));
        return commits;
    }

    bool healthy() override {
        try {
            checkFile();
            Lease lease(*this);
            Use s{*lease.c->touchHealth};
            s->number(1, (int64_t)time(nullptr));
            s->step();
            return true;
        } catch (const StoreFault&) {
            return false;
        }
    }
};

}  // namespace

std::unique_ptr<Store> openSqliteStore(const std::string& path, std::string& error) {
    auto store = std::make_unique<SqliteStore>();
    store->path = path;
    try {
        // The first connection makes the file and its table, and shows it can be written.
        store->idle.push_back(new Connection(path));
        if (!identify(path, store->opened)) throw StoreFault{"cannot find " + path + " just opened"};
    } catch (const StoreFault& fault) {
        error = fault.what;
        return nullptr;
    }
    return store;
}
