// box_arc_scene.cpp - scene 3: an arc of smiley boxes tumbling about the eye, a portrait over it.
//
// The boxes brighten a nearly black background with a screen blend; a full-screen picture is
// added over everything. No state of its own between frames: every frame follows from
// elapsedTime alone. The perspective this scene loads into the projection matrix outlives it:
// the slide show that follows draws with it.
//
// boxArcSceneInit() once while loading, boxArcSceneDraw() per frame inside the timeline's
// attribute bracket, boxArcSceneRelease() at shutdown. Main thread only.
#include <GL/gl.h>

#include <cmath>

#include "assets/bitmap_texture.h"
#include "platform/gl_extensions.h"
#include "resources/bitmap_ids.h"
#include "scenes/scene_state.h"
#include "scenes/scenes.h"
#include "timing/frame_timer.h"

namespace quillox {

static unsigned framePicture = 0;   // the portrait added over the frame
static unsigned boxTexture = 0;     // the smiley on unit 0

void boxArcSceneInit() {
    framePicture = loadBitmapTexture(portraitFrameBitmap);
    boxTexture = loadBitmapTexture(smileyBitmap);
}

// ---- the arc -----------------------------------------------------------------------------------

// The front and back faces of one box centred at (x, y, z): one GL_QUADS batch, each face
// counter-clockwise from outside; unit 1's coordinates are unit 0's moved by (+shift, -shift).
static void drawArcBox(float halfSize, float x, float y, float z, float shift) {
    glBegin(GL_QUADS);
    // Front and back faces only: the arc's boxes have no sides.
    for (int i = 0; i < boxFrontAndBackCorners; ++i) {
        const BoxCorner& corner = boxCorners[i];
        glMultiTexCoord2fARB(GL_TEXTURE0_ARB, corner.u, corner.v);
        glMultiTexCoord2fARB(GL_TEXTURE1_ARB, corner.u + shift, corner.v - shift);
        glVertex3f(corner.x < 0 ? x - halfSize : x + halfSize, corner.y < 0 ? y - halfSize : y + halfSize,
                   corner.z < 0 ? z - halfSize : z + halfSize);
    }
    glEnd();
}

// 33 boxes of half-size `size`, `size + spacing` apart in x, bending in x and running away in z
// by `depthStep` per box, raised by a sine of `phase`; unit 1 scrolled by elapsedTime * 14.
static void drawBoxArc(float size, float spacing, float offsetX, float offsetY, float depthStep, float phase) {
    constexpr int n = 33;
    const float pitch = size + spacing;
    const float half = n * pitch / 2 - pitch / 2;
    const float base = pitch - half;
    const float shift = static_cast<float>(static_cast<double>(elapsedTime.load()) * 14.0);
    for (int i = 0; i < n; ++i) {
        // 0.703125 degrees per box, so the last one sits at 22.5 degrees.
        const double a = i * 0.703125 * 0.0174532;
        const double sy = std::sin(static_cast<double>(phase * 0.34f));
        // NOTE: 2 pi is the single-precision value widened, as the bend was tuned with it.
        const float along = static_cast<float>(i) * pitch - half + offsetX;
        const double x = static_cast<double>(along) + i * std::cos(6.2831854820251465 * a);
        const double y = static_cast<double>(base + offsetY) + sy;
        const float away = depthStep * static_cast<float>(i);
        const double z = static_cast<double>(base) + static_cast<double>(away) * std::cos(a);
        drawArcBox(size, static_cast<float>(x), static_cast<float>(y), static_cast<float>(z), shift);
    }
}

// ---- the frame ---------------------------------------------------------------------------------

void boxArcSceneDraw() {
    glClearColor(1.0f / 255.0f, 1.0f / 255.0f, 1.0f / 255.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    // NOTE: this projection is not restored by the timeline and the slide show relies on it.
    // The screen blend (source + destination - source * destination) makes overlaps brighter.
    useOrderFreeBoxState(GL_ONE);

    glActiveTextureARB(GL_TEXTURE0_ARB);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, boxTexture);
    glActiveTextureARB(GL_TEXTURE1_ARB);
    glEnable(GL_TEXTURE_2D);
    // NOTE: unit 1 carries the default texture, which has no image: the unit then passes unit
    // 0's colour through and the scrolled coordinates show nothing. Bound explicitly so that the
    // picture does not depend on what an earlier bracket or loading left on the unit.
    glBindTexture(GL_TEXTURE_2D, 0);
    combineWithPreviousUnit(GL_MODULATE);

    // The tumble about the eye; the angles grow without bound on purpose.
    const float t = elapsedTime.load();
    glRotatef(static_cast<float>(t * 50.14), 0.5f, 0.5f, 0.0f);
    glRotatef(static_cast<float>(t * 1.14), 0.0f, 0.0f, 0.5f);

    drawBoxArc(4.1f, 2.0f, 0.0f, 0.0f, 20.0f, 104.1f);

    glDisable(GL_TEXTURE_2D);   // unit 1, still active
    glActiveTextureARB(GL_TEXTURE0_ARB);
    glDisable(GL_TEXTURE_2D);

    // NOTE: front faces, not back: the picture is wound clockwise and would be culled otherwise.
    // The boxes wrote no depth, so the picture passes the depth test everywhere.
    glCullFace(GL_FRONT);
    glDepthMask(GL_TRUE);
    drawOverlay(framePicture, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f);

    glDisable(GL_FOG);
    glDisable(GL_CULL_FACE);
    glDisable(GL_LINE_SMOOTH);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
}

void boxArcSceneRelease() {
    // Nothing to free: the textures go with the rendering context.
}

} // namespace quillox
