/*
 * Turns SDL key, joystick and quit events into changes of the shared game state: velocity, aim,
 * firing, pause and the end of play. An input goes from takeInput to the recorder and then through
 * applyEvent to the handler for its type. The functions after takeInput leave the game state alone
 * and restate the handlers' decisions for callers outside the rules, so a change to a handler must
 * be matched there.
 */
#include "input/events.h"

#include "core/game_state.h"
#include "core/clock.h"
#include "core/rule_events.h"

// Fire directions in radians, one step below pi/2 and pi in single precision.
static const float aimUp = 1.5707963f;
static const float aimDown = 4.712389f;
static const float aimRight = 0;
static const float aimLeft = 3.1415925f;

// Sets the ship's velocity from the arrow keys held, not from the event itself.
static void velocityFromArrows() {
    // Starting from zero lets opposite arrows cancel and keeps the remaining arrows in force when
    // one is released. Each axis gets the full speed, so up and right together move the ship about
    // 1.41 times as fast as one arrow.
    GameState::Player& p = game.player;
    p.velocity[0] = p.velocity[1] = 0;
    if (game.keys[SDLK_UP]) p.velocity[1] += p.speed;
    if (game.keys[SDLK_DOWN]) p.velocity[1] -= p.speed;
    if (game.keys[SDLK_RIGHT]) p.velocity[0] += p.speed;
    if (game.keys[SDLK_LEFT]) p.velocity[0] -= p.speed;
}

static bool isArrow(int sym) { return sym == SDLK_UP || sym == SDLK_DOWN || sym == SDLK_RIGHT || sym == SDLK_LEFT; }

// Fires in a fixed direction: keys w a s d and buttons 0 to 3.
static void fireToward(float angle) {
    game.player.firing = 1;
    // With this flag left on, aimShipByStick would overwrite the angle on the next frame whenever
    // the stick is off centre.
    game.aimByStick = 0;
    game.player.aimAngle = angle;
}

static void togglePause() {
    game.paused = !game.paused;
    game.updateFrameClock();  // so the time spent paused never reaches the rules
}

void onKeyDown(SDL_keysym keysym) {
    int sym = keysym.sym;
    if (sym == SDLK_ESCAPE) {
        endPlay(PlayEnd::Left);
        return;
    }
    if (sym == SDLK_SPACE) {
        togglePause();
        return;
    }
    if (sym < 0 || sym >= keyTableSize) return;
    // Marked before velocityFromArrows runs, as that reads the table.
    game.keys[sym] = 1;
    if (isArrow(sym)) velocityFromArrows();
    else if (sym == SDLK_w) fireToward(aimUp);
    else if (sym == SDLK_s) fireToward(aimDown);
    else if (sym == SDLK_d) fireToward(aimRight);
    else if (sym == SDLK_a) fireToward(aimLeft);
}

void onKeyUp(SDL_keysym keysym) {
    int sym = keysym.sym;
    if (sym < 0 || sym >= keyTableSize) return;
    game.keys[sym] = 0;
    if (isArrow(sym)) velocityFromArrows();
    // Every letter from a to w stops the fire, not just the four fire keys.
    if (sym >= SDLK_a && sym <= SDLK_w) game.player.firing = 0;
}

static void onAxis(int axis, int value) {
    GameState::Player& p = game.player;
    switch (axis) {
    case 0:
        if (!p.dying) p.velocity[0] = value * game.joystickScale * p.speed;
        break;
    case 1:
        // SDL reports a stick pushed up as negative, while y grows upward in the arena.
        if (!p.dying) p.velocity[1] = -value * game.joystickScale * p.speed;
        break;
    }
    // The aiming stick's axes are a player setting; they never include 0 or 1.
    if (axis == game.aimAxes[0]) {
        // Kept unscaled: aimShipByStick needs just the quotient of the two values and the sign of
        // the second.
        p.aimStick[0] = (float)value;
        // During fire the flag stays as the last key or button set it, so moving the stick does
        // not turn a shot fired in a fixed direction.
        if (!p.firing) game.aimByStick = 1;
    } else if (axis == game.aimAxes[1]) {
        p.aimStick[1] = (float)(-value);
        if (!p.firing) game.aimByStick = 1;
    }
}

