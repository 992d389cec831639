// The window set-up as the viewer sees it: each failure becomes one box with a fixed text, and
// the underlying library's reason goes to standard error for whoever reads the terminal.
#include "app/render_window.h"

#include <cstdio>

#include "app/settings.h"
#include "app/trace.h"
#include "platform/platform.h"

namespace quillox {

// Copied into the request by each createRenderWindow() call, so a change affects only windows
// opened afterwards.
bool keepDesktopMode = false;

// Fetches the library's reason itself, so callers use it right after the failed call and before
// they open a message box.
static void reportReason(const char* text) {
    std::fprintf(stderr, "quillox: %s (%s)\n", text, platformError());
}

static void showError(const char* text) {
    reportReason(text);
    showMessageBox("ERROR", text, BoxIcon::Warning, BoxButtons::Ok);
}

// For tests and people chasing tearing or stutter: what was asked and what the driver accepted.
static void traceSwapPacing(bool asked, SwapPacing got) {
    switch (got) {
    case SwapPacing::AdaptiveDisplay: traceStep("swaps: adaptive sync with the display"); return;
    case SwapPacing::Display: traceStep("swaps: in sync with the display (no adaptive sync)"); return;
    case SwapPacing::Unpaced: break;
    }
    // Tells a driver that declined from a caller that never asked; an offscreen window counts as
    // not asked.
    traceStep(asked ? "swaps: unpaced (the driver offers no sync with the display)" : "swaps: unpaced");
}

static const char* failureText(WindowStatus status) {
    switch (status) {
    case WindowStatus::NoVideo: return "Failed To Register The Window Class.";
    case WindowStatus::NoWindow: return "Window creation error.";
    case WindowStatus::NoDeviceContext: return "Can't create a GL device context, wtf !";
    case WindowStatus::NoPixelFormat: return "Can't find a suitable PixelFormat, wtf !";
    case WindowStatus::PixelFormatRefused: return "Damn, can't set the PixelFormat.";
    case WindowStatus::NoContext: return "Can't create a GL rendering context.";
    case WindowStatus::NoCurrentContext: return "Can't activate the GL rendering context.";
    // Ready never gets here, and NoFullscreenMode could come only from the second, windowed
    // attempt, because the first is handled by the question to the viewer. Both would get the
    // general sentence below.
    case WindowStatus::NoFullscreenMode:
    case WindowStatus::Ready: break;
    }
    return "Window creation error.";
}

// Makes at most two attempts: the one asked for and, if full screen is not available and the
// viewer agrees, a windowed one. By the time it returns false the viewer has seen a box, so
// callers need not show another.
bool createRenderWindow(const char* title, std::int32_t width, std::int32_t height, std::int32_t colorBits,
                        std::int32_t fullscreen, bool syncToDisplay, bool offscreen) {
    demoSettings.fullscreen = fullscreen;
    WindowRequest request;
    request.title = title;
    request.width = width;
    request.height = height;
    request.colorBits = colorBits;
    request.fullscreen = fullscreen != 0;
    request.keepDesktopMode = keepDesktopMode;
    request.offscreen = offscreen;
    // An offscreen window never waits for the display, even when the caller leaves syncToDisplay
    // true.
    request.syncToDisplay = !offscreen && syncToDisplay;

    WindowStatus status = openRenderWindow(request);
    if (status == WindowStatus::NoFullscreenMode) {
        reportReason("the requested full-screen mode is not available");
        const bool useWindow = showMessageBox(
            "Vexo GL",
            "Damn the requested fullscreen mode is not supported by\nyour video card. Use windowed mode perhaps ?",
            BoxIcon::Warning, BoxButtons::YesNo);
        if (!useWindow) {
            showMessageBox("ERROR", "Program Will Now Close.", BoxIcon::Stop, BoxButtons::Ok);
            return false;
        }
        // The shared setting must follow the window really opened, so it drops to 0 along with the
        // request. Size, depth and the other fields carry over to the second attempt unchanged.
        demoSettings.fullscreen = 0;
        request.fullscreen = false;
        status = openRenderWindow(request);
    }
    if (status != WindowStatus::Ready) {
        showError(failureText(status));
        return false;
    }
    // Passes the request's value, not the parameter, so offscreen runs are traced as plainly
    // unpaced.
    traceSwapPacing(request.syncToDisplay, swapPacing());
    return true;
}

// A failed release is reported but not returned, so the caller's shutdown carries on either way.
void releaseRenderWindow() {
    if (!closeRenderWindow()) {
        reportReason("DC and RC release failed.");
        showMessageBox("SHUTDOWN ERROR", "DC and RC release failed.", BoxIcon::Information, BoxButtons::Ok);
    }
}

} // namespace quillox
