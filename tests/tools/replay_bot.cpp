// Plays a game by itself through the rules' one door and records it, as the game records a
// player: the golden replays in tests/replays/ come from here. A pad's stick steers and aims at
// the nearest enemy (dodging: away from enemies near; hunting: toward items too), or the keys move
// and fire; the clock steps as a 60 Hz display would.
//
//   tiltshot_replay_bot FILE SEED stick|dodge|hunt|keys|ram MINUTES [LIVES] [leave] [ms=STEP] [pauses=N] [stall=MS]
// The game ends at its game over (or a wave without a free slot), or with Escape after MINUTES of
// play; with "leave", Escape is pressed as the last ship is lost, before the game over comes; with
// ms=STEP the clock steps STEP ms a frame (a faster display). "ram" steers into the nearest enemy,
// for a game over within seconds; pauses=N pauses N times, a frame each, right after the start;
// stall=MS writes one stall of MS into the clock a second into play (as a program filling the wall
// time between its ticket and its commit would). The score lines follow.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/game_end.h"
#include "app/replay_record.h"
#include "core/clock.h"
#include "game/frame_step.h"
#include "core/game_state.h"
#include "core/rule_events.h"
#include "input/events.h"
#include "sdl_events.h"

static Uint32 ticks = 1200;  // as if start-up took a moment
static Uint32 botTicks() { return ticks; }

static uint64_t state = 88172645463325252ull;
static unsigned nextChoice(unsigned n) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return (unsigned)(state % n);
}

// Play ends as the game's does: its lines, the recording's result, the exit.
static void send(const SDL_Event& event) {
    if (takeInput(event)) leavePlay(game.playEnd);
}

static void frame() {
    if (game.paused) return;
    recordFrameStart();
    simulateFrame();
    if (playStopped()) leavePlay(game.playEnd);
    recordFrameEnd();
}

// The nearest enemy that is not an item, or -1.
static int nearestEnemy() {
    int best = -1;
    float bestDistance = 1e9f;
    for (int i = 0; i < enemyPoolSize; i++) {
        const GameState::Enemy& e = game.enemies[i];
        if (!e.active || e.isUpgrade) continue;
        float dx = e.position[0] - game.player.position[0], dy = e.position[1] - game.player.position[1];
        float d = dx * dx + dy * dy;
        if (d < bestDistance) bestDistance = d, best = i;
    }
    return best;
}

// The nearest item lying on the arena, or -1.
static int nearestItem() {
    int best = -1;
    float bestDistance = 1e9f;
    for (int i = 0; i < enemyPoolSize; i++) {
        const GameState::Enemy& e = game.enemies[i];
        if (!e.active || !e.isUpgrade) continue;
        float dx = e.position[0] - game.player.position[0], dy = e.position[1] - game.player.position[1];
        float d = dx * dx + dy * dy;
        if (d < bestDistance) bestDistance = d, best = i;
    }
    return best;
}

static void steerByStick(long n, bool dodge, bool hunt) {
    int target = nearestEnemy();
    // Circles the middle; a dodging player runs from an enemy that comes near.
    double turn = n * 0.01;
    double x = 12000 * cos(turn), y = 12000 * sin(turn);
    if (dodge) {
        // Pushed away from every enemy near, and a little toward the middle.
        double px = game.player.position[0], py = game.player.position[1], ax = -0.3 * px, ay = -0.3 * py;
        // A hunting player goes for the items too, while no enemy is near.
        int item = hunt ? nearestItem() : -1;
        if (item >= 0) {
            double dx = game.enemies[item].position[0] - px, dy = game.enemies[item].position[1] - py;
            double d = sqrt(dx * dx + dy * dy) + 1e-6;
            ax += dx / d, ay += dy / d;
        }
        for (const GameState::Enemy& e : game.enemies) {
            if (!e.active || e.isUpgrade) continue;
            double dx = px - e.position[0], dy = py - e.position[1], d = sqrt(dx * dx + dy * dy) + 1e-6;
            if (d < 0.7) ax += dx / d * (0.7 - d) * 4, ay += dy / d * (0.7 - d) * 4;
        }
        double len = sqrt(ax * ax + ay * ay);
        if (len > 0.05) x = 32000 * ax / len, y = -32000 * ay / len;
    }
    if (n % 3 == 0) {
        send(axisEvent(0, (Sint16)x));
        send(axisEvent(1, (Sint16)y));
    }
    if (target >= 0 && n % 3 == 0) {
        const GameState::Enemy& e = game.enemies[target];
        double dx = e.position[0] - game.player.position[0], dy = e.position[1] - game.player.position[1];
        double scale = 30000 / (sqrt(dx * dx + dy * dy) + 1e-6);
        send(axisEvent(2, (Sint16)(-dy * scale)));
        send(axisEvent(4, (Sint16)(dx * scale)));
    }
    // A death lets go of the trigger; the thumb presses again.
    if (n % 30 == 0) send(buttonEvent(SDL_JOYBUTTONUP, 4));
    if (n % 30 == 1) send(buttonEvent(SDL_JOYBUTTONDOWN, 4));
}

