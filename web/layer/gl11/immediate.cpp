// The game's OpenGL 1.1 subset on the CPU: matrix stacks, immediate mode, state; what GL would draw
// becomes triangles in one growing batch.
#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "web/layer/gl11/batch.h"
#include "web/layer/gl11/matrix.h"
#include "web/layer/gl11/calls.h"

static const size_t maxBatchVertices = 65536;  // 16-bit indices

bool DrawState::operator==(const DrawState& o) const {
    return blend == o.blend && blendSource == o.blendSource && blendDestination == o.blendDestination &&
           depthTest == o.depthTest && cull == o.cull && cullFace == o.cullFace && frontFace == o.frontFace &&
           texture == o.texture && (!texture || boundTexture == o.boundTexture);
}

// Everything GL would keep for the game, in one place.
struct ImmediateMode {
    std::vector<Matrix> modelview{identityMatrix()};
    std::vector<Matrix> projection{identityMatrix()};
    bool projectionMode = false;  // which stack the matrix calls change
    Matrix combined = identityMatrix();  // projection * modelview
    bool combinedStale = false;
    float colour[4] = {1, 1, 1, 1};
    float texCoord[2] = {0, 0};
    float lineWidth = 1;  // pixels
    float viewport[2] = {1, 1};  // pixels
    GLenum mode = 0;
    bool drawing = false;  // between glBegin and glEnd
    std::vector<Vertex> primitive;  // the vertices since glBegin
    // The state set now; the batch keeps the one its vertices were collected under, so that state
    // turned on and off again between draws (as each text does) ends no batch.
    DrawState state;
    Batch batch;
};

static ImmediateMode gl;
static BatchSink batchSink = nullptr;  // constant-initialised: set from any file's start-up safely

void setBatchSink(BatchSink sink) { batchSink = sink; }

void flushBatch() {
    if (!gl.batch.indices.empty() && batchSink) batchSink(gl.batch);
    gl.batch.vertices.clear();
    gl.batch.indices.clear();
}

const DrawState& drawState() { return gl.state; }

void changeDrawState(const DrawState& next) { gl.state = next; }

void setViewportSize(int width, int height) {
    gl.viewport[0] = (float)std::max(width, 1);
    gl.viewport[1] = (float)std::max(height, 1);
}

void resetImmediateMode() { gl = ImmediateMode(); }

// The stack the matrix calls act on.
static std::vector<Matrix>& currentStack() {
    gl.combinedStale = true;
    return gl.projectionMode ? gl.projection : gl.modelview;
}

// Multiplies the current matrix by m on the right, as every GL matrix call does.
static void multiplyCurrent(const Matrix& m) {
    Matrix& top = currentStack().back();
    top = multiplyMatrices(top, m);
}

extern "C" void webMatrixMode(GLenum mode) { gl.projectionMode = mode == GL_PROJECTION; }

extern "C" void webLoadIdentity(void) { currentStack().back() = identityMatrix(); }

extern "C" void webPushMatrix(void) {
    std::vector<Matrix>& stack = currentStack();
    stack.push_back(stack.back());
}

extern "C" void webPopMatrix(void) {
    // Popping the last matrix is a GL error that changes nothing.
    std::vector<Matrix>& stack = currentStack();
    if (stack.size() > 1) stack.pop_back();
}

extern "C" void webTranslatef(GLfloat x, GLfloat y, GLfloat z) { multiplyCurrent(translationMatrix(x, y, z)); }

extern "C" void webScalef(GLfloat x, GLfloat y, GLfloat z) { multiplyCurrent(scalingMatrix(x, y, z)); }

extern "C" void webRotatef(GLfloat angle, GLfloat x, GLfloat y, GLfloat z) {
    multiplyCurrent(rotationMatrix(angle, x, y, z));
}

extern "C" void webOrtho(GLdouble left, GLdouble right, GLdouble bottom, GLdouble top, GLdouble nearPlane,
                         GLdouble farPlane) {
    multiplyCurrent(orthoMatrix(left, right, bottom, top, nearPlane, farPlane));
}

extern "C" void webPerspective(GLdouble fieldOfView, GLdouble aspect, GLdouble nearPlane, GLdouble farPlane) {
    multiplyCurrent(perspectiveMatrix(fieldOfView, aspect, nearPlane, farPlane));
}

extern "C" void webLookAt(GLdouble eyeX, GLdouble eyeY, GLdouble eyeZ, GLdouble centerX, GLdouble centerY,
                          GLdouble centerZ, GLdouble upX, GLdouble upY, GLdouble upZ) {
    multiplyCurrent(lookAtMatrix(eyeX, eyeY, eyeZ, centerX, centerY, centerZ, upX, upY, upZ));
}

