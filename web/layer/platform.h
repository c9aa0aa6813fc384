// Force-included into every game source of the browser build, and only there: it bends the calls
// that the browser's SDL does differently back to what the game expects, and sends the game's
// OpenGL 1.1 to the web layer's own renderer over WebGL, so the game's own files stay as they are.
#pragma once

#include <SDL.h>
#include <SDL_ttf.h>
#include <GL/gl.h>
#include <GL/glu.h>

#include "web/layer/gl11/calls.h"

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

// exit() that really ends the game: the page's frame loop keeps the runtime alive otherwise, and
// the page shows the score lines once it has ended.
[[noreturn]] void webExit(int status);

// The picture handed over once everything collected for it is drawn.
void webSwapBuffers(void);

// Text rendered once and kept while it is asked for; the caller's free of it is a no-op.
SDL_Surface* webRenderTextSolid(TTF_Font* font, const char* text, SDL_Color colour);
void webFreeSurface(SDL_Surface* surface);
void webCloseFont(TTF_Font* font);
// A text's size, measured once and kept while it is asked for.
int webSizeText(TTF_Font* font, const char* text, int* w, int* h);

#ifdef __cplusplus
}
#endif

#define SDL_PollEvent webPollEvent
#define exit webExit
#define SDL_GL_SwapBuffers webSwapBuffers
#define TTF_RenderText_Solid webRenderTextSolid
#define SDL_FreeSurface webFreeSurface
#define TTF_CloseFont webCloseFont
#define TTF_SizeText webSizeText

#define glMatrixMode webMatrixMode
#define glLoadIdentity webLoadIdentity
#define glPushMatrix webPushMatrix
#define glPopMatrix webPopMatrix
#define glTranslatef webTranslatef
#define glScalef webScalef
#define glRotatef webRotatef
#define glOrtho webOrtho
#define gluPerspective webPerspective
#define gluLookAt webLookAt
#define glBegin webBegin
#define glEnd webEnd
#define glVertex3f webVertex3f
#define glColor4f webColor4f
#define glColor4fv webColor4fv
#define glTexCoord2f webTexCoord2f
#define glLineWidth webLineWidth
#define glPointSize webPointSize
#define glEnable webEnable
#define glDisable webDisable
#define glBlendFunc webBlendFunc
#define glCullFace webCullFace
#define glFrontFace webFrontFace
#define glShadeModel webShadeModel
#define glAlphaFunc webAlphaFunc
#define glBindTexture webBindTexture
#define glViewport webViewport
#define glClear webClear
#define glTexParameteri webTexParameteri
#define glTexImage2D webTexImage2D
#define glDeleteTextures webDeleteTextures

// Text surfaces of the browser's SDL carry no per-surface alpha of their own.
#define TILTSHOT_SURFACE_ALPHA(surface) ((Uint8)SDL_ALPHA_OPAQUE)
