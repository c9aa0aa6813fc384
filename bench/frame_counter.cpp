// Frame counter for any program on SDL 1.2 (the classic library or sdl12-compat), loaded with
// LD_PRELOAD: it wraps SDL_GL_SwapBuffers, counts the frames presented and writes their rate to a
// file. It changes nothing in the program it watches; without TILTSHOT_FPS_FILE it only passes calls on.
//
//   LD_PRELOAD=build/bench/libtiltshot_frame_counter.so TILTSHOT_FPS_FILE=out.txt build/tiltshot -window
//
// Environment:
//   TILTSHOT_FPS_FILE     the result file (required)
//   TILTSHOT_FPS_WARMUP   seconds from the first frame before counting starts (default 1)
//   TILTSHOT_FPS_SECONDS  seconds counted; the result is written as soon as they have passed
//                         (default 0: count until the program exits)
// Result: one line "FPS FRAMES SECONDS" (frames per second, frames counted, seconds counted),
// written once: when the counted time is up, else when the program exits; nothing if no frame was
// counted. A program that exits early still reports what it counted.
#include <dlfcn.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>

namespace {

using SwapFunction = void (*)();

struct Counter {
    const char* file = nullptr;
    double warmup = 1;        // seconds
    double span = 0;          // seconds; 0: until exit
    double firstFrame = -1;   // seconds on the monotonic clock; -1 before the first frame
    double countFrom = 0;     // seconds on the monotonic clock
    double lastFrame = 0;     // seconds on the monotonic clock
    long frames = 0;          // frames presented since countFrom
    bool written = false;
};

Counter counter;

// Seconds on the monotonic clock.
double now() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

// Reads a number of seconds from the environment, or the default.
double secondsFrom(const char* name, double fallback) {
    const char* text = getenv(name);
    return text && *text ? atof(text) : fallback;
}

// Writes the result once, if anything was counted.
void writeResult() {
    if (counter.written || !counter.file || counter.frames == 0) return;
    counter.written = true;
    double seconds = counter.lastFrame - counter.countFrom;
    if (seconds <= 0) return;
    FILE* out = fopen(counter.file, "w");
    if (!out) return;
    fprintf(out, "%.1f %ld %.3f\n", counter.frames / seconds, counter.frames, seconds);
    fclose(out);
}

__attribute__((constructor)) void startCounter() {
    counter.file = getenv("TILTSHOT_FPS_FILE");
    counter.warmup = secondsFrom("TILTSHOT_FPS_WARMUP", 1);
    counter.span = secondsFrom("TILTSHOT_FPS_SECONDS", 0);
}

// The program may end through exit() from inside its frame loop: the destructor still runs.
__attribute__((destructor)) void stopCounter() { writeResult(); }

// Counts one presented frame.
void countFrame() {
    double t = now();
    if (counter.firstFrame < 0) {
        counter.firstFrame = t;
        counter.countFrom = t + counter.warmup;
        return;
    }
    if (t < counter.countFrom || counter.written) return;
    counter.frames++;
    counter.lastFrame = t;
    if (counter.span > 0 && t - counter.countFrom >= counter.span) writeResult();
}

}  // namespace

extern "C" void SDL_GL_SwapBuffers() {
    static SwapFunction realSwap = (SwapFunction)dlsym(RTLD_NEXT, "SDL_GL_SwapBuffers");
    if (realSwap) realSwap();
    if (counter.file) countFrame();
}
