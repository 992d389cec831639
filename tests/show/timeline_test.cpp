// Which scenes the timeline draws at the edges of their windows, each inside its own attribute
// bracket, on a real context.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cmath>
#include <limits>
#include <string>

#include "scenes/scenes.h"
#include "tests/support/headless_gl.h"

namespace quillox {
namespace {

// Shared between note(), which appends to it, and scenesAt(), which empties it before a run and
// returns the result, so one string comparison checks which scenes ran, in what order and how they
// were bracketed.
std::string drawn;

// A depth of 1 means exactly one glPushAttrib is outstanding; a missing bracket (0) or a nested
// one (2) both add the suffix and break the match. The trailing space belongs to the expected
// strings, as in "cube arc ".
void note(const char* name) {
    GLint depth = 0;
    glGetIntegerv(GL_ATTRIB_STACK_DEPTH, &depth);
    drawn += name;
    if (depth != 1) drawn += "(unbracketed)";
    drawn += ' ';
}

const SceneDrawRoutines recorder = {
    [] { note("title"); }, [] { note("cube"); },  [] { note("arc"); },
    [] { note("slide"); }, [] { note("model"); }, [] { note("tunnel"); },
};

std::string scenesAt(float t) {
    drawn.clear();
    drawScenesAt(t, recorder);
    return drawn;
}

TEST(Timeline, ChoosesScenesAtTheEdgesOfTheirWindows) {
    ASSERT_TRUE(test::ensureHeadlessGl());
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float t;
        const char* scenes;
    };
    // Each edge is tried with two adjacent floats, since nextafter gives the closest value below
    // it: 41.16f already draws the arc, its lower neighbour does not. The first window differs in
    // leaving out its start, so 0 draws nothing.
    const Case cases[] = {
        {0.0f, ""},
        {-1.0f, ""},
        {nan, ""},
        {std::nextafter(0.0f, 1.0f), "title "},
        {13.73f, "title "},
        {std::nextafter(27.45f, 0.0f), "title "},   // 27.4499988
        {27.45f, "cube "},                           // 27.4500008
        {std::nextafter(41.16f, 0.0f), "cube "},
        {41.16f, "cube arc "},
        {std::nextafter(45.16f, 0.0f), "cube arc "},
        {45.16f, "arc "},
        {std::nextafter(65.02f, 0.0f), "arc "},
        {65.02f, "slide model "},
        {std::nextafter(123.45f, 0.0f), "slide model "},
        {123.45f, "tunnel "},
        {1.0e6f, "tunnel "},
        {std::numeric_limits<float>::infinity(), "tunnel "},
    };
    for (const Case& c : cases) EXPECT_EQ(scenesAt(c.t), c.scenes) << "t = " << c.t;
}

TEST(Timeline, SlideAndModelShareOneBracket) {
    ASSERT_TRUE(test::ensureHeadlessGl());
    // Static so that the captureless lambdas can reach it; -1 matches neither GL_TRUE nor
    // GL_FALSE, so a model routine that is never called fails the test.
    static GLint blendSeenByModel = -1;
    const SceneDrawRoutines routines = {
        [] {}, [] {}, [] {},
        [] { glEnable(GL_BLEND); },
        [] { blendSeenByModel = glIsEnabled(GL_BLEND); },
        [] {},
    };
    // Blending starts off, so a GL_TRUE seen by the model can only come from the slide routine.
    glDisable(GL_BLEND);
    drawScenesAt(70.0f, routines);
    EXPECT_EQ(blendSeenByModel, GL_TRUE) << "the model draws in the state the slide show leaves";
    EXPECT_EQ(glIsEnabled(GL_BLEND), GL_FALSE) << "the bracket restores it afterwards";
}

// In the overlap the lattice runs but draws nothing (the arc clears over it anyway); the arc, and
// the lattice outside the overlap, draw with the whole frame.
TEST(Timeline, TheLatticeUnderTheArcDrawsNothingAndLeavesTheArcTheWholeFrame) {
    ASSERT_TRUE(test::ensureHeadlessGl());
    static GLubyte seenByArc[3];
    static GLboolean scissorForArc;
    const SceneDrawRoutines routines = {
        [] {},
        [] {
            // glClear obeys the scissor test, so this red reaches the pixel read back only if no
            // scissor box keeps it out.
            glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT);
        },
        [] {
            glReadPixels(0, 0, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, seenByArc);
            scissorForArc = glIsEnabled(GL_SCISSOR_TEST);
        },
        [] {}, [] {}, [] {},
    };
    struct Case {
        float t;
        GLubyte red;   // what the frame holds after the lattice (and the arc, if any)
    };
    // At 30 s the lattice runs alone and leaves red 255; the other two times are the first and
    // last floats of the overlap.
    for (const Case c : {Case{30.0f, 255}, Case{41.16f, 0}, Case{std::nextafter(45.16f, 0.0f), 0}}) {
        SCOPED_TRACE(c.t);
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        // Both presets would fail the checks below, so an arc that never runs can't pass on values
        // from an earlier case.
        seenByArc[0] = 99;
        scissorForArc = GL_TRUE;
        drawScenesAt(c.t, routines);
        GLubyte after[3] = {};
        glReadPixels(0, 0, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, after);
        EXPECT_EQ(after[0], c.red);
        if (c.t > 41.0f) {
            EXPECT_EQ(seenByArc[0], 0) << "the lattice's clear reached the frame under the arc";
            EXPECT_EQ(scissorForArc, GL_FALSE) << "the arc must draw with the whole frame";
        }
    }
    EXPECT_EQ(glIsEnabled(GL_SCISSOR_TEST), GL_FALSE);
}

} // namespace
} // namespace quillox
