// The picture slide show on a real context: which slide each window draws, how far a slide has
// come after a known history of frame deltas, the camera's height rule, and the view, matrices
// and state it leaves for the model drawn after it.
//
// What was drawn is read back through GL feedback mode: the one overlay quad of a frame comes
// back clipped to the viewport, which gives the slide's displacement and intensity.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

#include "audio/music.h"
#include "scenes/scenes.h"
#include "scenes/slide_scene.h"
#include "tests/support/headless_gl.h"
#include "timing/frame_timer.h"

namespace quillox {
namespace {

constexpr double slideStep = 0.1 / 3.0;   // one 0.1 s frame of slide motion

struct DrawnOverlay {
    double area = 0;   // of everything drawn, in pixels
    float shiftX = 0, shiftY = 0;   // the overlay's centre, in normalised device units
    float intensity = 0;
    GLuint texture = 0;
};

// Where a full-screen square's centre is, from its outline clipped to [0, size]: the edge that
// is still on screen tells.
float centreFromClipped(float low, float high, float size) {
    const float slack = 1e-3f;
    if (low > slack) return 2.0f * low / size;
    if (high < size - slack) return 2.0f * high / size - 2.0f;
    return 0.0f;
}

class SlideShow : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(test::ensureHeadlessGl(&width, &height));
        restartSlideShow();
        setFrameSeconds(1, 10);
        elapsedTime.store(0.0f);
        // What the box arc scene leaves in the projection matrix.
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        gluPerspective(75.0, sceneAspect, 1.0, 5000.0);
        glMatrixMode(GL_MODELVIEW);
    }

    // Every frame from now on lasts numerator / denominator seconds.
    static void setFrameSeconds(int numerator, int denominator) {
        useFixedStepCounter(denominator, numerator);
        startFrameTimer();
        frameTimer->reset();
    }

    // A frame of the show in which the timer ticks but the slide show is not drawn.
    static void skipFrame() {
        advanceFixedStep();
        tickFrameTimer();
    }

    static void drawFrameAt(float musicSeconds) {
        skipFrame();
        musicTime = musicSeconds;
        slideSceneDraw();
    }

    DrawnOverlay drawFrameInFeedback(float musicSeconds) {
        static GLfloat buffer[4096];
        glFeedbackBuffer(4096, GL_3D_COLOR, buffer);
        glRenderMode(GL_FEEDBACK);
        drawFrameAt(musicSeconds);
        const GLint used = glRenderMode(GL_RENDER);

        DrawnOverlay drawn;
        float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
        const int floatsPerVertex = 7;   // x, y, z, r, g, b, a
        for (GLint at = 0; at < used;) {
            const auto token = static_cast<GLint>(buffer[at++]);
            if (token != GL_POLYGON_TOKEN) {
                ADD_FAILURE() << "unexpected feedback token " << token;
                break;
            }
            // The renderer may hand a quad back as triangles: sum their areas.
            const auto corners = static_cast<GLint>(buffer[at++]);
            double twiceArea = 0;
            for (GLint c = 0; c < corners; ++c) {
                const GLfloat* a = &buffer[at + c * floatsPerVertex];
                const GLfloat* b = &buffer[at + ((c + 1) % corners) * floatsPerVertex];
                twiceArea += static_cast<double>(a[0]) * b[1] - static_cast<double>(b[0]) * a[1];
            }
            drawn.area += std::abs(twiceArea) / 2.0;
            for (GLint c = 0; c < corners; ++c, at += floatsPerVertex) {
                minX = std::min(minX, buffer[at]);
                maxX = std::max(maxX, buffer[at]);
                minY = std::min(minY, buffer[at + 1]);
                maxY = std::max(maxY, buffer[at + 1]);
                drawn.intensity = buffer[at + 3];
            }
        }
        drawn.shiftX = centreFromClipped(minX, maxX, static_cast<float>(width));
        drawn.shiftY = centreFromClipped(minY, maxY, static_cast<float>(height));
        GLint bound = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        drawn.texture = static_cast<GLuint>(bound);
        return drawn;
    }

    int width = 160, height = 120;   // asked for; SetUp leaves the context's real size
};

