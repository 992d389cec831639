// The box arc scene on a real context: where the boxes land, what colour they bring, the picture
// on top, and the perspective the scene leaves behind for the slide show.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cmath>
#include <vector>

#include "assets/bitmap_texture.h"
#include "platform/gl_extensions.h"
#include "resources/bitmap_ids.h"
#include "scenes/scenes.h"
#include "tests/show/scene_geometry.h"
#include "tests/show/scene_state_checks.h"
#include "tests/support/headless_gl.h"
#include "timing/frame_timer.h"

namespace quillox {
namespace {

// The boxes are small and the arc is often out of view: a large screen and a moment of the tumble
// at which three near boxes face the eye wholly on screen.
int width = 640, height = 480;
constexpr float tumbleTime = 102.75f;

class BoxArcScene : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(test::ensureHeadlessGl(&width, &height));
        loadMultitextureEntryPoints();
        ASSERT_NE(glActiveTextureARB, nullptr);
        boxArcSceneInit();
        elapsedTime.store(tumbleTime);
    }
};

// Front then back face: outward side, corners in drawing order with their unit-0 coordinates.
constexpr test::FaceShape boxFaces[2] = {
    {{0, 0, 1}, {{-1, -1, 1, 0, 0}, {1, -1, 1, 1, 0}, {1, 1, 1, 1, 1}, {-1, 1, 1, 0, 1}}},
    {{0, 0, -1}, {{-1, -1, -1, 1, 0}, {-1, 1, -1, 1, 1}, {1, 1, -1, 0, 1}, {1, -1, -1, 0, 0}}},
};

// The box centres: 6.1 apart in x from -97.6, bending by i cos(2 pi a), 20 cos(a) apart in z from
// -91.5, all at y = -91.5 + sin 35.394, where a is i * 0.703125 degrees.
test::Point boxCentre(int i) {
    const double a = i * 0.703125 * 0.0174532;
    return {i * 6.1 - 97.6 + i * std::cos(6.2831854820251465 * a), -91.5 + std::sin(35.394),
            -91.5 + 20.0 * i * std::cos(a)};
}

test::Matrix tumble(float t) {
    return test::product(test::rotationMatrix(static_cast<float>(t * 50.14), 1, 1, 0),
                         test::rotationMatrix(static_cast<float>(t * 1.14), 0, 0, 1));
}

std::vector<test::ExpectedFace> arcFaces() {
    std::vector<test::ExpectedFace> faces;
    for (int i = 0; i < 33; ++i)
        for (const test::FaceShape& shape : boxFaces) faces.push_back(test::placeFace(shape, boxCentre(i), 4.1));
    return faces;
}

TEST_F(BoxArcScene, ArcLandsWhereItsNumbersSay) {
    const struct {
        int i;
        double x, y, z, tolerance;
    } quoted[] = {{0, -97.6, -92.2, -91.5, 0.05}, {16, 5.29, -92.2, 222.0, 0.5}, {32, 72.6, -92.2, 500.0, 0.5}};
    for (const auto& q : quoted) {
        const test::Point c = boxCentre(q.i);
        EXPECT_NEAR(c[0], q.x, q.tolerance) << q.i;
        EXPECT_NEAR(c[1], q.y, 0.05) << q.i;
        EXPECT_NEAR(c[2], q.z, q.tolerance) << q.i;
    }

    const std::vector<test::FeedbackPolygon> polygons = test::captureFeedback(boxArcSceneDraw);
    ASSERT_FALSE(polygons.empty());
    const test::FaceCheck check =
        test::checkFaces(arcFaces(), tumble(tumbleTime), test::perspectiveMatrix(75.0), polygons, width, height);
    EXPECT_GE(check.expectedOnScreen, 3) << "boxes wholly in view at this moment";
    EXPECT_EQ(check.foundOnScreen, check.expectedOnScreen);
    EXPECT_EQ(check.awayFacingDrawn, 0) << "back faces are culled";
    EXPECT_EQ(check.wrongTexcoords, 0);
    EXPECT_TRUE(test::lastPolygonsCoverViewport(polygons, width, height))
        << "the picture comes last, over the whole screen, kept because front faces are culled";
}

