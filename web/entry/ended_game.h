// A game the rules end with no final screen (a wave with no free slot) is still the player's to
// send: its replay goes to the page before the program ends.
#pragma once

void offerGamesEndedWithoutFinalScreen();
