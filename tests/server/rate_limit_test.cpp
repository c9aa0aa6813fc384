// Submissions per address, driven by the instants handed in: no test waits for a minute to pass.
#include "server/table/rate_limit.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Clock = std::chrono::steady_clock;

Clock::time_point at(double seconds) {
    return Clock::time_point() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

// Three a minute from each address; each row a submission, in the order they come, and whether it
// is taken.
TEST(RateLimit, CountsRefusedOnesOverTheLast60Seconds) {
    RateLimit limit;
    limit.perMinute = 3;
    struct Row {
        double second;
        const char* address;
        bool taken;
        const char* why;
    } const rows[] = {
        {0, "a", true, "the first"},
        {30, "a", true, "the second"},
        {45, "a", true, "the third within a minute"},
        {45, "b", true, "another address is counted apart"},
        {59.9, "a", false, "a fourth within 60 s"},
        {60, "a", false, "the one at 0 is out, but the refused one at 59.9 counts"},
        {200, "c", true, ""},
        {201, "c", true, ""},
        {202, "c", true, ""},
        {260, "c", true, "the one at 200 is exactly 60 s old: out"},
        {300, "d", true, ""},
        {301, "d", true, ""},
        {302, "d", true, ""},
        {359.999, "d", false, "the one at 300 is just inside the 60 s"},
        {400, "e", true, ""},
        {457, "e", true, ""},
        {458, "e", true, ""},
        {459, "e", false, "refused"},
        {500, "e", false, "457, 458 and 459 are within 60 s, though a minute began since the first"},
        {518, "e", true, "458 is out: only 459 and 500, both refused, are left"},
        {600, "f", true, ""},
        {630, "f", true, ""},
        {659, "f", true, ""},
        {665, "f", true, "the one at 600 is out; the address is still active"},
        {666, "f", false, "630, 659 and 665 are within 60 s: the address was not forgotten"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.second) + " s from " + row.address + ": " + row.why);
        EXPECT_EQ(takeSubmission(limit, row.address, at(row.second)), row.taken);
    }
}

// Addresses idle for a minute are forgotten as submissions come, and past the cap the longest
// idle one makes room: the table stays bounded.
TEST(RateLimit, ForgetsIdleAddressesAndStaysWithinItsCap) {
    RateLimit limit;
    limit.perMinute = 1;
    limit.mostAddresses = 3;
    for (const char* address : {"x", "y", "z", "w"}) EXPECT_TRUE(takeSubmission(limit, address, at(1)));
    EXPECT_EQ(limit.addresses.size(), 3u);
    EXPECT_EQ(limit.byLastSubmission.size(), 3u);
    EXPECT_TRUE(takeSubmission(limit, "x", at(2))) << "x, the longest idle, was forgotten for w";
    EXPECT_FALSE(takeSubmission(limit, "w", at(3))) << "w is still counted";
    EXPECT_TRUE(takeSubmission(limit, "v", at(70)));
    EXPECT_EQ(limit.addresses.size(), 1u) << "every other address is a minute idle";
    EXPECT_EQ(limit.byLastSubmission.size(), 1u);
}

// Every per-address limit counts a subscriber: one IPv6 /64 however many addresses it spreads over.
TEST(RateLimit, CountsAnIPv6SubscriberByItsSlash64) {
    const std::pair<const char*, const char*> cases[] = {
        {"198.51.100.7", "198.51.100.7"},
        {"2001:db8:1:2:aaaa:bbbb:cccc:dddd", "2001:db8:1:2::/64"},
        {"2001:db8:1:2::1", "2001:db8:1:2::/64"},
        {"2001:DB8:0001:0002:0:0:0:9", "2001:db8:1:2::/64"},
        {"2001:db8:1:3::1", "2001:db8:1:3::/64"},
        {"2001:db8::1:2:3:4", "2001:db8::/64"},
        {"::ffff:198.51.100.7", "198.51.100.7"},
        {"not an address", "not an address"},
    };
    for (const auto& c : cases) EXPECT_EQ(subscriberOf(c.first), c.second) << c.first;
    RateLimit limit;
    limit.perMinute = 2;
    EXPECT_TRUE(takeSubmission(limit, subscriberOf("2001:db8:1:2::1"), at(0)));
    EXPECT_TRUE(takeSubmission(limit, subscriberOf("2001:db8:1:2::2"), at(1)));
    EXPECT_FALSE(takeSubmission(limit, subscriberOf("2001:db8:1:2:ffff::3"), at(2)));
    EXPECT_TRUE(takeSubmission(limit, subscriberOf("2001:db8:1:3::1"), at(3)));
}

}  // namespace
