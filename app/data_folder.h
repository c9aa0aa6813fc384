// Where the game's data files (sounds, window icon) are, so it runs the same from any folder.
#pragma once

#include "core/path_room.h"

// Chooses the folder of the sound files for playSound; tells on standard error when none has them.
// Does nothing while the audio device is closed.
void findSoundFolder();

// True when the folder ("" for the current one) holds every sound file the game plays.
bool holdsSounds(const char* folder);

// Fills paths with the folders to try, in order, and returns how many; each has room for pathRoom bytes.
// TILTSHOT_DATA alone when set; else the current folder, the installed one, then beside the binary.
int dataFolderCandidates(char (*paths)[pathRoom], int room);
