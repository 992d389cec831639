// gl_subset.cpp - the fixed-function state machine over WebGL 2: start, stop, and the module's
// errors. See gl_subset.h for the contract, and subset_state.h for the file that does each job.
//
// The state the scenes set lives in plain structs. The WebGL context gets it only when a draw
// needs it, and only what differs from what the context already holds: a shadow of the context
// and of every uniform is compared first (context_cache.cpp, program.cpp).
#include "platform/webgl/gl_subset.h"

#include <cstdio>
#include <cstring>

#include "platform/webgl/gl_subset_calls.h"
#include "platform/webgl/subset_state.h"

namespace quillox::webgl {

namespace {

GLenum recordedError = GL_NO_ERROR;

// NOTE: a fixed table, so that a scene repeating an unknown value every frame neither allocates
// nor floods the console: once it is full, new complaints are dropped rather than printed on
// every call.
struct Complaint {
    const char* what;
    unsigned value;
};
Complaint complaints[64];
int complaintCount = 0;

} // namespace

void recordError(GLenum error) {
    if (recordedError == GL_NO_ERROR) recordedError = error;
}

GLenum takeRecordedError() {
    const GLenum error = recordedError;
    recordedError = GL_NO_ERROR;
    return error;
}

void complainOnce(const char* what, unsigned value) {
    for (int i = 0; i < complaintCount; ++i)
        if (complaints[i].value == value && std::strcmp(complaints[i].what, what) == 0) return;
    if (complaintCount == static_cast<int>(sizeof complaints / sizeof complaints[0])) return;
    complaints[complaintCount++] = {what, value};
    std::fprintf(stderr, "quillox web GL: %s 0x%04X is not supported; ignored\n", what, value);
}

} // namespace quillox::webgl

namespace quillox {

// NOTE: makes every object anew but the program, which a context that still has it keeps, and
// forgets what the context held: it serves a fresh context and one restored after a loss alike.
bool startGlSubset(std::string* error) {
    if (!webgl::makeProgram(error)) return false;
    webgl::forgetContext();
    webgl::makeStream();
    webgl::makeArrayStores();
    webgl::useProgram();
    // Read-back and pictures use these; set here, they cost no frame a call.
    webgl::setPackAlignment(4);
    webgl::setUnpackAlignment(1);
    webgl::pointSamplersAtUnits();
    webgl::startMatrices();
    webgl::startFixedState();
    webgl::readScissorBoxFromContext();
    webgl::startClientArrays();
    webgl::startImmediate();
    webgl::takeRecordedError();
    return true;
}

void flushGlSubset() { webgl::flushQuads(); }

// The program stays for the next start on the same context (makeProgram says why).
void stopGlSubset() {
    webgl::deleteStream();
    webgl::deleteArrayStores();
    webgl::stopTextures();
}

GlSubsetProc findGlSubsetProc(const char* name) {
    if (name == nullptr) return nullptr;
    if (std::strcmp(name, "glActiveTextureARB") == 0)
        return reinterpret_cast<GlSubsetProc>(&webgl::activeTexture);
    if (std::strcmp(name, "glMultiTexCoord2fARB") == 0)
        return reinterpret_cast<GlSubsetProc>(&webgl::multiTexCoord2f);
    return nullptr;
}

} // namespace quillox
