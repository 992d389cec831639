// title_scene.cpp - the opening: two pulsing copies of the title word tumbling on dark blue,
// and from 13.73 s the camera drifting sideways while the event's card rises from the bottom.
//
// Its initialiser runs first of all scenes because it also fetches the multitexture entry points
// the lattice and arc scenes draw with.
#include "scenes/scene_state.h"
#include "scenes/scenes.h"
#include "scenes/title_scene.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "assets/bitmap_texture.h"
#include "audio/music.h"
#include "platform/gl_extensions.h"
#include "resources/bitmap_ids.h"
#include "timing/frame_timer.h"

namespace quillox {

// ---- state -------------------------------------------------------------------------------------

// A triangle mesh the scene sets up empty. Two passes are drawn over it each frame; while it is
// empty they add nothing, which is the picture this scene shows.
struct TitleMeshVertex {
    float position[3];
    float texCoord[2];
    float normal[3];
    std::uint32_t colour;
};
struct TitleMeshFace {
    std::uint32_t corner[3];
    std::uint32_t extra[3];
};
struct TitleMesh {
    std::vector<TitleMeshVertex> vertices;
    std::vector<TitleMeshFace> faces;
    bool hidden = false;
};

static TitleMesh sceneMesh;

static unsigned greyTexture = 0;
static unsigned slideTexture = 0;
static unsigned titleTexture = 0;
static unsigned cardTexture = 0;

// What the scene moves starts from these, on the first show and on every restart.
constexpr float startCameraTargetX = 20.0f;
constexpr float startCardOffset = 1.0f;
constexpr float startClearRed = 0.0f;
constexpr float startClearGreen = 0.0f;
constexpr float startClearBlue = 10.0f / 255.0f;
constexpr float startCameraEyeZ = -1300.0f;

// Moved on drawn frames past 13.73 s only, by the time those frames took.
static float cameraTargetX = startCameraTargetX;
static float cardOffset = startCardOffset;

// NOTE: these carry decay rules that nothing ever raises: they decay back to their start values,
// so the clear colour stays dark blue and the eye stays at -1300. They are where a beat reaction
// would go.
static float clearRed = startClearRed;
static float clearGreen = startClearGreen;
static float clearBlue = startClearBlue;
static float cameraEyeZ = startCameraEyeZ;

constexpr double cardTime = 13.73;   // compared with the float music time, strictly

// ---- set-up and release ------------------------------------------------------------------------

void titleSceneInit() {
    sceneMesh = TitleMesh{};
    loadMultitextureEntryPoints();
    greyTexture = loadBitmapTexture(greyPixelBitmap);
    slideTexture = loadBitmapTexture(earlierEventsSlideBitmap);
    titleTexture = loadBitmapTexture(titleWordBitmap);
    cardTexture = loadBitmapTexture(eventCardBitmap);
}

void titleSceneRelease() {
    sceneMesh.vertices = {};
    sceneMesh.faces = {};
}

// ---- the mesh passes ---------------------------------------------------------------------------

// Unit 0 gets the vertex's own coordinate, unit 1 the same coordinate slid by s.
static void drawMeshTwoUnits(const TitleMesh& mesh, unsigned unit0Texture, unsigned unit1Texture, float s) {
    glActiveTextureARB(GL_TEXTURE0_ARB);
    glBindTexture(GL_TEXTURE_2D, unit0Texture);
    glActiveTextureARB(GL_TEXTURE1_ARB);
    glBindTexture(GL_TEXTURE_2D, unit1Texture);
    if (mesh.hidden) return;
    glBegin(GL_TRIANGLES);
    for (const TitleMeshFace& face : mesh.faces) {
        for (const std::uint32_t index : face.corner) {
            if (index >= mesh.vertices.size()) continue;
            const TitleMeshVertex& v = mesh.vertices[index];
            glMultiTexCoord2fARB(GL_TEXTURE0_ARB, v.texCoord[0], v.texCoord[1]);
            glMultiTexCoord2fARB(GL_TEXTURE1_ARB, v.texCoord[0] - s, v.texCoord[1] + s);
            glNormal3fv(v.normal);
            glVertex3fv(v.position);
        }
    }
    glEnd();
}

static void drawMeshPlain(const TitleMesh& mesh) {
    if (!mesh.hidden) {
        glBegin(GL_TRIANGLES);
        for (const TitleMeshFace& face : mesh.faces) {
            for (const std::uint32_t index : face.corner) {
                if (index >= mesh.vertices.size()) continue;
                const TitleMeshVertex& v = mesh.vertices[index];
                glTexCoord2fv(v.texCoord);
                glNormal3fv(v.normal);
                glVertex3fv(v.position);
            }
        }
        glEnd();
    }
    glDisable(GL_TEXTURE_2D);
}

static void drawMeshPasses(float time) {
    // Pass 1: grey on unit 0, the slide added signed on unit 1.
    glActiveTextureARB(GL_TEXTURE0_ARB);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, greyTexture);
    glActiveTextureARB(GL_TEXTURE1_ARB);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, slideTexture);
    combineWithPreviousUnit(GL_ADD_SIGNED_ARB);
    glColor4ub(255, 255, 255, 255);
    drawMeshTwoUnits(sceneMesh, slideTexture, greyTexture, time / 5.0f);
    glActiveTextureARB(GL_TEXTURE1_ARB);
    glDisable(GL_TEXTURE_2D);
    glActiveTextureARB(GL_TEXTURE0_ARB);
    glDisable(GL_TEXTURE_2D);

    // Pass 2: black outlines of the far sides.
    glLineWidth(2.5f);
    glCullFace(GL_FRONT);
    glColor4ub(0, 0, 0, 255);
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    drawMeshPlain(sceneMesh);
}

