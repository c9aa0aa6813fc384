// Launch-to-first-frame timer: starts a command under the X server several times and
// reports, for each run, when its window was mapped and when its first picture showed
// (the first time any pixel of the window is not black), then the medians.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using Clock = std::chrono::steady_clock;

static const double giveUpSeconds = 60;      // per run, on a busy machine
static const int pollMilliseconds = 2;       // between two reads of the window
static const double quitGraceSeconds = 10;   // for the game to leave after SIGTERM

static double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

static int ignoreXErrors(Display*, XErrorEvent*) { return 0; }

// True once any pixel of the window, read from the screen, is not black.
static bool windowShowsPicture(Display* display, Window window) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable) return false;
    int x = 0, y = 0;
    Window child;
    Window root = DefaultRootWindow(display);
    XTranslateCoordinates(display, window, root, 0, 0, &x, &y, &child);
    XImage* image = XGetImage(display, root, x, y, attributes.width, attributes.height, AllPlanes, ZPixmap);
    if (!image) return false;
    bool drawn = false;
    for (int row = 0; row < image->height && !drawn; row++)
        for (int column = 0; column < image->width && !drawn; column++)
            drawn = (XGetPixel(image, column, row) & 0xFFFFFF) != 0;
    XDestroyImage(image);
    return drawn;
}

// Ends the child we started: SIGTERM (the game then quits normally), SIGKILL if it lingers.
static void endChild(pid_t pid) {
    kill(pid, SIGTERM);
    Clock::time_point start = Clock::now();
    while (secondsSince(start) < quitGraceSeconds) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// One launch; false when the window never showed a picture.
static bool timeOneLaunch(Display* display, char** command, double& mapped, double& drawn) {
    Window root = DefaultRootWindow(display);
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, True);
    Clock::time_point start = Clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        int quiet = open("/dev/null", 1);
        dup2(quiet, 1);
        execvp(command[0], command);
        _exit(127);
    }
    Window window = 0;
    mapped = drawn = -1;
    while (secondsSince(start) < giveUpSeconds && drawn < 0) {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == MapNotify && !window) {
                window = event.xmap.window;
                mapped = secondsSince(start);
            }
        }
        if (window && windowShowsPicture(display, window)) drawn = secondsSince(start);
        if (drawn < 0) std::this_thread::sleep_for(std::chrono::milliseconds(pollMilliseconds));
        if (waitpid(pid, nullptr, WNOHANG) == pid) return false;
    }
    endChild(pid);
    XSelectInput(display, root, NoEventMask);
    return drawn >= 0;
}

static double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: %s RUNS COMMAND [ARGS...]\n", argv[0]);
        return 2;
    }
    int runs = atoi(argv[1]);
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        fprintf(stderr, "no X display\n");
        return 1;
    }
    XSetErrorHandler(ignoreXErrors);
    std::vector<double> mappedTimes, drawnTimes;
    for (int run = 0; run < runs; run++) {
        double mapped, drawn;
        if (!timeOneLaunch(display, argv + 2, mapped, drawn)) {
            fprintf(stderr, "run %d: no picture within %.0f s\n", run + 1, giveUpSeconds);
            return 1;
        }
        printf("run %d: window mapped %.1f ms, first frame shown %.1f ms\n", run + 1, mapped * 1e3, drawn * 1e3);
        mappedTimes.push_back(mapped);
        drawnTimes.push_back(drawn);
    }
    printf("median of %d: window mapped %.1f ms, first frame shown %.1f ms (polled every %d ms)\n", runs,
           median(mappedTimes) * 1e3, median(drawnTimes) * 1e3, pollMilliseconds);
    XCloseDisplay(display);
    return 0;
}
