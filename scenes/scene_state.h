// scene_state.h - pieces of OpenGL state that several scenes set the same way.
//
// Each scene still sets everything it relies on at the start of its own draw; these only keep
// identical blocks in one place. Main thread, rendering context current.
#pragma once

#include <GL/gl.h>

namespace quillox {

// Multiplies the scenes' perspective into the current matrix: near 1, far 5000, and the fixed
// 4:3 aspect whatever the window's shape.
void multiplyScenePerspective(double fieldOfView);

// One corner of a textured box: which side of the centre on each axis (-1 or +1) and unit 0's
// texture coordinate.
struct BoxCorner {
    signed char x, y, z;
    float u, v;
};

// The six faces of a box, four corners each, counter-clockwise seen from outside so back-face
// culling keeps those facing the eye. Front and back come first: the arc's boxes have only those.
constexpr int boxFrontAndBackCorners = 8;
constexpr BoxCorner boxCorners[24] = {
    // front (z + h)
    {-1, -1, +1, 0, 0}, {+1, -1, +1, 1, 0}, {+1, +1, +1, 1, 1}, {-1, +1, +1, 0, 1},
    // back (z - h)
    {-1, -1, -1, 1, 0}, {-1, +1, -1, 1, 1}, {+1, +1, -1, 0, 1}, {+1, -1, -1, 0, 0},
    // top (y + h)
    {-1, +1, -1, 0, 1}, {-1, +1, +1, 0, 0}, {+1, +1, +1, 1, 0}, {+1, +1, -1, 1, 1},
    // bottom (y - h)
    {-1, -1, -1, 1, 1}, {+1, -1, -1, 0, 1}, {+1, -1, +1, 0, 0}, {-1, -1, +1, 1, 0},
    // right (x + h)
    {+1, -1, -1, 1, 0}, {+1, +1, -1, 1, 1}, {+1, +1, +1, 0, 1}, {+1, -1, +1, 0, 0},
    // left (x - h)
    {-1, -1, -1, 0, 0}, {-1, -1, +1, 1, 0}, {-1, +1, +1, 1, 1}, {-1, +1, -1, 0, 1},
};

// Nicest perspective correction and line smoothing, with smoothed lines on.
void useNicestHintsAndSmoothLines();

// The state the two box scenes draw in: the 75 degree projection, the eye at the origin, depth
// tested but never written (so no box hides another), back faces culled, smooth shading, white,
// and blending with sourceFactor against one minus the source colour. Both blends give the same
// result in any drawing order.
void useOrderFreeBoxState(GLenum sourceFactor);

// The active unit's environment becomes a combine stage: function(previous colour, this unit's
// texel), both as colours. The scenes use GL_MODULATE (tint) and GL_ADD_SIGNED_ARB (slide).
void combineWithPreviousUnit(GLenum function);

} // namespace quillox
