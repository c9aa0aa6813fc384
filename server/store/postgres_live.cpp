// Live streams in PostgreSQL, beside the table, for every server on it: a stream one server took
// is carried on by another from here.
#include "server/store/live_store.h"
#include "server/store/store.h"

#include <libpq-fe.h>

#include <cstdlib>
#include <mutex>
#include <vector>

namespace {

// Keeps a live stream as one row of facts in live_streams and its bytes as pieces in live_bytes,
// keyed by the offset where each begins. Calls borrow a connection through with, which repeats the
// work once if the connection was lost, and send SQL through run, which turns a refusal into a
// StoreFault. A stream is opened once, grows by append while its state is 'live', and leaves that
// state by settle or closeSilent; later its bytes can be dropped. The conditions in the UPDATE
// statements, not locks in this process, keep several servers from overwriting each other.
const char* const schemaLockKey = "7395061113";

// Run in this order at every start. IF NOT EXISTS leaves a table already there as it is, so a
// column added to this text does not reach an existing database.
const char* const schemaStatements[] = {
    "CREATE TABLE IF NOT EXISTS live_streams ("
    " id text PRIMARY KEY, ticket text UNIQUE NOT NULL, seed bigint NOT NULL, issued bigint NOT NULL,"
    " address text NOT NULL, name text NOT NULL DEFAULT '', key text NOT NULL DEFAULT '',"
    " sig text NOT NULL DEFAULT '', state text NOT NULL, reason text NOT NULL DEFAULT '',"
    " pacing boolean NOT NULL DEFAULT false, game text NOT NULL DEFAULT '', rank bigint NOT NULL DEFAULT 0,"
    " list text NOT NULL DEFAULT '', have bigint NOT NULL DEFAULT 0, score bigint NOT NULL DEFAULT 0,"
    " wave bigint NOT NULL DEFAULT 0, played bigint NOT NULL DEFAULT 0, lag_base bigint NOT NULL DEFAULT 0,"
    " opened bigint NOT NULL, updated bigint NOT NULL)",
    "CREATE INDEX IF NOT EXISTS live_by_state ON live_streams (state, updated)",
    "CREATE TABLE IF NOT EXISTS live_bytes (id text NOT NULL, at bigint NOT NULL, bytes bytea NOT NULL,"
    " arrived bigint NOT NULL,"
    " PRIMARY KEY (id, at))",
};

// readRow takes these by position, so the order here and the numbers there change together. pacing
// is cast because a boolean's text is "t" or "f", which number() would read as 0 either way.
const char* const columns =
    "id, ticket, seed, issued, address, name, key, sig, state, reason, pacing::int, game, rank, list, have, score,"
    " wave, played, lag_base, opened, updated";

struct Result {
    PGresult* r;
    explicit Result(PGresult* result) : r(result) {}
    ~Result() { PQclear(r); }
    // Lets run return a Result by value: the source is left null, so the PGresult is cleared once.
    Result(Result&& other) noexcept : r(other.r) { other.r = nullptr; }
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;
    int rows() const { return PQntuples(r); }
    // The length is passed because binary columns may hold zero bytes, which would otherwise end
    // the string early.
    std::string text(int row, int column) const { return std::string(PQgetvalue(r, row, column), PQgetlength(r, row, column)); }
    int64_t number(int row, int column) const { return std::strtoll(PQgetvalue(r, row, column), nullptr, 10); }
    // PQcmdTuples gives a count as text, and an empty string for statements that count no rows,
    // which reads as 0.
    int64_t changed() const { return std::strtoll(PQcmdTuples(r), nullptr, 10); }
};

// libpq's messages end in a newline and may span several lines: "a\nb\n" becomes "a b".
std::string oneLine(const char* message) {
    std::string text = message ? message : "";
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    for (char& c : text)
        if (c == '\n') c = ' ';
    return text;
}

// Without this libpq prints notices to stderr, such as the "already exists, skipping" of each
// schema statement on a later start.
void ignoreNotice(void*, const char*) {}

LiveRecord readRow(const Result& q, int i) {
    LiveRecord r;
    r.id = q.text(i, 0);
    r.ticket = q.text(i, 1);
    // The column is bigint because a seed uses all 32 bits unsigned: 4000000000 would not fit
    // PostgreSQL's int.
    r.seed = (uint32_t)q.number(i, 2);
    r.issued = q.number(i, 3);
    r.address = q.text(i, 4);
    r.name = q.text(i, 5);
    r.key = q.text(i, 6);
    r.sig = q.text(i, 7);
    r.state = liveStateNamed(q.text(i, 8));
    r.reason = q.text(i, 9);
    r.pacing = q.number(i, 10) != 0;
    r.game = q.text(i, 11);
    r.rank = q.number(i, 12);
    r.list = q.text(i, 13);
    r.have = q.number(i, 14);
    r.score = q.number(i, 15);
    r.wave = q.number(i, 16);
    r.playedMs = q.number(i, 17);
    r.lagBaseMs = q.number(i, 18);
    r.opened = q.number(i, 19);
    r.updated = q.number(i, 20);
    return r;
}

// Numbers travel as decimal text, hence the ::bigint casts in the statements; binary is for bytea,
// whose bytes then need no escaping.
struct Param {
    std::string value;
    bool binary = false;
};
Param p(const std::string& v) { return Param{v, false}; }
Param p(int64_t v) { return Param{std::to_string(v), false}; }
Param raw(const std::string& v) { return Param{v, true}; }

struct PostgresLive final : LiveStore {
    std::string url;
    std::mutex lock;
    // Holds only connections nobody is using. One in use belongs to the with call that took it, so
    // the destructor must not run while a call is under way.
    std::vector<PGconn*> idle;

