// The game over with the best-games table on: the row kept first, then the final screen that waits
// for a deliberate key, a pad button or a tap before the game ends as it always has.
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "core/clock.h"
#include "app/game_end.h"
#include "app/score_file.h"
#include "app/event_queue.h"
#include "input/events.h"
#include "rules_support.h"

// A fresh folder under the system's temporary one, removed with the test.
struct TemporaryFolder {
    // mkdtemp replaces the six X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
    char path[64] = "/tmp/tiltshot-scores-XXXXXX";
    TemporaryFolder() { EXPECT_NE(mkdtemp(path), nullptr); }
    // The removal is recursive because tests leave files and whole folder trees inside. A failed
    // removal is reported as a failure of the test that owned the folder.
    ~TemporaryFolder() {
        std::string command = std::string("rm -rf '") + path + "'";
        EXPECT_EQ(system(command.c_str()), 0);
    }
    std::string file(const char* name) const { return std::string(path) + "/" + name; }
};

// Returns an empty string when the file cannot be opened, so a missing file shows up as a failed
// search or parse in the test that reads it.
static std::string contentOf(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A mouse button pressed, as a click or a tap on a touch screen arrives.
static void pushMouseButton(Uint8 button) {
    // SDL_Event is a union, so it is cleared first and then only the fields a button press needs
    // are set. SDL_PushEvent copies it into the queue, which lets the local go out of scope.
    SDL_Event e = {};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = button;
    SDL_PushEvent(&e);
}

// Every test starts one life from the end, with the table on and the score file in a folder of its
// own. The folder is a member, so it exists before SetUp builds the path and is removed when the
// fixture is destroyed.
class FinalScreenTest : public GameTest {
protected:
    TemporaryFolder folder;
    void SetUp() override {
        GameTest::SetUp();
        startRunning(2000);
        game.keepScores = 1;
        snprintf(game.scorePath, sizeof game.scorePath, "%s", folder.file("scores").c_str());
        game.score = 4321;
        game.highLevel = 6;
        game.lives = 1;
    }
    // The last life lost, and the wreck's time run out.
    void loseLastLife() {
        game.killPlayer();
        // Up to 100 frames of 10 ms give the wreck a full second, more than the 0.6 s it lasts.
        // The loop stops at whichever ending comes first: the final screen with the table on, or a
        // changed playEnd without it.
        for (int k = 0; k < 100 && !game.finalScreen && game.playEnd == PlayEnd::Playing; k++) frameAfter(10);
    }
};

TEST_F(FinalScreenTest, TheLastLifeKeepsTheRowAndOpensTheScreenOverTheStandingWreck) {
    placeEnemy(0, 0.5f, 0.5f, 0.3f, 0);
    game.enemiesLeft = 1;
    loseLastLife();
    ASSERT_EQ(game.finalScreen, 1);
    // Written before anything is drawn, so a window closed now still keeps it.
    std::string text = contentOf(game.scorePath);
    // The leading newline ties the score to the start of a line, so a longer number that merely
    // ends in 4321 would not match.
    EXPECT_NE(text.find("\n4321 6 "), std::string::npos) << text;
    // Ranks count from zero, so this is the best game in the table.
    EXPECT_EQ(game.bestGames.rank, 0);
    EXPECT_TRUE(game.bestGames.saved);
    // The world is left as it stood: the wreck and the enemy, not a respawn into a new wave.
    EXPECT_EQ(game.player.dying, 1);
    EXPECT_EQ(game.enemies[0].active, 1);
    EXPECT_EQ(game.lives, 0);
}

TEST_F(FinalScreenTest, OnlyADeliberatePressAfterAMomentEndsTheGameWithTheScoreLines) {
    loseLastLife();
    ASSERT_EQ(game.finalScreen, 1);
    // The times bracket the waiting period without fixing its exact length: a press at 200 ms is
    // ignored and one at 1000 ms counts. SDL reports the wheel as a mouse button too, so the
    // screen has to tell it from a tap by the button number.
    struct Case {
        const char* what;
        Uint32 afterMs;              // since the screen opened
        std::function<void()> push;
        bool ends;
    } const cases[] = {
        {"a key in flight at the game over", 200, [] { pushKey(SDL_KEYDOWN, SDLK_w); }, false},
        {"a key", 1000, [] { pushKey(SDL_KEYDOWN, SDLK_a); }, true},
        {"Escape", 1500, [] { pushKey(SDL_KEYDOWN, SDLK_ESCAPE); }, true},
        {"a key let go", 1500, [] { pushKey(SDL_KEYUP, SDLK_w); }, false},
        {"Shift alone", 1500, [] { pushKey(SDL_KEYDOWN, SDLK_LSHIFT); }, false},
        {"Caps Lock alone", 1500, [] { pushKey(SDL_KEYDOWN, SDLK_CAPSLOCK); }, false},
        {"a pad button", 1500, [] { pushButton(SDL_JOYBUTTONDOWN, 5); }, true},
        {"a pad button early", 100, [] { pushButton(SDL_JOYBUTTONDOWN, 0); }, false},
        {"a stick", 1500, [] { pushAxis(0, 20000); }, false},
        {"a tap", 1500, [] { pushMouseButton(SDL_BUTTON_LEFT); }, true},
        {"the wheel", 1500, [] { pushMouseButton(SDL_BUTTON_WHEELDOWN); }, false},
        {"the window closed at once", 0, [] {
             // Closing the window is exempt from the wait, so this case ends the game even at 0
             // ms.
             SDL_Event e = {};
             e.type = SDL_QUIT;
             SDL_PushEvent(&e);
         }, true},
    };
    // Each case sets the clock from this fixed moment, so the delays do not add up from one case
    // to the next.
    Uint32 opened = testTicks();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setTestTicks(opened + c.afterMs);
        // A press that counts ends the process, so each case is pushed and handled in a child. The
        // parent stays on the final screen with its queue untouched, ready for the next case.
        ChildRun run = runInChild([&] {
            c.push();
            handleFinalScreenEvents();
        });
        if (c.ends) {
            EXPECT_EQ(run.status, 0);
            EXPECT_EQ(run.out, "Score: 4321\nHigh level: 6\n");
        } else {
            EXPECT_EQ(run.status, 99);  // came back: still on the final screen
            EXPECT_EQ(run.out, "");
        }
    }
}

