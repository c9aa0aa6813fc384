// A long random game with the picture drawn along the way.
#include <gtest/gtest.h>

#include "gl_fixture.h"
#include "scripted_player.h"

class LongGameRenderTest : public GlTest {};

// Drawing every frame under the software renderer would not fit the test budget: this game
// runs 100 000 frames through the rules and every 50th of them through the whole runFrame(),
// picture and HUD included. Any GL error fails the test in the fixture's teardown.
TEST_F(LongGameRenderTest, HundredThousandFramesDrawingEveryFiftieth) {
    ScriptedGameResult result = playScriptedGame(4242, 100000, 50);
    EXPECT_EQ(result.violation, "");
    EXPECT_EQ(result.frames, 100000);
    EXPECT_GT(result.deaths, 0);
}

// Every frame drawn, over a shorter game.
TEST_F(LongGameRenderTest, FiveThousandFramesAllDrawn) {
    ScriptedGameResult result = playScriptedGame(99, 5000, 1);
    EXPECT_EQ(result.violation, "");
    EXPECT_EQ(result.frames, 5000);
}
