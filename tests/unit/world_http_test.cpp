// What the game checks before it puts a server's or a player's text into a request.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/world/world_game.h"
#include "app/world/world_http.h"

TEST(WorldHttpTest, OnlyTokensOfTheServersAlphabetGoIntoAUrl) {
    struct Case {
        std::string token;
        bool taken;
    } const cases[] = {
        {"v1.MTIz-abc_XYZ.0", true},
        {std::string(200, 'a'), true},
        {std::string(201, 'a'), false},
        {"", false},
        {"a&digest", false},   // would add a query parameter of the server's choosing
        {"a/../../games", false},
        {"a%2F", false},
        {"a b", false},
        {"a\r\nHost: x", false},
        {std::string("a\0b", 3), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.token);
        EXPECT_EQ(isTicketToken(c.token), c.taken);
    }
}

TEST(WorldHttpTest, TheDigestIsTheSha256OfTheExactBytes) {
    EXPECT_EQ(sha256Hex({}), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(sha256Hex({'a', 'b', 'c'}), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // Bytes past a zero count: a replay is binary.
    EXPECT_NE(sha256Hex({'a', '\0', 'b'}), sha256Hex({'a', '\0', 'c'}));
}

TEST(WorldHttpTest, TheLoginNameIsCleanedToANameTheServerTakes) {
    struct Case {
        const char* login;
        const char* name;
    } const cases[] = {
        {"ann", "ann"},
        {"a.very-long_login.name", "a.very-long_logi"},  // 16 characters
        {"tab\tand\x1b[31mred", "taband[31mred"},
        {"jos\xc3\xa9", "jos"},
        {"", "player"},
        {"\xc3\xa9\xc3\xa9", "player"},
        {nullptr, "player"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.login ? c.login : "(none)");
        EXPECT_EQ(loginPlayerName(c.login), c.name);
    }
}
