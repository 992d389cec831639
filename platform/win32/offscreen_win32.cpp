// offscreen_win32.cpp - where the headless runs (--screenshot, --capture, --benchmark) draw.
//
// A window that is never shown owns none of its pixels: a real driver may leave them black,
// stale or clipped to the desktop, so its back buffer is no place to read frames from. In order
// of preference, with a small hidden window's context current:
// 1. a framebuffer object (ARB_framebuffer_object) drawn in the rows' order of a window, where
//    the driver has ARB_clip_control (below);
// 2. a pbuffer (WGL_ARB_pbuffer) of the Linux program's format (colour 8-8-8, no alpha, 16-bit
//    depth, no stencil, double-buffered), whose own context is made current instead;
// 3. a framebuffer object drawn as framebuffer objects are (ARB_ or EXT_framebuffer_object, on
//    every driver with multitexturing since about 2005);
// 4. the hidden window itself, at the asked size, as before, with a warning that says so.
// The framebuffer objects: colour 8-8-8, 16-bit depth, any size up to the driver's renderbuffer
// and viewport limits.
//
// NOTE: Mesa (the Linux program's llvmpipe, and Wine's WGL on it) keeps a window's or pbuffer's
// rows top row first and a framebuffer object's bottom row first, and turns its viewport upside
// down for the former. Its rasterizer then steps through a triangle from the other end, and the
// colours and texture coordinates it interpolates round otherwise: a framebuffer object drawn
// plainly gives frames a step of 255 off in a few pixels (45, 2714 and 13,080 of 921,600 bytes at
// 5, 30 and 130 s, 640x480). glClipControl(GL_UPPER_LEFT) has the framebuffer object drawn just
// so, upside down with the facing rule turned with it (the show sets no viewport or scissor box
// of its own but an empty one, which is the same either way up); a flipping blit into a second
// framebuffer object turns the frame upright for reading. Those frames are the window's bytes.
// QUILLOX_OFFSCREEN=framebuffer|pbuffer|upright-framebuffer|window starts the search at that
// step and says on standard error which target it drew into (the tests draw each way).
//
// Whichever it is, a context made current for the first time on a drawable gets a viewport and
// scissor box of the drawable's size; the framebuffer object gets the same by hand, so every way
// draws the very frame the show draws in its window.
//
// Threads: main thread.
#include "platform/win32/win32_internal.h"

#include <windows.h>

#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/wglext.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gl_extensions.h"
#include "platform/platform.h"

namespace quillox {

namespace {

OffscreenKind kind = OffscreenKind::None;
// The framebuffer object's names; drawn upside down, the one its frames are turned into for
// reading too.
GLuint framebuffer = 0;
GLuint colorBuffer = 0;
GLuint depthBuffer = 0;
bool upsideDown = false;
GLuint readFramebuffer = 0;
GLuint readColorBuffer = 0;
int framebufferWidth = 0;
int framebufferHeight = 0;
PFNGLDELETEFRAMEBUFFERSPROC deleteFramebuffers = nullptr;
PFNGLDELETERENDERBUFFERSPROC deleteRenderbuffers = nullptr;
PFNGLBINDFRAMEBUFFERPROC bindFramebuffer = nullptr;
PFNGLBLITFRAMEBUFFERPROC blitFramebuffer = nullptr;
// The pbuffer, its DC and the context drawing into it.
HPBUFFERARB pbuffer = nullptr;
HDC pbufferDC = nullptr;
HGLRC pbufferContext = nullptr;
PFNWGLRELEASEPBUFFERDCARBPROC releasePbufferDC = nullptr;
PFNWGLDESTROYPBUFFERARBPROC destroyPbuffer = nullptr;

template <typename Proc>
Proc glProc(const char* name) {
    return reinterpret_cast<Proc>(findGlProc(name));
}

bool glOffers(const char* extension) {
    return extensionListed(reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS)), extension);
}

