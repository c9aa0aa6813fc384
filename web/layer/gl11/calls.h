// The OpenGL 1.1 and GLU calls the game makes, answered by the web layer's own renderer.
#pragma once

#include <GL/gl.h>

#ifdef __cplusplus
extern "C" {
#endif

// Any mode but GL_PROJECTION selects the modelview stack, GL_TEXTURE included.
void webMatrixMode(GLenum mode);
void webLoadIdentity(void);
void webPushMatrix(void);
void webPopMatrix(void);
void webTranslatef(GLfloat x, GLfloat y, GLfloat z);
void webScalef(GLfloat x, GLfloat y, GLfloat z);
void webRotatef(GLfloat angle, GLfloat x, GLfloat y, GLfloat z);
void webOrtho(GLdouble left, GLdouble right, GLdouble bottom, GLdouble top, GLdouble nearPlane, GLdouble farPlane);
void webPerspective(GLdouble fieldOfView, GLdouble aspect, GLdouble nearPlane, GLdouble farPlane);
void webLookAt(GLdouble eyeX, GLdouble eyeY, GLdouble eyeZ, GLdouble centerX, GLdouble centerY, GLdouble centerZ,
               GLdouble upX, GLdouble upY, GLdouble upZ);

// The projection and modelview matrices are combined here, so a matrix call made before webEnd
// moves only the next primitive.
void webBegin(GLenum mode);
// Triangles are made here, under the drawing state and line width set by now, not those at
// webBegin. Leftover vertices draw nothing: seven under GL_QUADS give one quad.
void webEnd(void);
void webVertex3f(GLfloat x, GLfloat y, GLfloat z);
void webColor4f(GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha);
void webColor4fv(const GLfloat* colour);
void webTexCoord2f(GLfloat s, GLfloat t);
// A width of zero or less keeps the previous one.
void webLineWidth(GLfloat width);
void webPointSize(GLfloat size);

void webEnable(GLenum capability);
void webDisable(GLenum capability);
void webBlendFunc(GLenum source, GLenum destination);
void webCullFace(GLenum face);
void webFrontFace(GLenum direction);
void webShadeModel(GLenum mode);
void webAlphaFunc(GLenum function, GLclampf reference);
// Only recorded, whatever the target; WebGL binds it when a textured batch is drawn or a texture
// call below changes it.
void webBindTexture(GLenum target, GLuint texture);

// These reach WebGL, after the batch collected so far is drawn.
void webViewport(GLint x, GLint y, GLsizei width, GLsizei height);
// Without that order, drawing collected before the clear would appear on top of it.
void webClear(GLbitfield mask);
void webTexParameteri(GLenum target, GLenum name, GLint value);
void webTexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height, GLint border,
                   GLenum format, GLenum type, const void* pixels);
void webTexSubImage2D(GLenum target, GLint level, GLint x, GLint y, GLsizei width, GLsizei height, GLenum format,
                      GLenum type, const void* pixels);
// The batch may still name one of these textures, so it has to be drawn before they go.
void webDeleteTextures(GLsizei count, const GLuint* textures);

#ifdef __cplusplus
}
#endif
