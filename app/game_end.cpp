/*
 * Turns a finished game into a best-games row and takes play to one of two ends. For the final
 * screen, the row goes into the table, then the replay is kept by it, and the shared game state is
 * switched over. Otherwise the recording is closed, the handler runs and the program exits.
 */
#include "app/game_end.h"

#include <cstdio>
#include <ctime>

#include "app/kept_replays.h"
#include "app/replay_record.h"
#include "app/shutdown.h"
#include "core/clock.h"
#include "core/game_state.h"
#include "app/score_file.h"

// Within what the table's reader takes: 0 to scoreTableMaxNumber.
static int tableNumber(long value) {
    // Compared as long before the cast, so a huge value becomes the maximum instead of wrapping;
    // -5 becomes 0.
    return value < 0 ? 0 : value > scoreTableMaxNumber ? scoreTableMaxNumber : (int)value;
}

ScoreRow gameRow(long score, long wave, time_t endedAt) {
    ScoreRow row;
    row.score = tableNumber(score);
    row.wave = tableNumber(wave);
    // A clock near the epoch west of Greenwich gives 1969, which the reader refuses like any date
    // before 1970: such a row would have the whole table set aside at the next game.
    struct tm local;
    // Ten characters means a four-digit year; a longer date or a failed conversion also falls
    // back.
    if (!localtime_r(&endedAt, &local) || strftime(row.date, sizeof row.date, "%Y-%m-%d", &local) != 10 ||
        !isScoreDate(row.date))
        snprintf(row.date, sizeof row.date, "1970-01-01");
    return row;
}

ScoreRow currentGameRow() { return gameRow(game.score, game.highLevel, time(nullptr)); }

void openFinalScreen() {
    ScoreRow row = currentGameRow();
    char path[sizeof game.scorePath];
    if (game.scorePath[0]) {
        game.bestGames = recordScore(game.scorePath, row, false);
    } else if (defaultScorePath(path, sizeof path)) {
        game.bestGames = recordScore(path, row, true);
    } else {
        fprintf(stderr, "tiltshot: no folder for the best-games table (HOME is not set); this game is not kept\n");
        game.bestGames = ScoreRecording();
        game.bestGames.rank = insertScoreRow(game.bestGames.table, row);
    }
    // Reads game.bestGames for the rank and whether the table was saved, so it must follow the
    // branches above.
    keepReplayWithTable(row);
    game.replayKept = lastGameReplay()[0] != '\0';
    game.player.firing = 0;
    game.finalScreen = 1;
    // Starts the grace time that handleFinalScreenEvents measures.
    game.finalScreenSince = currentTime();
}

static void (*playEndHandler)(PlayEnd) = nullptr;

void setPlayEndHandler(void (*handler)(PlayEnd how)) { playEndHandler = handler; }

void handPlayEnd(PlayEnd how) {
    if (playEndHandler) playEndHandler(how);
}

void leavePlay(PlayEnd how) {
    if (how == PlayEnd::NoFreeSlot) printf("DAmn diggity.\n");
    int status = endStatus(how);
    // Must precede the handler, which then finds the replay file closed.
    finishRecording(status);
    handPlayEnd(how);
    quitGame(status);
}
