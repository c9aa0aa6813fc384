// Where the browser's texts go in their one texture.
#include <gtest/gtest.h>

#include <vector>

#include "web/layer/text_atlas.h"

struct Rect {
    int x, y, w, h;
};

// True when the two rectangles, each grown by the one-pixel gap on its right and bottom, meet.
static bool touch(const Rect& a, const Rect& b) {
    return a.x < b.x + b.w + 1 && b.x < a.x + a.w + 1 && a.y < b.y + b.h + 1 && b.y < a.y + a.h + 1;
}

TEST(TextAtlasTest, TextsNeverMeetAndTheAtlasStartsAfreshOnlyWhenFull) {
    // Sizes like the game's texts, scaled down to a small atlas: short and long, one tall.
    const int sizes[][2] = {{12, 6}, {40, 6}, {30, 7}, {5, 6}, {50, 6}, {20, 9}, {33, 6}, {8, 6},
                            {64, 6}, {1, 1}, {45, 8}, {17, 6}, {60, 6}, {28, 7}, {9, 6}, {39, 6}};
    Shelves shelves{64, 24};
    std::vector<Rect> live;
    int restarts = 0;
    for (int round = 0; round < 4; round++)
        for (const auto& size : sizes) {
            int x = -1, y = -1;
            bool emptied = false;
            ASSERT_TRUE(placeOnShelves(shelves, size[0], size[1], &x, &y, &emptied));
            if (emptied) {
                // Only when no shelf, old or new, had room: the lowest shelf's top plus this height overflowed.
                int lowest = 0;
                for (const Rect& r : live) lowest = std::max(lowest, r.y + r.h + 1);
                EXPECT_GT(lowest + size[1], 24) << "emptied with room left for " << size[0] << "x" << size[1];
                live.clear();
                restarts++;
            }
            Rect placed{x, y, size[0], size[1]};
            EXPECT_GE(x, 0);
            EXPECT_GE(y, 0);
            EXPECT_LE(x + size[0], 64);
            EXPECT_LE(y + size[1], 24);
            for (const Rect& r : live)
                EXPECT_FALSE(touch(r, placed)) << size[0] << "x" << size[1] << " at " << x << "," << y << " meets "
                                               << r.w << "x" << r.h << " at " << r.x << "," << r.y;
            live.push_back(placed);
        }
    EXPECT_GT(restarts, 2);
    // Larger than the atlas itself: refused, and what was placed stays where it was.
    Shelves before = shelves;
    int x = 0, y = 0;
    bool emptied = false;
    EXPECT_FALSE(placeOnShelves(shelves, 65, 1, &x, &y, &emptied));
    EXPECT_FALSE(placeOnShelves(shelves, 1, 25, &x, &y, &emptied));
    EXPECT_EQ(shelves.nextX, before.nextX);
    EXPECT_EQ(shelves.shelfY, before.shelfY);
}
