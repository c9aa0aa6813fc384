/*
 * Gives out tickets for a game whose seed is shared by a whole UTC day, and decides what may be
 * seen of that day's games. Seeds, tickets and games live in the DayStore; the functions here keep
 * no state and take the time as an argument. A ticket carries its day, and dayStillOpen later
 * compares that with the day of the commit.
 */
#include "server/table/day_table.h"

#include "server/table/day_clock.h"
#include "server/table/look_alike_names.h"

std::string dayPlayer(const std::string& canonicalKey, const std::string& name) {
    // Prefixed: no name can pass for a key.
    return canonicalKey.empty() ? "name:" + lookAlikeKey(name) : "key:" + canonicalKey;
}

DayTicket newDayTicket(DayStore& days, int64_t now, const std::string& player) {
    DayTicket given;
    given.day = dayOf(now);
    given.ticket = newTicket(now);
    // The ticket's own random seed is the day's when this is the day's first ticket.
    given.ticket.seed = days.daySeed(given.day, given.ticket.seed);
    days.addDayTicket(given.ticket.id, given.day);
    // An unknown player is told the game counts, and the store is not asked.
    given.counts = player.empty() || days.firstGameOf(given.day, player).empty();
    return given;
}

// A ticket given at 23:59:59 UTC and committed one second later falls on the next day, so it no
// longer stands.
bool dayStillOpen(const std::string& day, int64_t committed) { return day.empty() || dayOf(committed) == day; }

int dayTableAnswer(DayStore& days, const std::string& day, int64_t now, int count, nlohmann::json& answer,
                   std::string& error) {
    std::string asked = day == "today" ? dayOf(now) : day;
    int64_t start;
    if (!dayStartMs(asked, start)) {
        error = "a day is written YYYY-MM-DD, or today";
        return 400;
    }
    if (start > now) {
        error = "that day has not begun";
        return 404;
    }
    int64_t todayStart;
    dayStartMs(dayOf(now), todayStart);
    // The day's last ms is start + msPerDay - 1, so at the next midnight exactly it has ended;
    // replayOpen uses the same bound.
    bool ended = start + msPerDay <= now;
    nlohmann::json entries = nlohmann::json::array();
    int64_t rank = 0;
    for (const DayEntry& e : days.dayTable(asked, count)) {
        nlohmann::json entry = {{"rank", ++rank},
                                {"name", e.name},
                                {"score", e.score},
                                {"wave", e.wave},
                                {"practice", {{"games", e.practiceGames}, {"score", e.practiceScore},
                                              {"wave", e.practiceWave}}}};
        // Until the day ends no one may watch how its best games went.
        if (ended) entry["id"] = e.id;
        entries.push_back(entry);
    }
    // `next` is the ms left until the coming UTC midnight, whichever day was asked for: at 18:00
    // it is 21600000.
    answer = {{"day", asked}, {"ended", ended}, {"next", todayStart + msPerDay - now}, {"entries", entries}};
    return 200;
}

bool replayOpen(DayStore& days, const std::string& id, int64_t now) {
    std::string day = days.dayOfGame(id);
    int64_t start;
    // A game of no day is open at once; a stored day that cannot be read keeps its replay closed.
    return day.empty() || (dayStartMs(day, start) && start + msPerDay <= now);
}
