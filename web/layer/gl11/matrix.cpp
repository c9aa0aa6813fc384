/*
 * Builds the matrices behind the GL and GLU calls and applies them to points, keeping no state
 * between calls. The builders start from the identity and fill in the entries that differ. The
 * immediate-mode code multiplies each result onto the top of its current stack, joins projection
 * and modelview when a primitive begins, and passes every vertex through transformPoint to reach
 * clip space.
 */
#include "web/layer/gl11/matrix.h"

#include <cmath>

static const double degreesToRadians = 3.14159265358979323846 / 180.0;

Matrix identityMatrix() {
    Matrix r = {};
    r.m[0] = r.m[5] = r.m[10] = r.m[15] = 1;
    return r;
}

Matrix multiplyMatrices(const Matrix& a, const Matrix& b) {
    // A separate result lets the caller assign the product back to one of its operands, as
    // multiplyCurrent does.
    Matrix r;
    for (int column = 0; column < 4; column++)
        for (int row = 0; row < 4; row++) {
            float sum = 0;
            // Row of a times column of b: translation by 5 times scaling by 2 takes x = 1 to 7,
            // not 12.
            for (int k = 0; k < 4; k++) sum += a.m[k * 4 + row] * b.m[column * 4 + k];
            r.m[column * 4 + row] = sum;
        }
    return r;
}

Matrix rotationMatrix(float angle, float x, float y, float z) {
    Matrix r = identityMatrix();
    float length = std::sqrt(x * x + y * y + z * z);
    if (length == 0) return r;  // GL leaves the matrix as it is
    x /= length, y /= length, z /= length;
    double radians = angle * degreesToRadians;
    float s = (float)std::sin(radians), c = (float)std::cos(radians), t = 1 - c;
    // These terms hold only for a unit axis, hence the division above. For 90 degrees about z, s
    // is 1 and c about 0, so m[1] = 1 and m[4] = -1: (1, 0, 0) turns to (0, 1, 0).
    r.m[0] = x * x * t + c;
    r.m[1] = y * x * t + z * s;
    r.m[2] = x * z * t - y * s;
    r.m[4] = x * y * t - z * s;
    r.m[5] = y * y * t + c;
    r.m[6] = y * z * t + x * s;
    r.m[8] = x * z * t + y * s;
    r.m[9] = y * z * t - x * s;
    r.m[10] = z * z * t + c;
    return r;
}

Matrix translationMatrix(float x, float y, float z) {
    Matrix r = identityMatrix();
    r.m[12] = x, r.m[13] = y, r.m[14] = z;
    return r;
}

Matrix scalingMatrix(float x, float y, float z) {
    Matrix r = identityMatrix();
    r.m[0] = x, r.m[5] = y, r.m[10] = z;
    return r;
}

Matrix orthoMatrix(double left, double right, double bottom, double top, double nearPlane, double farPlane) {
    Matrix r = identityMatrix();
    // Opposite planes must differ, as their distance is a divisor. With left 0 and right 640, x =
    // 0 lands on -1 and x = 640 on 1.
    r.m[0] = (float)(2 / (right - left));
    r.m[5] = (float)(2 / (top - bottom));
    r.m[10] = (float)(-2 / (farPlane - nearPlane));
    r.m[12] = (float)(-(right + left) / (right - left));
    r.m[13] = (float)(-(top + bottom) / (top - bottom));
    r.m[14] = (float)(-(farPlane + nearPlane) / (farPlane - nearPlane));
    return r;
}

Matrix perspectiveMatrix(double fieldOfView, double aspect, double nearPlane, double farPlane) {
    double half = fieldOfView / 2 * degreesToRadians;
    double depth = farPlane - nearPlane, sine = std::sin(half);
    Matrix r = identityMatrix();
    // A degenerate frustum leaves the matrix as it is, as GLU does.
    if (depth == 0 || sine == 0 || aspect == 0) return r;
    double cotangent = std::cos(half) / sine;
    r.m[0] = (float)(cotangent / aspect);
    r.m[5] = (float)cotangent;
    // With near 1 and far 3 this is -2 and m[14] is -3: z = -1 gives -1 over w = 1, z = -3 gives 3
    // over w = 3, so depth runs from -1 to 1.
    r.m[10] = (float)(-(farPlane + nearPlane) / depth);
    // Makes w equal to -z, so that dividing by w shrinks what is farther away; m[15] must then
    // lose the identity's 1.
    r.m[11] = -1;
    r.m[14] = (float)(-2 * nearPlane * farPlane / depth);
    r.m[15] = 0;
    return r;
}

// Normalises a 3-vector in place; a zero vector stays zero.
static void normalise(double v[3]) {
    double length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (length == 0) return;
    for (int i = 0; i < 3; i++) v[i] /= length;
}

// a x b into out.
static void cross(const double a[3], const double b[3], double out[3]) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

Matrix lookAtMatrix(double eyeX, double eyeY, double eyeZ, double centerX, double centerY, double centerZ,
                    double upX, double upY, double upZ) {
    double forward[3] = {centerX - eyeX, centerY - eyeY, centerZ - eyeZ};
    double up[3] = {upX, upY, upZ};
    double side[3];
    normalise(forward);
    cross(forward, up, side);
    // The cross product is shorter than 1 unless up was a unit vector square to forward.
    normalise(side);
    // Replaces the given up, which may lean, with one square to both; side and forward are unit
    // length by now, so it needs no normalising.
    cross(side, forward, up);
    Matrix r = identityMatrix();
    // The camera's axes go in as rows, which undoes its rotation; forward is negated because the
    // view looks down negative z.
    for (int i = 0; i < 3; i++) {
        r.m[i * 4 + 0] = (float)side[i];
        r.m[i * 4 + 1] = (float)up[i];
        r.m[i * 4 + 2] = (float)-forward[i];
    }
    // On the right, the translation applies first: the eye moves to the origin before the turn.
    return multiplyMatrices(r, translationMatrix((float)-eyeX, (float)-eyeY, (float)-eyeZ));
}

void transformPoint(const Matrix& matrix, float x, float y, float z, float out[4]) {
    const float* m = matrix.m;
    // No division by w here: near-plane clipping of lines and WebGL itself need it undivided.
    for (int row = 0; row < 4; row++) out[row] = m[row] * x + m[4 + row] * y + m[8 + row] * z + m[12 + row];
}
