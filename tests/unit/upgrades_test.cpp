// Upgrade effects, the adaptive kind chances and the kind drawn by a random 1.0.
#include <cstdlib>
#include <vector>

#include "core/clock.h"
#include "rules_support.h"

// Applies upgrade pickups to the global game and checks what they leave there: the cumulative
// chances by which later kinds are drawn, and the field that each kind changes. Table rows hold
// the pickups and the expected numbers, and the loops reset the game before each row so that rows
// do not build on one another. The last test winds the generator to a known draw instead, then
// lets one simulated frame turn an enemy into an upgrade.
class UpgradesTest : public GameTest {};

// A kind's adjusted weight, read back from the cumulative chances.
static double adjustedWeight(int kind) {
    double below = kind == 0 ? 0 : game.kindChance[kind - 1];
    return (game.kindChance[kind] - below) * game.kindWeightSum;
}

// The chances are cumulative, so lastChance times weightSum is the sum of the adjusted weights. It
// can differ from weightSum itself: after one shield 1.00328 * 39 is about 39.13, and the table
// ends a little above 1.
struct ChanceCase {
    const char* name;
    std::vector<int> pickups;
    int weightSum;
    float lastChance;
    std::vector<std::pair<int, double>> adjusted;
};

TEST_F(UpgradesTest, PickupsReshapeTheKindChances) {
    const ChanceCase cases[] = {
        {"one shield", {Shield}, 39, 1.00328f, {{Shield, 2.1279}, {FireRate, 7}, {ShipSpeed, 3}}},
        {"fire rate, regen, shield",
         {FireRate, EnergyRegen, Shield},
         35,
         1.0255f,
         {{FireRate, 3.128}, {EnergyRegen, 6.383}, {Shield, 6.383}, {ExtraBullet, 3}}},
    };
    for (const ChanceCase& c : cases) {
        SCOPED_TRACE(c.name);
        resetGame();
        for (int kind : c.pickups) game.applyUpgrade(kind, 0.75f);
        EXPECT_EQ(game.kindWeightSum, c.weightSum);
        EXPECT_NEAR(game.kindChance[8], c.lastChance, 5e-5f);
        for (const auto& a : c.adjusted) EXPECT_NEAR(adjustedWeight(a.first), a.second, 1e-3) << "kind " << a.first;
        // Equal cumulative entries leave no width between the two kinds, so a draw that takes the
        // first entry reaching its number cannot land on the later one.
        EXPECT_EQ(game.kindChance[EnergyCapacity], game.kindChance[EnergyRegen]);
        for (int k = 1; k < upgradeKindCount; k++) EXPECT_GE(game.kindChance[k], game.kindChance[k - 1]);
    }
}

// read is a plain function pointer, so a row can name the field it checks; the readers below cast
// whole-number fields to float to share that signature.
struct EffectCase {
    const char* name;
    int kind;
    float v;
    float (*read)();
    double expected;
};

static float fireInterval() { return game.player.fireInterval; }
static float energyRegen() { return game.player.energyRegen; }
static float maxEnergy() { return game.player.maxEnergy; }
static float bulletCount() { return (float)game.player.bulletCount; }
static float shield() { return game.player.shield; }
static float lives() { return (float)game.lives; }
static float bulletSpeed() { return game.player.bulletSpeed; }
static float arenaSize() { return game.arenaSize; }
static float gridLines() { return (float)game.gridLines; }
static float shipSpeed() { return game.player.speed; }

