// The best-games table's text and order: what is read, what is refused, where a game ranks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/score_table.h"

// A table made of rows given best first, each as (score, wave, date).
static ScoreTable tableOf(const std::vector<ScoreRow>& rows) {
    ScoreTable table;
    // Rows go in as given, with no sorting and no capacity check, so the caller must not pass more
    // than a table holds.
    for (const ScoreRow& row : rows) table.rows[table.count++] = row;
    return table;
}

static ScoreRow rowOf(int score, int wave, const char* date) {
    ScoreRow row;
    row.score = score;
    row.wave = wave;
    snprintf(row.date, sizeof row.date, "%s", date);
    return row;
}

// The rows as one readable string, for comparing whole tables.
static std::string listed(const ScoreTable& table) {
    std::string out;
    for (int k = 0; k < table.count; k++)
        out += std::to_string(table.rows[k].score) + "/" + std::to_string(table.rows[k].wave) + "/" +
               table.rows[k].date + " ";
    return out;
}

// The size is passed with the pointer, so a zero byte inside the text reaches the parser instead
// of ending the text early. One garbled case depends on this: its 40 bytes have a zero right after
// the date.
static ScoreTableReading parse(const std::string& text, ScoreTable& table) {
    return parseScoreTable(text.data(), text.size(), table);
}

TEST(ScoreTableTest, AWrittenTableReadsBackTheSameAndIsPlainText) {
    ScoreTable table = tableOf({rowOf(12500, 9, "2026-12-15"), rowOf(800, 2, "2024-02-29"), rowOf(0, 1, "1999-01-01")});
    char text[1024];
    int length = formatScoreTable(table, text, sizeof text);
    ASSERT_GT(length, 0);
    EXPECT_EQ(std::string(text, length),
              "tiltshot-scores 1\n12500 9 2026-12-15\n800 2 2024-02-29\n0 1 1999-01-01\nend\n");
    ScoreTable read;
    ASSERT_EQ(parse(std::string(text, length), read), TableRead);
    EXPECT_EQ(listed(read), listed(table));
    // Too little room is refused whole, never a table cut short.
    EXPECT_EQ(formatScoreTable(table, text, 30), -1);
}

TEST(ScoreTableTest, GarbledCutShortAndNewerTablesAreRefusedAndLeaveNoRows) {
    struct Case {
        std::string text;
        ScoreTableReading reading;
    } const cases[] = {
        {"", TableGarbled},                                                // cut to nothing
        {"tiltshot-scores 1\nend\n", TableRead},
        {"tiltshot-scores 1\n300 2 2026-01-02\n500 3 2026-01-01\nend\n", TableRead},  // reordered by hand
        {"tiltshot-scores 2\nsomething new\n", TableTooNew},
        {"tiltshot-scores 17\n", TableTooNew},
        {"tiltshot-scores 1\n500 3 2026-01-01\n", TableGarbled},          // cut before the end line
        {"tiltshot-scores 1\n500 3 2026-01-01\nend", TableGarbled},       // cut inside it
        {"tiltshot-scores 1\n500 3 2026-0", TableGarbled},
        {"tiltshot-scores", TableGarbled},
        {"tiltshot-scores 0\nend\n", TableGarbled},
        {"tiltshot-scores 1 \nend\n", TableGarbled},
        {"\x89PNG\r\n\x1a\n", TableGarbled},
        {"tiltshot-scores 1\n500 3 2026-01-01\nend\n200 1 2026-01-01\n", TableGarbled},  // rows after the end
        {"tiltshot-scores 1\n-5 3 2026-01-01\nend\n", TableGarbled},
        {"tiltshot-scores 1\n5000000000 3 2026-01-01\nend\n", TableGarbled},   // past an int
        {"tiltshot-scores 1\n500 3 2026-02-30\nend\n", TableGarbled},
        {"tiltshot-scores 1\n500 3 2025-02-29\nend\n", TableGarbled},         // not a leap year
        {"tiltshot-scores 1\n500 3 2026-1-01\nend\n", TableGarbled},
        {"tiltshot-scores 1\n500  3 2026-01-01\nend\n", TableGarbled},
        {"tiltshot-scores 1\n500 3 2026-01-01 extra\nend\n", TableGarbled},
        {std::string("tiltshot-scores 1\n500 3 2026-01-01\0\nend\n", 40), TableGarbled},
        {"tiltshot-scores 1\n" + std::string(200, '9') + "\nend\n", TableGarbled},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The table already holds a row, so a count of 0 after a refusal shows that the parser
        // emptied it and did not just leave it alone.
        ScoreTable table = tableOf({rowOf(1, 1, "2026-01-01")});
        EXPECT_EQ(parse(c.text, table), c.reading);
        if (c.reading != TableRead) EXPECT_EQ(table.count, 0);
    }
    std::string eleven = "tiltshot-scores 1\n";
    // Eleven well-formed rows are one more than a full table holds. The whole text is refused,
    // unlike in insertScoreRow, which drops the lowest row to make room.
    for (int k = 0; k < 11; k++) eleven += "100 1 2026-01-01\n";
    ScoreTable table;
    EXPECT_EQ(parse(eleven + "end\n", table), TableGarbled);
    ScoreTable reordered;
    // The cases above check that this text is accepted; this checks the order, with the later 500
    // moved ahead of the 300.
    parse("tiltshot-scores 1\n300 2 2026-01-02\n500 3 2026-01-01\nend\n", reordered);
    EXPECT_EQ(listed(reordered), "500/3/2026-01-01 300/2/2026-01-02 ");
}

