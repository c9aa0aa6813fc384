// The day's and the names' tables in the table's PostgreSQL database: one connection of their own
// for each server, opened again once when the database dropped it.
#include "server/store/day_store.h"
#include "server/store/day_sql.h"
#include "server/store/store.h"

#include <libpq-fe.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <vector>

namespace {

// Servers starting together make the tables one at a time.
const char* const schemaLockKey = "7395061113";

// Given to libpq so that notices, such as CREATE TABLE IF NOT EXISTS finding its table, are not
// printed on standard error.
void ignoreNotice(void*, const char*) {}

// libpq's messages end in a newline and may span several lines; a fault is kept to one. Null gives
// an empty text.
std::string oneLine(const char* message) {
    std::string text = message ? message : "";
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    for (char& c : text)
        if (c == '\n') c = ' ';
    return text;
}

// The store's methods all go through run, which holds the lock for a whole statement, so threads
// can share the one connection. connect takes no lock itself: it is called before the store is
// handed out, or from run with the lock held.
struct PostgresDays final : DayAndNameStore {
    std::string url;
    PGconn* connection = nullptr;
    // Bounded as a wait for one of the games' connections is: a store that stops answering fails
    // the requests queued behind it too, in time, rather than one after another.
    std::timed_mutex lock;

    ~PostgresDays() override { PQfinish(connection); }

    bool connect(std::string& error) {
        PQfinish(connection);
        // The final 1 lets libpq expand the URL given as dbname. Later keywords win, so the URL
        // may override the timeout and application name before it, but not the UTF8 after it.
        const char* keywords[] = {"connect_timeout", "application_name", "dbname", "client_encoding", nullptr};
        const char* values[] = {"10", "tiltshot-server", url.c_str(), "UTF8", nullptr};
        connection = PQconnectdbParams(keywords, values, 1);
        PQsetNoticeProcessor(connection, ignoreNotice, nullptr);
        if (PQstatus(connection) != CONNECTION_OK) {
            error = oneLine(PQerrorMessage(connection));
            return false;
        }
        // As the games' connections: a database that stops answering fails the request.
        PGresult* timed = PQexec(connection, "SELECT set_config('statement_timeout', '10s', false)"
                                             " WHERE current_setting('statement_timeout') = '0'");
        // The WHERE leaves alone a timeout that the URL, role or database already set.
        PQclear(timed);
        return true;
    }

    // Runs one statement; each row's columns as text go to `row`. A connection lost is opened again
    // and the statement run once more: every one here may be repeated.
    void run(const char* sql, std::initializer_list<std::string> parameters,
             const std::function<void(const std::vector<std::string>&)>& row = nullptr) {
        std::vector<const char*> values;
        // These pointers borrow from the caller's strings, which live until run returns.
        for (const std::string& p : parameters) values.push_back(p.c_str());
        std::unique_lock<std::timed_mutex> hold(lock, std::chrono::seconds(10));
        if (!hold) throw StoreFault{"PostgreSQL: the day's tables stayed busy for 10 s"};
        for (int attempt = 0;; attempt++) {
            PGresult* result = PQexecParams(connection, sql, (int)values.size(), nullptr, values.data(), nullptr,
                                            nullptr, 0);
            ExecStatusType status = PQresultStatus(result);
            if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) {
                // The result is complete before the first row is handed over, so a repeated
                // statement never gives a row twice. The callback runs under the lock and must not
                // call run.
                if (row)
                    for (int r = 0; r < PQntuples(result); r++) {
                        std::vector<std::string> columns;
                        for (int c = 0; c < PQnfields(result); c++)
                            columns.emplace_back(PQgetvalue(result, r, c), PQgetlength(result, r, c));
                        row(columns);
                    }
                PQclear(result);
                return;
            }
            // A null result has no message of its own, so the connection's is used. The text is
            // copied before PQclear frees it.
            std::string message = oneLine(result ? PQresultErrorMessage(result) : PQerrorMessage(connection));
            PQclear(result);
            std::string error;
            // On a working connection the statement itself was refused, and repeating it would not
            // help. Only a lost connection on attempt 0 goes on to reconnect.
            if (PQstatus(connection) == CONNECTION_OK || attempt > 0) throw StoreFault{"PostgreSQL: " + message};
            if (!connect(error)) throw StoreFault{"PostgreSQL: " + error};
        }
    }
    // The first column of a statement that yields at most one row; empty when there is none, which
    // callers read as "not found".
    std::string first(const char* sql, std::initializer_list<std::string> parameters) {
        std::string value;
        run(sql, parameters, [&](const std::vector<std::string>& row) { value = row[0]; });
        return value;
    }

    uint32_t daySeed(const std::string& day, uint32_t fresh) override {
        // Servers giving the day's first tickets at once: the first insert stands, and all read it.
        run(day_sql::keepSeed, {day, std::to_string(fresh)});
        // Read back in every case, since the insert does not tell whether it won: if two servers
        // draw 7 and 9 and 7 is kept first, both return 7.
        std::string kept = first(day_sql::readSeed, {day});
        if (kept.empty()) throw StoreFault{"PostgreSQL: the day's seed just kept is not there"};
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
    // The query gives no row for an id that is not a player's first shown game, hence 0. With
    // first games of 900, 700 and 700, the later 700 has two ahead of it and ranks 3.
    int64_t dayRank(const std::string& day, const std::string& id) override {
        std::string rank = first(day_sql::rank, {day, id});
        return rank.empty() ? 0 : std::stoll(rank);
    }
    std::vector<DayEntry> dayTable(const std::string& day, int count) override {
        std::vector<DayEntry> entries;
        // The indexes follow the column order of day_sql::table. Its coalesce gives 0 for a player
        // without later games, so the practice columns always parse.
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
    // The insert leaves an existing holder in place, so the caller must compare the returned key
    // with its own to learn whether the claim succeeded.
    std::string claimName(const std::string& folded, const std::string& key) override {
        run(day_sql::keepName, {folded, key});
        std::string holder = first(day_sql::nameKey, {folded});
        if (holder.empty()) throw StoreFault{"PostgreSQL: the name just claimed is not there"};
        return holder;
    }
};

}  // namespace

std::unique_ptr<DayAndNameStore> openPostgresDays(const std::string& url, std::string& error) {
    auto store = std::make_unique<PostgresDays>();
    store->url = url;
    if (!store->connect(error)) {
        error = "PostgreSQL: " + error;
        return nullptr;
    }
    try {
        store->run("BEGIN", {});
        try {
            // Held until the transaction ends, so COMMIT or ROLLBACK releases it and the next
            // server starting finds the tables made.
            store->run("SELECT pg_advisory_xact_lock($1::bigint)", {schemaLockKey});
            // seq gives the order in which games were kept, and the unique id is what makes adding
            // the same game again do nothing.
            store->run("CREATE TABLE IF NOT EXISTS day_games (seq bigserial PRIMARY KEY, day text NOT NULL,"
                       " id text UNIQUE NOT NULL, player text NOT NULL)",
                       {});
            for (const char* sql : day_sql::tables) store->run(sql, {});
            store->run("COMMIT", {});
        } catch (...) {
            // Sent directly rather than through run, which could throw a second fault in place of
            // the one being passed on.
            PQclear(PQexec(store->connection, "ROLLBACK"));
            throw;
        }
    } catch (const StoreFault& fault) {
        // The unfinished store is destroyed on return, which closes its connection.
        error = fault.what;
        return nullptr;
    }
    return store;
}
