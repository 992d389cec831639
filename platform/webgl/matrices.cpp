// matrices.cpp - the modelview and projection stacks, and the matrices built from parameters
// (rotation, perspective, look-at), made in the precision the desktop makes them.
#include <cmath>

#include "platform/webgl/gl_subset_calls.h"
#include "platform/webgl/subset_state.h"

namespace quillox::webgl {

// In each stack, top is the index of the current matrix, not a count, so entries[0] is in use even
// when nothing has been pushed.
MatrixStack modelviewStack;
MatrixStack projectionStack;

// Single-precision products, as the desktop's Mesa multiplies its matrices.
Matrix multiply(const Matrix& a, const Matrix& b) {
    // Matrices are stored by column: row r of column c is m[c * 4 + r]. The result goes into a
    // separate matrix because multiplyCurrent assigns it back over one of the operands.
    Matrix product;
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 4; ++row) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k) sum += a.m[k * 4 + row] * b.m[column * 4 + k];
            product.m[column * 4 + row] = sum;
        }
    return product;
}

namespace {

MatrixStack* currentStack() {
    // Any mode but projection falls to modelview, which is enough because matrixMode stores no
    // third value.
    if (state.matrixMode == glProjection) return &projectionStack;
    return &modelviewStack;
}

Matrix& currentMatrix() {
    MatrixStack* stack = currentStack();
    // This refers to the live entry, so writing through it changes the stack; after a push or pop
    // it no longer names the current matrix.
    return stack->entries[stack->top];
}

void multiplyCurrent(const Matrix& by) {
    // Collected quads belong to the old matrix, so they must be drawn before it changes.
    flushQuads();
    // The new matrix goes on the right and so acts on vertices first: translatef by 5 and then
    // scalef by 2 takes x to 2x + 5.
    currentMatrix() = multiply(currentMatrix(), by);
}

Matrix rotation(float angle, float x, float y, float z) {
    const double radians = static_cast<double>(angle) * 3.14159265358979323846 / 180.0;
    const float s = static_cast<float>(std::sin(radians));
    const float c = static_cast<float>(std::cos(radians));
    Matrix r = identityMatrix;
    const float length = std::sqrt(x * x + y * y + z * z);
    // A zero axis has no direction; returning the identity avoids dividing by zero.
    if (length == 0.0f) return r;
    x /= length;
    y /= length;
    z /= length;
    const float one = 1.0f - c;
    // For 90 degrees about z, s is 1 and c about 0, so m[1] is 1 and m[4] is -1: the x axis turns
    // onto y.
    r.m[0] = x * x * one + c;
    r.m[1] = y * x * one + z * s;
    r.m[2] = x * z * one - y * s;
    r.m[4] = x * y * one - z * s;
    r.m[5] = y * y * one + c;
    r.m[6] = y * z * one + x * s;
    r.m[8] = x * z * one + y * s;
    r.m[9] = y * z * one - x * s;
    r.m[10] = z * z * one + c;
    return r;
}

} // namespace

void startMatrices() {
    // Higher entries need no reset, since pushMatrix overwrites an entry before it becomes
    // current.
    modelviewStack.top = 0;
    modelviewStack.entries[0] = identityMatrix;
    projectionStack.top = 0;
    projectionStack.entries[0] = identityMatrix;
}

void matrixMode(unsigned int mode) {
    if (mode != glModelview && mode != glProjection) complainOnce("matrix mode", mode);
    else if (flushIfChanging(state.matrixMode, static_cast<GLenum>(mode))) state.matrixMode = mode;
}

// Every matrix call below draws the quads collected so far first, as Mesa's do.
void loadIdentity() {
    flushQuads();
    currentMatrix() = identityMatrix;
}

void pushMatrix() {
    flushQuads();
    MatrixStack* stack = currentStack();
    // The last usable index is matrixStackDepth - 1; a push beyond it records an error and leaves
    // the stack as it was.
    if (stack->top + 1 == matrixStackDepth) {
        recordError(glStackOverflow);
        return;
    }
    stack->entries[stack->top + 1] = stack->entries[stack->top];
    ++stack->top;
}

