// The compatibility library's scaling pass: off only where the mode already has the size drawn,
// and never against a value the user set.
#include <gtest/gtest.h>

#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

#include "app/launch_options.h"
#include "display/video_mode.h"

namespace {

const char* const setting = "SDL12COMPAT_OPENGL_SCALING";

// Restores the setting as the test found it.
class VideoModeTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* value = getenv(setting);
        hadValue = value != nullptr;
        if (value) savedValue = value;
        unsetenv(setting);
    }
    void TearDown() override {
        if (hadValue) setenv(setting, savedValue.c_str(), 1);
        else unsetenv(setting);
    }
    bool hadValue = false;
    std::string savedValue;
};

LaunchOptions options(int width, int height, int windowed) {
    LaunchOptions o;
    o.width = width;
    o.height = height;
    o.windowed = windowed;
    return o;
}

}  // namespace

TEST_F(VideoModeTest, ScalingGoesOffOnlyWhereThePictureAlreadyFits) {
    struct Case {
        const char* what;
        LaunchOptions launch;
        int desktopWidth, desktopHeight;  // pixels; 0: not known
        const char* expected;             // the setting afterwards; null: left unset
    } cases[] = {
        {"a window", options(640, 480, 1), 1920, 1080, "0"},
        {"a window of the desktop's size", options(0, 0, 1), 1920, 1080, "0"},
        {"full screen at the desktop's size, by 0", options(0, 0, 0), 1920, 1080, "0"},
        {"full screen at the desktop's size, by 0, desktop size unknown", options(0, 0, 0), 0, 0, "0"},
        {"full screen at the desktop's size, by number", options(1920, 1080, 0), 1920, 1080, "0"},
        {"full screen at 1920 by 1080, desktop size unknown", options(1920, 1080, 0), 0, 0, nullptr},
        {"full screen at the default 640 by 480", options(640, 480, 0), 1920, 1080, nullptr},
        {"full screen, the desktop's width only", options(0, 480, 0), 1920, 1080, nullptr},
        {"full screen larger than the desktop", options(5000, 5000, 0), 1920, 1080, nullptr},
    };
    for (const Case& c : cases) {
        unsetenv(setting);
        chooseCompatScaling(c.launch, c.desktopWidth, c.desktopHeight);
        const char* value = getenv(setting);
        if (c.expected) {
            ASSERT_NE(value, nullptr) << c.what;
            EXPECT_STREQ(value, c.expected) << c.what;
        } else {
            EXPECT_EQ(value, nullptr) << c.what;
        }
    }
}

TEST_F(VideoModeTest, AValueTheUserSetIsKept) {
    for (const char* chosen : {"1", "0", ""}) {
        setenv(setting, chosen, 1);
        chooseCompatScaling(options(640, 480, 1), 1920, 1080);
        EXPECT_STREQ(getenv(setting), chosen);
        chooseCompatScaling(options(640, 480, 0), 1920, 1080);
        EXPECT_STREQ(getenv(setting), chosen);
    }
}

// The variables a test changes, put back as they were.
class SavedEnvironment {
public:
    explicit SavedEnvironment(std::initializer_list<const char*> names) {
        for (const char* name : names) {
            const char* value = getenv(name);
            saved.push_back({name, value != nullptr, value ? value : ""});
        }
    }
    ~SavedEnvironment() {
        for (const Saved& s : saved) {
            if (s.had) setenv(s.name, s.value.c_str(), 1);
            else unsetenv(s.name);
        }
    }

private:
    struct Saved {
        const char* name;
        bool had;
        std::string value;
    };
    std::vector<Saved> saved;
};

// Whether or not the display answers the desktop query, SDL is kept on X11 unless the user chose
// a driver or Wayland is there: a connection of SDL's own that then fails must not fall back to a
// text-mode driver.
TEST_F(VideoModeTest, SdlStaysOnX11UnlessTheUserChoseADriverOrWaylandIsThere) {
    SavedEnvironment restore({"SDL_VIDEODRIVER", "WAYLAND_DISPLAY", "DISPLAY"});
    const char* testDisplay = getenv("DISPLAY");
    struct Case {
        const char* what;
        const char* display;  // null: unset
        const char* chosen;   // SDL_VIDEODRIVER before; null: unset
        const char* wayland;  // WAYLAND_DISPLAY; null: unset
        const char* expected; // SDL_VIDEODRIVER after; null: unset
    } const cases[] = {
        {"the test run's display", testDisplay, nullptr, nullptr, "x11"},
        {"no display", nullptr, nullptr, nullptr, "x11"},
        {"a display that refuses", ":4711", nullptr, nullptr, "x11"},
        {"a driver the user chose", testDisplay, "dummy", nullptr, "dummy"},
        {"a Wayland session", testDisplay, nullptr, "wayland-0", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto put = [](const char* name, const char* value) {
            if (value) setenv(name, value, 1);
            else unsetenv(name);
        };
        put("DISPLAY", c.display);
        put("SDL_VIDEODRIVER", c.chosen);
        put("WAYLAND_DISPLAY", c.wayland);
        EXPECT_TRUE(prepareVideoDriver(options(640, 480, 1)));
        const char* after = getenv("SDL_VIDEODRIVER");
        if (c.expected) EXPECT_STREQ(after ? after : "(unset)", c.expected);
        else EXPECT_EQ(after, nullptr);
    }
}
