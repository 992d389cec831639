// slide_scene.cpp - scene 4: eight photographs, one after another, and the view the model uses.
//
// From 65.02 s to 123.45 s of music the timeline calls slideSceneDraw() every frame. Each slide
// owns a half-open window of music time; in it the slide first advances its motion by the
// frame's delta, then is added over the dark-blue clear as a full-screen picture. Slides 1, 3, 5
// and 7 come in from the right, 2, 4 and 6 from the top, each over 3 seconds of frame time; the
// eighth stays in place and fades by an eighth per second.
//
// The draw also builds the view that the model, drawn right after it in the same attribute
// bracket, is placed in: perspective, look-at and three rotations in the modelview matrix. It
// leaves the projection matrix current (the last overlay does that) and the projection the box
// arc scene loaded untouched. Main thread only, with the rendering context current.
#include "scenes/slide_scene.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include "assets/bitmap_texture.h"
#include "audio/music.h"
#include "resources/bitmap_ids.h"
#include "scenes/scene_state.h"
#include "scenes/scenes.h"
#include "timing/frame_timer.h"

namespace quillox {

namespace {

constexpr int slideCount = 8;
constexpr int movingSlideCount = 7;   // the eighth fades instead of moving

// Single-precision bounds, compared with the float music time. They tile 65.02 to 124.02, so
// exactly one slide is drawn in every frame of the scene.
struct SlideWindow {
    float start, end;
};
constexpr SlideWindow slideWindows[slideCount] = {
    {65.02f, 71.02f},  {71.02f, 78.02f},   {78.02f, 85.02f},   {85.02f, 91.02f},
    {91.02f, 100.02f}, {100.02f, 108.02f}, {108.02f, 116.02f}, {116.02f, 124.02f},
};

constexpr float startOffset = -1.0f;
constexpr float startIntensity = 1.0f;
constexpr float startCameraHeight = 20.0f;

GLuint slideTextures[slideCount];   // index 0 is slide 1
float slideOffsets[movingSlideCount] = {startOffset, startOffset, startOffset, startOffset,
                                        startOffset, startOffset, startOffset};
float lastSlideIntensity = startIntensity;
float cameraHeight = startCameraHeight;

// Odd slides (1, 3, 5, 7) come in from the right, even ones from the top.
bool slidesHorizontally(int slideIndex) { return slideIndex % 2 == 0; }

// Returns the intensity the slide is drawn with. Motion first, then the picture, in every frame
// the slide is drawn, and only then: a slide whose window passes without frames keeps its offset.
void advanceAndDrawSlide(int slideIndex) {
    const double delta = frameDelta();
    if (slideIndex < movingSlideCount) {
        float& offset = slideOffsets[slideIndex];
        // NOTE: once at or past 0 the slide rests; a long frame may leave it up to delta/3 beyond.
        if (offset < 0.0f) offset = static_cast<float>(offset + delta / 3.0);
        const float shift = -offset;
        if (slidesHorizontally(slideIndex)) drawOverlay(slideTextures[slideIndex], 1.0f, 1.0f, shift, 0.0f, 0.0f);
        else drawOverlay(slideTextures[slideIndex], 1.0f, 1.0f, 0.0f, shift, 0.0f);
        return;
    }
    if (lastSlideIntensity > 0.0f) lastSlideIntensity = static_cast<float>(lastSlideIntensity - delta / 8.0);
    drawOverlay(slideTextures[slideIndex], lastSlideIntensity, 1.0f, 0.0f, 0.0f, 0.0f);
}

} // namespace

void slideSceneInit() {
    // Loaded in bitmap-id order; slide 6's picture (106) is the lowest id.
    slideTextures[5] = loadBitmapTexture(musiciansPhotoBitmap);
    slideTextures[0] = loadBitmapTexture(longTablePhotoBitmap);
    slideTextures[1] = loadBitmapTexture(snackTablePhotoBitmap);
    slideTextures[2] = loadBitmapTexture(bigScreenPhotoBitmap);
    slideTextures[3] = loadBitmapTexture(standingHallPhotoBitmap);
    slideTextures[4] = loadBitmapTexture(monitorThrowPhotoBitmap);
    slideTextures[6] = loadBitmapTexture(stagePhotoBitmap);
    slideTextures[7] = loadBitmapTexture(balconyPhotoBitmap);
}

void slideSceneDraw() {
    // Dark blue: black in a picture shows it, so every picture carries a faint blue tint.
    glClearColor(0.0f, 0.0f, 0.039215688f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    // NOTE: the perspective goes into the modelview matrix, on purpose. The projection matrix
    // keeps what the box arc scene loaded, and the model is placed on top of both.
    beginPerspectiveInModelview();

    // The camera rises from 66.87 s. NOTE: the float music time against the double 66.87 on
    // purpose: 66.87f (66.87000275) already passes, the float below it does not.
    if (static_cast<double>(musicTime) > 66.87) riseCameraStep(&cameraHeight, frameDelta());
    const double h = cameraHeight;
    gluLookAt(0.0, h, 4000.0, h, -h, -250.0, 0.0, h, 0.0);

    // The overlays are wound clockwise: no culling from here on.
    glDisable(GL_CULL_FACE);
    glRotatef(45.0f, 0.0f, 0.0f, 1.0f);
    glRotatef(70.0f, 1.0f, 0.0f, 0.0f);
    glRotatef(elapsedTime.load() * 32.0f, 10.0f, 10.0f, 10.0f);

    // Exactly one window holds; its overlay leaves the projection matrix current, which is what
    // the model's placement is multiplied onto.
    const float t = musicTime;
    for (int slide = 0; slide < slideCount; ++slide) {
        if (t >= slideWindows[slide].start && t < slideWindows[slide].end) advanceAndDrawSlide(slide);
    }

    // Blending (ONE, ONE), the slide's intensity as current colour and the projection matrix
    // mode stay for the model.
    glDisable(GL_FOG);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_LINE_SMOOTH);
}

void slideSceneRelease() {
    // Nothing to free: the pictures go with the rendering context.
}

float slideCameraHeight() { return cameraHeight; }

void restartSlideShow() {
    for (float& offset : slideOffsets) offset = startOffset;
    lastSlideIntensity = startIntensity;
    cameraHeight = startCameraHeight;
}

} // namespace quillox