TEST_F(SlideShow, EachHalfOpenWindowDrawsItsOwnSlideOnce) {
    slideSceneInit();
    const float firstStep = static_cast<float>(1.0 - slideStep);
    struct Case {
        float t;
        int slide;
        float shiftX, shiftY;   // on the slide's first frame
    };
    const Case cases[] = {
        {65.02f, 1, firstStep, 0},
        {std::nextafter(71.02f, 0.0f), 1, firstStep, 0},
        {71.02f, 2, 0, firstStep},
        {std::nextafter(78.02f, 0.0f), 2, 0, firstStep},
        {78.02f, 3, firstStep, 0},
        {85.02f, 4, 0, firstStep},
        {std::nextafter(91.02f, 0.0f), 4, 0, firstStep},
        {91.02f, 5, firstStep, 0},
        {100.02f, 6, 0, firstStep},
        {108.02f, 7, firstStep, 0},
        {std::nextafter(116.02f, 0.0f), 7, firstStep, 0},
        {116.02f, 8, 0, 0},
        {std::nextafter(123.45f, 0.0f), 8, 0, 0},
    };
    GLuint textureOf[9] = {};
    for (const Case& c : cases) {
        restartSlideShow();
        const DrawnOverlay drawn = drawFrameInFeedback(c.t);
        const double onScreen = 1.0 - std::abs(c.shiftX + c.shiftY) / 2.0;
        EXPECT_NEAR(drawn.area, onScreen * width * height, 1.0) << "t = " << c.t << ": one slide only";
        EXPECT_NEAR(drawn.shiftX, c.shiftX, 1e-4) << "t = " << c.t;
        EXPECT_NEAR(drawn.shiftY, c.shiftY, 1e-4) << "t = " << c.t;
        if (textureOf[c.slide] == 0) textureOf[c.slide] = drawn.texture;
        EXPECT_EQ(drawn.texture, textureOf[c.slide]) << "t = " << c.t << " draws slide " << c.slide;
    }

    // Eight different pictures, loaded in bitmap-id order: slide 6's picture (106) comes first.
    const std::set<GLuint> distinct(textureOf + 1, textureOf + 9);
    EXPECT_EQ(distinct.size(), 8u);
    EXPECT_EQ(distinct.count(0u), 0u) << "every picture loaded";
    const int loadOrder[] = {6, 1, 2, 3, 4, 5, 7, 8};
    for (int i = 1; i < 8; ++i)
        EXPECT_LT(textureOf[loadOrder[i - 1]], textureOf[loadOrder[i]]) << "slide " << loadOrder[i];
}

TEST_F(SlideShow, SlidesMoveByFrameDeltaOnlyOnFramesTheyAreDrawn) {
    for (int frame = 0; frame < 14; ++frame) drawFrameAt(66.0f);
    EXPECT_NEAR(drawFrameInFeedback(66.0f).shiftX, 0.5, 1e-5) << "15 frames of 0.1 s: halfway in";

    // Time that passes on frames where the scene is not drawn is not made up later.
    for (int frame = 0; frame < 10; ++frame) skipFrame();
    EXPECT_NEAR(drawFrameInFeedback(66.0f).shiftX, 0.5 - slideStep, 1e-5);

    // Slide 2 has not moved while slide 1 was on screen.
    EXPECT_NEAR(drawFrameInFeedback(72.0f).shiftY, 1.0 - slideStep, 1e-5);

    // Slide 1 again (it never is in the show; here it shows that its offset was kept), brought to
    // rest: it stops within one step past its place and stays.
    for (int frame = 0; frame < 20; ++frame) drawFrameAt(66.0f);
    const float resting = drawFrameInFeedback(66.0f).shiftX;
    EXPECT_LE(resting, 0.0f);
    EXPECT_GT(resting, -slideStep);
    for (int frame = 0; frame < 10; ++frame) drawFrameAt(66.0f);
    EXPECT_EQ(drawFrameInFeedback(66.0f).shiftX, resting);
}

TEST_F(SlideShow, LongFramePassesRestOnceAndStays) {
    setFrameSeconds(4, 1);
    EXPECT_NEAR(drawFrameInFeedback(80.0f).shiftX, -1.0 / 3.0, 1e-5) << "one 4 s frame: 4/3 - 1 past rest";
    EXPECT_NEAR(drawFrameInFeedback(80.0f).shiftX, -1.0 / 3.0, 1e-5);
}

