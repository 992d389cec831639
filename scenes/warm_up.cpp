// warm_up.cpp - every scene drawn once during loading, out of sight, so that no first use costs a
// frame at a cut (see warmUpScenes() in scenes.h).
//
// Notes for readers:
// - A driver makes a texture resident, and compiles the program that stands for a combination of
//   fixed-function state (texture units and their combine modes, blending, fog, depth), the first
//   time a draw uses it: Mesa's llvmpipe took 15-20 ms for the cube scene's first frame, which
//   the viewer saw as the cut coming late.
// - The draws go through the timeline's own drawScenesAt() at music times chosen to reach every
//   branch the show takes (the title before and after its card, the overlap, each slide, the
//   fading one, the tunnel with and without its closing card), into a 4x4 scissor box of the back
//   buffer: the state and the textures are those of the show, the pixels nearly none, and those
//   few (colour and depth) are put back as they were.
// - What the scenes move from frame to frame is put back at its start afterwards, and so is every
//   attribute, client state and matrix, so the show that follows is the one without warm-up.
#include <GL/gl.h>

#include "audio/music.h"
#include "platform/gl_extensions.h"
#include "scenes/scenes.h"

namespace quillox {

namespace {

constexpr float warmUpTimes[] = {
    0.5f,  12.0f, 24.0f, 27.0f,                                                   // title, card
    28.0f, 36.0f,                                                                 // lattice
    41.2f, 44.0f,                                                                 // overlap
    46.0f, 55.0f, 64.5f,                                                          // arc
    65.1f, 67.5f, 71.1f, 78.1f, 85.1f, 91.1f, 100.1f, 108.1f, 116.1f, 122.0f,     // slides
    123.5f, 135.0f, 150.0f, 170.0f,                                               // tunnel, card
};

struct SavedMatrices {
    GLint mode = GL_MODELVIEW;
    GLint activeUnit = GL_TEXTURE0_ARB;
    GLfloat projection[16], modelview[16], texture0[16], texture1[16];
};

void saveMatrices(SavedMatrices* saved) {
    glGetIntegerv(GL_MATRIX_MODE, &saved->mode);
    glGetIntegerv(GL_ACTIVE_TEXTURE_ARB, &saved->activeUnit);
    glGetFloatv(GL_PROJECTION_MATRIX, saved->projection);
    glGetFloatv(GL_MODELVIEW_MATRIX, saved->modelview);
    glActiveTextureARB(GL_TEXTURE0_ARB);
    glGetFloatv(GL_TEXTURE_MATRIX, saved->texture0);
    glActiveTextureARB(GL_TEXTURE1_ARB);
    glGetFloatv(GL_TEXTURE_MATRIX, saved->texture1);
}

void restoreMatrices(const SavedMatrices& saved) {
    glMatrixMode(GL_TEXTURE);
    glActiveTextureARB(GL_TEXTURE1_ARB);
    glLoadMatrixf(saved.texture1);
    glActiveTextureARB(GL_TEXTURE0_ARB);
    glLoadMatrixf(saved.texture0);
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(saved.projection);
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(saved.modelview);
    glMatrixMode(static_cast<GLenum>(saved.mode));
    glActiveTextureARB(static_cast<GLenum>(saved.activeUnit));
}

void drawDemoModel() { demoModel.draw(); }

constexpr int corner = 4;   // pixels a side of the box the draws go into

// The pixels of the box as they were: a frame before the music has begun draws nothing and shows
// the buffer as it is, so the warm-up must leave no trace there either.
struct SavedCorner {
    GLubyte colour[corner * corner * 4];
    GLfloat depth[corner * corner];
};

void saveCorner(SavedCorner* saved) {
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, corner, corner, GL_RGBA, GL_UNSIGNED_BYTE, saved->colour);
    glReadPixels(0, 0, corner, corner, GL_DEPTH_COMPONENT, GL_FLOAT, saved->depth);
    glPopClientAttrib();
}

// Inside an attribute bracket; leaves both matrices at identity.
void restoreCorner(const SavedCorner& saved) {
    for (GLenum unit : {GL_TEXTURE1_ARB, GL_TEXTURE0_ARB}) {
        glActiveTextureARB(unit);
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_TEXTURE_1D);
    }
    for (GLenum capability : {GL_BLEND, GL_FOG, GL_LIGHTING, GL_ALPHA_TEST, GL_STENCIL_TEST, GL_SCISSOR_TEST,
                              GL_DITHER, GL_COLOR_LOGIC_OP})
        glDisable(capability);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelZoom(1.0f, 1.0f);
    glRasterPos2f(-1.0f, -1.0f);   // the lower left corner of the window
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDisable(GL_DEPTH_TEST);
    glDrawPixels(corner, corner, GL_RGBA, GL_UNSIGNED_BYTE, saved.colour);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_ALWAYS);
    glDepthMask(GL_TRUE);
    glDrawPixels(corner, corner, GL_DEPTH_COMPONENT, GL_FLOAT, saved.depth);
}

} // namespace

void warmUpScenes() {
    if (glActiveTextureARB == nullptr) return;   // no multitexturing: the show will not run
    static const SceneDrawRoutines show = {titleSceneDraw, cubeSceneDraw, boxArcSceneDraw,
                                           slideSceneDraw, drawDemoModel, tunnelSceneDraw};
    const float heard = musicTime;
    const Vec3 placed = demoModel.position;
    SavedMatrices saved;
    saveMatrices(&saved);
    glActiveTextureARB(static_cast<GLenum>(saved.activeUnit));
    static SavedCorner pixels;
    saveCorner(&pixels);
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, corner, corner);
    for (const float t : warmUpTimes) {
        musicTime = t;
        demoModel.position = Vec3{0.0f, 0.0f, -3.0f};
        drawScenesAt(t, show);
    }
    restoreCorner(pixels);
    // Everything compiled and resident now, not at the first frame that needs it.
    glFinish();
    glPopClientAttrib();
    glPopAttrib();
    restoreMatrices(saved);
    musicTime = heard;
    demoModel.position = placed;
    restartScenes();
}

} // namespace quillox
