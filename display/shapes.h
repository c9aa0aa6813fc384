// The unit disc and ring from which every circular shape is drawn.
#pragma once

// Scales x, y and z alike, so heights shrink with the shape.
void scaleUniform(float factor);

// The unit disc, a very flat cone whose rim is 0.01 above its centre, in the current colour.
void drawDisc();

// The unit ring, glowing from transparent black at radius 0.7 to the given colour at 1.
void drawRing(float red, float green, float blue, float alpha);

// Three rings of one colour stacked 0.2 apart, the top one at 0.8 size: explosions and the ship's burst.
void drawRingStack(float red, float green, float blue, float alpha);
