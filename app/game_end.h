// The end of a game kept in the best-games table.
#pragma once

#include <ctime>

#include "core/rule_events.h"
#include "core/score_table.h"

// A finished game as the table's row, dated in local time: always a row the table's reader takes.
ScoreRow gameRow(long score, long wave, time_t endedAt);

// This game as a table row, dated today in local time.
ScoreRow currentGameRow();

// Adds this game to the table, then opens the final screen over the standing world. The row is
// written first, so a window closed on the final screen still keeps it.
void openFinalScreen();

// Play ended other than on the final screen: the game's line for a wave with no room, the end of
// the recording, what a handler makes of it, the two result lines and the exit with its status.
[[noreturn]] void leavePlay(PlayEnd how);

// What else becomes of a game once play has ended and its replay is closed, before the final screen
// or the exit: nothing, unless a program sets a handler (the native game's -world sends it).
void setPlayEndHandler(void (*handler)(PlayEnd how));
void handPlayEnd(PlayEnd how);
