// The best-games table in the browser: the game's own file code over storage that outlives the page.
#pragma once

// Mounts the browser's lasting storage where the game keeps its table and starts loading it.
void mountScoreStorage();

// True once the stored table has been loaded into the game's file system.
bool scoreStorageReady();

// Turns the table and the final screen on, as the page's command line; call before the game starts.
void keepScoresInBrowser();

// Tells the page, once, that the game has reached its final screen: its end is then the game's own.
void noteFinalScreen();
