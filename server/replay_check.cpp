/*
 * Walks a replay once through ReplayDecoder, header first and then each operation, and sorts it
 * into a ReplayShape. The shape starts as Unreadable, so the early returns that set only an error
 * report that one.
 */
#include "server/replay_check.h"

// The lives a game starts with when no test setting changes them.
const int normalLives = 5;

ReplayCheck checkReplayShape(const std::string& bytes, long maxFrames) {
    ReplayCheck check;
    ReplayDecoder d((const unsigned char*)bytes.data(), bytes.size());
    if (!d.header(check.header)) {
        check.error = "this is not a readable replay: " + d.error;
        return check;
    }
    ReplayOp op;
    bool ended = false;
    while (d.next(op)) {
        if (ended) {
            check.error = "the replay goes on after its result (damaged)";
            return check;
        }
        // Only frames are counted, and the walk stops at the first one past the limit: with
        // maxFrames 2, the third frame returns TooLong.
        if (op.kind == OpFrame && ++check.frames > maxFrames) {
            check.shape = ReplayShape::TooLong;
            check.error = "the game is longer than this table takes (" + std::to_string(maxFrames) + " frames)";
            return check;
        }
        ended = op.kind == OpEnd;
    }
    // The loop also stops on a decoding error, so damage is told before a missing end is.
    if (!d.error.empty()) {
        check.error = "the replay is damaged: " + d.error;
        return check;
    }
    if (!ended) {
        check.error = "the replay is incomplete: it stops before its game's end";
        return check;
    }
    if (check.header.rules.lives != normalLives) {
        check.shape = ReplayShape::TestSettings;
        int lives = check.header.rules.lives;
        check.error = "the game was played under a test setting (" + std::to_string(lives) +
                      (lives == 1 ? " life" : " lives") + "), not taken on the table";
        return check;
    }
    check.shape = ReplayShape::Sound;
    return check;
}
