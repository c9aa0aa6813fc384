// The page names its own icon; the browser's SDL has no window to give one to.
#include "display/window_icon.h"

void setWindowIcon(const char (*)[pathRoom], int) {}
