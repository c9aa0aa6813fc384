#include "core/score_table.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/whole_number.h"

// The first line: a name a person recognises, then the format's version.
static const char* const headerWord = "tiltshot-scores";
// The last line: without it the text was cut short.
static const char* const endLine = "end";

// True when row a ranks above row b; equal games keep their order.
static bool ranksAbove(const ScoreRow& a, const ScoreRow& b) {
    if (a.score != b.score) return a.score > b.score;
    return a.wave > b.wave;
}

int insertScoreRow(ScoreTable& table, const ScoreRow& row) {
    int place = table.count;
    while (place > 0 && ranksAbove(row, table.rows[place - 1])) place--;
    if (place >= scoreTableRows) return -1;
    int last = table.count < scoreTableRows ? table.count : scoreTableRows - 1;
    for (int k = last; k > place; k--) table.rows[k] = table.rows[k - 1];
    table.rows[place] = row;
    if (table.count < scoreTableRows) table.count++;
    return place;
}

bool isScoreDate(const char* text) {
    if (strlen(text) != 10 || text[4] != '-' || text[7] != '-') return false;
    for (int k = 0; k < 10; k++)
        if (k != 4 && k != 7 && (text[k] < '0' || text[k] > '9')) return false;
    int year = atoi(text), month = atoi(text + 5), day = atoi(text + 8);
    static const int monthDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (year < 1970 || month < 1 || month > 12 || day < 1 || day > monthDays[month - 1]) return false;
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return !(month == 2 && day == 29 && !leap);
}

// Reads a whole decimal number from 0 to scoreTableMaxNumber at *text, moving past it.
static bool readCount(const char*& text, int& out) { return readDigits(text, scoreTableMaxNumber, out); }

// Reads one row line, "SCORE WAVE YYYY-MM-DD", and nothing else.
static bool readRow(const char* line, ScoreRow& row) {
    if (!readCount(line, row.score) || *line++ != ' ' || !readCount(line, row.wave) || *line++ != ' ')
        return false;
    if (strlen(line) != 10) return false;
    memcpy(row.date, line, 11);
    return isScoreDate(row.date);
}

ScoreTableReading parseScoreTable(const char* text, size_t length, ScoreTable& table) {
    table = ScoreTable();
    // Even an empty table has its first and last lines: an empty file was cut short.
    if (length == 0 || memchr(text, '\0', length) || text[length - 1] != '\n') return TableGarbled;
    ScoreTable read;
    int lineNumber = 0;
    bool ended = false;
    for (size_t start = 0; start < length; lineNumber++) {
        const char* newline = (const char*)memchr(text + start, '\n', length - start);
        size_t size = (size_t)(newline - (text + start));
        char line[64];
        if (size >= sizeof line || ended) return TableGarbled;
        memcpy(line, text + start, size);
        line[size] = '\0';
        start += size + 1;
        if (lineNumber == 0) {
            size_t word = strlen(headerWord);
            const char* version = line + word + 1;
            int number = 0;
            if (strncmp(line, headerWord, word) != 0 || line[word] != ' ' || !readCount(version, number) ||
                *version != '\0')
                return TableGarbled;
            if (number > scoreTableVersion) return TableTooNew;
            if (number < 1) return TableGarbled;
            continue;
        }
        if (strcmp(line, endLine) == 0) {
            ended = true;
            continue;
        }
        ScoreRow row;
        if (read.count >= scoreTableRows || !readRow(line, row)) return TableGarbled;
        // A person may have reordered the rows by hand: the order is the table's own.
        insertScoreRow(read, row);
    }
    if (!ended) return TableGarbled;
    table = read;
    return TableRead;
}

int formatScoreTable(const ScoreTable& table, char* out, size_t room) {
    size_t used = 0;
    auto add = [&](int length) {
        if (length < 0 || used + (size_t)length >= room) return false;
        used += (size_t)length;
        return true;
    };
    if (!add(snprintf(out, room, "%s %d\n", headerWord, scoreTableVersion))) return -1;
    for (int k = 0; k < table.count; k++) {
        const ScoreRow& row = table.rows[k];
        if (!add(snprintf(out + used, room - used, "%d %d %s\n", row.score, row.wave, row.date))) return -1;
    }
    if (!add(snprintf(out + used, room - used, "%s\n", endLine))) return -1;
    return (int)used;
}
