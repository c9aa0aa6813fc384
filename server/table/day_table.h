// The day's game: one seed for everyone each UTC day, drawn at the day's first ticket and kept in
// the store; its games ranked in a table of their own, where each player's first game counts and
// the later ones are practice; their replays closed until the day ends.
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "server/store/day_store.h"
#include "server/table/tickets.h"

// Who plays, for "one game counts": the key when the game is signed, else the folded name.
std::string dayPlayer(const std::string& canonicalKey, const std::string& name);

struct DayTicket {
    Ticket ticket;
    std::string day;
    bool counts = true;  // the player has no game of the day in the table yet
};
// A ticket for today's game, given at `now`; `player` may be empty (unknown: it counts).
DayTicket newDayTicket(DayStore& days, int64_t now, const std::string& player);

// Whether a commit at `committed` may still stand for the day the ticket was given for (empty:
// no day's ticket).
bool dayStillOpen(const std::string& day, int64_t committed);

// GET /api/days/DAY at `now`: the status, and the answer or the error's sentence.
int dayTableAnswer(DayStore& days, const std::string& day, int64_t now, int count, nlohmann::json& answer,
                   std::string& error);

// Whether the replay of game `id` may be handed out at `now`: a day's game's waits for its day's end.
bool replayOpen(DayStore& days, const std::string& id, int64_t now);
