// scenes.h - the show: the timeline, the screen overlay and the five scenes.
//
// Loading runs initScenes() (scenes 1, 4, 5, 2, 3); every frame runs drawTimeline(), which reads
// the music clock and draws each scene whose window of music time holds, each inside a push and
// pop of all OpenGL attributes; shutdown runs releaseScenes() in the same order as loading.
// Each scene lives in its own file with its init, draw and release, its state file-level static.
// Main thread only, with the rendering context current.
#pragma once

#include <cstdint>

#include "assets/mesh_model.h"
#include "assets/texture.h"

namespace quillox {

// The production's one model (drawn after the slide show, in its view) and the solid red texture
// every scene starts with. Process-wide; their destructors make no OpenGL call.
extern MeshModel demoModel;
extern Texture solidTexture;

void initScenes();
void drawTimeline();
void releaseScenes();
// Puts what the scenes move from frame to frame (the title's camera and card, the slides) back at
// its start. A process plays the show once, but a web page plays it again without reloading.
void restartScenes();
// The warm-up: scenes drawn at music times that reach every state and texture they use, into a
// few pixels of the back buffer, with what those draws changed put back after (attributes, client
// state, matrices, the scenes' own motion), so that a scene's first frame costs no more than its
// next. warmUpFirstScene() draws the title, which the music's first frame shows, and puts those
// pixels back too: once, during loading, after the model is loaded and before the music starts.
// warmUpLaterScene() then draws the next of the later scenes' music times while
// laterScenesToWarmUp(): in a frame of the title, before the frame's own draw (whose clear covers
// the pixels). warmUpScenes() does both at once, the pixels put back (tests; a show that has no
// title frames to spare).
void warmUpFirstScene();
bool laterScenesToWarmUp();
void warmUpLaterScene();
void warmUpScenes();

// The draw routines the timeline calls; drawScenesAt() is drawTimeline() at a given music time
// with routines of the caller's choice (tests watch the choice of scenes through it).
struct SceneDrawRoutines {
    void (*title)();
    void (*cube)();
    void (*boxArc)();
    void (*slide)();
    void (*model)();
    void (*tunnel)();
};
void drawScenesAt(float musicSeconds, const SceneDrawRoutines& routines);

// One additive textured square in normalised device coordinates, wound clockwise (a back face).
// Leaves: projection matrix current, blending on with (ONE, ONE), 2D texturing off, depth writes
// on, current colour = intensity, texture still bound. Callers draw it with culling off or with
// front faces culled.
void drawOverlay(unsigned texture, float intensity, float halfSize, float centreX, float centreY, float depth);

// The aspect every scene's perspective uses, whatever the window's shape: the single-precision
// 1.33333, widened to double for GLU.
constexpr double sceneAspect = static_cast<double>(1.33333f);

void titleSceneInit();
void titleSceneDraw();
void titleSceneRelease();

void cubeSceneInit();
void cubeSceneDraw();
void cubeSceneRelease();

void boxArcSceneInit();
void boxArcSceneDraw();
void boxArcSceneRelease();

void slideSceneInit();
void slideSceneDraw();
void slideSceneRelease();

void tunnelSceneInit();
void tunnelSceneDraw();
void tunnelSceneRelease();

} // namespace quillox
