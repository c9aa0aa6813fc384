// The command-line scan: screen size, windowed and silent runs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "command_line_args.h"
#include "app/startup.h"

namespace {

struct Case {
    std::vector<std::string> args;  // after the program name
    int width, height, windowed, silent;
};

}  // namespace

TEST(CommandLineTest, ArgumentListsGiveTheirSizeAndModes) {
    const Case cases[] = {
        {{}, 640, 480, 0, 0},
        {{"-width", "800", "-height", "600"}, 800, 600, 0, 0},
        {{"-height", "600", "-width", "800"}, 800, 600, 0, 0},
        {{"junk", "-width", "1024", "more", "-height", "768", "tail"}, 1024, 768, 0, 0},
        {{"-width", "1024"}, 1024, 480, 0, 0},
        {{"-height", "200"}, 640, 200, 0, 0},
        {{"-width", "800", "-width", "320"}, 320, 480, 0, 0},           // the last one counts
        {{"-width", "wide"}, 0, 480, 0, 0},                             // atoi reads no number
        {{"-height", "tall", "-width", "12abc"}, 12, 0, 0, 0},
        {{"-width", "-5"}, -5, 480, 0, 0},
        {{"-width", "-height", "600"}, 0, 600, 0, 0},                   // "-height" taken as a width, then as an option
        {{"-WIDTH", "800", "-Height", "600", "width"}, 640, 480, 0, 0}, // exact, case-sensitive
        {{"-width"}, 640, 480, 0, 0},                                   // a trailing option is ignored
        {{"-width", "800", "-height"}, 800, 480, 0, 0},
        {{"-width", "-height"}, 0, 480, 0, 0},
        {{"-window"}, 640, 480, 1, 0},
        {{"-nosound"}, 640, 480, 0, 1},
        {{"-window", "-width", "800", "-height", "600", "-nosound"}, 800, 600, 1, 1},
        {{"-width", "800", "-window"}, 800, 480, 1, 0},
        {{"-width", "-window"}, 0, 480, 0, 0},                          // a value is never an option
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(joined(c.args));
        LaunchOptions o = scan(c.args);
        EXPECT_EQ(o.width, c.width);
        EXPECT_EQ(o.height, c.height);
        EXPECT_EQ(o.windowed, c.windowed);
        EXPECT_EQ(o.silent, c.silent);
    }
}

TEST(CommandLineTest, NothingIsReadPastTheArgumentCount) {
    // argc stops before entries that must not be looked at: they would change the size.
    char name[] = "tiltshot", width[] = "-width", hidden[] = "999", height[] = "-height";
    char* argv[] = {name, width, hidden, height, hidden, nullptr};
    LaunchOptions o = readCommandLine(2, argv);
    EXPECT_EQ(o.width, 640);
    o = readCommandLine(4, argv);
    EXPECT_EQ(o.width, 999);
    EXPECT_EQ(o.height, 480);
}
