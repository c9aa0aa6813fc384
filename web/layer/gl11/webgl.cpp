// The batches drawn with WebGL: one shader program, one vertex and one index buffer, the state set
// only when it changes.
#include <GLES2/gl2.h>
#include <SDL.h>

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "web/layer/gl11/batch.h"
#include "web/layer/gl11/calls.h"
#include "web/layer/gl11/device.h"

static const char* const vertexShader = R"(
attribute vec4 position;
attribute vec4 colour;
attribute vec2 texCoord;
varying vec4 shade;
varying vec2 imageCoord;
void main() {
    gl_Position = position;
    shade = colour;
    imageCoord = texCoord;
})";

// The texture modulates the colour, as GL's default texture environment does.
static const char* const fragmentShader = R"(
precision mediump float;
uniform sampler2D image;
uniform float textured;
varying vec4 shade;
varying vec2 imageCoord;
void main() {
    gl_FragColor = textured > 0.5 ? shade * texture2D(image, imageCoord) : shade;
})";

// What WebGL has been told, so that each batch sets only what differs.
struct Device {
    bool ready = false;
    bool broken = false;  // the program would not build: nothing is drawn, and that is said once
    GLuint vertexBuffer = 0, indexBuffer = 0;
    GLint textured = -1;  // uniform location
    DrawState state;
    bool stateKnown = false;
};

static Device device;

// A driver's log without the line breaks at its end.
static void trimLog(char* log) {
    size_t length = strlen(log);
    while (length > 0 && (log[length - 1] == '\n' || log[length - 1] == ' ')) log[--length] = '\0';
}

// A compiled shader of the given kind, or 0 with the driver's log on standard error: the sources
// are fixed, but a driver may still refuse them.
static GLuint compileShader(GLenum kind, const char* name, const char* source) {
    GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint compiled = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled) return shader;
    char log[1024] = "";
    glGetShaderInfoLog(shader, sizeof log, nullptr, log);
    trimLog(log);
    fprintf(stderr, "tiltshot: the %s shader does not compile, nothing is drawn: %s\n", name, log);
    glDeleteShader(shader);
    return 0;
}

// The program, buffers and attribute layout, made once the context exists and again after it is
// given back; false when the program cannot be built.
static bool prepareDevice() {
    GLuint vertex = compileShader(GL_VERTEX_SHADER, "vertex", vertexShader);
    GLuint fragment = compileShader(GL_FRAGMENT_SHADER, "fragment", fragmentShader);
    if (!vertex || !fragment) return false;
    GLuint program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    glBindAttribLocation(program, 0, "position");
    glBindAttribLocation(program, 1, "colour");
    glBindAttribLocation(program, 2, "texCoord");
    glLinkProgram(program);
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked) {
        char log[1024] = "";
        glGetProgramInfoLog(program, sizeof log, nullptr, log);
        trimLog(log);
        fprintf(stderr, "tiltshot: the shader program does not link, nothing is drawn: %s\n", log);
        return false;
    }
    glUseProgram(program);
    glUniform1i(glGetUniformLocation(program, "image"), 0);
    device.textured = glGetUniformLocation(program, "textured");
    glGenBuffers(1, &device.vertexBuffer);
    glGenBuffers(1, &device.indexBuffer);
    glBindBuffer(GL_ARRAY_BUFFER, device.vertexBuffer);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, device.indexBuffer);
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, sizeof(Vertex), (const void*)offsetof(Vertex, position));
    glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, sizeof(Vertex), (const void*)offsetof(Vertex, colour));
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), (const void*)offsetof(Vertex, texCoord));
    device.ready = true;
    return true;
}

void forgetDevice() { device = Device{}; }

// Turns a capability on or off.
static void setCapability(GLenum capability, bool on) {
    if (on)
        glEnable(capability);
    else
        glDisable(capability);
}

// WebGL's state made the batch's, call by call only where it differs.
static void applyState(const DrawState& s) {
    const DrawState& was = device.state;
    bool all = !device.stateKnown;
    if (all || s.blend != was.blend) setCapability(GL_BLEND, s.blend);
    if (all || s.blendSource != was.blendSource || s.blendDestination != was.blendDestination)
        glBlendFunc(s.blendSource, s.blendDestination);
    if (all || s.depthTest != was.depthTest) setCapability(GL_DEPTH_TEST, s.depthTest);
    if (all || s.cull != was.cull) setCapability(GL_CULL_FACE, s.cull);
    if (all || s.cullFace != was.cullFace) glCullFace(s.cullFace);
    if (all || s.frontFace != was.frontFace) glFrontFace(s.frontFace);
    if (all || s.texture != was.texture) glUniform1f(device.textured, s.texture ? 1.0f : 0.0f);
    if (s.texture && (all || !was.texture || s.boundTexture != was.boundTexture))
        glBindTexture(GL_TEXTURE_2D, s.boundTexture);
    device.state = s;
    device.stateKnown = true;
}

// One batch, one upload of each buffer, one draw.
static void drawBatch(const Batch& batch) {
    if (device.broken) return;
    if (!device.ready && !prepareDevice()) {
        device.broken = true;
        return;
    }
    applyState(batch.state);
    glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)(batch.vertices.size() * sizeof(Vertex)), batch.vertices.data(),
                 GL_STREAM_DRAW);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, (GLsizeiptr)(batch.indices.size() * sizeof(unsigned short)),
                 batch.indices.data(), GL_STREAM_DRAW);
    glDrawElements(GL_TRIANGLES, (GLsizei)batch.indices.size(), GL_UNSIGNED_SHORT, nullptr);
}

// The sink is set before the game's first call: static start-up runs before main.
static const bool sinkSet = (setBatchSink(drawBatch), true);

extern "C" void webViewport(GLint x, GLint y, GLsizei width, GLsizei height) {
    flushBatch();
    setViewportSize(width, height);
    glViewport(x, y, width, height);
}

extern "C" void webClear(GLbitfield mask) {
    flushBatch();
    // WebGL clears only what the masks let through; the game never changes them.
    glClear(mask);
}

// The texture the game has bound, bound in WebGL too so that it can be changed; the batch drawn first.
static void bindForChange() {
    flushBatch();
    glBindTexture(GL_TEXTURE_2D, drawState().boundTexture);
    device.state.boundTexture = drawState().boundTexture;
}

extern "C" void webTexParameteri(GLenum target, GLenum name, GLint value) {
    bindForChange();
    glTexParameteri(target, name, value);
}

extern "C" void webTexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height,
                              GLint border, GLenum format, GLenum type, const void* pixels) {
    bindForChange();
    glTexImage2D(target, level, internalFormat, width, height, border, format, type, pixels);
}

extern "C" void webTexSubImage2D(GLenum target, GLint level, GLint x, GLint y, GLsizei width, GLsizei height,
                                 GLenum format, GLenum type, const void* pixels) {
    bindForChange();
    glTexSubImage2D(target, level, x, y, width, height, format, type, pixels);
}

extern "C" void webDeleteTextures(GLsizei count, const GLuint* textures) {
    flushBatch();
    glDeleteTextures(count, textures);
}

extern "C" void webSwapBuffers(void) {
    flushBatch();
    SDL_GL_SwapBuffers();
}
