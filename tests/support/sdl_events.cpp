/*
 * Each builder starts from a zeroed event, so fields it takes no argument for, such as the
 * joystick index, stay 0.
 */
#include "sdl_events.h"

// The state follows the type: SDL_KEYDOWN gives SDL_PRESSED, anything else SDL_RELEASED.
SDL_Event keyEvent(Uint32 type, SDLKey sym) {
    SDL_Event event = {};
    event.type = type;
    event.key.type = type;
    event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.sym = sym;
    return event;
}

SDL_Event axisEvent(Uint8 axis, Sint16 value) {
    SDL_Event event = {};
    event.type = SDL_JOYAXISMOTION;
    event.jaxis.type = SDL_JOYAXISMOTION;
    event.jaxis.axis = axis;
    event.jaxis.value = value;
    return event;
}

// Takes its state from the type as keyEvent does, so the two can't disagree.
SDL_Event buttonEvent(Uint32 type, Uint8 button) {
    SDL_Event event = {};
    event.type = type;
    event.jbutton.type = type;
    event.jbutton.button = button;
    event.jbutton.state = type == SDL_JOYBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    return event;
}
