// Draws one of the picture test's scenes with the native game under a real GL context and writes
// its pixels: 640x480 RGBA, top row first, to the named file.
#include <GL/gl.h>
#include <SDL.h>

#include <cstdio>
#include <vector>

#include "app/startup.h"
#include "scenes.h"

static const int width = 640;   // pixels
static const int height = 480;  // pixels

int main(int argc, char** argv) {
    if (argc != 3 || !knownPictureScene(argv[1])) {
        fprintf(stderr, "usage: %s paused|busy|calm OUTPUT\n", argv[0]);
        return 2;
    }
    char program[] = "tiltshot", windowed[] = "-window", silent[] = "-nosound";
    char widthOption[] = "-width", widthValue[] = "640", heightOption[] = "-height", heightValue[] = "480";
    char* gameArgv[] = {program, windowed, silent, widthOption, widthValue, heightOption, heightValue, nullptr};
    startGame(7, gameArgv);
    drawPictureScene(argv[1]);
    // Mesa's software renderer keeps the back buffer through the swap.
    std::vector<unsigned char> pixels(width * height * 4);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    FILE* out = fopen(argv[2], "wb");
    if (!out) {
        perror(argv[2]);
        return 1;
    }
    for (int row = height - 1; row >= 0; row--) fwrite(&pixels[row * width * 4], 1, width * 4, out);
    int failed = fclose(out) != 0;
    SDL_Quit();
    return failed;
}
