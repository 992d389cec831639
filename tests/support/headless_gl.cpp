/*
 * Opens a single offscreen render window through the platform layer and answers later calls from a
 * static flag, so the size comes from the first success; frames are read back from the current
 * context.
 */
#include "tests/support/headless_gl.h"

#include <GL/gl.h>

#include <cstddef>
#include <cstdio>

#include "platform/platform.h"

namespace quillox::test {

bool ensureHeadlessGl(int width, int height) {
    // A failed attempt leaves this false, so the next call tries again.
    static bool open = false;
    if (open) return true;
    WindowRequest request;
    request.title = "test";
    request.width = width;
    request.height = height;
    request.offscreen = true;
    if (openRenderWindow(request) != WindowStatus::Ready) {
        std::fprintf(stderr, "headless GL context failed: %s\n", platformError());
        return false;
    }
    open = true;
    return true;
}

bool ensureHeadlessGl(int* width, int* height) {
    if (!ensureHeadlessGl(*width, *height)) return false;
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    *width = viewport[2];
    *height = viewport[3];
    return true;
}

std::vector<unsigned char> readFrameRgb(int width, int height) {
    std::vector<unsigned char> rgb(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
    // The default alignment of 4 would pad rows: at width 5, 15 bytes become 16 and the read
    // overruns the vector.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    return rgb;
}

} // namespace quillox::test
