#include "display/desktop_size.h"

#include <X11/Xlib.h>
#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

// Asks in this process; used where a child cannot be made.
static DisplayAnswer askDirectly(int& width, int& height) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return noDisplay;
    width = DisplayWidth(display, DefaultScreen(display));
    height = DisplayHeight(display, DefaultScreen(display));
    XCloseDisplay(display);
    return displayAnswered;
}

DisplayAnswer queryDesktopSize(int& width, int& height, int timeoutMs) {
    width = height = 0;
    const char* name = getenv("DISPLAY");
    if (!name || !*name) return noDisplay;
    // Xlib waits without limit for a server's first reply, so a child process asks and this one
    // waits for its answer only so long.
    int channel[2];
    if (pipe(channel) != 0) return askDirectly(width, height);
    pid_t child = fork();
    if (child < 0) {
        close(channel[0]);
        close(channel[1]);
        return askDirectly(width, height);
    }
    if (child == 0) {
        close(channel[0]);
        int size[2] = {0, 0};
        if (askDirectly(size[0], size[1]) == displayAnswered) {
            ssize_t written = write(channel[1], size, sizeof size);
            (void)written;
        }
        _exit(0);
    }
    close(channel[1]);
    pollfd waiting = {channel[0], POLLIN, 0};
    int ready;
    do ready = poll(&waiting, 1, timeoutMs);
    while (ready < 0 && errno == EINTR);
    DisplayAnswer answer = displaySilent;
    if (ready > 0) {
        int size[2];
        answer = noDisplay;  // the child ended without a size: no display
        if (read(channel[0], size, sizeof size) == (ssize_t)sizeof size) {
            width = size[0];
            height = size[1];
            answer = displayAnswered;
        }
    }
    if (answer == displaySilent) kill(child, SIGKILL);
    while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
    close(channel[0]);
    return answer;
}
