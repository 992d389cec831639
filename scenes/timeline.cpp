// The timeline: which scenes draw in this frame, chosen by music time alone.
#include "scenes/scenes.h"

#include <GL/gl.h>

#include "audio/music.h"
#include "scenes/scene_windows.h"
#include "scenes/slide_scene.h"
#include "scenes/title_scene.h"

namespace quillox {

MeshModel demoModel;
Texture solidTexture;

void initScenes() {
    // The title scene goes first: it fetches the multitexture entry points the others use.
    titleSceneInit();
    slideSceneInit();
    tunnelSceneInit();
    cubeSceneInit();
    boxArcSceneInit();
}

// Each scene draws inside a save of every attribute group, so what it leaves behind (blending,
// culling, bound textures, matrix mode) does not leak. Matrices and client arrays are not
// attributes: what a scene leaves in them stays for the next.
template <typename Draw>
static void drawInAttributeBracket(Draw draw) {
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    draw();
    glPopAttrib();
}

// NOTE: in the overlap of the lattice and the arc, the arc (drawn second) begins by clearing the
// whole frame, so nothing the lattice draws there is ever seen. The lattice still runs, in order,
// its animation going on; but inside its bracket the scissor box is empty, so the rasterizer drops
// its triangles and clears before shading a pixel. The hidden drawing cost as much as the arc's
// own; without it those frames cost what the arc alone does. The bracket restores the scissor
// before the arc draws.
static void dropEveryFragment() {
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 0, 0);
}

void drawScenesAt(float t, const SceneDrawRoutines& routines) {
    // NaN and non-positive times (no playback yet, an error) match no window: nothing is drawn.
    if (sceneDrawnAt(Scene::Title, t)) drawInAttributeBracket(routines.title);
    if (sceneDrawnAt(Scene::Cube, t)) {
        const bool hiddenByTheArc = sceneDrawnAt(Scene::BoxArc, t);
        drawInAttributeBracket([&routines, hiddenByTheArc] {
            if (hiddenByTheArc) dropEveryFragment();
            routines.cube();
        });
    }
    if (sceneDrawnAt(Scene::BoxArc, t)) drawInAttributeBracket(routines.boxArc);
    if (sceneDrawnAt(Scene::Slide, t)) {
        // The model is drawn in the slide show's bracket, in the view and matrix mode it leaves.
        drawInAttributeBracket([&routines] {
            routines.slide();
            routines.model();
        });
    }
    if (sceneDrawnAt(Scene::Tunnel, t)) drawInAttributeBracket(routines.tunnel);
}

static void drawDemoModel() { demoModel.draw(); }

void drawTimeline() {
    // Whatever happened to it, the model starts every frame at its place before the camera.
    demoModel.position = Vec3{0.0f, 0.0f, -3.0f};
    readMusicClock();
    static const SceneDrawRoutines show = {titleSceneDraw, cubeSceneDraw, boxArcSceneDraw,
                                           slideSceneDraw, drawDemoModel, tunnelSceneDraw};
    drawScenesAt(musicTime, show);
}

void restartScenes() {
    restartTitleScene();
    restartSlideShow();
}

void releaseScenes() {
    titleSceneRelease();
    slideSceneRelease();
    tunnelSceneRelease();
    cubeSceneRelease();
    boxArcSceneRelease();
}

} // namespace quillox
