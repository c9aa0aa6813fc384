// The day's and the names' tables in the table's SQLite file: one connection of their own, each
// write synced before it returns, as the games are.
#include "server/store/day_store.h"
#include "server/store/day_sql.h"
#include "server/store/store.h"

#include <sqlite3.h>

#include <chrono>
#include <mutex>
#include <thread>

namespace {

// $1 as SQLite numbers its parameters, ?1.
std::string sqliteParameters(const char* sql) {
    // Every dollar sign in the text is turned, wherever it stands, so "day = $2" becomes "day =
    // ?2"; a statement cannot carry a literal dollar sign through here.
    std::string text = sql;
    for (char& c : text)
        if (c == '$') c = '?';
    return text;
}

// The statements are shared texts with $-parameters, and values travel both ways as text. The
// methods below all go through run(), which holds the lock for a whole statement. A method that
// makes two calls lets go of it in between, so another thread's statement may come there.
struct SqliteDays final : DayAndNameStore {
    sqlite3* db = nullptr;
    // Bounded as a wait for one of the games' connections is: a store that stops answering fails
    // the requests queued behind it too, in time, rather than one after another.
    std::timed_mutex lock;

    // Also ends a failed open: SQLite wants the handle closed even then, and closing null does
    // nothing.
    ~SqliteDays() override { sqlite3_close(db); }

    // The message belongs to the connection's latest call, so run() calls this while still holding
    // the lock.
    [[noreturn]] void fail(const char* what) { throw StoreFault{std::string(what) + ": " + sqlite3_errmsg(db)}; }

    // Runs one statement with text parameters; each row's columns as text go to `row`.
    template <class Row> void run(const char* sql, std::initializer_list<std::string> parameters, Row row) {
        // Held until the last row has been handed over, so `row` must not call run() on the same
        // store: it would wait for itself.
        std::unique_lock<std::timed_mutex> hold(lock, std::chrono::seconds(10));
        if (!hold) throw StoreFault{"SQLite: the day's tables stayed busy for 10 s"};
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db, sqliteParameters(sql).c_str(), -1, &s, nullptr) != SQLITE_OK) fail("prepare");
        int i = 1;
        // The list's order gives the numbers: its first string is ?1. SQLite takes its own copy of
        // the text.
        for (const std::string& p : parameters) sqlite3_bind_text(s, i++, p.data(), (int)p.size(), SQLITE_TRANSIENT);
        int rc;
        while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
            std::vector<std::string> columns;
            for (int c = 0; c < sqlite3_column_count(s); c++) {
                // The text is asked for before its length, so that the length is that of the
                // converted text. NULL becomes an empty string.
                const unsigned char* text = sqlite3_column_text(s, c);
                columns.emplace_back(text ? (const char*)text : "", (size_t)sqlite3_column_bytes(s, c));
            }
            row(columns);
        }
        // Released before the result is looked at, so a failed step leaves no statement open on
        // the connection.
        sqlite3_finalize(s);
        if (rc != SQLITE_DONE) fail("step");
    }
    void run(const char* sql, std::initializer_list<std::string> parameters) {
        run(sql, parameters, [](const std::vector<std::string>&) {});
    }
    // Empty means no row or a NULL, which callers take as "not there". Should a statement give
    // several rows, the last one stays.
    std::string first(const char* sql, std::initializer_list<std::string> parameters) {
        std::string value;
        run(sql, parameters, [&](const std::vector<std::string>& row) { value = row[0]; });
        return value;
    }

    uint32_t daySeed(const std::string& day, uint32_t fresh) override {
        run(day_sql::keepSeed, {day, std::to_string(fresh)});
        // The answer is what the table holds after the write, not `fresh`, so callers follow the
        // stored seed.
        std::string kept = first(day_sql::readSeed, {day});
        if (kept.empty()) throw StoreFault{"the day's seed just kept is missing"};
        // Read through a 64-bit type because a seed may be as large as 4294967295.
        return (uint32_t)std::stoull(kept);
    }
    bool hasDaySeed(const std::string& day) override { return !first(day_sql::readSeed, {day}).empty(); }
    void addDayTicket(const std::string& ticket, const std::string& day) override {
        run(day_sql::keepTicket, {ticket, day});
    }
    std::string dayOfTicket(const std::string& ticket) override { return first(day_sql::ticketDay, {ticket}); }
    void addDayGame(const std::string& day, const std::string& id, const std::string& player) override {
        run(day_sql::keepGame, {day, id, player});
    }
    std::string dayOfGame(const std::string& id) override { return first(day_sql::gameDay, {id}); }
    std::string firstGameOf(const std::string& day, const std::string& player) override {
        return first(day_sql::firstGame, {day, player});
    }
    int64_t dayRank(const std::string& day, const std::string& id) override {
        std::string rank = first(day_sql::rank, {day, id});
        // 0 stands for a game the statement finds no rank for.
        return rank.empty() ? 0 : std::stoll(rank);
    }
    std::vector<DayEntry> dayTable(const std::string& day, int count) override {
        std::vector<DayEntry> entries;
        // The positions follow the column order of day_sql::table. Its number columns must not be
        // NULL: that would arrive as empty text, which stoll and stoi refuse by throwing.
        run(day_sql::table, {day, std::to_string(count)}, [&](const std::vector<std::string>& r) {
            DayEntry e;
            e.id = r[0];
            e.name = r[1];
            e.score = std::stoll(r[2]);
            e.wave = std::stoi(r[3]);
            e.practiceGames = std::stoll(r[4]);
            e.practiceScore = std::stoll(r[5]);
            e.practiceWave = std::stoi(r[6]);
            entries.push_back(e);
        });
        return entries;
    }
    std::string nameHolder(const std::string& folded) override { return first(day_sql::nameKey, {folded}); }
    std::string claimName(const std::string& folded, const std::string& key) override {
        run(day_sql::keepName, {folded, key});
        // Read back as in daySeed: the caller compares the holder with its own key to learn whose
        // name it is.
        std::string holder = first(day_sql::nameKey, {folded});
        if (holder.empty()) throw StoreFault{"the name just claimed is missing"};
        return holder;
    }
};

}  // namespace

