// The live show's warm-up (warmUpScenes) on a real context: the frames drawn after it are the
// bytes drawn without it, at every scene, including a first frame that follows it directly.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <vector>

#include "app/demo.h"
#include "app/settings.h"
#include "audio/music.h"
#include "platform/gl_extensions.h"
#include "platform/platform.h"
#include "scenes/scenes.h"
#include "tests/support/headless_gl.h"
#include "timing/frame_timer.h"

namespace quillox {
namespace {

constexpr int width = 64, height = 48;

// The matrices a context starts with, as loading leaves them.
void identityMatrices() {
    for (GLenum mode : {GL_PROJECTION, GL_MODELVIEW}) {
        glMatrixMode(mode);
        glLoadIdentity();
    }
}

// `count` frames, one every half second, the first at firstHalfSecond / 2 s; each frame's pixels.
// What the scenes move from frame to frame goes on from where it is.
std::vector<std::vector<unsigned char>> drawFrom(int firstHalfSecond, int count) {
    useFixedStepCounter(2, 1);
    startFrameTimer();
    std::vector<std::vector<unsigned char>> frames;
    FixedStepRun run;
    run.fps = {2, 1};
    run.firstFrame = firstHalfSecond;
    run.frameCount = count;
    run.afterFrame = [&](std::int64_t) {
        frames.push_back(test::readFrameRgb(width, height));
        return true;
    };
    demoSettings.running = 1;
    const ShowResult result = runFrameLoop(&run);
    EXPECT_EQ(result.framesDrawn, count);
    return frames;
}

TEST(WarmUp, LeavesEveryFrameOfTheShowAsItWas) {
    ASSERT_TRUE(test::ensureHeadlessGl(width, height));
    while (takeMessage() != Message::None) {
    }
    selectOfflineMusicClock();
    startFrameTimer();
    loadDemoGraphics();   // the real pictures and model, from the build's datas/
    startAudio();
    ASSERT_NE(musicStream, 0u) << "the build's datas/vm2005-4.ogg";
    // Starts: the title's first frames, a cut into the lattice, the slides (which draw on the
    // projection a scene before them left), the tunnel. NOTE: none at 0 s: a frame there draws
    // nothing and shows a buffer the last swap left undefined.
    struct Stretch {
        int firstHalfSecond, frames;
    };
    for (const Stretch stretch : {Stretch{1, 4}, Stretch{52, 6}, Stretch{160, 4}, Stretch{246, 4}}) {
        SCOPED_TRACE(stretch.firstHalfSecond);
        identityMatrices();
        restartScenes();
        const auto without = drawFrom(stretch.firstHalfSecond, stretch.frames);
        identityMatrices();
        restartScenes();
        warmUpScenes();   // as loading does: the show follows with no restart between
        GLint mode = 0;
        glGetIntegerv(GL_MATRIX_MODE, &mode);
        EXPECT_EQ(mode, GL_MODELVIEW);
        const auto with = drawFrom(stretch.firstHalfSecond, stretch.frames);
        ASSERT_EQ(with.size(), without.size());
        for (std::size_t i = 0; i < with.size(); ++i) {
            std::size_t differ = 0, first = 0;
            for (std::size_t b = 0; b < with[i].size(); ++b)
                if (with[i][b] != without[i][b] && differ++ == 0) first = b;
            EXPECT_EQ(differ, 0u) << "frame " << i << ", first at pixel " << first / 3;
        }
    }
    stopAudio();
    selectLiveMusicClock();
    useLiveCounter();
}

// Nothing of the warm-up is left in the buffers or the state it found: a frame before the music
// begins draws nothing and shows the buffer as it is, and the first scene draws on the matrices
// loading left.
TEST(WarmUp, LeavesTheBuffersAndTheStateAsItFoundThem) {
    ASSERT_TRUE(test::ensureHeadlessGl(width, height));
    glClearColor(0.25f, 0.5f, 0.75f, 1.0f);
    glClearDepth(0.5);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-2.0, 3.0, -4.0, 5.0, -6.0, 7.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(1.0f, 2.0f, 3.0f);
    glMatrixMode(GL_PROJECTION);
    auto read = [] {
        std::vector<float> state(width * height * 4 + width * height + 32);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_FLOAT, state.data());
        glReadPixels(0, 0, width, height, GL_DEPTH_COMPONENT, GL_FLOAT, state.data() + width * height * 4);
        glGetFloatv(GL_PROJECTION_MATRIX, state.data() + width * height * 5);
        glGetFloatv(GL_MODELVIEW_MATRIX, state.data() + width * height * 5 + 16);
        return state;
    };
    const std::vector<float> before = read();
    GLint textureBefore = 0, modeBefore = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &textureBefore);
    glGetIntegerv(GL_MATRIX_MODE, &modeBefore);
    warmUpScenes();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    GLint textureAfter = 0, modeAfter = 0, blend = 1, scissor = 1;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &textureAfter);
    glGetIntegerv(GL_MATRIX_MODE, &modeAfter);
    glGetIntegerv(GL_BLEND, &blend);
    glGetIntegerv(GL_SCISSOR_TEST, &scissor);
    EXPECT_EQ(textureAfter, textureBefore);
    EXPECT_EQ(modeAfter, modeBefore);
    EXPECT_EQ(blend, 0);
    EXPECT_EQ(scissor, 0);
    const std::vector<float> after = read();
    std::size_t differ = 0, first = 0;
    for (std::size_t i = 0; i < after.size(); ++i)
        if (after[i] != before[i] && differ++ == 0) first = i;
    EXPECT_EQ(differ, 0u) << "first at value " << first << " (colour, then depth, then the two matrices)";
}

} // namespace
} // namespace quillox
