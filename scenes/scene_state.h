// scene_state.h - pieces of OpenGL state that several scenes set the same way.
//
// Each scene still sets everything it relies on at the start of its own draw; these only keep
// identical blocks in one place. Main thread, rendering context current.
#pragma once

#include <GL/gl.h>

#include "audio/music.h"

namespace quillox {

// The field of view of the title, the box arc and the slide show, in degrees.
constexpr double sceneFieldOfView = 75.0;

// Multiplies the scenes' perspective into the current matrix: near 1, far 5000, and the fixed
// 4:3 aspect whatever the window's shape.
void multiplyScenePerspective(double fieldOfView);

// The title's and the slide show's opening: the modelview matrix current and reset, the scene
// perspective multiplied into it (the projection matrix is left as found), depth tested with
// GL_LESS, nicest hints with smoothed lines, back faces culled.
void beginPerspectiveInModelview();

// How a scene asks whether this frame is on a beat. The show passes spectrumPeak; tests may
// pass a fixed answer.
using BeatQuery = float (*)(MusicChannel channel, float frequency, float threshold);

// The show's beat: the music's spectrum peak near 3 Hz, counted above 0.225.
float queryBeat(BeatQuery query);

// The camera rule of the title and the slide show: `coordinate` rises 15 units per second of
// frame time. The limit of 340 is tested before the step, so it may end one step past 340.
void riseCameraStep(float* coordinate, double frameSeconds);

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
