// Live streams in the table's SQLite file: a row per stream, its bytes as the bundles came, each
// kept and synced before the bundle is acknowledged.
#include "server/store/live_store.h"
#include "server/store/store.h"

#include <sqlite3.h>

#include <mutex>
#include <vector>

namespace {

// Run at each opening of the store, hence IF NOT EXISTS throughout. In live_bytes, `at` is the
// offset of a chunk's first byte within its stream, and the key (id, at) keeps two chunks from
// starting at the same place. `have` in live_streams is the offset where the next chunk must
// start.
const char* const schema =
    "CREATE TABLE IF NOT EXISTS live_streams ("
    " id TEXT PRIMARY KEY, ticket TEXT UNIQUE NOT NULL, seed INTEGER NOT NULL, issued INTEGER NOT NULL,"
    " address TEXT NOT NULL, name TEXT NOT NULL DEFAULT '', key TEXT NOT NULL DEFAULT '',"
    " sig TEXT NOT NULL DEFAULT '', state TEXT NOT NULL, reason TEXT NOT NULL DEFAULT '',"
    " pacing INTEGER NOT NULL DEFAULT 0, game TEXT NOT NULL DEFAULT '', rank INTEGER NOT NULL DEFAULT 0,"
    " list TEXT NOT NULL DEFAULT '', have INTEGER NOT NULL DEFAULT 0, score INTEGER NOT NULL DEFAULT 0,"
    " wave INTEGER NOT NULL DEFAULT 0, played INTEGER NOT NULL DEFAULT 0, lag_base INTEGER NOT NULL DEFAULT 0,"
    " opened INTEGER NOT NULL, updated INTEGER NOT NULL);"
    "CREATE INDEX IF NOT EXISTS live_by_state ON live_streams (state, updated);"
    "CREATE TABLE IF NOT EXISTS live_bytes (id TEXT NOT NULL, at INTEGER NOT NULL, bytes BLOB NOT NULL,"
    " arrived INTEGER NOT NULL,"
    " PRIMARY KEY (id, at));";

// The order is a contract: readRow takes these 21 columns by position, 0 to 20, and open() lists
// its values in the same order. A column added here must be added in both, and in the schema.
const char* const columns =
    "id, ticket, seed, issued, address, name, key, sig, state, reason, pacing, game, rank, list, have, score,"
    " wave, played, lag_base, opened, updated";

[[noreturn]] void fail(sqlite3* db, const std::string& what) {
    throw StoreFault{what + ": " + (db ? sqlite3_errmsg(db) : "no connection")};
}

// One prepared statement, finalized when it leaves scope, also when something throws. Inside
// with() this means it is gone before its connection goes back to the idle ones. Parameters count
// from 1, columns from 0.
struct Query {
    sqlite3* db;
    sqlite3_stmt* s = nullptr;
    // A throw from here skips the destructor, which loses nothing: a failed prepare leaves `s`
    // null.
    Query(sqlite3* connection, const std::string& sql) : db(connection) {
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) fail(db, "prepare");
    }
    ~Query() { sqlite3_finalize(s); }
    Query& text(int i, const std::string& v) {
        // SQLite copies the value, so a temporary may be passed.
        sqlite3_bind_text(s, i, v.data(), (int)v.size(), SQLITE_TRANSIENT);
        return *this;
    }
    Query& blob(int i, const std::string& v) {
        sqlite3_bind_blob(s, i, v.data(), (int)v.size(), SQLITE_TRANSIENT);
        return *this;
    }
    Query& number(int i, int64_t v) {
        sqlite3_bind_int64(s, i, v);
        return *this;
    }
    // True while there is a row to read, false once the statement is done. The writes here return
    // no rows, so a single call carries them out.
    bool step() {
        int rc = sqlite3_step(s);
        if (rc == SQLITE_ROW) return true;
        if (rc != SQLITE_DONE) fail(db, "step");
        return false;
    }
    std::string column(int i) {
        // Read as a blob, so zero bytes inside survive. SQLite gives a null pointer for NULL and
        // for an empty blob; both become an empty string.
        const void* p = sqlite3_column_blob(s, i);
        return p ? std::string((const char*)p, (size_t)sqlite3_column_bytes(s, i)) : std::string();
    }
    int64_t columnNumber(int i) { return sqlite3_column_int64(s, i); }
};

