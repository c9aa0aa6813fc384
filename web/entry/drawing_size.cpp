/*
 * Brings the canvas's pixel size to what the page asks for, and the viewport with it, only when
 * the two differ.
 */
#include "web/entry/drawing_size.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include "web/layer/gl11/calls.h"

// An unset Module field becomes 0 here, which fitDrawingToPage takes as no request.
EM_JS(int, askedDrawingWidth, (), { return Module.drawingWidth | 0; });
EM_JS(int, askedDrawingHeight, (), { return Module.drawingHeight | 0; });

void canvasSize(int& width, int& height) {
    if (emscripten_get_canvas_element_size("#canvas", &width, &height) != EMSCRIPTEN_RESULT_SUCCESS)
        width = 640, height = 480;
}

void fitDrawingToPage() {
    int width = askedDrawingWidth(), height = askedDrawingHeight();
    if (width <= 0 || height <= 0) return;
    int now[2];
    canvasSize(now[0], now[1]);
    // Setting a canvas's size clears it, even to the same numbers.
    if (now[0] == width && now[1] == height) return;
    emscripten_set_canvas_element_size("#canvas", width, height);
    // The projection keeps its 4:3: only the pixels it lands on change.
    webViewport(0, 0, width, height);
}
