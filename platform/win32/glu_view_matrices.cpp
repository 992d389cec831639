// glu_view_matrices.cpp - gluPerspective and gluLookAt as Mesa's GLU makes them: the
// perspective in double, the view axes in float, multiplied onto the current matrix with the same
// calls (glMultMatrixd; glMultMatrixf, then glTranslated).
//
// NOTE: one operation a statement, each result held in a named variable. The i686 build runs on
// the x87, whose registers keep more bits than a float or a double; built with -ffloat-store
// (cmake/mingw-w64-i686.cmake) every named variable is rounded to its type when stored, so each
// sum and product here is rounded where SSE rounds it in the Linux build. A longer expression
// would be rounded once at its end, and a float matrix would come out a bit otherwise.
#include "platform/win32/glu_view_matrices.h"

#include <GL/gl.h>

#include <cmath>

namespace quillox::gluView {

namespace {

constexpr double pi = 3.14159265358979323846;

void normalise(float v[3]) {
    const float xx = v[0] * v[0];
    const float yy = v[1] * v[1];
    const float zz = v[2] * v[2];
    const float xy = xx + yy;
    const float sum = xy + zz;
    const float length = static_cast<float>(std::sqrt(static_cast<double>(sum)));
    if (length == 0.0f) return;
    v[0] /= length;
    v[1] /= length;
    v[2] /= length;
}

float crossTerm(float a, float b, float c, float d) {
    const float ab = a * b;
    const float cd = c * d;
    const float difference = ab - cd;
    return difference;
}

void cross(const float a[3], const float b[3], float out[3]) {
    out[0] = crossTerm(a[1], b[2], a[2], b[1]);
    out[1] = crossTerm(a[2], b[0], a[0], b[2]);
    out[2] = crossTerm(a[0], b[1], a[1], b[0]);
}

} // namespace

void perspective(double fieldOfViewY, double aspect, double zNear, double zFar) {
    const double halfField = fieldOfViewY / 2.0;
    const double halfDegrees = halfField * pi;
    const double radians = halfDegrees / 180.0;
    const double depth = zFar - zNear;
    const double sine = std::sin(radians);
    if (depth == 0.0 || sine == 0.0 || aspect == 0.0) return;
    const double cosine = std::cos(radians);
    const double cotangent = cosine / sine;
    const double sum = zFar + zNear;
    const double twiceNear = -2.0 * zNear;
    const double product = twiceNear * zFar;
    GLdouble m[16] = {};
    m[0] = cotangent / aspect;
    m[5] = cotangent;
    m[10] = -sum / depth;
    m[11] = -1.0;
    m[14] = product / depth;
    glMultMatrixd(m);
}

void lookAt(double eyeX, double eyeY, double eyeZ, double centreX, double centreY, double centreZ, double upX,
            double upY, double upZ) {
    // The differences are doubles first, then floats, as GLU stores them.
    const double dx = centreX - eyeX;
    const double dy = centreY - eyeY;
    const double dz = centreZ - eyeZ;
    float forward[3] = {static_cast<float>(dx), static_cast<float>(dy), static_cast<float>(dz)};
    float up[3] = {static_cast<float>(upX), static_cast<float>(upY), static_cast<float>(upZ)};
    normalise(forward);
    float side[3];
    cross(forward, up, side);
    normalise(side);
    cross(side, forward, up);
    GLfloat m[16] = {};
    for (int i = 0; i < 3; ++i) {
        m[i * 4 + 0] = side[i];
        m[i * 4 + 1] = up[i];
        m[i * 4 + 2] = -forward[i];
    }
    m[15] = 1.0f;
    glMultMatrixf(m);
    glTranslated(-eyeX, -eyeY, -eyeZ);
}

} // namespace quillox::gluView
