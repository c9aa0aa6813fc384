// The fixed OpenGL state and the perspective projection, set once at start-up.
#pragma once

void initOpenGL(int width, int height);
