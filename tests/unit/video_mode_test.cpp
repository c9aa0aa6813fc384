// The compatibility library's scaling pass: off only where the mode already has the size drawn,
// and never against a value the user set.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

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