TEST(ScoreTableTest, AGameTakesItsPlaceBelowEqualGamesAndTheEleventhDrops) {
    // Two rows share the score 500 but have 4 and 3 waves, so one table serves both kinds of tie:
    // 500 with 5 waves goes above both, at index 1, and 500 with 3 waves goes below both, at index
    // 3.
    const ScoreTable three = tableOf({rowOf(900, 5, "2026-01-01"), rowOf(500, 4, "2026-01-02"), rowOf(500, 3, "2026-01-03")});
    ScoreTable ten;
    for (int k = 0; k < 10; k++) ten.rows[ten.count++] = rowOf(1000 - 100 * k, 3, "2026-01-01");  // 1000 .. 100
    // rank is the index from 0 that insertScoreRow returns, or -1 when the row does not get in. In
    // the full table 550 falls between 600 at index 4 and 500 at index 5, so its rank is 5. A
    // second 100 with 3 waves would go below the tenth row, past the end, so it gets -1.
    struct Case {
        const char* what;
        ScoreTable table;
        ScoreRow row;
        int rank;
        int count;
    } const cases[] = {
        {"into an empty table", ScoreTable(), rowOf(0, 1, "2026-12-15"), 0, 1},
        {"above all", three, rowOf(901, 1, "2026-12-15"), 0, 4},
        {"a tie in score, more waves", three, rowOf(500, 5, "2026-12-15"), 1, 4},
        {"a full tie goes below the older", three, rowOf(500, 3, "2026-12-15"), 3, 4},
        {"last", three, rowOf(10, 1, "2026-12-15"), 3, 4},
        {"into a full table", ten, rowOf(550, 3, "2026-12-15"), 5, 10},
        {"equal to the tenth of a full table", ten, rowOf(100, 3, "2026-12-15"), -1, 10},
        {"below a full table", ten, rowOf(5, 9, "2026-12-15"), -1, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScoreTable table = c.table;
        EXPECT_EQ(insertScoreRow(table, c.row), c.rank);
        EXPECT_EQ(table.count, c.count);
        // No starting row has this date, so it proves that the new row itself sits at the returned
        // index, even among equal scores.
        if (c.rank >= 0) EXPECT_STREQ(table.rows[c.rank].date, "2026-12-15");
        for (int k = 1; k < table.count; k++) {
            EXPECT_GE(table.rows[k - 1].score, table.rows[k].score);
        }
    }
    ScoreTable full = ten;
    insertScoreRow(full, rowOf(550, 3, "2026-12-15"));
    // The rows from 500 to 200 move down one place, leaving 200 at index 9. The count is 10 before
    // and after, so it could not show which row was lost.
    EXPECT_EQ(full.rows[9].score, 200);  // 100 fell off
}
