// The page is the display: it always answers, and the game never opens full screen there.
#include "display/desktop_size.h"

DisplayAnswer queryDesktopSize(int& width, int& height, int) {
    width = 0;
    height = 0;
    return displayAnswered;
}