LiveRecord readRow(Query& q) {
    LiveRecord r;
    r.id = q.column(0);
    r.ticket = q.column(1);
    r.seed = (uint32_t)q.columnNumber(2);
    r.issued = q.columnNumber(3);
    r.address = q.column(4);
    r.name = q.column(5);
    r.key = q.column(6);
    r.sig = q.column(7);
    r.state = liveStateNamed(q.column(8));
    r.reason = q.column(9);
    r.pacing = q.columnNumber(10) != 0;
    r.game = q.column(11);
    r.rank = q.columnNumber(12);
    r.list = q.column(13);
    r.have = q.columnNumber(14);
    r.score = q.columnNumber(15);
    r.wave = q.columnNumber(16);
    r.playedMs = q.columnNumber(17);
    r.lagBaseMs = q.columnNumber(18);
    r.opened = q.columnNumber(19);
    r.updated = q.columnNumber(20);
    return r;
}

// Keeps a pool of connections. Each method hands its work to with(), which lends it one connection
// for the length of the call, so calls on several threads run side by side and meet only at
// SQLite's own file locks.
struct SqliteLive final : LiveStore {
    std::string path;
    // Guards `idle` alone; it is not held while a connection works or is being opened.
    std::mutex lock;
    std::vector<sqlite3*> idle;

    ~SqliteLive() override {
        for (sqlite3* db : idle) sqlite3_close(db);
    }

