/*
 * Takes the game from its command line to an open window. startGame reads the options, then starts
 * SDL, the font, the OpenGL window, the joystick, the random generator and the mixer, filling the
 * shared game object on the way. Each stage leans on the one before, so the order matters. A
 * failure of SDL, the font or the display ends the process through failStartup, while a missing
 * joystick or mixer does not. The seed is kept beside the generator it was given to, so that
 * launchSeed can report it and reseedGame can replace both together.
 */
#include "app/startup.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "core/chance.h"
#include "core/game_state.h"
#include "app/data_folder.h"
#include "app/player_options.h"
#include "app/sdl_start.h"
#include "app/shutdown.h"
#include "display/gl_setup.h"
#include "display/video_mode.h"
#include "display/window_icon.h"

static const char* const systemVeraPath = "/usr/share/fonts/truetype/ttf-bitstream-vera/Vera.ttf";

LaunchOptions readCommandLine(int argc, char** argv) {
    LaunchOptions options;
    for (int i = 1; i < argc; i++) {
        bool consumed = false;
        // An option with nothing after it is ignored rather than read past the end.
        if (strcmp(argv[i], "-width") == 0 && i + 1 < argc) {
            i++;
            options.width = atoi(argv[i]);
            consumed = true;
        }
        if (strcmp(argv[i], "-height") == 0 && i + 1 < argc) {
            i++;
            options.height = atoi(argv[i]);
            consumed = true;
        }
        // After "-width 800" i stands on 800, which must not be tried as an option itself.
        if (consumed) continue;
        if (strcmp(argv[i], "-window") == 0) options.windowed = 1;
        if (strcmp(argv[i], "-nosound") == 0) options.silent = 1;
        // The index handed back is where the scan goes on from, so an option can take its value
        // along.
        i = readPlayerOption(argc, argv, i, options);
    }
    checkOptionPairs(options);
    return options;
}

const char* resolveFontPath(const char* name) {
    const char* chosen = getenv("TILTSHOT_FONT");
    // A variable set to nothing counts as unset.
    if (chosen && *chosen) return chosen;
    if (strcmp(name, gameFontName) == 0) return systemVeraPath;
    return name;
}

static unsigned seed = 0;

unsigned launchSeed() { return seed; }

void reseedGame(unsigned newSeed) {
    seed = newSeed;
    seedChance(game, seed);
}

// Reports a start-up failure and leaves through the one exit.
[[noreturn]] static void failStartup(const char* format) {
    fprintf(stderr, format, SDL_GetError());
    quitGame(1);
}

void startGame(int argc, char** argv) {
    // Read once, up front: the video driver must be settled before SDL starts.
    LaunchOptions options = readCommandLine(argc, argv);
    if (!prepareVideoDriver(options) || startSdl(!options.silent) < 0)
        failStartup("Couldn't initialize SDL: %s\n");
    char folders[4][pathRoom];
    setWindowIcon(folders, dataFolderCandidates(folders, 4));
    if (TTF_Init() < 0) failStartup("Couldn't initialize TTF: %s\n");
    game.font = TTF_OpenFont(resolveFontPath(gameFontName), 48);
    if (!game.font) failStartup("Couldn't load pt font from %s\n");
    TTF_SetFontStyle(game.font, TTF_STYLE_NORMAL);
    // Asked before a mode is set, SDL describes the desktop, so the window gets the desktop's
    // depth.
    const SDL_VideoInfo* info = SDL_GetVideoInfo();
    if (!info) failStartup("Video query failed: %s\n");
    int depth = info->vfmt->BitsPerPixel;
    // These take effect when the mode is set, so they must come before SDL_SetVideoMode.
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 5);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 5);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 5);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    nameWindow();
    if (!windowFitsDisplay(options)) failStartup("Video mode set failed: %s\n");
    Uint32 flags = SDL_OPENGL | (options.windowed ? 0 : SDL_FULLSCREEN);
    game.screen = SDL_SetVideoMode(options.width, options.height, depth, flags);
    if (!game.screen) failStartup("Video mode set failed: %s\n");
    // The display may grant another size than asked (0 means the desktop's): draw on what it gave.
    initOpenGL(game.screen->w, game.screen->h);
    SDL_JoystickEventState(SDL_ENABLE);
    // Null when there is no joystick, which is no start-up failure.
    game.joystick = SDL_JoystickOpen(0);
    SDL_ShowCursor(SDL_DISABLE);
    seed = (unsigned)time(NULL);
    seedChance(game, seed);
    if (!options.silent && Mix_OpenAudio(22050, AUDIO_S16LSB, 2, 1024) != 0) {
        printf("Unable to open audio!\n");
        fflush(stdout);
    }
}
