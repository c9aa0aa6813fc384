#include "core/game_state.h"

GameState game;

// Every default is a member initialiser; only the derived kind chances remain.
GameState::GameState() {
    rebuildKindChances();
}
