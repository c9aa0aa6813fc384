#include "core/game_state.h"

#include "core/chance.h"

GameState game;

// Every default is a member initialiser; only the derived kind chances and the generator remain,
// seeded as the library's is before any srand.
GameState::GameState() {
    seedChance(*this, 1);
    rebuildKindChances();
}

void endPlay(PlayEnd how) { game.playEnd = how; }

bool playStopped() {
    return game.playEnd != PlayEnd::Playing && !(game.playEnd == PlayEnd::GameOver && game.finalScreen);
}
