// The best-games table: its text form, its order, and where a new game ranks in it.
#pragma once

#include <cstddef>

const int scoreTableRows = 10;
const int scoreTableVersion = 1;
const int scoreTableMaxNumber = 999999999;   // nine digits: no overflow, whatever a file says

// One finished game.
struct ScoreRow {
    int score = 0;
    int wave = 0;           // the highest wave reached
    char date[11] = "";     // local date the game ended, YYYY-MM-DD
};

// The best games, best first.
struct ScoreTable {
    int count = 0;
    ScoreRow rows[scoreTableRows];
};

enum ScoreTableReading {
    TableRead = 0,
    TableGarbled = 1,       // not the format, or cut short
    TableTooNew = 2,        // a later version of the game wrote it
};

// Reads a table from its text. The table is left empty unless
// the reading is TableRead.
ScoreTableReading parseScoreTable(const char* text, size_t length, ScoreTable& table);

// Writes the table's text into out; returns its length, or -1 when room is too small.
int formatScoreTable(const ScoreTable& table, char* out, size_t room);

// Puts a row in its place (a tie goes below the older rows) and drops the eleventh; returns the
// row's index, or -1 when it did not make the table.
int insertScoreRow(ScoreTable& table, const ScoreRow& row);

// True when the text is a real date in the form YYYY-MM-DD.
bool isScoreDate(const char* text);

// What adding a game left: the table as it now stands and where the game is in it (-1: not in it).
struct ScoreRecording {
    ScoreTable table;
    int rank = -1;
    bool saved = false;    // the file holds this table
};