// Straight at the nearest enemy with the left stick, firing nothing.
static void ram(long n) {
    int target = nearestEnemy();
    if (target < 0 || n % 3 != 0) return;
    const GameState::Enemy& e = game.enemies[target];
    double dx = e.position[0] - game.player.position[0], dy = e.position[1] - game.player.position[1];
    double scale = 32000 / (sqrt(dx * dx + dy * dy) + 1e-6);
    send(axisEvent(0, (Sint16)(dx * scale)));
    send(axisEvent(1, (Sint16)(-dy * scale)));
}

static void playByKeys(long n) {
    static const SDLKey moves[] = {SDLK_UP, SDLK_DOWN, SDLK_LEFT, SDLK_RIGHT};
    static const SDLKey fires[] = {SDLK_w, SDLK_a, SDLK_s, SDLK_d};
    if (n % 20 == 0) {
        SDLKey k = moves[nextChoice(4)];
        send(keyEvent(nextChoice(3) ? SDL_KEYDOWN : SDL_KEYUP, k));
    }
    if (n % 15 == 0) {
        SDLKey k = fires[nextChoice(4)];
        send(keyEvent(nextChoice(4) ? SDL_KEYDOWN : SDL_KEYUP, k));
    }
}

int main(int argc, char** argv) {
    if (argc < 5) {
        fprintf(stderr, "usage: tiltshot_replay_bot FILE SEED stick|dodge|hunt|keys|ram MINUTES [LIVES] [leave] [ms=STEP] [pauses=N] [stall=MS]\n");
        return 2;
    }
    bool leave = false;
    Uint32 stepMs = 0;  // 0: 17, 17, 16 as at 60 Hz
    int lives = 0;
    long pauses = 0;
    Uint32 stall = 0;
    for (int i = 5; i < argc; i++) {
        if (strcmp(argv[i], "leave") == 0) leave = true;
        else if (strncmp(argv[i], "pauses=", 7) == 0) pauses = atol(argv[i] + 7);
        else if (strncmp(argv[i], "stall=", 6) == 0) stall = (Uint32)atol(argv[i] + 6);
        else if (strncmp(argv[i], "ms=", 3) == 0) stepMs = (Uint32)atoi(argv[i] + 3);
        else lives = atoi(argv[i]);
    }
    unsigned seed = (unsigned)strtoul(argv[2], nullptr, 10);
    bool hunt = strcmp(argv[3], "hunt") == 0;
    bool dodge = hunt || strcmp(argv[3], "dodge") == 0;
    bool stick = dodge || strcmp(argv[3], "stick") == 0;
    bool ramming = strcmp(argv[3], "ram") == 0;
    if (lives > 0) game.lives = lives;
    long frames = stepMs ? (long)(atof(argv[4]) * 60000 / stepMs) : (long)(atof(argv[4]) * 60 * 60);
    state ^= seed;
    setTickSource(botTicks);
    seedChance(game, seed);
    if (!startRecording(argv[1], seed)) return 2;
    static const Uint32 steps[] = {17, 17, 16};  // 60 frames a second
    send(keyEvent(SDL_KEYDOWN, SDLK_SPACE));
    for (long n = 0; n < frames; n++) {
        if (ramming) ram(n);
        else if (stick) steerByStick(n, dodge, hunt);
        else playByKeys(n);
        if (n >= 10 && n < 10 + 2 * pauses) send(buttonEvent(SDL_JOYBUTTONDOWN, 9));
        // A pause now and then, and a stall that the clock steps over.
        if (n % 7000 == 3000) send(buttonEvent(SDL_JOYBUTTONDOWN, 9));
        if (n % 7000 == 3001) {
            ticks += 2500;
            send(buttonEvent(SDL_JOYBUTTONDOWN, 9));
        }
        if (n % 5000 == 4000) ticks += 400;
        if (n == 60) ticks += stall;
        ticks += stepMs ? stepMs : steps[n % 3];
        frame();
        if (leave && game.lives <= 0 && game.player.dying) break;
    }
    send(keyEvent(SDL_KEYDOWN, SDLK_ESCAPE));
    return 0;
}
