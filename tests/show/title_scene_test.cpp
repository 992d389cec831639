// The opening title scene on a real context: its background, the card's place after a known
// history of frame times (read through GL feedback), and the 13.73 s edge.
// The scene keeps its state for the whole process, as in the show; CTest runs every test of this
// file in a process of its own, so each starts from the scene's initial state.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "audio/music.h"
#include "platform/gl_extensions.h"
#include "scenes/scenes.h"
#include "scenes/title_scene.h"
#include "tests/support/headless_gl.h"
#include "timing/frame_timer.h"

namespace quillox {
namespace {

class TitleScene : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(test::ensureHeadlessGl(80, 60));
        titleSceneInit();
        ASSERT_NE(glActiveTextureARB, nullptr) << "the title scene fetches the entry points";
    }
    // Draws n frames of the scene, each delta seconds long, at music time t.
    void drawFrames(int n, std::int64_t fpsNumerator, std::int64_t fpsDenominator, float t) {
        useFixedStepCounter(fpsNumerator, fpsDenominator);
        startFrameTimer();
        frameTimer->reset();
        musicTime = t;
        for (int i = 0; i < n; ++i) {
            advanceFixedStep();
            elapsedTime.store(static_cast<float>(tickFrameTimer()));
            glPushAttrib(GL_ALL_ATTRIB_BITS);
            titleSceneDraw();
            glPopAttrib();
        }
    }
};

// Window-space extent of the card: the overlay lies at window depth 0.5 exactly and is drawn
// last, so it is the trailing run of feedback polygons (clipping splits it into triangles) whose
// corners all sit at that depth.
struct Extent {
    float low = 1e9f, high = -1e9f, left = 1e9f, right = -1e9f;
    int polygons = 0;
};

Extent cardExtent(float t) {
    std::vector<GLfloat> buffer(1 << 16);
    glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D, buffer.data());
    glRenderMode(GL_FEEDBACK);
    musicTime = t;
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    titleSceneDraw();
    glPopAttrib();
    const GLint used = glRenderMode(GL_RENDER);
    Extent card;
    for (GLint i = 0; i < used;) {
        const auto token = static_cast<GLint>(buffer[static_cast<size_t>(i++)]);
        if (token != GL_POLYGON_TOKEN) break;   // this scene only draws polygons
        const auto count = static_cast<GLint>(buffer[static_cast<size_t>(i++)]);
        Extent polygon;
        bool atOverlayDepth = true;
        for (GLint v = 0; v < count; ++v, i += 3) {
            const float x = buffer[static_cast<size_t>(i)], y = buffer[static_cast<size_t>(i + 1)];
            atOverlayDepth = atOverlayDepth && std::fabs(buffer[static_cast<size_t>(i + 2)] - 0.5f) < 1e-6f;
            polygon.low = std::min(polygon.low, y);
            polygon.high = std::max(polygon.high, y);
            polygon.left = std::min(polygon.left, x);
            polygon.right = std::max(polygon.right, x);
        }
        if (!atOverlayDepth) {
            card = Extent{};
            continue;
        }
        card.low = std::min(card.low, polygon.low);
        card.high = std::max(card.high, polygon.high);
        card.left = std::min(card.left, polygon.left);
        card.right = std::max(card.right, polygon.right);
        ++card.polygons;
    }
    return card;
}

TEST_F(TitleScene, ClearsToDarkBlue) {
    drawFrames(1, 60, 1, 5.0f);
    unsigned char corner[3] = {};
    glReadPixels(0, 0, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, corner);
    // The tumbling squares may cover a corner on some frames; the bottom-left one is off them at 1/60 s.
    EXPECT_EQ(corner[0], 0);
    EXPECT_EQ(corner[1], 0);
    EXPECT_EQ(corner[2], 10);
}

TEST_F(TitleScene, NothingMovesUntilPast1373) {
    drawFrames(30, 60, 1, 13.73f);
    EXPECT_EQ(titleCameraTargetX(), 20.0f);
    EXPECT_EQ(titleCardOffset(), 1.0f);
    // The first frame past 13.73 s already moves both, before drawing.
    drawFrames(1, 10, 1, std::nextafter(13.73f, 20.0f));
    EXPECT_FLOAT_EQ(titleCameraTargetX(), 20.0f + 1.5f);
    EXPECT_FLOAT_EQ(titleCardOffset(), 1.0f - 0.1f / 8.0f);
}

TEST_F(TitleScene, CardRisesFromTheBottomAtItsPlace) {
    // 40 frames of a tenth of a second: the offset falls by 4 s / 8 = 0.5, to 0.5.
    drawFrames(40, 10, 1, 20.0f);
    EXPECT_NEAR(titleCardOffset(), 0.5f, 1e-5f);
    // One more frame, in feedback mode: the card is the last quad, centred at (-0.25, -0.5 + 1/80).
    useFixedStepCounter(10, 1);
    frameTimer->reset();
    advanceFixedStep();
    tickFrameTimer();
    const Extent card = cardExtent(20.0f);
    ASSERT_GT(card.polygons, 0) << "the card is drawn";
    const float centreY = -(titleCardOffset());
    EXPECT_NEAR(titleCardOffset(), 0.5f - 0.1f / 8.0f, 1e-5f);
    // Window y = (ndc + 1) / 2 * 60, x = (ndc + 1) / 2 * 80.
    EXPECT_NEAR(card.high, (centreY + 1.0f + 1.0f) / 2.0f * 60.0f, 0.01f);
    EXPECT_NEAR(card.low, 0.0f, 0.01f) << "its lower part is below the screen";
    EXPECT_NEAR(card.left, 0.0f, 0.01f) << "clipped at the left edge (x from -1.25)";
    EXPECT_NEAR(card.right, (0.75f + 1.0f) / 2.0f * 80.0f, 0.01f);
}

TEST_F(TitleScene, ALongFrameOvershootsOnceAndStops) {
    drawFrames(1, 1, 30, 20.0f);   // one frame of 30 s
    EXPECT_FLOAT_EQ(titleCameraTargetX(), 20.0f + 450.0f);
    EXPECT_FLOAT_EQ(titleCardOffset(), 1.0f - 30.0f / 8.0f);
    drawFrames(3, 1, 30, 21.0f);
    EXPECT_FLOAT_EQ(titleCameraTargetX(), 470.0f);
    EXPECT_FLOAT_EQ(titleCardOffset(), 1.0f - 30.0f / 8.0f);
}

} // namespace
} // namespace quillox
