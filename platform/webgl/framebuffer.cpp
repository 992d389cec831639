// framebuffer.cpp - clearing, reading the frame back, finishing, errors and strings.
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/webgl/gl_subset_calls.h"
#include "platform/webgl/subset_state.h"

namespace quillox::webgl {

namespace {

std::vector<std::uint8_t> readScratch;

} // namespace

// NOTE: glClear obeys the scissor test and box as a draw does, so they are brought in line first.
void clear(unsigned int mask) {
    flushQuads();
    syncScissor();
    if ((mask & GL_COLOR_BUFFER_BIT) != 0) syncClearColor();
    if ((mask & GL_DEPTH_BUFFER_BIT) != 0) setDepthMask(state.depthMask);
    glClear(mask & (GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT));
}

// The default framebuffer is read as WebGL shows it; there is no front buffer to choose.
void readBuffer(unsigned int) {}

void readPixels(int x, int y, int width, int height, unsigned int format, unsigned int type, void* pixels) {
    if (type != GL_UNSIGNED_BYTE || (format != GL_RGB && format != GL_RGBA) || width < 0 || height < 0) {
        complainOnce("read-back format", format);
        return;
    }
    flushQuads();
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    readScratch.resize(count * 4);
    setPackAlignment(4);
    glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, readScratch.data());
    const std::size_t components = format == GL_RGB ? 3 : 4;
    const auto alignment = static_cast<std::size_t>(packAlignment);
    const std::size_t rowBytes = (static_cast<std::size_t>(width) * components + alignment - 1) / alignment * alignment;
    auto* out = static_cast<std::uint8_t*>(pixels);
    for (int row = 0; row < height; ++row) {
        const std::uint8_t* in = readScratch.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(width) * 4;
        std::uint8_t* line = out + static_cast<std::size_t>(row) * rowBytes;
        for (int column = 0; column < width; ++column)
            std::memcpy(line + static_cast<std::size_t>(column) * components, in + static_cast<std::size_t>(column) * 4, components);
    }
}

void finish() {
    flushQuads();
    glFinish();
}

unsigned int getError() {
    const GLenum ours = takeRecordedError();
    if (ours != GL_NO_ERROR) return ours;
    return glGetError();
}

const unsigned char* getString(unsigned int name) { return glGetString(name); }

} // namespace quillox::webgl
