// The probes in the browser: draws each one through our GL subset on a WebGL 2 canvas and hands
// the read-back pixels to the page (window.probeFrames[name], base64 of bottom-up RGB rows), then
// sets window.probesDone. capture_probes.mjs collects them.
#include <GLES3/gl3.h>
#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/webgl/gl_subset.h"
#include "platform/webgl/gl_subset_calls.h"
#include "tests/webgl/probes.h"

namespace {

// Each byte becomes one character of code 0 to 255, the only range btoa accepts. The text is built
// before EM_ASM returns, so the caller may refill the same buffer for the next probe.
void report(const char* name, const std::uint8_t* rgb, int bytes) {
    EM_ASM(
        {
            let text = "";
            for (let i = 0; i < $2; ++i) text += String.fromCharCode(HEAPU8[$1 + i]);
            window.probeFrames = window.probeFrames || {};
            window.probeFrames[UTF8ToString($0)] = btoa(text);
        },
        name, rgb, bytes);
}

// A null error becomes the empty string, which means success. probesError is set before
// probesDone, so whoever sees the flag finds the message already there.
void finish(const char* error) {
    EM_ASM({ window.probesError = $0 ? UTF8ToString($0) : ""; window.probesDone = true; }, error);
}

} // namespace

int main() {
    using namespace quillox;
    EmscriptenWebGLContextAttributes attributes;
    emscripten_webgl_init_context_attributes(&attributes);
    attributes.majorVersion = 2;
    attributes.minorVersion = 0;
    // Without multisampling an edge pixel is either covered or not, instead of being a blend of
    // its neighbours.
    attributes.antialias = EM_FALSE;
    attributes.depth = EM_TRUE;
    attributes.alpha = EM_FALSE;
    attributes.preserveDrawingBuffer = EM_TRUE;
    const EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context = emscripten_webgl_create_context("#canvas", &attributes);
    if (context <= 0 || emscripten_webgl_make_context_current(context) != EMSCRIPTEN_RESULT_SUCCESS) {
        finish("no WebGL 2 context");
        // The exit code stays 0 on failure too; the page learns of it through window.probesError.
        return 0;
    }
    std::string error;
    if (!startGlSubset(&error)) {
        finish(error.c_str());
        return 0;
    }
    glViewport(0, 0, probes::probeSide, probes::probeSide);
    // Must come before the first drawProbe: it stores both function pointers and builds the
    // textures the probes bind.
    probes::setUpProbes(reinterpret_cast<probes::ActiveTextureFunction>(findGlSubsetProc("glActiveTextureARB")),
                        reinterpret_cast<probes::MultiTexCoordFunction>(findGlSubsetProc("glMultiTexCoord2fARB")));
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(probes::probeSide * probes::probeSide * 3));
    for (int i = 0; i < probes::probeCount(); ++i) {
        probes::drawProbe(i);
        // Rows are packed without padding to match the buffer; with the default alignment of 4, a
        // 50-pixel row would take 152 bytes, not 150.
        webgl::pixelStorei(GL_PACK_ALIGNMENT, 1);
        webgl::readPixels(0, 0, probes::probeSide, probes::probeSide, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
        report(probes::probeName(i), rgb.data(), static_cast<int>(rgb.size()));
    }
    // Checked once after the loop, so an error fails the whole run without naming the probe,
    // though the pictures are already on the page.
    const unsigned glError = webgl::getError();
    if (glError != GL_NO_ERROR) {
        char text[64];
        std::snprintf(text, sizeof text, "GL error 0x%04X after the probes", glError);
        finish(text);
        return 0;
    }
    finish(nullptr);
    return 0;
}