bool wglOffers(HDC dc, const char* extension) {
    const auto arb = glProc<PFNWGLGETEXTENSIONSSTRINGARBPROC>("wglGetExtensionsStringARB");
    if (arb != nullptr && extensionListed(arb(dc), extension)) return true;
    const auto ext = glProc<PFNWGLGETEXTENSIONSSTRINGEXTPROC>("wglGetExtensionsStringEXT");
    return ext != nullptr && extensionListed(ext(), extension);
}

bool fitsViewport(int width, int height) {
    GLint dimensions[2] = {0, 0};
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, dimensions);
    return width <= dimensions[0] && height <= dimensions[1];
}

// ---- 1. and 3. a framebuffer object ----------------------------------------------------------

// The steps of the search, in order.
enum class Step { WindowOrderFramebuffer, Pbuffer, Framebuffer, HiddenWindow };

// The core (ARB) names where the driver has them, else the EXT ones: the same calls, the same
// enumerants. windowOrder: drawn upside down as a window is (ARB only, with clip control).
bool openFramebuffer(int width, int height, bool windowOrder, std::string* why) {
    const bool arb = glOffers("GL_ARB_framebuffer_object");
    if (!arb && (windowOrder || !glOffers("GL_EXT_framebuffer_object"))) {
        *why = windowOrder ? "no ARB_framebuffer_object" : "no framebuffer objects";
        return false;
    }
    const auto clipControl = glProc<PFNGLCLIPCONTROLPROC>("glClipControl");
    if (windowOrder && (!glOffers("GL_ARB_clip_control") || clipControl == nullptr)) {
        *why = "no ARB_clip_control";
        return false;
    }
    const char* suffix = arb ? "" : "EXT";
    const auto proc = [suffix](const char* name) { return findGlProc((std::string(name) + suffix).c_str()); };
    const auto genFramebuffers = reinterpret_cast<PFNGLGENFRAMEBUFFERSPROC>(proc("glGenFramebuffers"));
    const auto genRenderbuffers = reinterpret_cast<PFNGLGENRENDERBUFFERSPROC>(proc("glGenRenderbuffers"));
    const auto bindRenderbuffer = reinterpret_cast<PFNGLBINDRENDERBUFFERPROC>(proc("glBindRenderbuffer"));
    const auto storage = reinterpret_cast<PFNGLRENDERBUFFERSTORAGEPROC>(proc("glRenderbufferStorage"));
    const auto attach = reinterpret_cast<PFNGLFRAMEBUFFERRENDERBUFFERPROC>(proc("glFramebufferRenderbuffer"));
    const auto status = reinterpret_cast<PFNGLCHECKFRAMEBUFFERSTATUSPROC>(proc("glCheckFramebufferStatus"));
    bindFramebuffer = reinterpret_cast<PFNGLBINDFRAMEBUFFERPROC>(proc("glBindFramebuffer"));
    deleteFramebuffers = reinterpret_cast<PFNGLDELETEFRAMEBUFFERSPROC>(proc("glDeleteFramebuffers"));
    deleteRenderbuffers = reinterpret_cast<PFNGLDELETERENDERBUFFERSPROC>(proc("glDeleteRenderbuffers"));
    blitFramebuffer = windowOrder ? glProc<PFNGLBLITFRAMEBUFFERPROC>("glBlitFramebuffer") : nullptr;
    if (!genFramebuffers || !genRenderbuffers || !bindRenderbuffer || !storage || !attach || !status ||
        !bindFramebuffer || !deleteFramebuffers || !deleteRenderbuffers || (windowOrder && !blitFramebuffer)) {
        *why = "framebuffer objects named but their entry points missing";
        return false;
    }
    GLint largest = 0;
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &largest);
    if (width > largest || height > largest || !fitsViewport(width, height)) {
        *why = "framebuffer objects at most " + std::to_string(largest) + " pixels a side";
        return false;
    }
    kind = OffscreenKind::Framebuffer;   // from here on, closing deletes what was made
    genFramebuffers(1, &framebuffer);
    genRenderbuffers(1, &colorBuffer);
    genRenderbuffers(1, &depthBuffer);
    bindRenderbuffer(GL_RENDERBUFFER, colorBuffer);
    storage(GL_RENDERBUFFER, GL_RGB8, width, height);
    bindRenderbuffer(GL_RENDERBUFFER, depthBuffer);
    storage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, width, height);
    GLenum readComplete = GL_FRAMEBUFFER_COMPLETE;
    if (windowOrder) {
        genFramebuffers(1, &readFramebuffer);
        genRenderbuffers(1, &readColorBuffer);
        bindRenderbuffer(GL_RENDERBUFFER, readColorBuffer);
        storage(GL_RENDERBUFFER, GL_RGB8, width, height);
        bindFramebuffer(GL_FRAMEBUFFER, readFramebuffer);
        attach(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, readColorBuffer);
        readComplete = status(GL_FRAMEBUFFER);
    }
    bindRenderbuffer(GL_RENDERBUFFER, 0);
    bindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    attach(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colorBuffer);
    attach(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthBuffer);
    const GLenum complete = readComplete != GL_FRAMEBUFFER_COMPLETE ? readComplete : status(GL_FRAMEBUFFER);
    if (complete != GL_FRAMEBUFFER_COMPLETE || glGetError() != GL_NO_ERROR) {
        char code[16];
        std::snprintf(code, sizeof code, "0x%04X", static_cast<unsigned>(complete));
        *why = std::string("the framebuffer object is incomplete (") + code + ")";
        closeOffscreenTarget();
        return false;
    }
    glDrawBuffer(GL_COLOR_ATTACHMENT0);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    // What a context gets from a drawable of this size when first made current on it.
    glViewport(0, 0, width, height);
    glScissor(0, 0, width, height);
    if (windowOrder) clipControl(GL_UPPER_LEFT, GL_NEGATIVE_ONE_TO_ONE);
    upsideDown = windowOrder;
    framebufferWidth = width;
    framebufferHeight = height;
    return true;
}

