// cube_scene.cpp - scene 2: the viewer inside a turning lattice of photo-textured cubes.
//
// The cubes darken a light grey background by multiplication, so the lattice reads as a dark
// negative of the photo; on beat frames three extra perspectives warp it (the gentle show jolts
// the turn instead: scenes/gentle_show.h); a card listing the competitions is added over
// everything. No state of its own between frames: every frame follows from elapsedTime and the
// beat query alone.
//
// cubeSceneInit() once while loading (after the title scene has fetched the multitexture entry
// points), cubeSceneDraw() per frame inside the timeline's attribute bracket, cubeSceneRelease()
// at shutdown. Main thread only.
#include "scenes/cube_scene.h"

#include <GL/gl.h>

#include <cmath>

#include "assets/bitmap_texture.h"
#include "platform/gl_extensions.h"
#include "resources/bitmap_ids.h"
#include "scenes/gentle_show.h"
#include "scenes/scene_state.h"
#include "scenes/scenes.h"
#include "timing/frame_timer.h"

namespace quillox {

BeatQuery cubeSceneBeatQuery = spectrumPeak;

static unsigned photoTexture = 0;   // unit 0 on every face
static unsigned tintTexture = 0;    // one near-white pixel, unit 1 on every face
static unsigned cardTexture = 0;    // the competitions card

void cubeSceneInit() {
    photoTexture = loadBitmapTexture(beerLabelPhotoBitmap);
    tintTexture = loadBitmapTexture(tintPixelBitmap);
    cardTexture = loadBitmapTexture(competitionsCardBitmap);
}

// ---- the lattice -------------------------------------------------------------------------------

// One cube centred at (x, y, z): one GL_QUADS batch of six faces, wound counter-clockwise from
// outside; unit 1's coordinates are unit 0's moved by (+shift, -shift).
static void drawLatticeCube(float halfSize, float x, float y, float z, float shift) {
    glBegin(GL_QUADS);
    for (const BoxCorner& corner : boxCorners) {
        const float px = corner.x < 0 ? x - halfSize : x + halfSize;
        const float py = corner.y < 0 ? y - halfSize : y + halfSize;
        const float pz = corner.z < 0 ? z - halfSize : z + halfSize;
        glMultiTexCoord2fARB(GL_TEXTURE0_ARB, corner.u, corner.v);
        glMultiTexCoord2fARB(GL_TEXTURE1_ARB, corner.u + shift, corner.v - shift);
        // NOTE: the normal is the corner's position, unnormalised; nothing lights the cubes.
        glNormal3f(px, py, pz);
        glVertex3f(px, py, pz);
    }
    glEnd();
}

// 6 x 6 x 6 cubes of half-size `size`, `size + spacing` apart, centred on the offset and sheared
// by `phase`; both texture units take coordinates, unit 1 scrolled by elapsedTime / 4.
static void drawCubeLattice(float size, float spacing, float offsetX, float offsetY, float offsetZ, float phase) {
    constexpr int n = 6;
    const float pitch = size + spacing;
    const float half = n * pitch / 2 - pitch / 2;
    const float shift = elapsedTime.load() / 4;
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            for (int k = 0; k < n; ++k) {
                // The shear: the arguments are rounded to float, the cosine and sine are double.
                const double cx = std::cos(static_cast<double>(phase * 0.8f));
                const double sy = std::sin(static_cast<double>(phase * 0.34f));
                const double x = static_cast<double>(static_cast<float>(i) * pitch - half + offsetX) + cx * i;
                const double y = static_cast<double>(static_cast<float>(j) * pitch - half + offsetY) + sy * j;
                const float z = static_cast<float>(k) * pitch - half + offsetZ;
                drawLatticeCube(size, static_cast<float>(x), static_cast<float>(y), z, shift);
            }
        }
    }
}

// ---- the frame ---------------------------------------------------------------------------------

void cubeSceneDraw() {
    glClearColor(221.0f / 255.0f, 221.0f / 255.0f, 221.0f / 255.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    // The eye sits at the origin looking down -z, in the middle of the lattice. Every face
    // multiplies the frame by one minus its colour.
    useOrderFreeBoxState(GL_ZERO);

    // Unit 0: the photo, modulated by the white colour. Unit 1: the photo times the tint.
    glActiveTextureARB(GL_TEXTURE0_ARB);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, photoTexture);
    glActiveTextureARB(GL_TEXTURE1_ARB);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, tintTexture);
    combineWithPreviousUnit(GL_MODULATE);

    // The turn; the angles grow without bound on purpose.
    const float t = elapsedTime.load();
    glRotatef(static_cast<float>(t * 12.14), 3.15f, 0.0f, 0.0f);
    glRotatef(static_cast<float>(t * 4.14), 0.0f, 3.15f, 0.0f);
    glRotatef(static_cast<float>(t * 8.14), 0.0f, 0.0f, 3.15f);

    // On a beat, three more perspectives go into the modelview matrix: a deliberate warp.
    const float beat = queryBeat(cubeSceneBeatQuery);
    // The gentle show jolts the turn instead: the warp empties the light ground on every kick.
    if (beat > 0.0f && gentleShow) {
        glRotatef(gentleKickJoltDegrees, gentleJoltAxis[0], gentleJoltAxis[1], gentleJoltAxis[2]);
    } else if (beat > 0.0f) {
        multiplyScenePerspective(77.0);
        multiplyScenePerspective(78.0);
        multiplyScenePerspective(80.0);
    }

    drawCubeLattice(4.0f, 20.0f, 0.0f, 0.0f, 0.0f, 4.1f);

    glDisable(GL_TEXTURE_2D);   // unit 1, still active
    glActiveTextureARB(GL_TEXTURE0_ARB);
    glDisable(GL_TEXTURE_2D);

    // NOTE: front faces, not back: the card is wound clockwise and would be culled otherwise.
    glCullFace(GL_FRONT);
    drawOverlay(cardTexture, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f);

    glDisable(GL_FOG);
    glDisable(GL_CULL_FACE);
    glDisable(GL_LINE_SMOOTH);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
}

void cubeSceneRelease() {
    // Nothing to free: the textures go with the rendering context.
}

} // namespace quillox
