#include "core/game_math.h"

// Only +, -, *, / and floor, each rounded as IEEE 754 requires, so the result is the same on any
// machine that does double arithmetic without fused multiply-adds (the rules are built so).

static const double twoOverPi = 0x1.45f306dc9c883p-1;
// pi/2 in three parts; the first two have 30 significant bits, so n times them is exact.
static const double halfPi1 = 0x1.921fb54000000p+0;
static const double halfPi2 = 0x1.10b4611800000p-30;
static const double halfPi3 = 0x1.313198a2e0370p-61;
static const double halfPi = 0x1.921fb54442d18p+0;
static const double halfPiLow = 0x1.1a62633145c07p-54;
static const double quarterPi = 0x1.921fb54442d18p-1;
static const double quarterPiLow = 0x1.1a62633145c07p-55;
static const double tanEighthPi = 0x1.a827999fcef32p-2;
static const double tanThreeEighthsPi = 0x1.3504f333f9de6p+1;
static const double reducibleLimit = 1e9;  // the rules never ask for angles anywhere near this

static double floorOf(double x) {
    double t = (double)(long long)x;
    return t > x ? t - 1 : t;
}

// x - n pi/2 for the nearest whole n; the quadrant is n mod 4.
static double reduce(double x, int& quadrant) {
    double n = floorOf(x * twoOverPi + 0.5);
    quadrant = (int)(((long long)n % 4 + 4) % 4);
    return ((x - n * halfPi1) - n * halfPi2) - n * halfPi3;
}

// Taylor series on |r| <= pi/4 (a little more after rounding): the first omitted term is below
// 2^-60 of the result.
static double sinKernel(double r) {
    double z = r * r;
    double p = 1.0 / 121645100408832000.0;       // 1/19!
    p = 1.0 / 355687428096000.0 - z * p;          // 1/17!
    p = 1.0 / 1307674368000.0 - z * p;            // 1/15!
    p = 1.0 / 6227020800.0 - z * p;               // 1/13!
    p = 1.0 / 39916800.0 - z * p;                 // 1/11!
    p = 1.0 / 362880.0 - z * p;                   // 1/9!
    p = 1.0 / 5040.0 - z * p;                     // 1/7!
    p = 1.0 / 120.0 - z * p;                      // 1/5!
    p = 1.0 / 6.0 - z * p;                        // 1/3!
    return r - r * z * p;
}

static double cosKernel(double r) {
    double z = r * r;
    double p = 1.0 / 2432902008176640000.0;      // 1/20!
    p = 1.0 / 6402373705728000.0 - z * p;         // 1/18!
    p = 1.0 / 20922789888000.0 - z * p;           // 1/16!
    p = 1.0 / 87178291200.0 - z * p;              // 1/14!
    p = 1.0 / 479001600.0 - z * p;                // 1/12!
    p = 1.0 / 3628800.0 - z * p;                  // 1/10!
    p = 1.0 / 40320.0 - z * p;                    // 1/8!
    p = 1.0 / 720.0 - z * p;                      // 1/6!
    p = 1.0 / 24.0 - z * p;                       // 1/4!
    double w = 0.5 * z;
    return (1.0 - w) + ((1.0 - (1.0 - w)) - w) + z * z * p;
}

static bool reducible(double x) { return x > -reducibleLimit && x < reducibleLimit; }

double gameSin(double x) {
    if (!reducible(x)) return x - x;  // NaN for NaN and infinities
    int q;
    double r = reduce(x, q);
    switch (q) {
    case 0: return sinKernel(r);
    case 1: return cosKernel(r);
    case 2: return -sinKernel(r);
    default: return -cosKernel(r);
    }
}

double gameCos(double x) {
    if (!reducible(x)) return x - x;
    int q;
    double r = reduce(x, q);
    switch (q) {
    case 0: return cosKernel(r);
    case 1: return -sinKernel(r);
    case 2: return -cosKernel(r);
    default: return sinKernel(r);
    }
}

double gameTan(double x) {
    if (!reducible(x)) return x - x;
    int q;
    double r = reduce(x, q);
    return (q & 1) ? -cosKernel(r) / sinKernel(r) : sinKernel(r) / cosKernel(r);
}

// Taylor series on |t| <= tan(pi/8): 24 terms leave less than 2^-60 of the result.
static double atanKernel(double t) {
    double z = t * t;
    double p = 0;
    for (int k = 23; k >= 1; k--) p = 1.0 / (2 * k + 1) - z * p;
    return t - t * z * p;
}

double gameAtan(double x) {
    if (x != x) return x;
    bool negative = x < 0;
    double a = negative ? -x : x;
    double result;
    if (a > tanThreeEighthsPi) result = a > 1e17 ? halfPi : (halfPi - atanKernel(1.0 / a)) + halfPiLow;
    else if (a > tanEighthPi) result = (quarterPi + atanKernel((a - 1.0) / (a + 1.0))) + quarterPiLow;
    else result = atanKernel(a);
    return negative ? -result : result;
}