// ---- 2. a pbuffer ------------------------------------------------------------------------------

// NOTE: the attributes asked of wglChoosePixelFormatARB are minimums, and its order puts the
// deepest depth buffer first: Wine on Mesa answers a 32-bit depth buffer for 16 asked, whose
// depth tests decide a few pixels otherwise (801 bytes of the frame at 130 s one step off). Of
// the candidates, the first with exactly the asked colour, no alpha, a 16-bit depth buffer, no
// stencil and no multisampling is taken (the format the Linux program draws with); the driver's
// own first choice only where it has no such format.
int exactFormat(HDC dc, const int* candidates, std::size_t count, int red, int green, int blue) {
    const auto describe = glProc<PFNWGLGETPIXELFORMATATTRIBIVARBPROC>("wglGetPixelFormatAttribivARB");
    if (describe == nullptr) return candidates[0];
    const bool multisample = wglOffers(dc, "WGL_ARB_multisample");
    const int names[] = {WGL_RED_BITS_ARB,   WGL_GREEN_BITS_ARB,   WGL_BLUE_BITS_ARB,   WGL_ALPHA_BITS_ARB,
                         WGL_DEPTH_BITS_ARB, WGL_STENCIL_BITS_ARB, WGL_SAMPLE_BUFFERS_ARB};
    const int wanted[] = {red, green, blue, 0, 16, 0, 0};
    const UINT asked = multisample ? 7 : 6;
    for (std::size_t i = 0; i < count; ++i) {
        int values[7] = {};
        if (describe(dc, candidates[i], 0, asked, names, values) == FALSE) continue;
        if (std::equal(values, values + asked, wanted)) return candidates[i];
    }
    return candidates[0];
}

