// The native game playing for the world table (-world URL): a ticket's seed at the start, the game
// committed and sent at its end, and one line about it after the game's own.
#pragma once

#include <string>

#include "app/startup.h"

// Before anything starts: a bad -name is told as any bad option (exit 1); else the game's end is
// handed to the world table from now on.
void prepareWorldTable(const LaunchOptions& options);

// Right before the recording starts: the seed of a ticket from the server, or ownSeed, with one
// line on standard error saying why this game cannot be ranked.
unsigned takeWorldSeed(unsigned ownSeed);

// Records a game that no -record or -scores records (or could not), into a file of the game's own.
void recordForWorld(unsigned seed);

// The name a game goes under when no -name is given: the login name, cleaned as the server takes
// names, else "player".
std::string loginPlayerName(const char* login);
