// The day's games and the names players' keys hold, in the table's own store beside its games:
// tables of their own, every write insert-if-absent, so several servers on one store agree on the
// day's seed and on who holds a name, however many ask at once.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct DayEntry {
    std::string id;      // the game that counts
    std::string name;
    int64_t score = 0;
    int wave = 0;
    int64_t practiceGames = 0;  // the player's later games of the day
    int64_t practiceScore = 0;  // the best of them, and its wave
    int practiceWave = 0;
};

struct DayStore {
    virtual ~DayStore() = default;
    // The day's seed: the one kept, else `fresh`, kept now.
    virtual uint32_t daySeed(const std::string& day, uint32_t fresh) = 0;
    // Whether any ticket of that day was given (its seed drawn).
    virtual bool hasDaySeed(const std::string& day) = 0;
    virtual void addDayTicket(const std::string& ticket, const std::string& day) = 0;
    // The day a ticket was given for; empty when it is no day's.
    virtual std::string dayOfTicket(const std::string& ticket) = 0;
    // A game of the day kept in the table under `player` (a key, or a folded name); once per game.
    virtual void addDayGame(const std::string& day, const std::string& id, const std::string& player) = 0;
    // The day of a game of the day; empty for any other game.
    virtual std::string dayOfGame(const std::string& id) = 0;
    // The player's first game of that day in the table, hidden ones aside; empty when none.
    virtual std::string firstGameOf(const std::string& day, const std::string& player) = 0;
    // Where a first game of the day stands in the day's table (1: the best); 0 for any other game.
    virtual int64_t dayRank(const std::string& day, const std::string& id) = 0;
    // Each player's first game of the day, best first (ties: the first kept), up to `count`.
    virtual std::vector<DayEntry> dayTable(const std::string& day, int count) = 0;
};

struct NameStore {
    virtual ~NameStore() = default;
    // The key holding a folded name; empty when none does.
    virtual std::string nameHolder(const std::string& folded) = 0;
    // Binds the folded name to `key` unless a key holds it; the key that holds it now.
    virtual std::string claimName(const std::string& folded, const std::string& key) = 0;
};

struct DayAndNameStore : DayStore, NameStore {};

// Over the same "sqlite:PATH" or "postgresql://…" as the table's store, opened after it.
std::unique_ptr<DayAndNameStore> openDayAndNameStore(const std::string& url, std::string& error);
std::unique_ptr<DayAndNameStore> openSqliteDays(const std::string& path, std::string& error);
std::unique_ptr<DayAndNameStore> openPostgresDays(const std::string& url, std::string& error);