    ~PostgresLive() override {
        for (PGconn* c : idle) PQfinish(c);
    }

    PGconn* connect() {
        const char* keywords[] = {"connect_timeout", "application_name", "dbname", "client_encoding", nullptr};
        // Named apart from the table's own pool, whose bound of 16 it does not share.
        const char* values[] = {"10", "tiltshot-server live", url.c_str(), "UTF8", nullptr};
        // The 1 makes libpq expand dbname as a connection string. Later keywords win, so the URL
        // can override the timeout and application name before it but not the encoding after it.
        PGconn* c = PQconnectdbParams(keywords, values, 1);
        PQsetNoticeProcessor(c, ignoreNotice, nullptr);
        if (PQstatus(c) != CONNECTION_OK) {
            // Copied before PQfinish, which frees the connection and its message.
            std::string error = oneLine(PQerrorMessage(c));
            PQfinish(c);
            throw StoreFault{"PostgreSQL: " + error};
        }
        // Applies only where the URL, role and database set no limit; false makes it last for the
        // session, not just this statement.
        PQclear(PQexec(c, "SELECT set_config('statement_timeout', '10s', false)"
                          " WHERE current_setting('statement_timeout') = '0'"));
        return c;
    }

    // A statement on the connection; a refusal or a lost connection is the store's fault.
    static Result run(PGconn* c, const char* sql, const std::vector<Param>& params, bool binaryResult = false) {
        // These point into params without copying, so params must stay unchanged until
        // PQexecParams returns.
        std::vector<const char*> values;
        std::vector<int> lengths, formats;
        for (const Param& one : params) {
            values.push_back(one.value.data());
            lengths.push_back((int)one.value.size());
            formats.push_back(one.binary ? 1 : 0);
        }
        Result r(PQexecParams(c, sql, (int)values.size(), nullptr, values.data(), lengths.data(), formats.data(),
                              binaryResult ? 1 : 0));
        ExecStatusType status = PQresultStatus(r.r);
        // With no result at all, PQresultStatus reports a fatal error and the message has to come
        // from the connection instead.
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
            throw StoreFault{"PostgreSQL: " + oneLine(r.r ? PQresultErrorMessage(r.r) : PQerrorMessage(c))};
        return r;
    }

    // Work may run twice, so it must be repeatable and set its outputs afresh each time. It must
    // also return a value, since the answer is held while the connection goes back. The nullptr
    // call only names the return type and is never run.
    template <typename Work>
    auto with(Work work) -> decltype(work(nullptr)) {
        for (int attempt = 0;; attempt++) {
            PGconn* c = nullptr;
            {
                // Held just long enough to take a connection, so a slow connect or statement does
                // not hold up other threads.
                std::lock_guard<std::mutex> hold(lock);
                // The second attempt passes over the pool, whose other connections may have died
                // with the first.
                if (!idle.empty() && attempt == 0) {
                    c = idle.back();
                    idle.pop_back();
                }
            }
            // Outside the try: a failure to connect goes straight to the caller and is not
            // repeated.
            if (!c) c = connect();
            try {
                auto answer = work(c);
                giveBack(c);
                return answer;
            } catch (...) {
                bool lost = PQstatus(c) != CONNECTION_OK;
                // A failed statement leaves its transaction open and refusing further statements;
                // rolling back makes the connection fit for the next caller.
                if (!lost && PQtransactionStatus(c) != PQTRANS_IDLE) PQclear(PQexec(c, "ROLLBACK"));
                if (lost) PQfinish(c);
                else giveBack(c);
                // A pooled connection may have died since its last use: once more on a new one.
                if (lost && attempt == 0) continue;
                throw;
            }
        }
    }