TEST_F(SlideShow, LastSlideFadesByAnEighthPerSecond) {
    for (int frame = 0; frame < 19; ++frame) drawFrameAt(120.0f);
    const DrawnOverlay drawn = drawFrameInFeedback(120.0f);
    EXPECT_NEAR(drawn.intensity, 0.75, 1e-5) << "2 s of frames";
    EXPECT_EQ(drawn.shiftX, 0.0f);
    EXPECT_EQ(drawn.shiftY, 0.0f);
    GLfloat colour[4] = {};
    glGetFloatv(GL_CURRENT_COLOR, colour);
    for (float c : colour) EXPECT_NEAR(c, 0.75, 1e-5) << "the model is modulated by it";
}

TEST_F(SlideShow, CameraRisesFromTheFloatAbove66_87UntilItPasses340) {
    struct Case {
        float t;
        float height;
    };
    const Case cases[] = {
        {66.0f, 20.0f},
        {std::nextafter(66.87f, 0.0f), 20.0f},   // 66.86999512 < 66.87
        {66.87f, 21.5f},                          // 66.87000275 > 66.87
        {120.0f, 21.5f},
    };
    for (const Case& c : cases) {
        restartSlideShow();
        drawFrameAt(c.t);
        EXPECT_NEAR(slideCameraHeight(), c.height, 1e-5) << "t = " << c.t;
    }

    restartSlideShow();
    setFrameSeconds(1, 1);
    for (int frame = 0; frame < 21; ++frame) drawFrameAt(90.0f);
    EXPECT_FLOAT_EQ(slideCameraHeight(), 335.0f);
    drawFrameAt(90.0f);
    EXPECT_FLOAT_EQ(slideCameraHeight(), 350.0f) << "the first value at or past 340";
    for (int frame = 0; frame < 5; ++frame) drawFrameAt(90.0f);
    EXPECT_FLOAT_EQ(slideCameraHeight(), 350.0f);
}

// A world point seen through the modelview matrix, after undoing the scene's fixed rotations
// (45 degrees about z, then 70 about x, then `spin`, 0 or 120 degrees about the diagonal).
struct Clip {
    double x, y, w;
};
Clip viewWorldPoint(const GLdouble* m, double x, double y, double z, bool spunThird) {
    const double pi = 3.14159265358979323846;
    const double a = -45.0 * pi / 180.0, b = -70.0 * pi / 180.0;
    double px = x * std::cos(a) - y * std::sin(a), py = x * std::sin(a) + y * std::cos(a), pz = z;
    const double qy = py * std::cos(b) - pz * std::sin(b), qz = py * std::sin(b) + pz * std::cos(b);
    py = qy;
    pz = qz;
    // 120 degrees about (1, 1, 1) takes x to y, y to z and z to x; its inverse reads them back.
    if (spunThird) {
        const double rx = py, ry = pz, rz = px;
        px = rx;
        py = ry;
        pz = rz;
    }
    return {m[0] * px + m[4] * py + m[8] * pz + m[12], m[1] * px + m[5] * py + m[9] * pz + m[13],
            m[3] * px + m[7] * py + m[11] * pz + m[15]};
}

