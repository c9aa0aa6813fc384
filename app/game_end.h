// The end of a game kept in the best-games table.
#pragma once

#include <ctime>

#include "core/score_table.h"

// A finished game as the table's row, dated in local time: always a row the table's reader takes.
ScoreRow gameRow(long score, long wave, time_t endedAt);

// This game as a table row, dated today in local time.
ScoreRow currentGameRow();

// Adds this game to the table, then opens the final screen over the standing world. The row is
// written first, so a window closed on the final screen still keeps it.
void openFinalScreen();