TEST_F(FinalScreenTest, WithoutTheTableTheLastLifeEndsTheGameAtOnceAndWritesNothing) {
    game.keepScores = 0;
    loseLastLife();
    EXPECT_EQ(game.playEnd, PlayEnd::GameOver);
    EXPECT_EQ(game.finalScreen, 0);
    // The rules have only recorded how play ended. Printing the score lines and exiting is left to
    // leavePlay.
    ChildRun run = runInChild([] { leavePlay(game.playEnd); });
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "Score: 4321\nHigh level: 6\n");
    struct stat seen;
    // A failing stat means no file was created, although SetUp had set a usable path.
    EXPECT_NE(stat(game.scorePath, &seen), 0);
}

TEST_F(FinalScreenTest, EscapeDuringPlayEndsAsAlwaysWithoutARow) {
    game.lives = 3;
    // Status 0 also shows that handleEvents did not return, since a child whose function comes
    // back exits with 99.
    ChildRun run = runInChild([] {
        pushKey(SDL_KEYDOWN, SDLK_ESCAPE);
        handleEvents();
    });
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "Score: 4321\nHigh level: 6\n");
    struct stat seen;
    EXPECT_NE(stat(game.scorePath, &seen), 0);
}

TEST_F(FinalScreenTest, NoHomeCostsTheTableButNotTheScreen) {
    game.scorePath[0] = '\0';
    // The value is copied into a string because the pointer from getenv may no longer be valid
    // once the environment changes.
    std::string home = getenv("HOME") ? getenv("HOME") : "";
    unsetenv("HOME");
    unsetenv("XDG_DATA_HOME");
    loseLastLife();
    if (!home.empty()) setenv("HOME", home.c_str(), 1);
    EXPECT_EQ(game.finalScreen, 1);
    // Only the saving fails. The row still enters the table in memory, so the screen has a rank
    // and a score to show.
    EXPECT_FALSE(game.bestGames.saved);
    EXPECT_EQ(game.bestGames.rank, 0);
    EXPECT_EQ(game.bestGames.table.rows[0].score, 4321);
}

TEST(ScoreFileTest, TheDefaultFileFollowsTheXdgDataFolder) {
    struct Case {
        const char* xdg;
        const char* home;
        const char* path;   // nullptr: no folder known
    } const cases[] = {
        {"/data", "/home/ann", "/data/tiltshot/scores"},
        {nullptr, "/home/ann", "/home/ann/.local/share/tiltshot/scores"},
        {"", "/home/ann", "/home/ann/.local/share/tiltshot/scores"},
        {"relative/data", "/home/ann", "/home/ann/.local/share/tiltshot/scores"},  // invalid, ignored
        {nullptr, nullptr, nullptr},
        {nullptr, "", nullptr},
    };
    std::string savedHome = getenv("HOME") ? getenv("HOME") : "";
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.xdg ? c.xdg : "(unset)") + " " + (c.home ? c.home : "(unset)"));
        // Both variables are set or cleared in every case, so nothing carries over from the case
        // before.
        c.xdg ? setenv("XDG_DATA_HOME", c.xdg, 1) : unsetenv("XDG_DATA_HOME");
        c.home ? setenv("HOME", c.home, 1) : unsetenv("HOME");
        char path[4096];
        bool known = defaultScorePath(path, sizeof path);
        EXPECT_EQ(known, c.path != nullptr);
        // path is compared only when the call reported a folder, because otherwise nothing says
        // the buffer was filled.
        if (known && c.path) EXPECT_STREQ(path, c.path);
    }
    unsetenv("XDG_DATA_HOME");
    if (!savedHome.empty()) setenv("HOME", savedHome.c_str(), 1);
}