static void onButtonDown(int button) {
    if (button == game.pauseButton) {
        togglePause();
        return;
    }
    // Tested after the pause button, so the game can still be paused while the ship is a wreck.
    if (game.player.dying) return;
    switch (button) {
    case 0: fireToward(aimUp); break;
    case 1: fireToward(aimRight); break;
    case 2: fireToward(aimDown); break;
    case 3: fireToward(aimLeft); break;
    // Any other button fires along the stick; while the stick is centred, the last aimAngle
    // stands.
    default:
        game.player.firing = 1;
        game.aimByStick = 1;
        break;
    }
}

void applyEvent(const SDL_Event& event) {
    switch (event.type) {
    case SDL_KEYDOWN: onKeyDown(event.key.keysym); break;
    case SDL_KEYUP: onKeyUp(event.key.keysym); break;
    case SDL_JOYAXISMOTION: onAxis(event.jaxis.axis, event.jaxis.value); break;
    case SDL_JOYBUTTONDOWN: onButtonDown(event.jbutton.button); break;
    case SDL_JOYBUTTONUP: game.player.firing = 0; break;
    case SDL_QUIT: endPlay(PlayEnd::Left); break;
    }
}

static void (*recorder)(const SDL_Event&) = nullptr;

void setInputRecorder(void (*hook)(const SDL_Event& event)) { recorder = hook; }

void (*inputRecorder())(const SDL_Event& event) { return recorder; }

bool takeInput(const SDL_Event& event) {
    if (!changesRules(event)) return false;
    if (recorder) recorder(event);
    applyEvent(event);
    return playStopped();
}

bool changesRules(const SDL_Event& event) {
    switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
    case SDL_JOYAXISMOTION:
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP:
    case SDL_QUIT: return true;
    }
    return false;
}

// Keys whose press or release does more than mark the key in the table.
static bool keyActs(int sym) { return isArrow(sym) || (sym >= SDLK_a && sym <= SDLK_w); }

bool changesNothing(const SDL_Event& event, const unsigned char* held, const int aimAxes[2]) {
    switch (event.type) {
    case SDL_KEYDOWN: {
        int sym = event.key.keysym.sym;
        if (sym == SDLK_ESCAPE || sym == SDLK_SPACE || sym < 0 || sym >= keyTableSize) return false;
        // Pressing a held key again writes 1 over 1. Arrows and the letters a to w are excluded
        // because they can also write velocity, aim or firing, which may have changed since the
        // first press.
        return held[sym] && !keyActs(sym);
    }
    case SDL_KEYUP: {
        int sym = event.key.keysym.sym;
        if (sym < 0 || sym >= keyTableSize) return true;
        return !held[sym] && !keyActs(sym);
    }
    case SDL_JOYAXISMOTION: {
        int axis = event.jaxis.axis;
        // onAxis compares the axis with these four numbers and ignores the rest.
        return axis != 0 && axis != 1 && axis != aimAxes[0] && axis != aimAxes[1];
    }
    }
    return false;
}

void noteHeldKeys(const SDL_Event& event, unsigned char* held) {
    int sym = event.key.keysym.sym;
    if (event.type != SDL_KEYDOWN && event.type != SDL_KEYUP) return;
    // Space pauses and Escape ends: neither is marked down, as onKeyDown returns or ends first.
    if (sym < 0 || sym >= keyTableSize || sym == SDLK_SPACE || sym == SDLK_ESCAPE) return;
    held[sym] = event.type == SDL_KEYDOWN;
}

void renameInput(SDL_Event& e, const int axes[2], int pause, const int namedAxes[2], int namedPause) {
    if (e.type == SDL_JOYAXISMOTION) {
        // With axes 3 and 4 named 4 and 3, the else keeps a renamed 3 from being turned straight
        // back.
        if (e.jaxis.axis == axes[0]) e.jaxis.axis = (Uint8)namedAxes[0];
        else if (e.jaxis.axis == axes[1]) e.jaxis.axis = (Uint8)namedAxes[1];
    } else if (e.type == SDL_JOYBUTTONDOWN) {
        int b = e.jbutton.button;
        // With pause 9 and namedPause 7, button 9 becomes 7, button 2 stays 2 and button 12
        // becomes 4, the one number for all buttons that fire along the stick.
        e.jbutton.button = (Uint8)(b == pause ? namedPause : b < 4 ? b : 4);
    } else if (e.type == SDL_JOYBUTTONUP) {
        // applyEvent stops the fire on a release without looking at the button.
        e.jbutton.button = 0;
    }
}

bool togglesPause(const SDL_Event& e, int pauseButton) {
    if (e.type == SDL_KEYDOWN) return e.key.keysym.sym == SDLK_SPACE;
    return e.type == SDL_JOYBUTTONDOWN && e.jbutton.button == pauseButton;
}