bool openPbuffer(HDC windowDC, int width, int height, int colorBits, std::string* why) {
    if (!wglOffers(windowDC, "WGL_ARB_pbuffer") || !wglOffers(windowDC, "WGL_ARB_pixel_format")) {
        *why = "no pbuffers";
        return false;
    }
    const auto choose = glProc<PFNWGLCHOOSEPIXELFORMATARBPROC>("wglChoosePixelFormatARB");
    const auto create = glProc<PFNWGLCREATEPBUFFERARBPROC>("wglCreatePbufferARB");
    const auto getDC = glProc<PFNWGLGETPBUFFERDCARBPROC>("wglGetPbufferDCARB");
    releasePbufferDC = glProc<PFNWGLRELEASEPBUFFERDCARBPROC>("wglReleasePbufferDCARB");
    destroyPbuffer = glProc<PFNWGLDESTROYPBUFFERARBPROC>("wglDestroyPbufferARB");
    if (!choose || !create || !getDC || !releasePbufferDC || !destroyPbuffer) {
        *why = "pbuffers named but their entry points missing";
        return false;
    }
    const bool lowDepth = colorBits == 16;
    const int red = lowDepth ? 5 : 8, green = lowDepth ? 6 : 8, blue = lowDepth ? 5 : 8;
    const int attributes[] = {
        WGL_DRAW_TO_PBUFFER_ARB, GL_TRUE, WGL_SUPPORT_OPENGL_ARB, GL_TRUE, WGL_DOUBLE_BUFFER_ARB, GL_TRUE,
        WGL_PIXEL_TYPE_ARB, WGL_TYPE_RGBA_ARB, WGL_COLOR_BITS_ARB, red + green + blue, WGL_RED_BITS_ARB, red,
        WGL_GREEN_BITS_ARB, green, WGL_BLUE_BITS_ARB, blue, WGL_ALPHA_BITS_ARB, 0, WGL_DEPTH_BITS_ARB, 16,
        WGL_STENCIL_BITS_ARB, 0, 0};
    std::vector<int> formats(1024);
    UINT count = 0;
    if (choose(windowDC, attributes, nullptr, static_cast<UINT>(formats.size()), formats.data(), &count) == FALSE ||
        count == 0) {
        *why = "no pbuffer pixel format matches";
        return false;
    }
    const int format = exactFormat(windowDC, formats.data(), std::min<std::size_t>(count, formats.size()), red, green,
                                   blue);
    const int noAttributes[] = {0};
    pbuffer = create(windowDC, format, width, height, noAttributes);
    if (pbuffer == nullptr) {
        *why = "the pbuffer could not be made: " + systemMessage(GetLastError());
        return false;
    }
    pbufferDC = getDC(pbuffer);
    pbufferContext = pbufferDC != nullptr ? wglCreateContext(pbufferDC) : nullptr;
    if (pbufferContext == nullptr || wglMakeCurrent(pbufferDC, pbufferContext) == FALSE) {
        *why = "no context could draw into the pbuffer: " + systemMessage(GetLastError());
        kind = OffscreenKind::Pbuffer;
        closeOffscreenTarget();
        return false;
    }
    kind = OffscreenKind::Pbuffer;
    return true;
}

const char* const stepNames[] = {"framebuffer", "pbuffer", "upright-framebuffer", "window"};

// Where QUILLOX_OFFSCREEN starts the search, or the first step; *told: it was set.
Step firstStep(bool* told) {
    const char* asked = std::getenv("QUILLOX_OFFSCREEN");
    *told = asked != nullptr && asked[0] != '\0';
    if (!*told) return Step::WindowOrderFramebuffer;
    for (int step = 0; step < 4; ++step)
        if (std::strcmp(asked, stepNames[step]) == 0) return static_cast<Step>(step);
    std::fprintf(stderr, "quillox: warning: QUILLOX_OFFSCREEN=%s is none of framebuffer, pbuffer, "
                 "upright-framebuffer, window; searching from the first\n", asked);
    return Step::WindowOrderFramebuffer;
}

} // namespace

