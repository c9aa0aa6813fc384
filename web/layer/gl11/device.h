// WebGL's side of the renderer: what it has made there (program, buffers) and told it (state).
#pragma once

// Forgets all of it, so that the next draw makes and sets it again: after the browser has taken
// the context away and given it back, WebGL holds none of it any more.
void forgetDevice();
