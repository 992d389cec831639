// The picture in its shape on a drawable of another size: an offscreen picture of the chosen size
// copied into the centred area, or, without framebuffer objects, the viewport moved there.
#include "platform/pillarbox.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdlib>
#include <cstring>

#include "platform/gl_extensions.h"
#include "platform/platform.h"

namespace quillox {

PictureArea fitPicture(int pictureWidth, int pictureHeight, int drawableWidth, int drawableHeight) {
    PictureArea area;
    if (pictureWidth <= 0 || pictureHeight <= 0 || drawableWidth <= 0 || drawableHeight <= 0) return area;
    // Widths in 64 bits: 16384 x 16384 sides multiply past 32 bits.
    const long long wide = static_cast<long long>(drawableHeight) * pictureWidth;
    const long long tall = static_cast<long long>(drawableWidth) * pictureHeight;
    if (wide <= tall) {
        // Bars left and right (or none): the picture takes the whole height.
        area.height = drawableHeight;
        area.width = static_cast<int>((wide + pictureHeight / 2) / pictureHeight);
    } else {
        // Bars above and below: the whole width.
        area.width = drawableWidth;
        area.height = static_cast<int>((tall + pictureWidth / 2) / pictureWidth);
    }
    if (area.width > drawableWidth) area.width = drawableWidth;
    if (area.height > drawableHeight) area.height = drawableHeight;
    area.x = (drawableWidth - area.width) / 2;
    area.y = (drawableHeight - area.height) / 2;
    return area;
}

// ---- framebuffer objects, from OpenGL 3.0, ARB_framebuffer_object or the EXT pair ------------

static PFNGLGENFRAMEBUFFERSPROC genFramebuffers = nullptr;
static PFNGLDELETEFRAMEBUFFERSPROC deleteFramebuffers = nullptr;
static PFNGLBINDFRAMEBUFFERPROC bindFramebuffer = nullptr;
static PFNGLGENRENDERBUFFERSPROC genRenderbuffers = nullptr;
static PFNGLDELETERENDERBUFFERSPROC deleteRenderbuffers = nullptr;
static PFNGLBINDRENDERBUFFERPROC bindRenderbuffer = nullptr;
static PFNGLRENDERBUFFERSTORAGEPROC renderbufferStorage = nullptr;
static PFNGLFRAMEBUFFERRENDERBUFFERPROC framebufferRenderbuffer = nullptr;
static PFNGLCHECKFRAMEBUFFERSTATUSPROC checkFramebufferStatus = nullptr;
static PFNGLBLITFRAMEBUFFERPROC blitFramebuffer = nullptr;

static int pictureWidth = 0;
static int pictureHeight = 0;
static bool offscreenTried = false;   // made, or found impossible, once per context
static GLuint frameBuffer = 0;
static GLuint colourBuffer = 0;
static GLuint depthBuffer = 0;
static PictureRoute route = PictureRoute::Direct;

template <typename Proc>
static bool lookUp(Proc* proc, const char* name, const char* suffix) {
    char full[64];
    std::strcpy(full, name);
    std::strcat(full, suffix);
    *proc = reinterpret_cast<Proc>(findGlProc(full));
    return *proc != nullptr;
}

// NOTE: GLX hands out an address for any name at all, so the version and the extension string
// decide, not the addresses.
static bool loadFramebufferEntryPoints() {
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    if (version == nullptr) return false;
    if (extensions == nullptr) extensions = "";
    const char* suffix = nullptr;
    if (std::atoi(version) >= 3 || extensionListed(extensions, "GL_ARB_framebuffer_object")) suffix = "";
    else if (extensionListed(extensions, "GL_EXT_framebuffer_object") && extensionListed(extensions, "GL_EXT_framebuffer_blit"))
        suffix = "EXT";
    if (suffix == nullptr) return false;
    return lookUp(&genFramebuffers, "glGenFramebuffers", suffix) &&
           lookUp(&deleteFramebuffers, "glDeleteFramebuffers", suffix) &&
           lookUp(&bindFramebuffer, "glBindFramebuffer", suffix) &&
           lookUp(&genRenderbuffers, "glGenRenderbuffers", suffix) &&
           lookUp(&deleteRenderbuffers, "glDeleteRenderbuffers", suffix) &&
           lookUp(&bindRenderbuffer, "glBindRenderbuffer", suffix) &&
           lookUp(&renderbufferStorage, "glRenderbufferStorage", suffix) &&
           lookUp(&framebufferRenderbuffer, "glFramebufferRenderbuffer", suffix) &&
           lookUp(&checkFramebufferStatus, "glCheckFramebufferStatus", suffix) &&
           lookUp(&blitFramebuffer, "glBlitFramebuffer", suffix);
}

static void deleteOffscreenPicture() {
    if (frameBuffer != 0) deleteFramebuffers(1, &frameBuffer);
    if (colourBuffer != 0) deleteRenderbuffers(1, &colourBuffer);
    if (depthBuffer != 0) deleteRenderbuffers(1, &depthBuffer);
    frameBuffer = colourBuffer = depthBuffer = 0;
}

// The offscreen picture takes the window's own colour and depth precision (asked by the
// backend: 5-6-5 or 8-8-8, a 16-bit depth buffer, or what the driver gave instead), so depth
// tests and colour steps come out as they do in the window. Made once, at the first frame that
// needs it; the window's drawable is bound when this runs.
static bool makeOffscreenPicture() {
    offscreenTried = true;
    if (!loadFramebufferEntryPoints()) return false;
    GLint redBits = 8, alphaBits = 0, depthBits = 16;
    glGetIntegerv(GL_RED_BITS, &redBits);
    glGetIntegerv(GL_ALPHA_BITS, &alphaBits);
    glGetIntegerv(GL_DEPTH_BITS, &depthBits);
    const GLenum colourFormat = redBits <= 5 ? GL_RGB5 : alphaBits > 0 ? GL_RGBA8 : GL_RGB8;
    const GLenum depthFormat = depthBits > 16 ? GL_DEPTH_COMPONENT24 : GL_DEPTH_COMPONENT16;

    genFramebuffers(1, &frameBuffer);
    genRenderbuffers(1, &colourBuffer);
    genRenderbuffers(1, &depthBuffer);
    bindRenderbuffer(GL_RENDERBUFFER, colourBuffer);
    renderbufferStorage(GL_RENDERBUFFER, colourFormat, pictureWidth, pictureHeight);
    bindRenderbuffer(GL_RENDERBUFFER, depthBuffer);
    renderbufferStorage(GL_RENDERBUFFER, depthFormat, pictureWidth, pictureHeight);
    bindRenderbuffer(GL_RENDERBUFFER, 0);
    bindFramebuffer(GL_FRAMEBUFFER, frameBuffer);
    framebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colourBuffer);
    framebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthBuffer);
    const bool complete = checkFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    bindFramebuffer(GL_FRAMEBUFFER, 0);
    if (!complete) deleteOffscreenPicture();
    return complete;
}