    void giveBack(PGconn* c) {
        if (PQstatus(c) != CONNECTION_OK || PQtransactionStatus(c) != PQTRANS_IDLE || idle.size() >= 8) {
            PQfinish(c);
            return;
        }
        std::lock_guard<std::mutex> hold(lock);
        idle.push_back(c);
    }

    // where is pasted into the SQL, so it must be a fixed column name; only value is a parameter.
    // Both columns used, id and ticket, are unique, so one row at most matches. record is
    // untouched when none does.
    static bool findIn(PGconn* c, const char* where, const std::string& value, LiveRecord& record) {
        Result q = run(c, (std::string("SELECT ") + columns + " FROM live_streams WHERE " + where + " = $1").c_str(),
                       {p(value)});
        if (q.rows() == 0) return false;
        record = readRow(q, 0);
        return true;
    }

    // Opening an id that exists changes nothing and returns the stored row with created false. A
    // ticket already held under another id also inserts nothing; the lookup by id then finds no
    // row and throws. $10 fills both opened and updated.
    LiveRecord open(const LiveRecord& f, bool& created) override {
        return with([&](PGconn* c) {
            Result q = run(c,
                           "INSERT INTO live_streams (id, ticket, seed, issued, address, name, key, sig, state,"
                           " lag_base, opened, updated) VALUES ($1, $2, $3::bigint, $4::bigint, $5, $6, $7, $8, 'live',"
                           " $9::bigint, $10::bigint, $10::bigint) ON CONFLICT DO NOTHING",
                           {p(f.id), p(f.ticket), p((int64_t)f.seed), p(f.issued), p(f.address), p(f.name), p(f.key),
                            p(f.sig), p(f.lagBaseMs), p(f.opened)});
            created = q.changed() > 0;
            LiveRecord stored;
            if (!findIn(c, "id", f.id, stored)) throw StoreFault{"a live stream kept was not found again"};
            return stored;
        });
    }

    bool find(const std::string& id, LiveRecord& record) override {
        return with([&](PGconn* c) { return findIn(c, "id", id, record); });
    }

    bool findByTicket(const std::string& ticket, LiveRecord& record) override {
        return with([&](PGconn* c) { return findIn(c, "ticket", ticket, record); });
    }

    std::string bytes(const std::string& id) override {
        return with([&](PGconn* c) {
            // The binary format covers both columns: it spares decoding the bytea's text form, but
            // the offset then needs decoding by hand.
            Result q = run(c, "SELECT at, bytes FROM live_bytes WHERE id = $1 ORDER BY at", {p(id)}, true);
            std::string all;
            for (int i = 0; i < q.rows(); i++) {
                // Binary: the offset is a big-endian bigint.
                const unsigned char* at = (const unsigned char*)PQgetvalue(q.r, i, 0);
                int64_t offset = 0;
                // Most significant byte first: a last two bytes of 01 2C give 1 * 256 + 44 = 300.
                for (int b = 0; b < 8; b++) offset = offset << 8 | at[b];
                // Pieces must join without gap or overlap. After 100 bytes at 0 the next must be
                // at 100; one at 110 throws rather than returning a shifted stream. An id with no
                // pieces gives an empty string.
                if (offset != (int64_t)all.size()) throw StoreFault{"a live stream's bytes do not follow"};
                all.append(PQgetvalue(q.r, i, 1), (size_t)PQgetlength(q.r, i, 1));
            }
            return all;
        });
    }

    // The end of the furthest piece that had arrived by then. With 100 bytes at 0 arrived at 1000
    // and 50 at 100 arrived at 2000, asking for 1500 gives 100, for 2000 gives 150, and for 500
    // gives 0.
    int64_t heldBy(const std::string& id, int64_t arrivedBy) override {
        return with([&](PGconn* c) {
            Result q = run(c,
                           "SELECT coalesce(max(at + octet_length(bytes)), 0) FROM live_bytes"
                           " WHERE id = $1 AND arrived <= $2::bigint",
                           {p(id), p(arrivedBy)});
            return q.number(0, 0);
        });
    }

    // Adds bytes only if the stream is live and holds exactly at bytes. With have at 100, 50 bytes
    // at 100 move it to 150; a second writer also offering 100 then matches no row and gets false.
    // The row and the piece commit together, so have agrees with the bytes kept.
    bool append(const LiveRecord& r, int64_t at, const std::string& bytes) override {
        return with([&](PGconn* c) {
            run(c, "BEGIN", {});
            Result q = run(c,
                           "UPDATE live_streams SET have = $2::bigint, name = $3, key = $4, sig = $5, score = $6::bigint,"
                           " wave = $7::bigint, played = $8::bigint, lag_base = $9::bigint, updated = $10::bigint"
                           " WHERE id = $1 AND state = 'live' AND have = $11::bigint",
                           {p(r.id), p(at + (int64_t)bytes.size()), p(r.name), p(r.key), p(r.sig), p(r.score),
                            p(r.wave), p(r.playedMs), p(r.lagBaseMs), p(r.updated), p(at)});
            if (q.changed() == 0) {
                // Ended here because giveBack closes a connection that is still inside a
                // transaction.
                run(c, "ROLLBACK", {});
                return false;
            }
            // An empty append still updates the figures and the time. A zero-length piece would
            // take the key (id, at) that the next real piece needs.
            if (!bytes.empty())
                run(c, "INSERT INTO live_bytes (id, at, arrived, bytes) VALUES ($1, $2::bigint, $3::bigint, $4::bytea)",
                    {p(r.id), p(at), p(r.updated), raw(bytes)});
            run(c, "COMMIT", {});
            return true;
        });
    }

