// Force-included into every game source of the browser build, and only there: it bends the few
// calls that the browser's SDL and GL emulation get wrong back to what the game expects, so the
// game's own files stay as they are.
#pragma once

#include <SDL.h>
#include <GL/gl.h>
#include <GL/glu.h>

// The browser's SDL numbers the arrows past the game's 512-key table; the game keeps the
// classic SDL 1.2 numbers and the event wrapper translates.
#undef SDLK_UP
#undef SDLK_DOWN
#undef SDLK_RIGHT
#undef SDLK_LEFT
#define SDLK_UP 273
#define SDLK_DOWN 274
#define SDLK_RIGHT 275
#define SDLK_LEFT 276

#ifdef __cplusplus
extern "C" {
#endif

// SDL_PollEvent with the browser's key symbols turned into the classic ones.
int webPollEvent(SDL_Event* event);

// A gluLookAt that really moves the matrix.
void webLookAt(GLdouble eyeX, GLdouble eyeY, GLdouble eyeZ, GLdouble centerX, GLdouble centerY, GLdouble centerZ,
               GLdouble upX, GLdouble upY, GLdouble upZ);

// Immediate mode that gives every vertex its colour, and the primitives WebGL lacks.
void webBegin(GLenum mode);
void webEnd(void);
void webColor4f(GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha);
void webColor4fv(const GLfloat* colour);
void webVertex3f(GLfloat x, GLfloat y, GLfloat z);

// exit() that really ends the game: the page's frame loop keeps the runtime alive otherwise, and
// the page shows the score lines once it has ended.
[[noreturn]] void webExit(int status);

// Smooth shading is WebGL's only kind; the emulation complains on every call.
void webShadeModel(GLenum mode);

#ifdef __cplusplus
}
#endif

#define SDL_PollEvent webPollEvent
#define gluLookAt webLookAt
#define glBegin webBegin
#define glEnd webEnd
#define glColor4f webColor4f
#define glColor4fv webColor4fv
#define glVertex3f webVertex3f
#define glShadeModel webShadeModel
#define exit webExit

// Text surfaces of the browser's SDL carry no per-surface alpha of their own.
#define TILTSHOT_SURFACE_ALPHA(surface) ((Uint8)SDL_ALPHA_OPAQUE)
