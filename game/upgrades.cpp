// The nine upgrade kinds: their effects and the adaptive chances of drawing them.
#include "core/rule_events.h"
#include "core/game_state.h"

// Rebuilds the cumulative chances: a kind collected more than its base share gets rarer.
void GameState::rebuildKindChances() {
    float total = 0.0001f;
    for (int i = 0; i < upgradeKindCount; i++) total += kindCount[i];
    kindWeightSum = 0;
    for (int i = 0; i < upgradeKindCount; i++) kindWeightSum += kindWeight[i];
    float adjusted[upgradeKindCount];
    for (int i = 0; i < upgradeKindCount; i++) {
        if (kindCount[i] == 0)
            adjusted[i] = (float)kindWeight[i];
        else
            adjusted[i] = kindWeight[i] / ((kindCount[i] / total) / ((float)kindWeight[i] / kindWeightSum));
    }
    // The fraction is cut off after every addition, so late entries can pass 1.
    kindWeightSum = 0;
    for (int i = 0; i < upgradeKindCount; i++) kindWeightSum = (int)(kindWeightSum + adjusted[i]);
    float acc = 0;
    for (int i = 0; i < upgradeKindCount; i++) {
        acc = acc + adjusted[i] / kindWeightSum;
        kindChance[i] = acc;
    }
}

// Applies a collected item for good and reshapes the chances of the next ones.
void GameState::applyUpgrade(int kind, float value) {
    kindCount[kind] += 1;
    double v = value;
    switch (kind) {
    case FireRate: player.fireInterval = (float)(player.fireInterval / (2 * (1 - v / 5))); break;
    case EnergyRegen: player.energyRegen = (float)(player.energyRegen * 2 * (1 + v / 10)); break;
    case EnergyCapacity: player.maxEnergy = (float)(player.maxEnergy + 4 * v); break;
    case ExtraBullet: player.bulletCount = player.bulletCount + 1; break;
    case Shield:
        cueSound("shield_up.wav");
        player.shield = player.shield + value;
        break;
    case ExtraLife: lives = lives + 1; break;
    case BulletSpeed: player.bulletSpeed = (float)(player.bulletSpeed * (1 + v)); break;
    case ArenaGrowth: {
        float cell = arenaSize / (float)(gridLines - 1);
        arenaSize = (float)(arenaSize + 2.0 * cell);
        gridLines = gridLines + 2;
        break;
    }
    case ShipSpeed: player.speed = (float)(player.speed * (1 + v / 3)); break;
    }
    rebuildKindChances();
}
