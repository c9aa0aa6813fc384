#include "app/player_options.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/game_state.h"
#include "core/whole_number.h"

#ifndef TILTSHOT_VERSION
#define TILTSHOT_VERSION "unknown"
#endif

static const int maxAxis = 255;     // SDL numbers axes and buttons with one byte
static const int maxButton = 255;
static const int maxFpsLimit = 1000;
static const int finalScreenFps = 30;

static const char* const helpText =
    "Usage: tiltshot [options]\n"
    "\n"
    "  -width N          width of the video mode in pixels (640)\n"
    "  -height N         height of the video mode in pixels (480)\n"
    "  -window           play in a window instead of full screen\n"
    "  -nosound          play without opening the audio device\n"
    "  -aimaxes X Y      joystick axes of the aiming stick, two different ones\n"
    "                    from 2 to 255 (2 4); many current pads want 3 4\n"
    "  -pausebutton N    joystick button that pauses, 0 to 255 (9)\n"
    "  -maxfps N         draw at most N frames a second, 1 to 1000 (no cap)\n"
    "  -scores [FILE]    keep a table of the ten best games and show it when the\n"
    "                    game is over (~/.local/share/tiltshot/scores, or FILE)\n"
    "  -record FILE      write the game to FILE as it is played, to watch or verify\n"
    "  -replay FILE      watch a recorded game: Space pauses, f runs it four times\n"
    "                    as fast, Escape leaves\n"
    "  -verify FILE      re-simulate a recorded game without a window and check it:\n"
    "                    prints its score lines, exits 0 if it agrees, 2 if not\n"
    "  -calm             a calm view: the world neither tilts nor wobbles\n"
    "  -world URL        play for the world table at URL (http or https): the game\n"
    "                    takes its seed from there and sends itself at its end\n"
    "  -name NAME        the name a game goes to the world table under (the login\n"
    "                    name)\n"
    "  -watch URL[/ID]   watch a game being played now at the world table at URL:\n"
    "                    the one with the highest score, or game ID; Space pauses,\n"
    "                    Escape leaves\n"
    "  -day              with -world: play the world table's game of the day, one\n"
    "                    seed for everyone; the day's first game counts\n"
    "  -help, --help     show this and exit\n"
    "  -version, --version  show the version and exit\n"
    "\n"
    "A missing or bad value for -aimaxes, -pausebutton or -maxfps stops the game with a message.\n"
    "The sounds are looked for in the current folder, then where the game was installed;\n"
    "TILTSHOT_DATA names another folder. TILTSHOT_FONT names another TrueType font.\n";

// Keeps the first bad value only: it is the one the player is told about.
static void noteProblem(LaunchOptions& options, const char* text) {
    if (!options.problem[0]) snprintf(options.problem, sizeof options.problem, "%s", text);
}

// Reads the values after an option; a missing one is a bad value too. Returns the last position used.
static int readValues(int argc, char** argv, int i, int count, int min, int max, int* out, const char* wanted,
                      LaunchOptions& options) {
    const char* option = argv[i];
    char text[sizeof options.problem];
    for (int k = 0; k < count; k++) {
        if (i + 1 >= argc) {
            snprintf(text, sizeof text, "%s is missing a value (%s)", option, wanted);
            noteProblem(options, text);
            return i;
        }
        i++;
        if (!readWholeNumber(argv[i], min, max, out[k])) {
            snprintf(text, sizeof text, "%s: \"%.40s\" is not %s", option, argv[i], wanted);
            noteProblem(options, text);
        }
    }
    return i;
}

bool isWorldUrl(const char* url) {
    const char* host = strncmp(url, "http://", 7) == 0 ? url + 7 : strncmp(url, "https://", 8) == 0 ? url + 8 : nullptr;
    if (!host || !*host || *host == '/') return false;
    // The game adds the API's paths and its own query: a query, a fragment or a blank of the
    // player's would change which request is made.
    for (const char* c = url; *c; c++)
        if ((unsigned char)*c <= ' ' || *c == 0x7f || *c == '?' || *c == '#') return false;
    return true;
}

