/*
 * Turns the finished game into a table row, records it, then raises the final screen.
 */
#include "core/game_end.h"

#include <cstdio>
#include <ctime>

#include "core/clock.h"
#include "core/game_state.h"
#include "core/score_file.h"

ScoreRow currentGameRow() {
    ScoreRow row;
    row.score = game.score < scoreTableMaxNumber ? game.score : scoreTableMaxNumber;
    row.wave = game.highLevel < scoreTableMaxNumber ? game.highLevel : scoreTableMaxNumber;
    time_t now = time(nullptr);
    struct tm local;
    // A date with a four-digit year has ten characters; a failed conversion or another length gets
    // a fixed date of the same form.
    if (!localtime_r(&now, &local) || strftime(row.date, sizeof row.date, "%Y-%m-%d", &local) != 10)
        snprintf(row.date, sizeof row.date, "1970-01-01");
    return row;
}

void openFinalScreen() {
    ScoreRow row = currentGameRow();
    char path[sizeof game.scorePath];
    if (game.scorePath[0]) {
        game.bestGames = recordScore(game.scorePath, row, false);
    } else if (defaultScorePath(path, sizeof path)) {
        game.bestGames = recordScore(path, row, true);
    } else {
        fprintf(stderr, "tiltshot: no folder for the best-games table (HOME is not set); this game is not kept\n");
        // Without a path the row goes into a fresh table in memory, so the game still gets a rank
        // though nothing is written.
        game.bestGames = ScoreRecording();
        game.bestGames.rank = insertScoreRow(game.bestGames.table, row);
    }
    game.player.firing = 0;
    game.finalScreen = 1;
    game.finalScreenSince = currentTime();
}