std::unique_ptr<DayAndNameStore> openSqliteDays(const std::string& path, std::string& error) {
    auto store = std::make_unique<SqliteDays>();
    // Without the CREATE flag a missing file is an error, not a new empty one. NOMUTEX leaves out
    // SQLite's own locking of the connection, which the store's lock stands in for.
    if (sqlite3_open_v2(path.c_str(), &store->db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        error = store->db ? sqlite3_errmsg(store->db) : "out of memory";
        return nullptr;
    }
    sqlite3_busy_timeout(store->db, 10000);
    try {
        // The setting belongs to the connection, not the file, so it is made at each open.
        store->run("PRAGMA synchronous=FULL", {});
        // Servers setting up one new file together may meet "busy" here at once: tried again.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // A retry begins again from the first statement, so what is run here must bear being run
        // twice.
        for (;;) {
            try {
                store->run("CREATE TABLE IF NOT EXISTS day_games (seq INTEGER PRIMARY KEY AUTOINCREMENT,"
                           " day TEXT NOT NULL, id TEXT UNIQUE NOT NULL, player TEXT NOT NULL)",
                           {});
                for (const char* sql : day_sql::tables) store->run(sql, {});
                break;
            } catch (const StoreFault&) {
                // The low byte is the primary code: an extended busy code such as 517 becomes 5,
                // SQLITE_BUSY.
                int code = sqlite3_errcode(store->db) & 0xff;
                if ((code != SQLITE_BUSY && code != SQLITE_LOCKED) || std::chrono::steady_clock::now() > deadline)
                    throw;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    } catch (const StoreFault& fault) {
        error = fault.what;
        return nullptr;
    }
    return store;
}

std::unique_ptr<DayAndNameStore> openDayAndNameStore(const std::string& url, std::string& error) {
    // "sqlite:" is seven characters, so "sqlite:/a/b.db" opens "/a/b.db". PostgreSQL gets its URL
    // whole.
    if (url.rfind("sqlite:", 0) == 0) return openSqliteDays(url.substr(7), error);
    if (url.rfind("postgresql://", 0) == 0 || url.rfind("postgres://", 0) == 0) return openPostgresDays(url, error);
    error = "the store must be sqlite:PATH or postgresql://…";
    return nullptr;
}
