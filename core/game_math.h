// Trigonometry of the rules' own, so that every build (GCC's, Emscripten's) computes the same bits:
// the C libraries differ in the last place on a few percent of values, and a replay must not.
#pragma once

double gameSin(double x);
double gameCos(double x);
double gameTan(double x);
double gameAtan(double x);
