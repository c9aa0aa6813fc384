// The rules' own trigonometry: within two units in the last place of the C library's everywhere the
// rules ask, and the same single-precision results, so that the game plays as it always has.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "core/game_math.h"

static int64_t ulpsApart(double a, double b) {
    if (a == b) return 0;
    int64_t x, y;
    memcpy(&x, &a, 8);
    memcpy(&y, &b, 8);
    if ((x < 0) != (y < 0)) return INT64_MAX;
    return x > y ? x - y : y - x;
}

TEST(GameMathTest, CloseToTheCLibraryAndEqualInSinglePrecision) {
    int64_t worst[4] = {};
    int floatDiffers = 0;
    // Every angle of a wave's headings and of a volley lies in -2 to 8 radians.
    for (int i = 0; i <= 2000000; i++) {
        double x = -2.0 + 10.0 * i / 2000000;
        worst[0] = std::max(worst[0], ulpsApart(gameSin(x), std::sin(x)));
        worst[1] = std::max(worst[1], ulpsApart(gameCos(x), std::cos(x)));
        floatDiffers += (float)gameSin(x) != (float)std::sin(x);
        floatDiffers += (float)gameCos(x) != (float)std::cos(x);
    }
    // The aim: quotients of two stick values, from tiny to huge.
    for (int a = -32768; a <= 32767; a += 13)
        for (int b : {-32768, -20001, -3, -1, 1, 7, 999, 32767}) {
            double q = (float)a / (float)b;
            worst[2] = std::max(worst[2], ulpsApart(gameAtan(q), std::atan(q)));
            floatDiffers += (float)gameAtan(q) != (float)std::atan(q);
        }
    EXPECT_LE(worst[0], 2);
    EXPECT_LE(worst[1], 2);
    EXPECT_LE(worst[2], 2);
    EXPECT_EQ(floatDiffers, 0);
    // The camera's one tangent, of 60 degrees scaled as the view does it.
    EXPECT_EQ((float)gameTan(60 * 57.295780490442965), (float)std::tan(60 * 57.295780490442965));
}

TEST(GameMathTest, EdgesOfTheDomain) {
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ((float)gameAtan(inf), (float)(M_PI / 2));    // a stick straight across: b is 0
    EXPECT_EQ((float)gameAtan(-inf), (float)(-M_PI / 2));
    EXPECT_EQ(gameAtan(0.0), 0.0);
    EXPECT_EQ(gameSin(0.0), 0.0);
    EXPECT_EQ(gameCos(0.0), 1.0);
    EXPECT_TRUE(std::isnan(gameSin(std::nan(""))));
    EXPECT_TRUE(std::isnan(gameCos(inf)));
    EXPECT_TRUE(std::isnan(gameAtan(std::nan(""))));
}
