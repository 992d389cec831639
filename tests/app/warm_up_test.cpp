// The live show's warm-up on a real context: the frames drawn after it are the bytes drawn without
// it, at every scene, including a first frame that follows it directly, whether it is drawn at once
// (warmUpScenes) or as the live show draws it (the title before the music, the later scenes one
// music time a frame during the title).
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cstdint>
#include <functional>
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
// What the scenes move from frame to frame goes on from where it is. `afterRead`, if given, runs
// once each frame's pixels are read, before its swap: the next frame's draw follows it.
std::vector<std::vector<unsigned char>> drawFrom(int firstHalfSecond, int count,
                                                 const std::function<void()>& afterRead = {}) {
    useFixedStepCounter(2, 1);
    startFrameTimer();
    std::vector<std::vector<unsigned char>> frames;
    FixedStepRun run;
    run.fps = {2, 1};
    run.firstFrame = firstHalfSecond;
    run.frameCount = count;
    run.afterFrame = [&](std::int64_t) {
        frames.push_back(test::readFrameRgb(width, height));
        if (afterRead) afterRead();
        return true;
    };
    demoSettings.running = 1;
    const ShowResult result = runFrameLoop(&run);
    EXPECT_EQ(result.framesDrawn, count);
    return frames;
}

using Frames = std::vector<std::vector<unsigned char>>;

void expectSameFrames(const Frames& with, const Frames& without) {
    ASSERT_EQ(with.size(), without.size());
    for (std::size_t i = 0; i < with.size(); ++i) {
        std::size_t differ = 0, first = 0;
        for (std::size_t b = 0; b < with[i].size(); ++b)
            if (with[i][b] != without[i][b] && differ++ == 0) first = b;
        EXPECT_EQ(differ, 0u) << "frame " << i << ", first at pixel " << first / 3;
    }
}

void loadTheShow() {
    while (takeMessage() != Message::None) {
    }
    selectOfflineMusicClock();
    startFrameTimer();
    loadDemoGraphics();   // the real pictures and model, from the build's datas/
    startAudio();
}

void unloadTheShow() {
    stopAudio();
    selectLiveMusicClock();
    useLiveCounter();
}

TEST(WarmUp, LeavesEveryFrameOfTheShowAsItWas) {
    ASSERT_TRUE(test::ensureHeadlessGl(width, height));
    loadTheShow();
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
        expectSameFrames(with, without);
    }
    unloadTheShow();
}

// As the live show does it: the title before the music, then one later music time after each of
// the title's frames, before the next frame's draw. The title goes on as it would have (its motion
// is not put back to its start by a later scene's warm-up), and each later scene's first frames,
// reached after the warm-up is done, are the bytes drawn with no warm-up at all.
TEST(WarmUp, LaterScenesDrawnDuringTheTitleLeaveTheShowAsItWas) {
    ASSERT_TRUE(test::ensureHeadlessGl(width, height));
    loadTheShow();
    ASSERT_NE(musicStream, 0u) << "the build's datas/vm2005-4.ogg";
    // The title from after its card comes (the camera and the card move), a cut, the arc, the slides, the tunnel.
    const int stretches[][2] = {{28, 24}, {52, 6}, {82, 4}, {130, 6}, {246, 4}};
    auto run = [&](bool warm) {
        identityMatrices();
        restartScenes();
        std::vector<Frames> shown;
        int steps = 0;
        if (warm) warmUpFirstScene();
        for (const auto& stretch : stretches)
            shown.push_back(drawFrom(stretch[0], stretch[1], [&] {
                if (warm && laterScenesToWarmUp()) {
                    warmUpLaterScene();
                    ++steps;
                }
            }));
        if (warm) {
            EXPECT_FALSE(laterScenesToWarmUp());
            EXPECT_GT(steps, 10) << "one music time a frame";
            EXPECT_LT(steps, stretches[0][1]) << "all within the title's frames";
        }
        return shown;
    };
    // NOTE: the first pass through a fresh context draws a pixel or two of the tunnel's third frame
    // differently from every later pass, with or without any warm-up (a first use inside Mesa), so
    // the two passes compared both come after one.
    (void)run(false);
    const auto with = run(true);
    const auto without = run(false);
    ASSERT_EQ(with.size(), without.size());
    for (std::size_t i = 0; i < with.size(); ++i) {
        SCOPED_TRACE(stretches[i][0]);
        expectSameFrames(with[i], without[i]);
    }
    unloadTheShow();
}

// The buffers as the warm-up may find them: one colour and depth (a fresh or cleared buffer, put
// back by a clear), or a corner of several (what a driver leaves undefined, drawn back pixel by pixel).
void clearTo(float grey, double depth) {
    glClearColor(grey, 0.5f, 0.75f, 1.0f);
    glClearDepth(depth);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void clearedAlike() { clearTo(0.25f, 0.5); }

void cornerOfSeveral() {
    clearTo(0.25f, 0.5);
    glEnable(GL_SCISSOR_TEST);
    glScissor(1, 1, 1, 1);
    clearTo(0.0f, 0.5);
    glScissor(2, 3, 1, 1);
    clearTo(0.25f, 0.125);
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClearDepth(1.0);
}

void leavesTheBuffersAndTheState(void (*fill)()) {
    fill();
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

// Nothing of the warm-up is left in the buffers or the state it found: a frame before the music
// begins draws nothing and shows the buffer as it is, and the first scene draws on the matrices
// loading left.
TEST(WarmUp, LeavesTheBuffersAndTheStateAsItFoundThem) {
    ASSERT_TRUE(test::ensureHeadlessGl(width, height));
    for (void (*fill)() : {clearedAlike, cornerOfSeveral}) {
        SCOPED_TRACE(fill == clearedAlike ? "one colour and depth" : "a corner of several");
        leavesTheBuffersAndTheState(fill);
    }
}

} // namespace
} // namespace quillox
