// The cube lattice scene on a real context: where the cubes land, the beat warp, the card on top
// and the state the scene hands back to the timeline's bracket.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>
#include <vector>

#include "platform/gl_extensions.h"
#include "scenes/cube_scene.h"
#include "scenes/scenes.h"
#include "tests/show/scene_geometry.h"
#include "tests/show/scene_state_checks.h"
#include "tests/support/headless_gl.h"
#include "timing/frame_timer.h"

namespace quillox {
namespace {

int width = 160, height = 120;

float noBeat(MusicChannel, float, float) { return 0.0f; }

class CubeScene : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(test::ensureHeadlessGl(&width, &height));
        loadMultitextureEntryPoints();
        ASSERT_NE(glActiveTextureARB, nullptr);
        cubeSceneInit();
        cubeSceneBeatQuery = noBeat;
        elapsedTime.store(0.0f);
    }
    void TearDown() override { cubeSceneBeatQuery = spectrumPeak; }
};

// A cube's six faces: outward side, then corners in drawing order with their unit-0 coordinates.
constexpr test::FaceShape cubeFaces[6] = {
    {{0, 0, 1}, {{-1, -1, 1, 0, 0}, {1, -1, 1, 1, 0}, {1, 1, 1, 1, 1}, {-1, 1, 1, 0, 1}}},
    {{0, 0, -1}, {{-1, -1, -1, 1, 0}, {-1, 1, -1, 1, 1}, {1, 1, -1, 0, 1}, {1, -1, -1, 0, 0}}},
    {{0, 1, 0}, {{-1, 1, -1, 0, 1}, {-1, 1, 1, 0, 0}, {1, 1, 1, 1, 0}, {1, 1, -1, 1, 1}}},
    {{0, -1, 0}, {{-1, -1, -1, 1, 1}, {1, -1, -1, 0, 1}, {1, -1, 1, 0, 0}, {-1, -1, 1, 1, 0}}},
    {{1, 0, 0}, {{1, -1, -1, 1, 0}, {1, 1, -1, 1, 1}, {1, 1, 1, 0, 1}, {1, -1, 1, 0, 0}}},
    {{-1, 0, 0}, {{-1, -1, -1, 0, 0}, {-1, -1, 1, 1, 0}, {-1, 1, 1, 1, 1}, {-1, 1, -1, 0, 1}}},
};

TEST_F(CubeScene, LatticeLandsWhereItsNumbersSay) {
    // Centres from -60 on every axis, pitch 24 sheared by cos 3.28 in x and sin 1.394 in y.
    const double stepX = 24.0 + std::cos(3.28), stepY = 24.0 + std::sin(1.394);
    EXPECT_NEAR(-60.0 + 5 * stepX, 55.0, 0.05);
    EXPECT_NEAR(-60.0 + 5 * stepY, 64.9, 0.05);
    std::vector<test::ExpectedFace> faces;
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 6; ++j)
            for (int k = 0; k < 6; ++k)
                for (const test::FaceShape& shape : cubeFaces) {
                    const test::Point centre = {-60.0 + i * stepX, -60.0 + j * stepY, -60.0 + 24.0 * k};
                    faces.push_back(test::placeFace(shape, centre, 4.0));
                }

    const std::vector<test::FeedbackPolygon> polygons = test::captureFeedback(cubeSceneDraw);
    ASSERT_FALSE(polygons.empty());
    const test::FaceCheck check =
        test::checkFaces(faces, test::identityMatrix(), test::perspectiveMatrix(75.0), polygons, width, height);
    EXPECT_GT(check.expectedOnScreen, 40) << "the view holds many whole faces";
    EXPECT_EQ(check.foundOnScreen, check.expectedOnScreen);
    EXPECT_EQ(check.awayFacingDrawn, 0) << "back faces are culled";
    EXPECT_EQ(check.wrongTexcoords, 0);
    EXPECT_TRUE(test::lastPolygonsCoverViewport(polygons, width, height))
        << "the card comes last, over the whole screen, kept because front faces are culled";
}

// The beat query decides, frame by frame, whether three more perspectives warp the lattice.
struct BeatSeen {
    int calls;
    MusicChannel channel;
    float frequency, threshold;
    test::Matrix modelview;
    GLint activeUnit;
};
BeatSeen beatSeen;
float beatAnswer;