TEST_F(SlideShow, LeavesItsViewInTheModelviewAndTheProjectionCurrent) {
    GLdouble projectionBefore[16] = {};
    glGetDoublev(GL_PROJECTION_MATRIX, projectionBefore);
    for (const float elapsed : {0.0f, 3.75f}) {   // 3.75 s spins the view by 120 degrees
        restartSlideShow();
        elapsedTime.store(elapsed);
        glEnable(GL_FOG);
        glEnable(GL_CULL_FACE);
        glDisable(GL_BLEND);
        drawFrameAt(66.0f);

        GLint mode = 0, projectionDepth = 0, modelviewDepth = 0;
        glGetIntegerv(GL_MATRIX_MODE, &mode);
        glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &projectionDepth);
        glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &modelviewDepth);
        EXPECT_EQ(mode, GL_PROJECTION) << "the model's placement goes onto the projection matrix";
        EXPECT_EQ(projectionDepth, 1);
        EXPECT_EQ(modelviewDepth, 1);
        GLdouble projection[16] = {}, view[16] = {};
        glGetDoublev(GL_PROJECTION_MATRIX, projection);
        glGetDoublev(GL_MODELVIEW_MATRIX, view);
        for (int i = 0; i < 16; ++i) EXPECT_EQ(projection[i], projectionBefore[i]) << "projection untouched";

        // The camera at (0, 20, 4000) is where the view's perspective divides by zero; it looks at
        // (20, -20, -250), which lands in the middle of the screen, with +y up.
        const bool spun = elapsed > 0.0f;
        const Clip eye = viewWorldPoint(view, 0, 20, 4000, spun);
        const Clip centre = viewWorldPoint(view, 20, -20, -250, spun);
        const Clip above = viewWorldPoint(view, 20, 80, -250, spun);
        EXPECT_NEAR(eye.w, 0.0, 0.05) << "elapsed " << elapsed;
        EXPECT_NEAR(centre.w, std::sqrt(20.0 * 20.0 + 40.0 * 40.0 + 4250.0 * 4250.0), 0.5);
        EXPECT_NEAR(centre.x / centre.w, 0.0, 1e-5);
        EXPECT_NEAR(centre.y / centre.w, 0.0, 1e-5);
        EXPECT_GT(above.y / above.w, 0.01);

        // The model, placed 3 units down z on the current (projection) matrix as its draw does,
        // comes out near the middle of the screen and inside the depth range.
        glPushMatrix();
        glTranslatef(0.0f, 0.0f, -3.0f);
        GLdouble placed[16] = {};
        glGetDoublev(GL_PROJECTION_MATRIX, placed);
        glPopMatrix();
        double origin[4] = {};
        for (int row = 0; row < 4; ++row)
            for (int k = 0; k < 4; ++k) origin[row] += placed[k * 4 + row] * view[12 + k];
        EXPECT_GT(origin[3], 0.0);
        EXPECT_LT(std::abs(origin[0] / origin[3]), 0.05);
        EXPECT_LT(std::abs(origin[1] / origin[3]), 0.05);
        EXPECT_LT(std::abs(origin[2] / origin[3]), 1.0) << "not clipped by the near or far plane";

        // The rest of what the model is drawn with.
        GLint source = 0, destination = 0;
        GLboolean depthWrites = GL_FALSE;
        glGetIntegerv(GL_BLEND_SRC, &source);
        glGetIntegerv(GL_BLEND_DST, &destination);
        glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrites);
        EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
        EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
        EXPECT_FALSE(glIsEnabled(GL_FOG));
        EXPECT_FALSE(glIsEnabled(GL_LINE_SMOOTH));
        EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
        EXPECT_TRUE(glIsEnabled(GL_BLEND));
        EXPECT_EQ(source, GL_ONE);
        EXPECT_EQ(destination, GL_ONE);
        EXPECT_TRUE(depthWrites);
    }
}

TEST_F(SlideShow, BlackInAPictureShowsTheDarkBlueClear) {
    // Slide 1's first frame: the picture starts just left of the middle; left of it is the clear.
    drawFrameAt(65.02f);
    std::vector<unsigned char> rgb = test::readFrameRgb(width, height);
    int clearPixels = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width * 2 / 5; ++x) {
            const unsigned char* p = &rgb[static_cast<size_t>((y * width + x) * 3)];
            clearPixels += p[0] == 0 && p[1] == 0 && p[2] == 10;
        }
    EXPECT_EQ(clearPixels, height * (width * 2 / 5));

    // A picture whose intensity has gone below zero adds nothing.
    setFrameSeconds(9, 1);
    drawFrameAt(120.0f);
    rgb = test::readFrameRgb(width, height);
    for (size_t i = 0; i < rgb.size(); i += 3) {
        ASSERT_EQ(rgb[i] + rgb[i + 1], 0) << "pixel " << i / 3;
        ASSERT_EQ(rgb[i + 2], 10) << "pixel " << i / 3;
    }
}

} // namespace
} // namespace quillox