// ---- choosing where each frame goes --------------------------------------------------------

void startPillarbox(int width, int height) {
    pictureWidth = width;
    pictureHeight = height;
    offscreenTried = false;
    route = PictureRoute::Direct;
    // A context first made current while the window had another size (a full-screen window
    // being resized as it opens) starts with that size's viewport.
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    if (viewport[0] != 0 || viewport[1] != 0 || viewport[2] != width || viewport[3] != height)
        glViewport(0, 0, width, height);
}

// Black everywhere; the caller's colour state is kept.
static void clearDrawableBlack() {
    glPushAttrib(GL_COLOR_BUFFER_BIT | GL_SCISSOR_BIT);
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glPopAttrib();
}

static void leaveRoute() {
    if (route == PictureRoute::ScaledCopy) bindFramebuffer(GL_FRAMEBUFFER, 0);
    if (route == PictureRoute::CentredViewport) glDisable(GL_SCISSOR_TEST);
}

void aimNextFrame(int drawableWidth, int drawableHeight) {
    if (drawableWidth == pictureWidth && drawableHeight == pictureHeight) {
        if (route == PictureRoute::Direct) return;
        leaveRoute();
        glViewport(0, 0, pictureWidth, pictureHeight);
        route = PictureRoute::Direct;
        return;
    }
    if (route == PictureRoute::ScaledCopy) return;
    if (!offscreenTried) makeOffscreenPicture();
    if (frameBuffer != 0) {
        leaveRoute();
        bindFramebuffer(GL_FRAMEBUFFER, frameBuffer);
        glViewport(0, 0, pictureWidth, pictureHeight);
        route = PictureRoute::ScaledCopy;
        return;
    }
    // No offscreen picture: the scenes draw at the centred area's size in place, and the scissor
    // box keeps their clears inside it. The bars are cleared every frame, since a swapped back
    // buffer keeps nothing.
    const PictureArea area = fitPicture(pictureWidth, pictureHeight, drawableWidth, drawableHeight);
    clearDrawableBlack();
    glViewport(area.x, area.y, area.width, area.height);
    glScissor(area.x, area.y, area.width, area.height);
    glEnable(GL_SCISSOR_TEST);
    route = PictureRoute::CentredViewport;
}

void finishFrame(int drawableWidth, int drawableHeight) {
    if (route != PictureRoute::ScaledCopy) return;
    const PictureArea area = fitPicture(pictureWidth, pictureHeight, drawableWidth, drawableHeight);
    bindFramebuffer(GL_READ_FRAMEBUFFER, frameBuffer);
    bindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    clearDrawableBlack();
    glPushAttrib(GL_SCISSOR_BIT);
    glDisable(GL_SCISSOR_TEST);   // the one fragment test a copy between framebuffers obeys
    if (area.width > 0 && area.height > 0)
        blitFramebuffer(0, 0, pictureWidth, pictureHeight, area.x, area.y, area.x + area.width, area.y + area.height,
                        GL_COLOR_BUFFER_BIT, GL_LINEAR);
    glPopAttrib();
    // The swap shows the window's buffer whatever is bound; the next frame goes offscreen again.
    bindFramebuffer(GL_FRAMEBUFFER, frameBuffer);
}

void stopPillarbox() {
    if (route == PictureRoute::ScaledCopy || frameBuffer != 0) {
        bindFramebuffer(GL_FRAMEBUFFER, 0);
        deleteOffscreenPicture();
    }
    route = PictureRoute::Direct;
    offscreenTried = false;
}

PictureRoute pictureRoute() { return route; }

} // namespace quillox