extern "C" void webColor4f(GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha) {
    // GL clamps colours before they are interpolated.
    const GLfloat given[4] = {red, green, blue, alpha};
    for (int i = 0; i < 4; i++) gl.colour[i] = std::min(1.0f, std::max(0.0f, given[i]));
}

extern "C" void webColor4fv(const GLfloat* colour) { webColor4f(colour[0], colour[1], colour[2], colour[3]); }

extern "C" void webTexCoord2f(GLfloat s, GLfloat t) {
    gl.texCoord[0] = s;
    gl.texCoord[1] = t;
}

extern "C" void webLineWidth(GLfloat width) {
    if (width > 0) gl.lineWidth = width;
}

extern "C" void webBegin(GLenum mode) {
    if (gl.combinedStale) {
        gl.combined = multiplyMatrices(gl.projection.back(), gl.modelview.back());
        gl.combinedStale = false;
    }
    gl.mode = mode;
    gl.drawing = true;
    gl.primitive.clear();
}

extern "C" void webVertex3f(GLfloat x, GLfloat y, GLfloat z) {
    if (!gl.drawing) return;
    Vertex v;
    transformPoint(gl.combined, x, y, z, v.position);
    std::copy(gl.colour, gl.colour + 4, v.colour);
    std::copy(gl.texCoord, gl.texCoord + 2, v.texCoord);
    gl.primitive.push_back(v);
}

// Room in the batch for count more vertices drawn under the current state, sending the batch first
// if it was collected under another or would overflow.
static unsigned short makeRoom(size_t count) {
    if (gl.state != gl.batch.state || gl.batch.vertices.size() + count > maxBatchVertices) flushBatch();
    gl.batch.state = gl.state;  // a texture bound while not texturing is kept
    return (unsigned short)gl.batch.vertices.size();
}

// Adds one triangle by vertex numbers within the batch.
static void addTriangle(unsigned short a, unsigned short b, unsigned short c) {
    gl.batch.indices.push_back(a);
    gl.batch.indices.push_back(b);
    gl.batch.indices.push_back(c);
}

// Triangles, strips, fans, quads and polygons: the vertices once, the triangles GL would draw as indices.
static void addSurface(const std::vector<Vertex>& v) {
    size_t n = v.size();
    int triangles = 0;
    switch (gl.mode) {
    case GL_TRIANGLES: triangles = (int)(n / 3); break;
    case GL_QUADS: triangles = (int)(n / 4) * 2; break;
    case GL_QUAD_STRIP: triangles = n >= 4 ? (int)(n / 2 - 1) * 2 : 0; break;
    default: triangles = n >= 3 ? (int)n - 2 : 0; break;  // strips, fans, polygons
    }
    if (triangles == 0) return;
    unsigned short first = makeRoom(n);
    gl.batch.vertices.insert(gl.batch.vertices.end(), v.begin(), v.end());
    auto at = [first](size_t i) { return (unsigned short)(first + i); };
    switch (gl.mode) {
    case GL_TRIANGLES:
        for (size_t i = 0; i + 2 < n; i += 3) addTriangle(at(i), at(i + 1), at(i + 2));
        break;
    case GL_QUADS:
        for (size_t i = 0; i + 3 < n; i += 4) {
            addTriangle(at(i), at(i + 1), at(i + 2));
            addTriangle(at(i), at(i + 2), at(i + 3));
        }
        break;
    case GL_QUAD_STRIP:
        // Quad k is 2k, 2k+1, 2k+3, 2k+2, wound as its first three.
        for (size_t i = 0; i + 3 < n; i += 2) {
            addTriangle(at(i), at(i + 1), at(i + 3));
            addTriangle(at(i), at(i + 3), at(i + 2));
        }
        break;
    case GL_TRIANGLE_STRIP:
        // Every other triangle swapped, so all keep the strip's winding.
        for (size_t i = 2; i < n; i++) {
            if (i % 2 == 0)
                addTriangle(at(i - 2), at(i - 1), at(i));
            else
                addTriangle(at(i - 1), at(i - 2), at(i));
        }
        break;
    default:  // fans and polygons
        for (size_t i = 2; i < n; i++) addTriangle(at(0), at(i - 1), at(i));
        break;
    }
}

// The part of segment a-b in front of the near plane; false when none is.
static bool clipToNearPlane(Vertex& a, Vertex& b) {
    float da = a.position[2] + a.position[3], db = b.position[2] + b.position[3];
    if (da < 0 && db < 0) return false;
    if (da >= 0 && db >= 0) return true;
    float t = da / (da - db);
    Vertex& moved = da < 0 ? a : b;
    Vertex cut;
    for (int i = 0; i < 4; i++) cut.position[i] = a.position[i] + t * (b.position[i] - a.position[i]);
    for (int i = 0; i < 4; i++) cut.colour[i] = a.colour[i] + t * (b.colour[i] - a.colour[i]);
    for (int i = 0; i < 2; i++) cut.texCoord[i] = a.texCoord[i] + t * (b.texCoord[i] - a.texCoord[i]);
    moved = cut;
    return true;
}

