// 4x4 matrices laid out as GL keeps them (column after column), built as GL and GLU build them.
#pragma once

struct Matrix {
    float m[16];  // m[column * 4 + row]
};

Matrix identityMatrix();

// a * b: b applied first, as glMultMatrix does.
Matrix multiplyMatrices(const Matrix& a, const Matrix& b);

// glRotatef's matrix: angle in degrees about the axis (x, y, z), which need not be unit length.
Matrix rotationMatrix(float angle, float x, float y, float z);
Matrix translationMatrix(float x, float y, float z);
Matrix scalingMatrix(float x, float y, float z);
Matrix orthoMatrix(double left, double right, double bottom, double top, double nearPlane, double farPlane);

// gluPerspective's matrix: field of view in degrees, in double as GLU computes it.
Matrix perspectiveMatrix(double fieldOfView, double aspect, double nearPlane, double farPlane);

// gluLookAt's matrix, eye translation included.
Matrix lookAtMatrix(double eyeX, double eyeY, double eyeZ, double centerX, double centerY, double centerZ,
                    double upX, double upY, double upZ);

// out = matrix * (x, y, z, 1).
void transformPoint(const Matrix& matrix, float x, float y, float z, float out[4]);