    sqlite3* connect() {
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                            nullptr) != SQLITE_OK) {
            // Copied before the close, since the message's memory belongs to the connection.
            std::string error = db ? sqlite3_errmsg(db) : "out of memory";
            sqlite3_close(db);
            throw StoreFault{"cannot open " + path + ": " + error};
        }
        // Waits up to 10 s for another connection's lock before a statement fails as busy.
        sqlite3_busy_timeout(db, 10000);
        // FULL: each bundle is on the disk before it is acknowledged.
        if (sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;", nullptr, nullptr, nullptr) !=
            SQLITE_OK) {
            std::string error = sqlite3_errmsg(db);
            sqlite3_close(db);
            throw StoreFault{"cannot set up " + path + ": " + error};
        }
        return db;
    }

    // Takes an idle connection or opens a new one, runs `work` on it and puts it back whether or
    // not `work` throws. The pool thus grows to the largest number of calls that ran at once and
    // does not shrink until the store goes. `work` must return a value, as it is held in `answer`
    // while the connection is returned.
    template <typename Work>
    auto with(Work work) -> decltype(work(nullptr)) {
        sqlite3* db = nullptr;
        {
            std::lock_guard<std::mutex> hold(lock);
            if (!idle.empty()) {
                db = idle.back();
                idle.pop_back();
            }
        }
        if (!db) db = connect();
        try {
            auto answer = work(db);
            std::lock_guard<std::mutex> hold(lock);
            idle.push_back(db);
            return answer;
        } catch (...) {
            // Autocommit is off while a transaction is open. It must end here, or the next
            // borrower would work inside it and other writers would stay locked out.
            if (!sqlite3_get_autocommit(db)) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            std::lock_guard<std::mutex> hold(lock);
            idle.push_back(db);
            throw;
        }
    }

    static void exec(sqlite3* db, const char* sql) {
        if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) fail(db, sql);
    }

    // `where` becomes part of the SQL, so it must be a fixed column name, as the "id" and "ticket"
    // passed below; the value itself is bound. `record` is left as it was when there is no row.
    static bool findIn(sqlite3* db, const char* where, const std::string& value, LiveRecord& record) {
        Query q(db, std::string("SELECT ") + columns + " FROM live_streams WHERE " + where + " = ?1");
        q.text(1, value);
        if (!q.step()) return false;
        record = readRow(q);
        return true;
    }

    // Opening the same id again changes nothing: `created` is false and the row already stored
    // comes back, with whatever progress it has. A new id with a ticket already taken is not
    // inserted either; then no row has that id and the call throws.
    LiveRecord open(const LiveRecord& f, bool& created) override {
        return with([&](sqlite3* db) {
            // ?11 is used twice, so `updated` starts equal to `opened`. The literals between are
            // the empty start of a stream: no reason, game or list, and no bytes yet.
            Query q(db, std::string("INSERT INTO live_streams (") + columns +
                            ") VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, '', 0, '', 0, '', 0, 0, 0, 0, ?10, ?11, ?11)"
                            " ON CONFLICT DO NOTHING");
            q.text(1, f.id).text(2, f.ticket).number(3, f.seed).number(4, f.issued).text(5, f.address);
            q.text(6, f.name).text(7, f.key).text(8, f.sig).text(9, liveStateName(LiveState::Live));
            q.number(10, f.lagBaseMs).number(11, f.opened);
            q.step();
            created = sqlite3_changes(db) > 0;
            LiveRecord stored;
            if (!findIn(db, "id", f.id, stored)) throw StoreFault{"a live stream kept was not found again"};
            return stored;
        });
    }

    bool find(const std::string& id, LiveRecord& record) override {
        return with([&](sqlite3* db) { return findIn(db, "id", id, record); });
    }

    bool findByTicket(const std::string& ticket, LiveRecord& record) override {
        return with([&](sqlite3* db) { return findIn(db, "ticket", ticket, record); });
    }

    std::string bytes(const std::string& id) override {
        return with([&](sqlite3* db) {
            Query q(db, "SELECT at, bytes FROM live_bytes WHERE id = ?1 ORDER BY at");
            q.text(1, id);
            std::string all;
            while (q.step()) {
                // Chunks follow each other exactly; anything else is not what was acknowledged.
                if (q.columnNumber(0) != (int64_t)all.size()) throw StoreFault{"a live stream's bytes do not follow"};
                all += q.column(1);
            }
            return all;
        });
    }

    int64_t heldBy(const std::string& id, int64_t arrivedBy) override {
        return with([&](sqlite3* db) {
            // The furthest end among the chunks that had arrived by then. With 100 bytes at 0
            // arrived at 1000 and 50 bytes at 100 arrived at 2000, asking for 1500 gives 100 and
            // for 2000 gives 150. With no chunk max() is NULL, made 0. length() counts bytes
            // because the chunks are bound as blobs.
            Query q(db, "SELECT coalesce(max(at + length(bytes)), 0) FROM live_bytes WHERE id = ?1 AND arrived <= ?2");
            q.text(1, id).number(2, arrivedBy);
            q.step();
            return q.columnNumber(0);
        });
    }

    // The stream's row and the chunk change in one transaction, so `have` and the stored bytes
    // cannot part. False means that the stream is unknown, no longer live, or not at offset `at`;
    // nothing is written then.
    bool append(const LiveRecord& p, int64_t at, const std::string& bytes) override {
        return with([&](sqlite3* db) {
            // IMMEDIATE takes the write lock at the start, so the wait for other writers comes
            // here and not halfway through.
            exec(db, "BEGIN IMMEDIATE");
            // The condition on `have` is the check of the offset. At 100, a bundle of 50 bytes for
            // offset 100 moves it to 150; the same bundle sent again finds 150, matches no row and
            // is not stored twice.
            Query update(db,
                         "UPDATE live_streams SET have = ?2, name = ?3, key = ?4, sig = ?5, score = ?6, wave = ?7,"
                         " played = ?8, lag_base = ?9, updated = ?10 WHERE id = ?1 AND state = 'live' AND have = ?11");
            update.text(1, p.id).number(2, at + (int64_t)bytes.size()).text(3, p.name).text(4, p.key).text(5, p.sig);
            update.number(6, p.score).number(7, p.wave).number(8, p.playedMs).number(9, p.lagBaseMs);
            update.number(10, p.updated).number(11, at);
            update.step();
            if (sqlite3_changes(db) == 0) {
                // A plain return does not reach the rollback in with(), so the transaction has to
                // be ended here.
                exec(db, "ROLLBACK");
                return false;
            }
            // A bundle without bytes still renews the row's score and time. A chunk kept for it
            // would occupy the offset that the next real chunk needs, and the key would refuse
            // that one.
            if (!bytes.empty()) {
                Query keep(db, "INSERT INTO live_bytes (id, at, bytes, arrived) VALUES (?1, ?2, ?3, ?4)");
                keep.text(1, p.id).number(2, at).blob(3, bytes).number(4, p.updated);
                keep.step();
            }
            exec(db, "COMMIT");
            return true;
        });
    }

    // Only a live stream can be settled, so the first outcome stands and a later call returns
    // false without changing it. `have`, the name, the key and the signature stay as the last
    // append left them.
    bool settle(const LiveRecord& r) override {
        return with([&](sqlite3* db) {
            Query q(db,
                    "UPDATE live_streams SET state = ?2, reason = ?3, pacing = ?4, game = ?5, rank = ?6, list = ?7,"
                    " updated = ?8, score = ?9, wave = ?10, played = ?11 WHERE id = ?1 AND state = 'live'");
            q.text(1, r.id).text(2, liveStateName(r.state)).text(3, r.reason).number(4, r.pacing ? 1 : 0);
            q.text(5, r.game).number(6, r.rank).text(7, r.list).number(8, r.updated);
            q.number(9, r.score).number(10, r.wave).number(11, r.playedMs);
            q.step();
            return sqlite3_changes(db) > 0;
        });
    }

    std::vector<LiveRecord> live(int64_t since, const std::string& address, int most) override {
        return with([&](sqlite3* db) {
            // An empty address matches all of them. Equal scores go to the stream opened first.
            Query q(db, std::string("SELECT ") + columns +
                            " FROM live_streams WHERE state = 'live' AND updated >= ?1 AND (?2 = '' OR address = ?2)"
                            " ORDER BY score DESC, opened ASC LIMIT ?3");
            q.number(1, since).text(2, address).number(3, most);
            std::vector<LiveRecord> rows;
            while (q.step()) rows.push_back(readRow(q));
            return rows;
        });
    }

    int64_t countLive(int64_t since, const std::string& address) override {
        // The same filter as live() but with no limit, so the count may exceed the rows listed.
        return with([&](sqlite3* db) {
            Query q(db, "SELECT count(*) FROM live_streams WHERE state = 'live' AND updated >= ?1"
                        " AND (?2 = '' OR address = ?2)");
            q.number(1, since).text(2, address);
            q.step();
            return q.columnNumber(0);
        });
    }

    int64_t closeSilent(int64_t before, const std::string& reason) override {
        return with([&](sqlite3* db) {
            // `updated` is left at the stream's last sign of life, so dropSettledBytes measures
            // age from there and not from the cut. A stream updated exactly at `before` stays
            // live.
            Query q(db, "UPDATE live_streams SET state = 'cut', reason = ?2 WHERE state = 'live' AND updated < ?1");
            q.number(1, before).text(2, reason);
            q.step();
            return (int64_t)sqlite3_changes(db);
        });
    }

    int64_t dropSettledBytes(int64_t before) override {
        return with([&](sqlite3* db) {
            // The rows in live_streams stay, so a stream can still be found with its result, while
            // bytes() then gives an empty string. The number returned counts chunks, not streams.
            Query q(db, "DELETE FROM live_bytes WHERE id IN"
                        " (SELECT id FROM live_streams WHERE state <> 'live' AND updated < ?1)");
            q.number(1, before);
            q.step();
            return (int64_t)sqlite3_changes(db);
        });
    }
};

}  // namespace

std::unique_ptr<LiveStore> openSqliteLiveStore(const std::string& path, std::string& error) {
    std::unique_ptr<SqliteLive> store(new SqliteLive);
    store->path = path;
    try {
        // Setting up the schema opens the first connection, so a bad path shows up here as an
        // error and not at the first request. The connection then waits among the idle ones. The 0
        // is there because with() needs a value.
        store->with([&](sqlite3* db) {
            SqliteLive::exec(db, schema);
            return 0;
        });
    } catch (const StoreFault& fault) {
        error = fault.what;
        return nullptr;
    }
    return store;
}