// True when GL would cull a triangle wound this way on screen.
static bool culled(bool counterClockwise) {
    const DrawState& s = gl.state;
    if (!s.cull) return false;
    bool front = counterClockwise == (s.frontFace == GL_CCW);
    return s.cullFace == GL_FRONT_AND_BACK || (s.cullFace == GL_BACK) != front;
}

// One line as GL rasterises a wide one: a band lineWidth pixels across, measured along the screen's
// minor axis of the line, drawn as two triangles wound to survive culling.
static void addLine(Vertex a, Vertex b) {
    if (!clipToNearPlane(a, b)) return;
    float ax = a.position[0] / a.position[3] * gl.viewport[0] * 0.5f;
    float ay = a.position[1] / a.position[3] * gl.viewport[1] * 0.5f;
    float bx = b.position[0] / b.position[3] * gl.viewport[0] * 0.5f;
    float by = b.position[1] / b.position[3] * gl.viewport[1] * 0.5f;
    bool xMajor = std::fabs(bx - ax) >= std::fabs(by - ay);
    // Half the width in normalised device units, along x or y.
    float offset[2] = {0, 0};
    if (xMajor)
        offset[1] = gl.lineWidth / gl.viewport[1];
    else
        offset[0] = gl.lineWidth / gl.viewport[0];
    Vertex corners[4] = {a, b, b, a};
    for (int i = 0; i < 4; i++) {
        float side = (i == 0 || i == 1) ? -1.0f : 1.0f;
        corners[i].position[0] += side * offset[0] * corners[i].position[3];
        corners[i].position[1] += side * offset[1] * corners[i].position[3];
    }
    // On screen corners 0-1-2 turn counterclockwise when (b - a) x offset is positive.
    float turn = (bx - ax) * offset[1] * gl.viewport[1] - (by - ay) * offset[0] * gl.viewport[0];
    bool counterClockwise = turn > 0;
    unsigned short first = makeRoom(4);
    gl.batch.vertices.insert(gl.batch.vertices.end(), corners, corners + 4);
    auto at = [first](int i) { return (unsigned short)(first + i); };
    if (culled(counterClockwise)) {
        addTriangle(at(0), at(2), at(1));
        addTriangle(at(0), at(3), at(2));
    } else {
        addTriangle(at(0), at(1), at(2));
        addTriangle(at(0), at(2), at(3));
    }
}

extern "C" void webEnd(void) {
    if (!gl.drawing) return;
    gl.drawing = false;
    const std::vector<Vertex>& v = gl.primitive;
    size_t n = v.size();
    switch (gl.mode) {
    case GL_POINTS: break;  // the game draws none
    case GL_LINES:
        for (size_t i = 0; i + 1 < n; i += 2) addLine(v[i], v[i + 1]);
        break;
    case GL_LINE_STRIP:
    case GL_LINE_LOOP:
        for (size_t i = 0; i + 1 < n; i++) addLine(v[i], v[i + 1]);
        if (gl.mode == GL_LINE_LOOP && n > 2) addLine(v[n - 1], v[0]);
        break;
    default: addSurface(v); break;
    }
}

// The state with one capability set or cleared; capabilities that draw nothing differently are ignored.
static void setCapability(GLenum capability, bool on) {
    DrawState next = gl.state;
    switch (capability) {
    case GL_BLEND: next.blend = on; break;
    case GL_DEPTH_TEST: next.depthTest = on; break;
    case GL_CULL_FACE: next.cull = on; break;
    case GL_TEXTURE_2D: next.texture = on; break;
    default: return;  // alpha test (always passing), point smoothing
    }
    changeDrawState(next);
}

extern "C" void webEnable(GLenum capability) { setCapability(capability, true); }

extern "C" void webDisable(GLenum capability) { setCapability(capability, false); }

extern "C" void webBlendFunc(GLenum source, GLenum destination) {
    DrawState next = gl.state;
    next.blendSource = source;
    next.blendDestination = destination;
    changeDrawState(next);
}

extern "C" void webCullFace(GLenum face) {
    DrawState next = gl.state;
    next.cullFace = face;
    changeDrawState(next);
}

extern "C" void webFrontFace(GLenum direction) {
    DrawState next = gl.state;
    next.frontFace = direction;
    changeDrawState(next);
}

extern "C" void webBindTexture(GLenum, GLuint texture) {
    DrawState next = gl.state;
    next.boundTexture = texture;
    changeDrawState(next);
}

// Smooth shading is the only kind the game asks for; the alpha test always passes; no points are drawn.
extern "C" void webShadeModel(GLenum) {}
extern "C" void webAlphaFunc(GLenum, GLclampf) {}
extern "C" void webPointSize(GLfloat) {}