// ---- one frame ---------------------------------------------------------------------------------

static void decayBeatReactions(double delta) {
    if (clearRed > startClearRed) clearRed = static_cast<float>(clearRed - delta);
    if (clearGreen > startClearGreen) clearGreen = static_cast<float>(clearGreen - delta);
    if (clearBlue > startClearBlue) clearBlue = static_cast<float>(clearBlue - delta);
    if (cameraEyeZ > startCameraEyeZ) cameraEyeZ = static_cast<float>(cameraEyeZ - 2000.0 * delta);
}

void titleSceneDraw() {
    const float time = elapsedTime.load();
    const double delta = frameDelta();

    glClearColor(clearRed, clearGreen, clearBlue, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    decayBeatReactions(delta);
    // NOTE: asked every frame and not used; nothing in this scene reacts to the beat yet.
    (void)queryBeat(spectrumPeak);

    // NOTE: the perspective goes into the modelview matrix; the projection matrix is left as
    // found (identity at the start of the show).
    beginPerspectiveInModelview();

    if (musicTime > cardTime) riseCameraStep(&cameraTargetX, delta);
    gluLookAt(0.0, 0.0, cameraEyeZ, cameraTargetX, -50.0, 0.0, 0.0, 1.0, 0.0);

    glRotatef(time * 62.43f, 0.0f, 0.0f, 1.0f);
    glRotatef(time * 43.43f, 0.0f, 1.0f, 0.0f);
    glRotatef(time * 39.43f, 1.0f, 0.0f, 0.0f);

    glPushAttrib(GL_TEXTURE_BIT);
    glScalef(4.5f, 4.5f, 4.5f);
    drawMeshPasses(time);

    // Both title squares: additive, both faces visible, no depth writes.
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glLineWidth(1.0f);
    glColor4ub(255, 255, 255, 0);
    glDisable(GL_CULL_FACE);
    glRotatef(45.0f, 0.0f, 0.0f, 1.0f);
    glRotatef(70.0f, 1.0f, 0.0f, 0.0f);
    glRotatef(time, 0.0f, 0.0f, 1.0f);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, titleTexture);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);

    const float pulseA = static_cast<float>(std::sin(2.0 * time) * 50.0);
    const float pulseB = static_cast<float>(std::sin(3.0 * time) * 50.0);
    glDepthMask(GL_FALSE);
    for (const float half : {200.0f + pulseA, 200.0f + pulseB}) {
        glBegin(GL_QUADS);
        glTexCoord2f(0.0f, 0.0f);
        glVertex3f(-half, -half, 0.0f);
        glTexCoord2f(0.0f, 1.0f);
        glVertex3f(-half, half, 0.0f);
        glTexCoord2f(1.0f, 1.0f);
        glVertex3f(half, half, 0.0f);
        glTexCoord2f(1.0f, 0.0f);
        glVertex3f(half, -half, 0.0f);
        glEnd();
    }
    glDepthMask(GL_TRUE);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glPopAttrib();

    // The card rises a sixteenth of the screen per second; the offset moves before the draw.
    if (musicTime > cardTime) {
        if (cardOffset > -1.25f) cardOffset = static_cast<float>(cardOffset - delta / 8.0);
        drawOverlay(cardTexture, 1.0f, 1.0f, -0.25f, -cardOffset, 0.0f);
    }

    glDisable(GL_FOG);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_LINE_SMOOTH);
}

void restartTitleScene() {
    cameraTargetX = startCameraTargetX;
    cardOffset = startCardOffset;
    clearRed = startClearRed;
    clearGreen = startClearGreen;
    clearBlue = startClearBlue;
    cameraEyeZ = startCameraEyeZ;
}

// For tests: the two values this scene animates.
float titleCameraTargetX() { return cameraTargetX; }
float titleCardOffset() { return cardOffset; }

} // namespace quillox