void popMatrix() {
    flushQuads();
    MatrixStack* stack = currentStack();
    // The bottom matrix cannot be popped, so top never goes below zero here.
    if (stack->top == 0) {
        recordError(glStackUnderflow);
        return;
    }
    --stack->top;
}

void translatef(float x, float y, float z) {
    Matrix t = identityMatrix;
    t.m[12] = x;
    t.m[13] = y;
    t.m[14] = z;
    multiplyCurrent(t);
}

void rotatef(float angle, float x, float y, float z) { multiplyCurrent(rotation(angle, x, y, z)); }

void scalef(float x, float y, float z) {
    Matrix s = identityMatrix;
    s.m[0] = x;
    s.m[5] = y;
    s.m[10] = z;
    multiplyCurrent(s);
}

// Multiplies, as GLU does (the matrix is made in double and rounded once to float).
void perspective(double fieldOfViewY, double aspect, double zNear, double zFar) {
    const double halfAngle = fieldOfViewY / 2.0 * 3.14159265358979323846 / 180.0;
    const double depth = zFar - zNear;
    const double sine = std::sin(halfAngle);
    // Degenerate parameters leave the current matrix untouched and record no error.
    if (depth == 0.0 || sine == 0.0 || aspect == 0.0) return;
    const double cotangent = std::cos(halfAngle) / sine;
    Matrix p{};
    p.m[0] = static_cast<float>(cotangent / aspect);
    p.m[5] = static_cast<float>(cotangent);
    p.m[10] = static_cast<float>(-(zFar + zNear) / depth);
    // This puts -z into w, so the later division shrinks distant points. With near 1 and far 3,
    // m[10] is -2 and m[14] is -3: z = -1 gives -1 / 1 = -1, and z = -3 gives 3 / 3 = 1.
    p.m[11] = -1.0f;
    p.m[14] = static_cast<float>(-2.0 * zNear * zFar / depth);
    multiplyCurrent(p);
}

void lookAt(double eyeX, double eyeY, double eyeZ, double centreX, double centreY, double centreZ, double upX,
            double upY, double upZ) {
    // In float, as GLU computes its view axes.
    float forward[3] = {static_cast<float>(centreX - eyeX), static_cast<float>(centreY - eyeY),
                        static_cast<float>(centreZ - eyeZ)};
    const float up[3] = {static_cast<float>(upX), static_cast<float>(upY), static_cast<float>(upZ)};
    auto normalise = [](float* v) {
        const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        // A zero vector, as when eye and centre coincide, stays zero instead of turning into NaN.
        if (length == 0.0f) return;
        v[0] /= length;
        v[1] /= length;
        v[2] /= length;
    };
    auto cross = [](const float* a, const float* b, float* out) {
        out[0] = a[1] * b[2] - a[2] * b[1];
        out[1] = a[2] * b[0] - a[0] * b[2];
        out[2] = a[0] * b[1] - a[1] * b[0];
    };
    normalise(forward);
    float side[3];
    cross(forward, up, side);
    normalise(side);
    float trueUp[3];
    // Side and forward are perpendicular unit vectors by now, so their product needs no
    // normalising.
    cross(side, forward, trueUp);
    Matrix view = identityMatrix;
    for (int i = 0; i < 3; ++i) {
        // The axes fill the rows, which turns world directions into eye ones; forward is negated
        // because the eye looks along -z.
        view.m[i * 4 + 0] = side[i];
        view.m[i * 4 + 1] = trueUp[i];
        view.m[i * 4 + 2] = -forward[i];
    }
    multiplyCurrent(view);
    // Multiplied last, the translation acts first: with the eye at (0, 0, 5) looking at the
    // origin, the origin lands at z = -5.
    translatef(static_cast<float>(-eyeX), static_cast<float>(-eyeY), static_cast<float>(-eyeZ));
}

} // namespace quillox::webgl