TEST_F(UpgradesTest, EachKindHasItsEffect) {
    const EffectCase cases[] = {
        {"fire rate, weak", FireRate, 0.5f, fireInterval, 0.0388889},
        {"fire rate, strong", FireRate, 0.99f, fireInterval, 0.0436409},
        {"regen, weak", EnergyRegen, 0.5f, energyRegen, 3.15},
        {"regen, strong", EnergyRegen, 1.0f, energyRegen, 3.3},
        {"capacity", EnergyCapacity, 0.5f, maxEnergy, 7.0},
        {"extra bullet", ExtraBullet, 0.9f, bulletCount, 2},
        {"shield", Shield, 0.75f, shield, 0.75},
        {"extra life", ExtraLife, 0.6f, lives, 6},
        {"bullet speed", BulletSpeed, 0.5f, bulletSpeed, 3.0},
        {"arena", ArenaGrowth, 0.8f, arenaSize, 2.4},
        {"arena grid", ArenaGrowth, 0.8f, gridLines, 13},
        {"ship speed", ShipSpeed, 0.75f, shipSpeed, 1.25},
    };
    for (const EffectCase& c : cases) {
        SCOPED_TRACE(c.name);
        resetGame();
        game.applyUpgrade(c.kind, c.v);
        EXPECT_NEAR(c.read(), c.expected, 1e-6);
        // One pickup raises the count of its own kind and of no other.
        for (int k = 0; k < upgradeKindCount; k++) EXPECT_EQ(game.kindCount[k], k == c.kind ? 1 : 0);
    }
}

TEST_F(UpgradesTest, RepeatedPickupsAddUp) {
    game.applyUpgrade(ArenaGrowth, 0.5f);
    game.applyUpgrade(ArenaGrowth, 1.0f);
    EXPECT_FLOAT_EQ(game.arenaSize, 2.8f);
    EXPECT_EQ(game.gridLines, 15);
    // One pickup gives two bullets, so three give four, and the volley moves bulletIndex by four
    // even though the energy ends below zero.
    for (int i = 0; i < 3; i++) game.applyUpgrade(ExtraBullet, 0.7f);
    game.fireVolley();
    EXPECT_EQ(game.bulletIndex, 4);
    EXPECT_FLOAT_EQ(game.player.energy, -1.0f);
    game.applyUpgrade(Shield, 0.5f);
    game.applyUpgrade(Shield, 0.6f);
    // Shields add without a cap at 1: 0.5 + 0.6 is 1.1.
    EXPECT_FLOAT_EQ(game.player.shield, 1.1f);
}

// After this seed the 46th draw is 2^31 - 49, which rounds to exactly 1.0 as a unit random.
static const unsigned unitOneSeed = 1223246;
// Floats just below 2^31 lie 128 apart, so a draw only 49 short of it rounds up to 2^31.
static const int drawsBeforeKind = 45;

struct UnitOneCase {
    const char* name;
    float lastChances[3];  // entries 6, 7 and 8; 0 keeps the built table
    int kind;
};

TEST_F(UpgradesTest, KindDrawOfExactlyOnePicksTheFirstEntryReachingOne) {
    seedChance(game, unitOneSeed);
    for (int i = 0; i < drawsBeforeKind; i++) randomWhole();
    ASSERT_EQ(randomUnit(), 1.0f);

    const UnitOneCase cases[] = {
        {"built table", {0, 0, 0}, ShipSpeed},
        {"every entry below one", {0.9f, 0.95f, 0.99f}, ShipSpeed},
        {"entry 6 reaches one", {1.0f, 1.01f, 1.02f}, BulletSpeed},
    };
    for (const UnitOneCase& c : cases) {
        SCOPED_TRACE(c.name);
        resetGame(unitOneSeed);
        startRunning(2000);
        game.level = 1;
        game.upgradeChance = 2;  // the drop draw always drops
        if (c.lastChances[0] > 0)
            for (int i = 0; i < 3; i++) game.kindChance[6 + i] = c.lastChances[i];
        // Two enemies are counted but one is placed, so this hit cannot bring the count to zero,
        // which would start a new wave.
        game.enemiesLeft = 2;
        placeEnemy(10, 0.5f, 0.5f);
        placeBullet(0, 0.45f, 0.5f, 2, 0);
        // Everything the frame draws: the drop, then the kind.
        for (int i = 0; i < drawsBeforeKind - 1; i++) randomWhole();
        frameAfter(10);
        // Without a drop the kind below would say nothing about the draw. The loop used up 44
        // draws, the drop takes the 45th and the kind the 46th, so one more or one fewer draw in
        // the frame breaks the case.
        ASSERT_EQ(game.enemies[10].isUpgrade, 1);
        EXPECT_EQ(game.enemies[10].upgradeKind, c.kind);
    }
}
