// warm_up.cpp - every scene drawn once out of sight, so that no first use costs a frame at a cut
// (see warmUpFirstScene() and warmUpLaterScene() in scenes.h).
//
// Notes for readers:
// - A driver makes a texture resident, and compiles the program that stands for a combination of
//   fixed-function state (texture units and their combine modes, blending, fog, depth), the first
//   time a draw uses it: Mesa's llvmpipe took 15-20 ms for the cube scene's first frame, which
//   the viewer saw as the cut coming late.
// - The draws go through the timeline's own drawScenesAt() at music times chosen to reach every
//   branch the show takes (the title before and after its card, the overlap, each slide, the
//   fading one, the tunnel with and without its closing card), into a 4x4 scissor box of the back
//   buffer: the state and the textures are those of the show, the pixels nearly none.
// - Only the title is drawn before the music: its first frame is the music's first. The later
//   scenes are drawn one music time a frame during the title's first frames, 27 s before the
//   first of them is seen. Those draws go before the frame's own, whose scene clears the whole
//   buffer; before the music nothing clears, so there the box is put back as it was (colour and
//   depth), by a clear where it can be. The warm-up before the music went from about 28 ms to 12
//   on two cores (bench/README.md).
// - What the scenes move from frame to frame is put back at its start afterwards, and so is every
//   attribute, client state and matrix, so the show that follows is the one without warm-up.
#include <GL/gl.h>

#include <cstddef>

#include "audio/music.h"
#include "platform/gl_extensions.h"
#include "scenes/cube_scene.h"
#include "scenes/scenes.h"
#include "scenes/slide_scene.h"
#include "scenes/title_scene.h"

namespace quillox {

namespace {

// The title's, before and after its card: drawn before the music.
constexpr float firstSceneTimes[] = {0.5f, 12.0f, 24.0f, 27.0f};

// The later scenes', in the order the show reaches them: drawn during the title.
constexpr float laterSceneTimes[] = {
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

bool allAlike(const GLubyte* values, std::size_t count, std::size_t stride) {
    for (std::size_t i = stride; i < count * stride; ++i)
        if (values[i] != values[i % stride]) return false;
    return true;
}

bool allAlike(const GLfloat* values, std::size_t count) {
    for (std::size_t i = 1; i < count; ++i)
        if (values[i] != values[0]) return false;
    return true;
}

bool sameCorner(const SavedCorner& a, const SavedCorner& b) {
    for (std::size_t i = 0; i < sizeof a.colour; ++i)
        if (a.colour[i] != b.colour[i]) return false;
    for (std::size_t i = 0; i < corner * corner; ++i)
        if (a.depth[i] != b.depth[i]) return false;
    return true;
}

void disableWhatTouchesPixels() {
    for (GLenum unit : {GL_TEXTURE1_ARB, GL_TEXTURE0_ARB}) {
        glActiveTextureARB(unit);
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_TEXTURE_1D);
    }
    for (GLenum capability : {GL_BLEND, GL_FOG, GL_LIGHTING, GL_ALPHA_TEST, GL_STENCIL_TEST, GL_SCISSOR_TEST,
                              GL_DITHER, GL_COLOR_LOGIC_OP})
        glDisable(capability);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
}

// A box of one colour and one depth (a buffer cleared, or never drawn) is put back by a clear of
// the box, which asks the driver for nothing new; the pixels drawn back cost llvmpipe 5 ms of
// compiling for its two pixel paths. What the clear gives is read back, and drawn over if it
// differs (a depth value the clear's conversion does not give back exactly).
bool clearedBack(const SavedCorner& saved) {
    if (!allAlike(saved.colour, corner * corner, 4) || !allAlike(saved.depth, corner * corner)) return false;
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, corner, corner);
    glClearColor(saved.colour[0] / 255.0f, saved.colour[1] / 255.0f, saved.colour[2] / 255.0f, saved.colour[3] / 255.0f);
    glClearDepth(static_cast<GLclampd>(saved.depth[0]));
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    static SavedCorner cleared;
    saveCorner(&cleared);
    return sameCorner(saved, cleared);
}

// Inside an attribute bracket; leaves both matrices at identity.
void restoreCorner(const SavedCorner& saved) {
    disableWhatTouchesPixels();
    if (clearedBack(saved)) return;
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelZoom(1.0f, 1.0f);
    glRasterPos2f(-1.0f, -1.0f);   // the lower left corner of the window
    glDisable(GL_DEPTH_TEST);
    glDrawPixels(corner, corner, GL_RGBA, GL_UNSIGNED_BYTE, saved.colour);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_ALWAYS);
    glDrawPixels(corner, corner, GL_DEPTH_COMPONENT, GL_FLOAT, saved.depth);
}

