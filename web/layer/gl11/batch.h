// Immediate-mode drawing collected into batches of indexed triangles, already transformed to clip
// space; a batch ends when something is drawn under another drawing state, and goes to the sink set here.
#pragma once

#include <vector>

struct DrawState {
    bool blend = false;
    unsigned blendSource = 1, blendDestination = 0;  // GL_ONE, GL_ZERO
    bool depthTest = false;
    bool cull = false;
    unsigned cullFace = 0x0405, frontFace = 0x0901;  // GL_BACK, GL_CCW
    bool texture = false;
    unsigned boundTexture = 0;  // only drawn with while texture is set

    bool operator==(const DrawState& other) const;
    bool operator!=(const DrawState& other) const { return !(*this == other); }
};

struct Vertex {
    float position[4];  // clip space
    float colour[4];    // clamped to 0..1
    float texCoord[2];
};

struct Batch {
    DrawState state;
    std::vector<Vertex> vertices;
    std::vector<unsigned short> indices;  // triangles, three a triangle
};

using BatchSink = void (*)(const Batch& batch);

// Where finished batches go; the browser's draws them with WebGL.
void setBatchSink(BatchSink sink);

// Sends the batch collected so far, if any, and starts an empty one.
void flushBatch();

// The state set now; the next thing drawn under a different one sends the batch collected so far.
const DrawState& drawState();
void changeDrawState(const DrawState& next);

// The viewport's size in pixels, by which lines get their width.
void setViewportSize(int width, int height);

// Every piece of state back to GL's initial values, the batch emptied unsent.
void resetImmediateMode();
