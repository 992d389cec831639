// The window's context on a real X display (Xvfb in the test command): the pixel format asked
// for, and the viewport the context starts with, which the show never changes.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cstdlib>

#include "platform/platform.h"

namespace quillox {
namespace {

TEST(WindowContext, ViewportIsTheClientAreaAndTheFormatIsAsAsked) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display";
    WindowRequest request;
    request.title = "TNL";
    request.width = 320;
    request.height = 200;
    request.colorBits = 32;
    ASSERT_EQ(openRenderWindow(request), WindowStatus::Ready) << platformError();

    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[0], 0);
    EXPECT_EQ(viewport[1], 0);
    EXPECT_EQ(viewport[2], 320);
    EXPECT_EQ(viewport[3], 200);

    GLint depthBits = 0, redBits = 0, greenBits = 0;
    GLboolean doubleBuffered = GL_FALSE;
    glGetIntegerv(GL_DEPTH_BITS, &depthBits);
    glGetIntegerv(GL_RED_BITS, &redBits);
    glGetIntegerv(GL_GREEN_BITS, &greenBits);
    glGetBooleanv(GL_DOUBLEBUFFER, &doubleBuffered);
    EXPECT_GE(depthBits, 16);
    EXPECT_GE(redBits, 8);
    EXPECT_GE(greenBits, 8);
    EXPECT_TRUE(doubleBuffered);

    // Fixed-function OpenGL must be there: the scenes draw in immediate mode.
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glBegin(GL_TRIANGLES);
    glEnd();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    EXPECT_TRUE(closeRenderWindow());
    EXPECT_FALSE(renderWindowIsOpen());
    EXPECT_TRUE(closeRenderWindow()) << "closing twice is harmless";
}

} // namespace
} // namespace quillox