    // The first to settle a stream wins: once the state is no longer 'live' a later call changes
    // nothing and returns false.
    bool settle(const LiveRecord& r) override {
        return with([&](PGconn* c) {
            Result q = run(c,
                           "UPDATE live_streams SET state = $2, reason = $3, pacing = $4::boolean, game = $5,"
                           " rank = $6::bigint, list = $7, updated = $8::bigint, score = $9::bigint, wave = $10::bigint,"
                           " played = $11::bigint WHERE id = $1 AND state = 'live'",
                           {p(r.id), p(std::string(liveStateName(r.state))), p(r.reason),
                            p(std::string(r.pacing ? "true" : "false")), p(r.game), p(r.rank), p(r.list), p(r.updated),
                            p(r.score), p(r.wave), p(r.playedMs)});
            return q.changed() > 0;
        });
    }

    // An empty address matches every address. Rows last updated before since are left out even
    // while their state is still 'live'. Equal scores list the earlier opened first.
    std::vector<LiveRecord> live(int64_t since, const std::string& address, int most) override {
        return with([&](PGconn* c) {
            Result q = run(c,
                           (std::string("SELECT ") + columns +
                            " FROM live_streams WHERE state = 'live' AND updated >= $1::bigint AND ($2 = '' OR address = $2)"
                            " ORDER BY score DESC, opened ASC LIMIT $3::int")
                               .c_str(),
                           {p(since), p(address), p((int64_t)most)});
            std::vector<LiveRecord> rows;
            for (int i = 0; i < q.rows(); i++) rows.push_back(readRow(q, i));
            return rows;
        });
    }

    // The same conditions as live but no limit, so it can exceed the number of rows live returns.
    int64_t countLive(int64_t since, const std::string& address) override {
        return with([&](PGconn* c) {
            Result q = run(c,
                           "SELECT count(*) FROM live_streams WHERE state = 'live' AND updated >= $1::bigint"
                           " AND ($2 = '' OR address = $2)",
                           {p(since), p(address)});
            return q.number(0, 0);
        });
    }

    // updated keeps the time of the last change, so dropSettledBytes measures a cut stream's age
    // from then, not from the cut. A row updated exactly at before stays live.
    int64_t closeSilent(int64_t before, const std::string& reason) override {
        return with([&](PGconn* c) {
            Result q = run(c, "UPDATE live_streams SET state = 'cut', reason = $2 WHERE state = 'live' AND updated < $1::bigint",
                           {p(before), p(reason)});
            return q.changed();
        });
    }

    // The live_streams row stays, with have still giving the old length, while bytes() then
    // returns an empty string. The count returned is of pieces, not streams.
    int64_t dropSettledBytes(int64_t before) override {
        return with([&](PGconn* c) {
            Result q = run(c,
                           "DELETE FROM live_bytes WHERE id IN"
                           " (SELECT id FROM live_streams WHERE state <> 'live' AND updated < $1::bigint)",
                           {p(before)});
            return q.changed();
        });
    }
};

}  // namespace

// Returns null with error set when the database cannot be reached or refuses the schema. On
// success the connection used here stays in the pool for the first call.
std::unique_ptr<LiveStore> openPostgresLiveStore(const std::string& url, std::string& error) {
    std::unique_ptr<PostgresLive> store(new PostgresLive);
    store->url = url;
    try {
        store->with([&](PGconn* c) {
            // Servers starting together against a new database make the tables once.
            PostgresLive::run(c, "BEGIN", {});
            // Held until the transaction ends, so a failure releases it too. The key differs from
            // the one the games table's schema uses, so neither waits for the other.
            PostgresLive::run(c, (std::string("SELECT pg_advisory_xact_lock(") + schemaLockKey + ")").c_str(), {});
            for (const char* statement : schemaStatements) PostgresLive::run(c, statement, {});
            PostgresLive::run(c, "COMMIT", {});
            return 0;
        });
    } catch (const StoreFault& fault) {
        error = fault.what;
        return nullptr;
    }
    return store;
}