float noBeat(MusicChannel, float, float) { return 0.0f; }

// Draws the scenes at `count` music times into the box, then puts back every attribute, client
// state and matrix, the clock and the model's place; with `keepPixels`, the box's pixels too.
// The scenes' own motion is the caller's to put back.
void drawOutOfSight(const float* times, std::size_t count, bool keepPixels) {
    static const SceneDrawRoutines show = {titleSceneDraw, cubeSceneDraw, boxArcSceneDraw,
                                           slideSceneDraw, drawDemoModel, tunnelSceneDraw};
    const float heard = musicTime;
    const Vec3 placed = demoModel.position;
    // The beat as loading saw it, with no music playing: a warm-up during the show asks the
    // music's spectrum nothing.
    const BeatQuery beat = cubeSceneBeatQuery;
    cubeSceneBeatQuery = noBeat;
    SavedMatrices saved;
    saveMatrices(&saved);
    glActiveTextureARB(static_cast<GLenum>(saved.activeUnit));
    static SavedCorner pixels;
    if (keepPixels) saveCorner(&pixels);
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, corner, corner);
    for (std::size_t i = 0; i < count; ++i) {
        musicTime = times[i];
        demoModel.position = Vec3{0.0f, 0.0f, -3.0f};
        drawScenesAt(times[i], show);
    }
    if (keepPixels) restoreCorner(pixels);
    glPopClientAttrib();
    glPopAttrib();
    restoreMatrices(saved);
    cubeSceneBeatQuery = beat;
    musicTime = heard;
    demoModel.position = placed;
}

constexpr std::size_t laterSceneCount = sizeof laterSceneTimes / sizeof laterSceneTimes[0];
std::size_t laterScenesDrawn = laterSceneCount;   // none to draw until the first scene is warm

} // namespace

void warmUpFirstScene() {
    laterScenesDrawn = laterSceneCount;
    if (glActiveTextureARB == nullptr) return;   // no multitexturing: the show will not run
    drawOutOfSight(firstSceneTimes, sizeof firstSceneTimes / sizeof firstSceneTimes[0], /*keepPixels=*/true);
    // Everything compiled and resident now, not at the first frame that needs it.
    glFinish();
    restartTitleScene();
    laterScenesDrawn = 0;
}

bool laterScenesToWarmUp() { return laterScenesDrawn < laterSceneCount; }

void warmUpLaterScene() {
    if (!laterScenesToWarmUp()) return;
    drawOutOfSight(laterSceneTimes + laterScenesDrawn, 1, /*keepPixels=*/false);
    ++laterScenesDrawn;
    // Handed to the driver now; no wait for it, in the middle of the show.
    glFlush();
    // Only the slide show moves; it has not begun yet.
    restartSlideShow();
}

void warmUpScenes() {
    warmUpFirstScene();
    if (!laterScenesToWarmUp()) return;
    drawOutOfSight(laterSceneTimes, laterSceneCount, /*keepPixels=*/true);
    glFinish();
    laterScenesDrawn = laterSceneCount;
    restartScenes();
}

} // namespace quillox