TEST_F(FinalScreenTest, FromAnEmptyHomeTheDataFoldersAreMadePrivateAndTheTableKept) {
    // A second temporary folder plays the home directory, apart from the fixture's own. Clearing
    // scorePath makes the game work out its default path from HOME.
    TemporaryFolder home;
    game.scorePath[0] = '\0';
    std::string savedHome = getenv("HOME") ? getenv("HOME") : "";
    setenv("HOME", home.path, 1);
    unsetenv("XDG_DATA_HOME");
    loseLastLife();
    ScoreRecording second = recordScore(home.file(".local/share/tiltshot/scores").c_str(), gameRow(99, 2, 0), false);
    // HOME is restored before the checks, since a failing ASSERT returns from the test at once and
    // would leave it pointing at a removed folder.
    if (!savedHome.empty()) setenv("HOME", savedHome.c_str(), 1);
    EXPECT_TRUE(game.bestGames.saved);
    for (const char* folder : {".local", ".local/share", ".local/share/tiltshot"}) {
        SCOPED_TRACE(folder);
        struct stat seen;
        ASSERT_EQ(stat(home.file(folder).c_str(), &seen), 0);
        EXPECT_TRUE(S_ISDIR(seen.st_mode));
        // The mask drops the file type bits and keeps the permissions: 0700 gives the owner full
        // access and everyone else none.
        EXPECT_EQ(seen.st_mode & 0777, 0700u);
    }
    // The next game finds the first one's row.
    EXPECT_TRUE(second.saved);
    // 99 points rank below the first game's 4321, so the second row lands at index 1.
    EXPECT_EQ(second.rank, 1);
    ScoreTable table;
    std::string text = contentOf(home.file(".local/share/tiltshot/scores"));
    ASSERT_EQ(parseScoreTable(text.data(), text.size(), table), TableRead) << text;
    ASSERT_EQ(table.count, 2);
    EXPECT_EQ(table.rows[0].score, 4321);
    EXPECT_EQ(table.rows[0].wave, 6);
}

// The reader refuses negative numbers and dates before 1970; a row the game writes must never be
// one, or the next game would set the whole table aside.
TEST(ScoreFileTest, EveryRowAGameMakesIsOneTheReaderTakes) {
    // One finished game as raw values and the row expected from it. Scores and waves are held to 0
    // to 999999999 and dates to 1970-01-01 or later. In zone EST5, for example, time 0 is still
    // 19:00 on 31 December 1969, so the date is raised to the epoch.
    struct Case {
        const char* what;
        long score, wave;
        time_t endedAt;
        const char* zone;
        int wantScore, wantWave;
        const char* wantDate;
    } const cases[] = {
        {"an ordinary game", 4321, 6, 1781481600, "UTC0", 4321, 6, "2026-06-15"},
        {"the epoch west of Greenwich, a negative score", -5, 3, 0, "EST5", 0, 3, "1970-01-01"},
        {"before the epoch", 100, 1, -86400 * 400, "UTC0", 100, 1, "1970-01-01"},
        {"past nine digits", 5000000000L, 2000000000L, 0, "UTC0", 999999999, 999999999, "1970-01-01"},
        {"a negative wave", 10, -1, 86400, "UTC0", 10, 0, "1970-01-02"},
    };
    std::string savedZone = getenv("TZ") ? getenv("TZ") : "";
    // An unset TZ and an empty one mean different things to the C library, so whether it was set
    // is remembered apart from its value.
    bool hadZone = getenv("TZ") != nullptr;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setenv("TZ", c.zone, 1);
        // Makes the C library read the changed TZ, which not every local time function does by
        // itself.
        tzset();
        ScoreRow row = gameRow(c.score, c.wave, c.endedAt);
        EXPECT_EQ(row.score, c.wantScore);
        EXPECT_EQ(row.wave, c.wantWave);
        EXPECT_STREQ(row.date, c.wantDate);
        ScoreTable table, read;
        insertScoreRow(table, row);
        char text[256];
        int length = formatScoreTable(table, text, sizeof text);
        // The length must be positive before it is cast to size_t, where a negative one would
        // become a huge size.
        ASSERT_GT(length, 0);
        EXPECT_EQ(parseScoreTable(text, (size_t)length, read), TableRead) << std::string(text, length);
    }
    hadZone ? setenv("TZ", savedZone.c_str(), 1) : unsetenv("TZ");
    tzset();
}
