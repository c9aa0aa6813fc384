// Drives the game's own table-writing code from the end-to-end scripts, one process per writer,
// so that they can be killed mid-write or run side by side.
//
//   score_tool add FILE SCORE WAVE     adds one game; prints its place (-1: not in the table)
//   score_tool many FILE FIRST COUNT STEP   adds COUNT games scoring FIRST, FIRST + STEP, ..., slowly
//   score_tool check FILE              prints the rows; status 1 when the file is not a table
#include <sys/types.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/score_file.h"

// The game's write() calls, slowed down for the writers that are killed: a kill then finds the
// moments between opening a file and filling it, which a fast write hides.
static bool slowWrites = false;
extern "C" ssize_t __real_write(int fd, const void* data, size_t size);
extern "C" ssize_t __wrap_write(int fd, const void* data, size_t size) {
    if (slowWrites) usleep(3000);
    return __real_write(fd, data, size);
}

static ScoreRow rowScoring(int score, int wave) {
    ScoreRow row;
    row.score = score;
    row.wave = wave;
    snprintf(row.date, sizeof row.date, "2026-12-15");
    return row;
}

int main(int argc, char** argv) {
    if (argc == 5 && strcmp(argv[1], "add") == 0) {
        ScoreRecording result = recordScore(argv[2], rowScoring(atoi(argv[3]), atoi(argv[4])), false);
        printf("%d %s\n", result.rank, result.saved ? "saved" : "lost");
        return 0;
    }
    if (argc == 6 && strcmp(argv[1], "many") == 0) {
        int first = atoi(argv[3]), count = atoi(argv[4]), step = atoi(argv[5]);
        slowWrites = true;
        for (int k = 0; k < count; k++) recordScore(argv[2], rowScoring(first + k * step, 1), false);
        return 0;
    }
    if (argc == 3 && strcmp(argv[1], "check") == 0) {
        FILE* file = fopen(argv[2], "rb");
        if (!file) return 1;
        static char text[1 << 16];
        size_t length = fread(text, 1, sizeof text, file);
        fclose(file);
        ScoreTable table;
        if (parseScoreTable(text, length, table) != TableRead) return 1;
        for (int k = 0; k < table.count; k++) printf("%d %d\n", table.rows[k].score, table.rows[k].wave);
        return 0;
    }
    fprintf(stderr, "usage: score_tool add FILE SCORE WAVE | many FILE FIRST COUNT STEP | check FILE\n");
    return 2;
}
