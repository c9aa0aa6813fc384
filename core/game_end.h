// The end of a game kept in the best-games table.
#pragma once

// Adds this game to the table, then opens the final screen over the standing world. The row is
// written first, so a window closed on the final screen still keeps it.
void openFinalScreen();
