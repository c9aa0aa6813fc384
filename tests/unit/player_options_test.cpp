// Player options beyond the screen size: how they are read, what a bad value does, and the pad
// layout they set, driven through SDL's real event queue.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/player_options.h"
#include "command_line_args.h"
#include "app/startup.h"
#include "game_fixture.h"
#include "app/event_queue.h"
#include "input/events.h"

TEST(PlayerOptionsTest, CalmIsASwitchOfItsOwnAndNeverTheTablesFile) {
    struct Case {
        std::vector<std::string> args;
        int calm;
        const char* scorePath;
    } const cases[] = {
        {{}, 0, ""},
        {{"-calm"}, 1, ""},
        {{"-scores", "-calm"}, 1, ""},
        {{"-calm", "-scores", "mine"}, 1, "mine"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(joined(c.args));
        LaunchOptions o = scan(c.args);
        EXPECT_STREQ(o.problem, "");
        EXPECT_EQ(o.calmView, c.calm);
        EXPECT_STREQ(o.scorePath, c.scorePath);
        game.calmView = 1 - c.calm;
        applyPlayerOptions(o);
        EXPECT_EQ(game.calmView, c.calm);
    }
    applyPlayerOptions(scan({}));  // the defaults back for the tests after
}

TEST(PlayerOptionsTest, GoodValuesAreTakenAndTheScreenOptionsStillWork) {
    struct Case {
        std::vector<std::string> args;
        int aimX, aimY, pauseButton, maxFps, width, windowed;
    } const cases[] = {
        {{}, 2, 4, 9, 0, 640, 0},
        {{"-aimaxes", "3", "4"}, 3, 4, 9, 0, 640, 0},
        {{"-aimaxes", "255", "2"}, 255, 2, 9, 0, 640, 0},
        {{"-pausebutton", "7"}, 2, 4, 7, 0, 640, 0},
        {{"-pausebutton", "0"}, 2, 4, 0, 0, 640, 0},
        {{"-maxfps", "60"}, 2, 4, 9, 60, 640, 0},
        {{"-maxfps", "1"}, 2, 4, 9, 1, 640, 0},
        {{"-maxfps", "1000"}, 2, 4, 9, 1000, 640, 0},
        {{"-window", "-aimaxes", "3", "4", "-width", "800", "-maxfps", "30", "junk"}, 3, 4, 9, 30, 800, 1},
        // After -width comes its value, whatever it is: "-maxfps" is the width and "60" a stray word.
        {{"-width", "-maxfps", "60"}, 2, 4, 9, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(joined(c.args));
        LaunchOptions o = scan(c.args);
        EXPECT_STREQ(o.problem, "");
        EXPECT_EQ(o.rules.aimAxes[0], c.aimX);
        EXPECT_EQ(o.rules.aimAxes[1], c.aimY);
        EXPECT_EQ(o.rules.pauseButton, c.pauseButton);
        EXPECT_EQ(o.maxFps, c.maxFps);
        EXPECT_EQ(o.width, c.width);
        EXPECT_EQ(o.windowed, c.windowed);
    }
}

TEST(PlayerOptionsTest, MissingNonNumericAndOutOfRangeValuesAreToldOnce) {
    struct Case {
        std::vector<std::string> args;
        const char* problem;
    } const cases[] = {
        {{"-maxfps"}, "-maxfps is missing a value (a frame rate from 1 to 1000)"},
        {{"-maxfps", "0"}, "-maxfps: \"0\" is not a frame rate from 1 to 1000"},
        {{"-maxfps", "1001"}, "-maxfps: \"1001\" is not a frame rate from 1 to 1000"},
        {{"-maxfps", "60x"}, "-maxfps: \"60x\" is not a frame rate from 1 to 1000"},
        // Digits only, as in the best-games table: no sign, no space before them.
        {{"-maxfps", "+60"}, "-maxfps: \"+60\" is not a frame rate from 1 to 1000"},
        {{"-pausebutton", " 7"}, "-pausebutton: \" 7\" is not a button number from 0 to 255"},
        {{"-maxfps", ""}, "-maxfps: \"\" is not a frame rate from 1 to 1000"},
        {{"-maxfps", "99999999999999999999"}, "-maxfps: \"99999999999999999999\" is not a frame rate from 1 to 1000"},
        {{"-pausebutton", "-1"}, "-pausebutton: \"-1\" is not a button number from 0 to 255"},
        {{"-pausebutton", "256"}, "-pausebutton: \"256\" is not a button number from 0 to 255"},
        {{"-pausebutton", "-window"}, "-pausebutton: \"-window\" is not a button number from 0 to 255"},
        {{"-aimaxes", "3"}, "-aimaxes is missing a value (an axis number from 2 to 255)"},
        {{"-aimaxes", "1", "4"}, "-aimaxes: \"1\" is not an axis number from 2 to 255"},  // the moving stick's
        {{"-aimaxes", "3", "3"}, "-aimaxes: the two axes must differ"},
        {{"-aimaxes", "0", "0"}, "-aimaxes: \"0\" is not an axis number from 2 to 255"},  // told once
        {{"-maxfps", "x", "-pausebutton", "y"}, "-maxfps: \"x\" is not a frame rate from 1 to 1000"},  // the first
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(joined(c.args));
        EXPECT_STREQ(scan(c.args).problem, c.problem);
    }
    // A long value is cut in the message, never past its buffer.
    LaunchOptions o = scan({"-maxfps", std::string(500, '9')});
    EXPECT_EQ(std::string(o.problem), "-maxfps: \"" + std::string(40, '9') + "\" is not a frame rate from 1 to 1000");
}

// The answers that end the program run in a child process, as the real binary would.
TEST(PlayerOptionsTest, HelpVersionAndBadValuesEndThePlayBeforeItStarts) {
    LaunchOptions help = scan({"-width", "800", "--help"});
    EXPECT_EXIT(answerBeforeStart(help), testing::ExitedWithCode(0), "");
    LaunchOptions version = scan({"-version"});
    EXPECT_EXIT(answerBeforeStart(version), testing::ExitedWithCode(0), "");
    // Help wins over a bad value beside it: the player asked what the options are.
    EXPECT_EXIT(answerBeforeStart(scan({"-maxfps", "0", "-help"})), testing::ExitedWithCode(0), "");
    EXPECT_EXIT(answerBeforeStart(scan({"-maxfps", "0"})), testing::ExitedWithCode(1),
                "^tiltshot: -maxfps: \"0\" is not a frame rate from 1 to 1000 \\(see tiltshot --help\\)\n$");
    answerBeforeStart(scan({"-aimaxes", "3", "4", "-window"}));  // returns: the game goes on
}

class PadLayoutTest : public GameTest {};

TEST_F(PadLayoutTest, TheChosenAimingAxesAimAndTheDefaultOnesNoLonger) {
    applyPlayerOptions(scan({"-aimaxes", "3", "4"}));
    pushAxis(2, 30000);  // a trigger on such pads: it must not aim
    handleEvents();
    EXPECT_EQ(game.player.aimStick[0], 0);
    EXPECT_EQ(game.aimByStick, 0);
    pushAxis(3, 12000);
    pushAxis(4, 12000);
    handleEvents();
    EXPECT_EQ(game.player.aimStick[0], 12000);
    EXPECT_EQ(game.player.aimStick[1], -12000);
    EXPECT_EQ(game.aimByStick, 1);
    EXPECT_EQ(game.player.velocity[0], 0) << "aiming never moves the ship";

    // Swapped axes swap the stick's directions; movement stays on axes 0 and 1.
    resetGame();
    applyPlayerOptions(scan({"-aimaxes", "5", "2"}));
    pushAxis(5, 1000);
    pushAxis(2, 2000);
    pushAxis(0, 32767);
    handleEvents();
    EXPECT_EQ(game.player.aimStick[0], 1000);
    EXPECT_EQ(game.player.aimStick[1], -2000);
    EXPECT_FLOAT_EQ(game.player.velocity[0], 2.29369f);
}

TEST_F(PadLayoutTest, TheChosenPauseButtonPausesAndButtonNineThenActsAsAnyOtherButton) {
    applyPlayerOptions(scan({"-pausebutton", "7"}));
    ASSERT_EQ(game.paused, 1);
    pushButton(SDL_JOYBUTTONDOWN, 7);
    handleEvents();
    EXPECT_EQ(game.paused, 0);
    EXPECT_EQ(game.player.firing, 0);
    pushButton(SDL_JOYBUTTONDOWN, 9);
    handleEvents();
    EXPECT_EQ(game.paused, 0);
    EXPECT_EQ(game.player.firing, 1) << "button 9 fires by the stick like any button from 4 up";
    EXPECT_EQ(game.aimByStick, 1);

    // A fire button chosen to pause pauses instead of firing.
    resetGame();
    applyPlayerOptions(scan({"-pausebutton", "0"}));
    pushButton(SDL_JOYBUTTONDOWN, 0);
    handleEvents();
    EXPECT_EQ(game.paused, 0);
    EXPECT_EQ(game.player.firing, 0);
}

TEST(PlayerOptionsTest, ScoresTakesAnOptionalFileAndIsOffByDefault) {
    struct Case {
        std::vector<std::string> args;
        int keep;
        const char* path;
        const char* problem;
    } const cases[] = {
        {{}, 0, "", ""},
        {{"-scores"}, 1, "", ""},
        {{"-scores", "/tmp/mine"}, 1, "/tmp/mine", ""},
        {{"-scores", "-window"}, 1, "", ""},       // the next option, not a file
        {{"-scores", "best.txt", "-maxfps", "30"}, 1, "best.txt", ""},
        {{"-scores", ""}, 1, "", "-scores: the file name is empty"},
        {{"-scores", std::string(5000, 'x')}, 1, "", "-scores: the file name is too long"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(joined(c.args));
        LaunchOptions o = scan(c.args);
        EXPECT_EQ(o.rules.keepScores, c.keep);
        if (!c.problem[0]) EXPECT_STREQ(o.scorePath, c.path);
        EXPECT_STREQ(o.problem, c.problem);
    }
}

// The world table's address goes into every request the game makes: only a plain http or https
// base, to which the game's own paths and queries are added, is taken.
TEST(PlayerOptionsTest, WorldTakesAnHttpOrHttpsBaseAndNameTakesAnyText) {
    struct Case {
        std::vector<std::string> args;
        const char* url;
        const char* problem;
    } const cases[] = {
        {{}, "", ""},
        {{"-world", "http://127.0.0.1:8080"}, "http://127.0.0.1:8080", ""},
        {{"-world", "https://example.org/tiltshot/"}, "https://example.org/tiltshot/", ""},
        {{"-world", "ftp://example.org"}, "", "-world: \"ftp://example.org\" is not an http or https URL"},
        {{"-world", "example.org"}, "", "-world: \"example.org\" is not an http or https URL"},
        {{"-world", "http://"}, "", "-world: \"http://\" is not an http or https URL"},
        {{"-world", "http:///api"}, "", "-world: \"http:///api\" is not an http or https URL"},
        {{"-world", "http://h/?name=x&"}, "", "-world: \"http://h/?name=x&\" is not an http or https URL"},
        {{"-world", "http://h/#x"}, "", "-world: \"http://h/#x\" is not an http or https URL"},
        {{"-world", "http://h/a b"}, "", "-world: \"http://h/a b\" is not an http or https URL"},
        {{"-world", "http://h/\r\nX: y"}, "", "-world: \"http://h/\r\nX: y\" is not an http or https URL"},
        {{"-world"}, "", "-world is missing its URL"},
        {{"-world", ""}, "", "-world is missing its URL"},
        {{"-world", "http://" + std::string(600, 'h')}, "", "-world: \"http://hhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhh...\" is too long"},
        {{"-name"}, "", "-name is missing its name"},
        {{"-watch", "http://127.0.0.1:8080/0123456789abcdef"}, "http://127.0.0.1:8080/0123456789abcdef", ""},
        {{"-watch", "http://h/?x"}, "", "-watch: \"http://h/?x\" is not an http or https URL"},
        {{"-watch"}, "", "-watch is missing its URL"},
        {{"-day"}, "", "-day needs -world URL"},
        {{"-day", "-world", "ftp://h"}, "", "-world: \"ftp://h\" is not an http or https URL"},
        {{"-day", "-world", "http://h"}, "http://h", ""},
        {{"-world", "http://h", "-day"}, "http://h", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(joined(c.args));
        LaunchOptions o = scan(c.args);
        bool watch = !c.args.empty() && c.args[0] == "-watch";
        if (!c.problem[0]) EXPECT_STREQ(watch ? o.watchUrl : o.worldUrl, c.url);
        EXPECT_STREQ(o.problem, c.problem);
    }
    // The name is the server's to judge (and the game's, before it starts): any text is kept.
    LaunchOptions o = scan({"-name", " Ann & Bo ", "-world", "http://h"});
    EXPECT_STREQ(o.playerName, " Ann & Bo ");
    EXPECT_STREQ(o.problem, "");
}