float recordBeat(MusicChannel channel, float frequency, float threshold) {
    beatSeen.calls++;
    beatSeen.channel = channel;
    beatSeen.frequency = frequency;
    beatSeen.threshold = threshold;
    beatSeen.modelview = test::readMatrix(GL_MODELVIEW_MATRIX);
    glGetIntegerv(GL_ACTIVE_TEXTURE_ARB, &beatSeen.activeUnit);
    return beatAnswer;
}

void expectMatrixNear(const test::Matrix& actual, const test::Matrix& expected, const char* what) {
    for (std::size_t i = 0; i < 16; ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-4 * std::max(1.0, std::fabs(expected[i])))
            << what << " [" << i << "]";
}

TEST_F(CubeScene, BeatWarpsTheLatticeOnlyWhileTheBandIsAboveItsThreshold) {
    const float t = 7.25f;
    elapsedTime.store(t);
    // The turn, with the angles as glRotatef receives them.
    const test::Matrix turn = test::product(test::rotationMatrix(static_cast<float>(t * 12.14), 1, 0, 0),
                                            test::rotationMatrix(static_cast<float>(t * 4.14), 0, 1, 0),
                                            test::rotationMatrix(static_cast<float>(t * 8.14), 0, 0, 1));
    const test::Matrix warp =
        test::product(test::perspectiveMatrix(77.0), test::perspectiveMatrix(78.0), test::perspectiveMatrix(80.0));
    const struct {
        float beat;
        bool warped;
    } cases[] = {{0.0f, false}, {1e-30f, true}, {0.5f, true}, {40.0f, true}};

    cubeSceneBeatQuery = recordBeat;
    for (const auto& c : cases) {
        beatSeen = {};
        beatAnswer = c.beat;
        cubeSceneDraw();
        SCOPED_TRACE(c.beat);
        EXPECT_EQ(beatSeen.calls, 1);
        EXPECT_EQ(beatSeen.channel, musicStream);
        EXPECT_EQ(beatSeen.frequency, 3.0f);
        EXPECT_EQ(beatSeen.threshold, 0.225f);
        expectMatrixNear(beatSeen.modelview, turn, "asked after the turn");
        EXPECT_EQ(beatSeen.activeUnit, GL_TEXTURE1_ARB);
        // The overlay restores the modelview matrix, so what the lattice was drawn with is still there.
        const test::Matrix drawnWith = c.warped ? test::product(turn, warp) : turn;
        expectMatrixNear(test::readMatrix(GL_MODELVIEW_MATRIX), drawnWith, "lattice drawn with");
        expectMatrixNear(test::readMatrix(GL_PROJECTION_MATRIX), test::perspectiveMatrix(75.0), "projection");
    }
}

TEST_F(CubeScene, ClearsToLightGreyDarkensItAndLeavesTheRestToTheBracket) {
    elapsedTime.store(3.0f);
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    cubeSceneDraw();

    GLfloat clear[4] = {};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    for (int c = 0; c < 3; ++c) EXPECT_EQ(clear[c], 0.8666667f);
    EXPECT_EQ(clear[3], 1.0f);

    // The background shows between the cubes and behind the card's black; the cubes only darken.
    const std::vector<unsigned char> rgb = test::readFrameRgb(width, height);
    std::map<std::tuple<int, int, int>, int> histogram;
    int darker = 0;
    for (std::size_t p = 0; p < rgb.size(); p += 3) {
        histogram[{rgb[p], rgb[p + 1], rgb[p + 2]}]++;
        darker += rgb[p] < 221 && rgb[p + 1] < 221 && rgb[p + 2] < 221;
    }
    const auto commonest = std::max_element(histogram.begin(), histogram.end(),
                                            [](const auto& a, const auto& b) { return a.second < b.second; });
    EXPECT_EQ(commonest->first, std::make_tuple(221, 221, 221));
    EXPECT_GT(darker, width * height / 10) << "the lattice's imprint";

    // Left for the bracket to undo: the overlay's matrix mode and depth writes, the front-face
    // cull mode, the depth test; switched off by the scene: the rest.
    test::expectMultitextureSceneLeftItsState();
    glPopAttrib();
}

} // namespace
} // namespace quillox
