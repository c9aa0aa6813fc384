// With -scores, every game is recorded by itself: the last game's replay, and one for each game in
// the best-games table, kept in a folder beside the table ("scores" keeps "scores-replays/").
#pragma once

#include <vector>

#include "core/score_table.h"

// Starts recording this game as the last game; a replay that cannot be written costs that replay
// and one line on standard error, never the game.
void recordKeptGame(unsigned seed);

// After the table took the game: the last game's replay reaches the disk, a copy is kept for its
// row, and replays of games no longer in the table are removed.
void keepReplayWithTable(const ScoreRow& row);

// Removes the kept replays of games the table does not hold (other files are left alone).
void dropReplaysOutsideTable(const ScoreTable& table);

// The last game's replay, when this game was recorded; empty otherwise.
const char* lastGameReplay();

// Reads a replay file whole; false when it cannot be read or is larger than a replay can be.
bool readReplayFile(const char* path, std::vector<char>& bytes);
