// The whole game lives in one record; exactly one instance exists.
#pragma once

#include <SDL.h>
#include <SDL_mixer.h>
#include <SDL_ttf.h>

#include <cstdint>

#include "core/path_room.h"
#include "core/play_end.h"
#include "core/score_table.h"

// The nine upgrade kinds; the value indexes the kind tables.
enum UpgradeKind : int {
    FireRate = 0,
    EnergyRegen = 1,
    EnergyCapacity = 2,
    ExtraBullet = 3,
    Shield = 4,
    ExtraLife = 5,
    BulletSpeed = 6,
    ArenaGrowth = 7,
    ShipSpeed = 8,
};

const int upgradeKindCount = 9;
const int enemyPoolSize = 1000;
const int bulletPoolSize = 1000;
const int spawnSlotCount = 100;   // waves only ever use enemy slots 0 to 99
const int soundRingSize = 30;
const int keyTableSize = 512;

struct GameState {
    // One slot of the enemy pool; also serves as an upgrade item lying on the arena.
    struct Enemy {
        int active = 0;
        int exploding = 0;          // cleared 0.1 s after destruction
        float explodeTime = 0;      // seconds
        float position[2] = {0, 0}; // arena units
        float velocity[2] = {0, 0}; // arena units per second
        float speed = 0.8f;         // arena units per second
        float radius = 0.05f;       // arena units
        int isUpgrade = 0;
        int upgradeKind = 0;        // UpgradeKind
        float upgradeValue = 0;     // 0.5 to 1
        float expireTime = 0;       // seconds
    };

    // One slot of the bullet ring.
    struct Bullet {
        int active = 0;
        float position[2] = {0, 0}; // arena units
        float velocity[2] = {0, 0}; // arena units per second
        float speed = 0;            // length of velocity
    };

    // The ship.
    struct Player {
        float position[3] = {0, 0, 0}; // arena units; height stays 0
        float velocity[3] = {0, 0, 0}; // arena units per second
        float speed = 1.0f;            // arena units per second per arrow key
        float aimAngle = 0;            // radians, 0 is +x
        float aimStick[2] = {0, 0};    // raw axis 2, negated axis 4
        float radius = 0.05f;          // arena units
        float bulletSpeed = 2.0f;      // arena units per second
        float lastShotTime = 0;        // seconds
        float fireInterval = 0.07f;    // seconds
        float energy = 3.0f;
        float maxEnergy = 5.0f;
        float energyRegen = 1.5f;      // energy per second
        int dying = 0;
        float deathTime = 0;           // seconds
        int firing = 0;
        int bulletCount = 1;
        float shield = 0;
    };

    float cameraEye[3] = {0, 0, 100};
    float cameraCenter[3] = {0, 0, 0};
    float fieldOfView = 60;            // degrees, vertical
    Mix_Chunk* soundChunks[soundRingSize] = {};
    int soundIndex = 0;
    TTF_Font* font = nullptr;
    SDL_Surface* screen = nullptr;
    int keys[keyTableSize] = {};
    float upgradeChance = 0.9f;
    int kindWeight[upgradeKindCount] = {7, 10, 0, 3, 10, 4, 4, 6, 3};
    int kindCount[upgradeKindCount] = {};
    float kindChance[upgradeKindCount] = {};
    int kindWeightSum = 0;
    float kindColour[upgradeKindCount][4] = {
        {0, 0.6f, 0, 1},       {0.7f, 0.3f, 0.7f, 1}, {0.3f, 0.3f, 0.7f, 1},
        {0.6f, 0, 0, 1},       {1, 1, 1, 1},          {0, 0, 0, 1},
        {0.6f, 0.6f, 0, 1},    {0.6f, 0.6f, 0, 0},    {0, 1, 1, 0.6f},
    };
    int bulletIndex = 0;
    int spawnIndex = 0;
    int gridLines = 11;                // cells per side of the drawn grid
    float arenaSize = 2.0f;            // arena units, full side
    float maxTilt = 60.0f;             // degrees
    float wobbleAmplitude = 4.0f;      // degrees
    float wobbleRate = 2.0f;           // radians per second
    float floorDepth = 0;              // arena units below the arena plane
    int paused = 1;
    int aimByStick = 0;
    int upgradeFlash = 0;
    int lives = 5;
    int score = 0;
    int highLevel = 0;
    float tiltAboutY = 0;              // degrees
    float tiltAboutX = 0;              // degrees
    float enemySpeed = 0.8f;           // arena units per second, next wave
    int enemiesLeft = 0;
    int level = 0;
    Enemy enemies[enemyPoolSize];
    Player player;
    Bullet bullets[bulletPoolSize];
    float joystickScale = 7e-05f;
    float lastTime = 0;                // seconds
    float frameTime = 0;               // seconds, 0 after a stall over 0.1 s or a clock gone back
    // The rules' chance: the GNU C library's rand() state, so the same seed plays the same game on
    // every build and nothing outside the rules draws from it (core/chance.cpp).
    static const int chanceRingSize = 34;  // r[i] needs r[i - 31] and r[i - 3]
    struct Chance {
        int32_t ring[chanceRingSize] = {};
        int32_t next = 0;               // where the next value goes, i % chanceRingSize
    };
    Chance chance;
    SDL_Joystick* joystick = nullptr;
    // Player settings from the command line; the defaults are the fixed controls.
    int aimAxes[2] = {2, 4};           // joystick axes of the aiming stick: across, up-down
    int pauseButton = 9;               // joystick button
    int maxFps = 0;                    // frames per second; 0 draws as fast as it can
    int calmView = 0;                  // 1: drawn without the tilts and the wobble, which the rules still ease
    double nextFrameDue = 0;           // milliseconds on SDL's tick counter; 0 before the first frame
    char soundFolder[pathRoom] = "";       // put before each sound's name; empty for the current folder
    // The best-games table and the final screen, only with "-scores".
    int keepScores = 0;
    char scorePath[pathRoom] = "";         // the table's file; empty for the one in the user's data folder
    PlayEnd playEnd = PlayEnd::Playing;  // set by the rule that ends play, read after each step
    int finalScreen = 0;               // 1 from the game over until the player leaves
    float finalScreenSince = 0;        // seconds, when the final screen opened
    ScoreRecording bestGames;          // the table as this game left it, with its place
    const char* leavePrompt = "Press any key, a button or tap to leave";
    const char* watchPrompt = "R watches this game again";  // empty: not drawn
    int finalTextDrawn = 1;            // 0: only the title is drawn, the rows and lines under it are
                                       // shown by the page instead
    int replayKept = 0;                // 1 when this game's replay is kept: the final screen offers it
    int watchAsked = 0;                // 1 once R is pressed on the final screen

    GameState();

    void updateFrameClock();
    void updateWeapon();
    void fireVolley();
    void startNextWave();
    void applyUpgrade(int kind, float value);
    void rebuildKindChances();
    void killPlayer();
};

extern GameState game;