std::vector<unsigned char> readFrame() { return test::readFrameRgb(width, height); }

TEST_F(BoxArcScene, BoxesBrightenTheNearBlackWithTheSmileyUnderThePicture) {
    // The same frame without boxes: the near-black clear and the picture added over it.
    const unsigned picture = loadBitmapTexture(portraitFrameBitmap);
    ASSERT_NE(picture, 0u);
    glClearColor(1.0f / 255.0f, 1.0f / 255.0f, 1.0f / 255.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    drawOverlay(picture, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f);
    glPopAttrib();
    const std::vector<unsigned char> without = readFrame();

    glPushAttrib(GL_ALL_ATTRIB_BITS);
    boxArcSceneDraw();
    GLfloat clear[4] = {};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    glPopAttrib();
    for (int c = 0; c < 3; ++c) EXPECT_EQ(clear[c], 0.003921569f);
    const std::vector<unsigned char> with = readFrame();

    // At the middle of every large face in view the smiley is yellow; unit 1, with no image,
    // lets it through unchanged.
    const test::Matrix transform = test::product(test::perspectiveMatrix(75.0), tumble(tumbleTime));
    int faces = 0;
    for (const test::ExpectedFace& face : arcFaces()) {
        bool whole = true;
        double area = 0.0;   // signed: counter-clockwise on screen is a face turned to the eye
        test::Point middle{};
        for (std::size_t c = 0; c < 4; ++c) {
            const test::ScreenPoint a = test::projectToWindow(transform, face.corners[c], width, height);
            const test::ScreenPoint b = test::projectToWindow(transform, face.corners[(c + 1) % 4], width, height);
            whole = whole && a.inside;
            area += (a.x * b.y - b.x * a.y) / 2.0;
            for (std::size_t axis = 0; axis < 3; ++axis) middle[axis] += face.corners[c][axis] / 4.0;
        }
        if (!whole || area < 150.0) continue;
        const test::ScreenPoint pixel = test::projectToWindow(transform, middle, width, height);
        const auto column = static_cast<std::size_t>(pixel.x), row = static_cast<std::size_t>(pixel.y);
        const std::size_t at = (row * static_cast<std::size_t>(width) + column) * 3;
        const int red = with[at] - without[at];
        const int green = with[at + 1] - without[at + 1];
        const int blue = with[at + 2] - without[at + 2];
        SCOPED_TRACE(faces);
        EXPECT_GT(red, 100);
        EXPECT_GT(green, 80);
        EXPECT_LT(blue, red / 2);
        ++faces;
    }
    EXPECT_GE(faces, 2) << "large faces in view at this moment";
}

TEST_F(BoxArcScene, LeavesItsPerspectiveForTheSlideShowAndTheRestToTheBracket) {
    // Through the timeline, as in the show: the bracket restores attributes, not matrices.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    const SceneDrawRoutines arcOnly = {[] {}, [] {}, boxArcSceneDraw, [] {}, [] {}, [] {}};
    drawScenesAt(50.0f, arcOnly);

    const test::Matrix projection = test::readMatrix(GL_PROJECTION_MATRIX);
    const test::Matrix expected = test::perspectiveMatrix(75.0);
    for (std::size_t i = 0; i < 16; ++i) EXPECT_NEAR(projection[i], expected[i], 1e-6) << i;
    const test::Matrix modelview = test::readMatrix(GL_MODELVIEW_MATRIX);
    const test::Matrix turned = tumble(tumbleTime);
    for (std::size_t i = 0; i < 16; ++i) EXPECT_NEAR(modelview[i], turned[i], 1e-5) << i;

    // Inside the scene's own bracket: what it switched off and what it leaves for the bracket.
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    boxArcSceneDraw();
    test::expectMultitextureSceneLeftItsState();
    glPopAttrib();
}

} // namespace
} // namespace quillox