OffscreenKind openOffscreenTarget(HDC windowDC, int width, int height, int colorBits) {
    closeOffscreenTarget();
    bool told = false;
    const Step first = firstStep(&told);
    std::string why[3] = {"not tried", "not tried", "not tried"};
    for (int step = static_cast<int>(first); step < 3; ++step) {
        const bool opened = step == static_cast<int>(Step::Pbuffer)
                                ? openPbuffer(windowDC, width, height, colorBits, &why[step])
                                : openFramebuffer(width, height, step == 0, &why[step]);
        if (!opened) continue;
        if (told) std::fprintf(stderr, "quillox: drawing offscreen into the %s target\n", stepNames[step]);
        return kind;
    }
    std::fprintf(stderr,
                 "quillox: warning: drawing offscreen into a hidden window (framebuffer object: %s; pbuffer: %s; "
                 "upright framebuffer object: %s); a driver may leave its pixels undefined\n",
                 why[0].c_str(), why[1].c_str(), why[2].c_str());
    kind = OffscreenKind::HiddenWindow;
    return kind;
}

OffscreenKind offscreenTarget() { return kind; }

HDC offscreenPbufferDC() { return kind == OffscreenKind::Pbuffer ? pbufferDC : nullptr; }

unsigned readyOffscreenFrame() {
    if (kind != OffscreenKind::Framebuffer) return GL_BACK;
    if (!upsideDown) return GL_COLOR_ATTACHMENT0;
    // A blit knows no clip control, but the scissor test would cut it.
    const bool scissor = glIsEnabled(GL_SCISSOR_TEST) == GL_TRUE;
    if (scissor) glDisable(GL_SCISSOR_TEST);
    bindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    bindFramebuffer(GL_DRAW_FRAMEBUFFER, readFramebuffer);
    blitFramebuffer(0, 0, framebufferWidth, framebufferHeight, 0, framebufferHeight, framebufferWidth, 0,
                    GL_COLOR_BUFFER_BIT, GL_NEAREST);
    // The show goes on drawing into the one, the frame is read from the other.
    bindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
    bindFramebuffer(GL_READ_FRAMEBUFFER, readFramebuffer);
    if (scissor) glEnable(GL_SCISSOR_TEST);
    return GL_COLOR_ATTACHMENT0;
}

void closeOffscreenTarget() {
    if (kind == OffscreenKind::Framebuffer && wglGetCurrentContext() != nullptr) {
        bindFramebuffer(GL_FRAMEBUFFER, 0);
        if (colorBuffer != 0) deleteRenderbuffers(1, &colorBuffer);
        if (depthBuffer != 0) deleteRenderbuffers(1, &depthBuffer);
        if (framebuffer != 0) deleteFramebuffers(1, &framebuffer);
        if (readColorBuffer != 0) deleteRenderbuffers(1, &readColorBuffer);
        if (readFramebuffer != 0) deleteFramebuffers(1, &readFramebuffer);
        // The context goes on drawing right way up into whatever comes next.
        if (upsideDown) glProc<PFNGLCLIPCONTROLPROC>("glClipControl")(GL_LOWER_LEFT, GL_NEGATIVE_ONE_TO_ONE);
    }
    framebuffer = colorBuffer = depthBuffer = readFramebuffer = readColorBuffer = 0;
    upsideDown = false;
    if (kind == OffscreenKind::Pbuffer) {
        if (pbufferContext != nullptr) {
            if (wglGetCurrentContext() == pbufferContext) wglMakeCurrent(nullptr, nullptr);
            wglDeleteContext(pbufferContext);
        }
        if (pbufferDC != nullptr) releasePbufferDC(pbuffer, pbufferDC);
        if (pbuffer != nullptr) destroyPbuffer(pbuffer);
    }
    pbufferContext = nullptr;
    pbufferDC = nullptr;
    pbuffer = nullptr;
    kind = OffscreenKind::None;
}

} // namespace quillox
