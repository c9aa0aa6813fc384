// The command line's choices, in a header of their own: display/ takes only the picture's part.
#pragma once

#include "core/path_room.h"
#include "display/video_mode.h"
#include "replay/rule_settings.h"

// What the command line asks for: the picture's mode and the rest.
struct LaunchOptions : PictureRequest {
    int silent = 0;    // "-nosound": leave the audio device closed
    // Player settings; a bad value is told in problem and ends the program before it starts.
    // "-aimaxes X Y": the aiming stick's axes; "-pausebutton N"; "-scores": keepScores, with the
    // final screen. The lives are the game's own but for TILTSHOT_LIVES, read when they are applied.
    RuleSettings rules;
    int maxFps = 0;           // "-maxfps N": frames per second, 0 for no cap
    int wantsHelp = 0;        // "-help" or "--help"
    int wantsVersion = 0;     // "-version" or "--version"
    int calmView = 0;         // "-calm": draw the world without its tilts and wobble
    char scorePath[pathRoom] = "";   // the file of "-scores [FILE]"; empty for the default
    char recordPath[pathRoom] = "";  // "-record FILE": the game is written there as it is played
    char replayPath[pathRoom] = "";  // "-replay FILE": a recorded game is watched instead of played
    char verifyPath[pathRoom] = "";  // "-verify FILE": a recorded game is re-simulated and checked
    char worldUrl[512] = "";  // "-world URL": the world table's server, http or https; empty: offline
    char watchUrl[512] = "";  // "-watch URL[/ID]": a game played now at that world table, watched
    int worldDay = 0;         // "-day": the world table's game of the day, with -world
    char playerName[128] = "";  // "-name NAME": the name a game goes to the world table under
    char problem[160] = "";   // the first bad player setting, as told to the player
};