int readPlayerOption(int argc, char** argv, int i, LaunchOptions& options) {
    const char* arg = argv[i];
    if (strcmp(arg, "-help") == 0 || strcmp(arg, "--help") == 0) {
        options.wantsHelp = 1;
    } else if (strcmp(arg, "-version") == 0 || strcmp(arg, "--version") == 0) {
        options.wantsVersion = 1;
    } else if (strcmp(arg, "-aimaxes") == 0) {
        int* axes = options.rules.aimAxes;
        // Axes 0 and 1 are the moving stick's.
        i = readValues(argc, argv, i, 2, 2, maxAxis, axes, "an axis number from 2 to 255", options);
        if (axes[0] == axes[1]) noteProblem(options, "-aimaxes: the two axes must differ");
    } else if (strcmp(arg, "-pausebutton") == 0) {
        i = readValues(argc, argv, i, 1, 0, maxButton, &options.rules.pauseButton, "a button number from 0 to 255",
                       options);
    } else if (strcmp(arg, "-maxfps") == 0) {
        i = readValues(argc, argv, i, 1, 1, maxFpsLimit, &options.maxFps, "a frame rate from 1 to 1000",
                       options);
    } else if (strcmp(arg, "-record") == 0 || strcmp(arg, "-replay") == 0 || strcmp(arg, "-verify") == 0) {
        char* path = strcmp(arg, "-record") == 0   ? options.recordPath
                     : strcmp(arg, "-replay") == 0 ? options.replayPath
                                                   : options.verifyPath;
        char text[sizeof options.problem];
        if (i + 1 >= argc || !argv[i + 1][0]) {
            snprintf(text, sizeof text, "%s is missing its file name", arg);
            noteProblem(options, text);
        } else if (snprintf(path, sizeof options.recordPath, "%s", argv[++i]) >= (int)sizeof options.recordPath) {
            snprintf(text, sizeof text, "%s: the file name is too long", arg);
            noteProblem(options, text);
        }
    } else if (strcmp(arg, "-world") == 0 || strcmp(arg, "-name") == 0 || strcmp(arg, "-watch") == 0) {
        bool watch = strcmp(arg, "-watch") == 0;
        bool world = watch || strcmp(arg, "-world") == 0;
        char* text = watch ? options.watchUrl : world ? options.worldUrl : options.playerName;
        size_t room = world ? sizeof options.worldUrl : sizeof options.playerName;
        char problem[sizeof options.problem];
        if (i + 1 >= argc || !argv[i + 1][0]) {
            snprintf(problem, sizeof problem, "%s is missing its %s", arg, world ? "URL" : "name");
            noteProblem(options, problem);
        } else if (snprintf(text, room, "%s", argv[++i]) >= (int)room) {
            snprintf(problem, sizeof problem, "%s: \"%.40s...\" is too long", arg, argv[i]);
            noteProblem(options, problem);
        } else if (world && !isWorldUrl(text)) {
            snprintf(problem, sizeof problem, "%s: \"%.40s\" is not an http or https URL", arg, text);
            noteProblem(options, problem);
        }
    } else if (strcmp(arg, "-day") == 0) {
        options.worldDay = 1;
    } else if (strcmp(arg, "-calm") == 0) {
        options.calmView = 1;
    } else if (strcmp(arg, "-scores") == 0) {
        options.rules.keepScores = 1;
        // The file is optional: a word that starts with a dash is the next option.
        if (i + 1 < argc && argv[i + 1][0] != '-') {
            i++;
            if (!argv[i][0]) noteProblem(options, "-scores: the file name is empty");
            else if (snprintf(options.scorePath, sizeof options.scorePath, "%s", argv[i]) >=
                     (int)sizeof options.scorePath)
                noteProblem(options, "-scores: the file name is too long");
        }
    }
    return i;
}

void checkOptionPairs(LaunchOptions& options) {
    if (options.worldDay && !options.worldUrl[0]) noteProblem(options, "-day needs -world URL");
}

void answerBeforeStart(const LaunchOptions& options) {
    if (options.wantsHelp) {
        fputs(helpText, stdout);
        exit(0);
    }
    if (options.wantsVersion) {
        printf("tiltshot %s\n", TILTSHOT_VERSION);
        exit(0);
    }
    if (options.problem[0]) {
        fprintf(stderr, "tiltshot: %s (see tiltshot --help)\n", options.problem);
        exit(1);
    }
}

void applyPlayerOptions(const LaunchOptions& options) {
    RuleSettings rules = options.rules;
    // Fewer lives bring the game over within reach of a test; 1 to 5, anything else is ignored.
    int lives = 0;
    rules.lives = readWholeNumber(getenv("TILTSHOT_LIVES"), 1, 5, lives) ? lives : game.lives;
    applyRuleSettings(rules);
    game.maxFps = options.maxFps;
    game.calmView = options.calmView;
    snprintf(game.scorePath, sizeof game.scorePath, "%s", options.scorePath);
}

// The cap's clock and sleep: SDL's, unless a test drives them.
static Uint32 sdlTicks() { return SDL_GetTicks(); }
static void sdlSleep(Uint32 ms) { SDL_Delay(ms); }
static Uint32 (*capTicks)() = sdlTicks;
static void (*capSleep)(Uint32) = sdlSleep;

void setFrameCapClock(Uint32 (*ticks)(), void (*sleep)(Uint32 ms)) {
    capTicks = ticks ? ticks : sdlTicks;
    capSleep = sleep ? sleep : sdlSleep;
}

void waitForFrameSlot() {
    // The final screen stands still: drawing it as fast as possible would only heat the machine.
    int maxFps = game.maxFps;
    if (game.finalScreen && (maxFps <= 0 || maxFps > finalScreenFps)) maxFps = finalScreenFps;
    if (maxFps <= 0) return;
    const double period = 1000.0 / maxFps;  // milliseconds
    const double now = capTicks();
    // Frames are due on a fixed schedule, so whole-millisecond sleeps (which wake up to a
    // millisecond early) and a late wake-up now and then still average the cap. More than four
    // frames behind, the schedule starts afresh instead of racing to catch up; so it does if the
    // tick counter wraps, after 49 days.
    double due = game.nextFrameDue + period;
    if (game.nextFrameDue == 0 || due < now - 4 * period || due > now + 2 * period) due = now + period;
    game.nextFrameDue = due;
    if (due > now) capSleep((Uint32)(due - now));
}
