// The events the world table leaves out of a game as changing nothing: each one, applied through
// the rules' own door to a state where something is going on, must leave the state's hash as it
// was; and the look-alikes it keeps must be ones that can change it.
#include <functional>

#include "core/game_state.h"
#include "core/state_hash.h"
#include "game_fixture.h"
#include "input/events.h"

class IdleEventsTest : public GameTest {};

namespace {

SDL_Event key(Uint8 type, int sym) {
    SDL_Event e = {};
    e.type = type;
    e.key.keysym.sym = (SDLKey)sym;
    return e;
}

SDL_Event axis(int a, int value) {
    SDL_Event e = {};
    e.type = SDL_JOYAXISMOTION;
    e.jaxis.axis = (Uint8)a;
    e.jaxis.value = (Sint16)value;
    return e;
}

SDL_Event buttonUp(int b) {
    SDL_Event e = {};
    e.type = SDL_JOYBUTTONUP;
    e.jbutton.button = (Uint8)b;
    return e;
}

// Moving by the stick, firing up, z held: what a player's hands leave in the state mid-game.
void busyState() {
    game.keys[SDLK_z] = 1;
    game.player.velocity[0] = 0.5f;
    game.player.firing = 1;
    game.player.aimAngle = 1.0f;
}

}  // namespace

TEST_F(IdleEventsTest, WhatIsLeftOutChangesNothingAndWhatIsKeptCan) {
    struct Case {
        const char* what;
        SDL_Event event;
        bool idle;
    };
    const Case cases[] = {
        {"a key let go that is not down", key(SDL_KEYUP, SDLK_x), true},
        {"a key pressed again while down", key(SDL_KEYDOWN, SDLK_z), true},
        {"Space let go (never marked down)", key(SDL_KEYUP, SDLK_SPACE), true},
        {"Escape let go", key(SDL_KEYUP, SDLK_ESCAPE), true},
        {"an axis that is neither stick's", axis(3, 1000), true},
        {"an arrow let go that is not down: the velocity is worked out again", key(SDL_KEYUP, SDLK_LEFT), false},
        {"a letter up to w let go that is not down: the fire stops", key(SDL_KEYUP, SDLK_b), false},
        {"a key pressed that is not down", key(SDL_KEYDOWN, SDLK_x), false},
        {"a fire key pressed again while down", key(SDL_KEYDOWN, SDLK_w), false},
        {"the movement stick to where it is", axis(0, 0), false},
        {"an aiming axis", axis(4, 1000), false},
        {"a button let go", buttonUp(7), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        game = GameState();
        busyState();
        game.keys[SDLK_w] = 1;
        unsigned char held[keyTableSize];
        for (int k = 0; k < keyTableSize; k++) held[k] = (unsigned char)game.keys[k];
        EXPECT_EQ(c.idle, changesNothing(c.event, held, game.aimAxes));
        uint64_t before = hashRulesState();
        applyEvent(c.event);
        if (c.idle) EXPECT_EQ(before, hashRulesState());
        else EXPECT_NE(before, hashRulesState()) << "a case kept must show what it changes";
    }
}

TEST_F(IdleEventsTest, HeldKeysFollowTheRulesTable) {
    unsigned char held[keyTableSize] = {};
    game = GameState();
    const SDL_Event steps[] = {key(SDL_KEYDOWN, SDLK_z), key(SDL_KEYDOWN, SDLK_SPACE), key(SDL_KEYDOWN, SDLK_UP),
                               key(SDL_KEYUP, SDLK_UP), key(SDL_KEYDOWN, SDLK_LEFT)};
    for (const SDL_Event& e : steps) {
        noteHeldKeys(e, held);
        applyEvent(e);
    }
    for (int k = 0; k < keyTableSize; k++) EXPECT_EQ(game.keys[k] != 0, held[k] != 0) << "key " << k;
}
