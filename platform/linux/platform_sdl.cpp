// platform_sdl.cpp - the window, context, events, boxes and counter on SDL2.
//
// Notes for readers coming from other SDL programs:
// - The scenes set no viewport and draw a picture of the chosen size. Whenever the window's real
//   drawable (in pixels) has another size, pillarbox.h puts that picture, scaled and in its
//   shape, in the drawable's centre with black around it; a window of exactly the chosen size is
//   drawn into as it always was.
// - Full screen is a real mode change only where X11 lists the mode through RandR. Elsewhere
//   (Wayland, XWayland, an X11 display without the mode) the window takes the desktop's own
//   resolution, borderless, with the picture centred: Wayland has no mode changes, SDL's emulated
//   ones stretch the picture, and XWayland's leave it in a corner of a desktop-sized window.
//   A viewer who would rather keep the desktop's mode (--fullscreen-desktop: a 16:9 monitor that
//   scales 800x600 badly, a second screen whose windows a mode change would move) gets that same
//   desktop-sized window on every display, X11 with the mode included.
// - Swaps: a window asked to sync to the display gets adaptive sync (swap interval -1), else
//   plain sync (1) where the driver has no adaptive sync, else nothing; every other window
//   (offscreen, or a viewer's --no-vsync) gets interval 0 and draws frames back to back.
// - Quit requests are an atomic flag, not SDL events, so they can be posted before video is up
//   and are delivered only when the real event queue is empty (the last message of a run).
#include "platform/platform.h"

#include <GL/gl.h>
#include <SDL.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/embedded_bitmaps.h"
#include "platform/pillarbox.h"

namespace quillox {

static SDL_Window* window = nullptr;
static SDL_GLContext context = nullptr;
static bool videoStarted = false;
static bool offscreenVideo = false;
static bool displayModeChanged = false;
static bool desktopFullscreen = false;
static bool cursorHidden = false;
static SwapPacing pacing = SwapPacing::Unpaced;
static std::atomic<int> pendingQuitRequests{0};
static GlProcLookup glProcLookupOverride = nullptr;

// ---- window and OpenGL context ---------------------------------------------------------------

const char* platformError() { return SDL_GetError(); }

// SDL's own handler turns SIGINT and SIGTERM into a close request; ours, in front of it, also
// remembers which signal came. SDL's handler puts itself back in place when it runs, so only the
// first signal passes through here, which is the one that counts.
// NOTE: a signal the program was started with ignored stays ignored, as SDL leaves it: a shell
// starts its background jobs with SIGINT ignored, so that the terminal's Ctrl-C is not for them.
static volatile sig_atomic_t stopSignal = 0;
static struct sigaction sdlInterruptAction, sdlTerminateAction;

extern "C" void rememberStopSignal(int signalNumber, siginfo_t* info, void* machineContext) {
    stopSignal = signalNumber;
    const struct sigaction& before = signalNumber == SIGINT ? sdlInterruptAction : sdlTerminateAction;
    if ((before.sa_flags & SA_SIGINFO) != 0) {
        before.sa_sigaction(signalNumber, info, machineContext);
    } else if (before.sa_handler != SIG_DFL && before.sa_handler != SIG_IGN) {
        before.sa_handler(signalNumber);
    } else if (before.sa_handler == SIG_DFL) {
        // No handler of SDL's to take it: the signal does what it would have done without us.
        sigaction(signalNumber, &before, nullptr);
        raise(signalNumber);
    }
}

static bool signalIsIgnored(int signalNumber) {
    struct sigaction current {};
    sigaction(signalNumber, nullptr, &current);
    return (current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == SIG_IGN;
}

// Puts `action` in place for the signal unless it is ignored; `before` receives what was there.
static void handleUnlessIgnored(int signalNumber, const struct sigaction& action, struct sigaction* before) {
    if (!signalIsIgnored(signalNumber)) sigaction(signalNumber, &action, before);
}

static void watchStopSignals() {
    struct sigaction ours {};
    ours.sa_sigaction = rememberStopSignal;
    ours.sa_flags = SA_SIGINFO;
    sigemptyset(&ours.sa_mask);
    handleUnlessIgnored(SIGINT, ours, &sdlInterruptAction);
    handleUnlessIgnored(SIGTERM, ours, &sdlTerminateAction);
}

int stopSignalReceived() { return stopSignal; }

static bool startVideo(bool offscreen) {
    if (videoStarted) return true;
    if (offscreen) SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    // Ctrl-C in a terminal arrives as a close request, so the show still shuts down in order.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return false;
    // With no display to show a window on, SDL falls back to drivers that show nothing; a viewer
    // asking for a window is better told there is no display than shown nothing.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!offscreen && driver != nullptr &&
        (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        SDL_SetError("no display to open a window on (is DISPLAY set?)");
        return false;
    }
    videoStarted = true;
    offscreenVideo = offscreen;
    watchStopSignals();
    // The pictures unpack beside the window's and the context's opening (a good part of a 2-core
    // start, bench/README.md), but no earlier: SDL's video start may fork a D-Bus helper, and a
    // child forked while our worker held an allocator's lock (the sanitizers') hung.
    startUnpackingEmbeddedBitmaps();
    return true;
}

static bool displayHasMode(int width, int height) {
    const int modes = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < modes; ++i) {
        SDL_DisplayMode mode;
        if (SDL_GetDisplayMode(0, i, &mode) == 0 && mode.w == width && mode.h == height) return true;
    }
    return false;
}

// A mode change the display really makes: X11 with the mode in RandR's list. XWayland lists
// modes too (its outputs are named XWAYLAND0, ...), but only pretends to switch: the window stays
// desktop-sized. Wayland's modes are SDL's own emulation, a stretch.
static bool displayChangesModeTo(int width, int height) {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr || std::strcmp(driver, "x11") != 0) return false;
    const char* name = SDL_GetDisplayName(0);
    if (name != nullptr && std::strncmp(name, "XWAYLAND", 8) == 0) return false;
    return displayHasMode(width, height);
}

// Full screen at the desktop's own resolution needs only a desktop of a known size.
// NOTE: QUILLOX_REFUSE_DESKTOP_FULLSCREEN=1 makes this display refuse it, so that the tests can
// reach the viewer's question (use a window instead?) on servers that never refuse.
static bool displayTakesDesktopFullscreen(SDL_DisplayMode* desktop) {
    const char* refuse = SDL_getenv("QUILLOX_REFUSE_DESKTOP_FULLSCREEN");
    if (refuse != nullptr && std::strcmp(refuse, "1") == 0) {
        SDL_SetError("the display refuses full screen at its desktop resolution (QUILLOX_REFUSE_DESKTOP_FULLSCREEN)");
        return false;
    }
    return SDL_GetDesktopDisplayMode(0, desktop) == 0 && desktop->w > 0 && desktop->h > 0;
}

static void askForPixelFormat(int colorBits) {
    const bool sixteen = colorBits == 16;
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, sixteen ? 5 : 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, sixteen ? 6 : 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, sixteen ? 5 : 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    // The scenes draw with OpenGL 1.1 fixed function and immediate mode.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
}

static bool errorIsAboutVisuals() {
    const char* error = SDL_GetError();
    return std::strstr(error, "visual") != nullptr || std::strstr(error, "pixel format") != nullptr ||
           std::strstr(error, "EGL config") != nullptr;
}

// Where the next frame goes, for the drawable's size now.
static void aimAtDrawable() {
    int width = 0, height = 0;
    SDL_GL_GetDrawableSize(window, &width, &height);
    aimNextFrame(width, height);
}

static WindowStatus failOpen(WindowStatus status) {
    // The caller reports the failure; restore the desktop before it does.
    char reason[512];
    std::snprintf(reason, sizeof reason, "%s", SDL_GetError());
    closeRenderWindow();
    if (window != nullptr) {
        SDL_DestroyWindow(window);
        window = nullptr;
    }
    SDL_SetError("%s", reason);
    return status;
}

// NOTE: the show's clock is the music, so pacing changes only how many frames are drawn, never
// what a frame at a given music time shows. A driver without any swap control keeps whatever it
// does by default; that is not an error.
static SwapPacing chooseSwapPacing(bool syncToDisplay) {
    if (syncToDisplay) {
        if (SDL_GL_SetSwapInterval(-1) == 0) return SwapPacing::AdaptiveDisplay;
        if (SDL_GL_SetSwapInterval(1) == 0) return SwapPacing::Display;
    }
    SDL_GL_SetSwapInterval(0);
    return SwapPacing::Unpaced;
}

WindowStatus openRenderWindow(const WindowRequest& request) {
    if (!startVideo(request.offscreen)) return WindowStatus::NoVideo;

    const bool fullscreen = request.fullscreen && !offscreenVideo;
    const bool modeChange =
        fullscreen && !request.keepDesktopMode && displayChangesModeTo(request.width, request.height);
    SDL_DisplayMode desktop{};
    if (fullscreen && !modeChange && !displayTakesDesktopFullscreen(&desktop)) return WindowStatus::NoFullscreenMode;
    // NOTE: a desktop-sized full-screen window is made at the desktop's size from the start: an X
    // server with no window manager (a kiosk) never resizes it, though SDL believes it did.
    const int windowWidth = fullscreen && !modeChange ? desktop.w : request.width;
    const int windowHeight = fullscreen && !modeChange ? desktop.h : request.height;

    askForPixelFormat(request.colorBits);
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
    // Pixels, not points: on a scaled desktop the drawable is larger than the window's size.
    if (!offscreenVideo) flags |= SDL_WINDOW_ALLOW_HIGHDPI;
    if (modeChange) flags |= SDL_WINDOW_FULLSCREEN;
    else if (fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    else flags |= SDL_WINDOW_RESIZABLE;
    window = SDL_CreateWindow(request.title, 0, 0, windowWidth, windowHeight, flags);
    if (window == nullptr) {
        if (fullscreen && !modeChange && !errorIsAboutVisuals()) return failOpen(WindowStatus::NoFullscreenMode);
        return failOpen(errorIsAboutVisuals() ? WindowStatus::NoPixelFormat : WindowStatus::NoWindow);
    }

    if (modeChange) {
        SDL_DisplayMode mode{};
        mode.w = request.width;
        mode.h = request.height;
        if (SDL_SetWindowDisplayMode(window, &mode) != 0) return failOpen(WindowStatus::NoWindow);
        displayModeChanged = true;
    }
    if (fullscreen) {
        desktopFullscreen = !modeChange;
        SDL_ShowCursor(SDL_DISABLE);
        cursorHidden = true;
    }

    context = SDL_GL_CreateContext(window);
    if (context == nullptr)
        return failOpen(errorIsAboutVisuals() ? WindowStatus::NoPixelFormat : WindowStatus::NoContext);
    if (SDL_GL_MakeCurrent(window, context) != 0) return failOpen(WindowStatus::NoCurrentContext);
    pacing = chooseSwapPacing(request.syncToDisplay && !offscreenVideo);

    SDL_ShowWindow(window);
    SDL_RaiseWindow(window);
    // Offscreen windows always have their exact size: nothing to keep in shape there.
    if (!offscreenVideo) {
        startPillarbox(request.width, request.height);
        aimAtDrawable();
    }
    return WindowStatus::Ready;
}

bool closeRenderWindow() {
    if ((displayModeChanged || desktopFullscreen) && window != nullptr) {
        // Off the screen first, in one step: leaving full screen while still shown would show the
        // window, for a frame or more, at the chosen size (XWayland did, at 800x600). Leaving it
        // on the hidden window then hands the display back its desktop mode with nothing to show.
        SDL_HideWindow(window);
        if (displayModeChanged) SDL_SetWindowFullscreen(window, 0);
        displayModeChanged = false;
        desktopFullscreen = false;
    }
    if (cursorHidden) {
        SDL_ShowCursor(SDL_ENABLE);
        cursorHidden = false;
    }
    bool released = true;
    if (context != nullptr) {
        if (!offscreenVideo && SDL_GL_GetCurrentContext() == context) stopPillarbox();
        if (SDL_GL_MakeCurrent(window, nullptr) != 0) released = false;
        SDL_GL_DeleteContext(context);
        context = nullptr;
    }
    pacing = SwapPacing::Unpaced;
    return released;
}

bool renderWindowIsOpen() { return context != nullptr; }

SwapPacing swapPacing() { return pacing; }

void presentFrame() {
    // NOTE: offscreen, nothing ever waits for a frame to finish, so Mesa queues the work of every
    // frame drawn: a whole-show screenshot grew past 2 GB. Finishing each frame bounds memory at
    // one frame's work and is faster too. On screen the swap itself paces the queue.
    if (offscreenVideo) {
        glFinish();
        SDL_GL_SwapWindow(window);
        return;
    }
    int width = 0, height = 0;
    SDL_GL_GetDrawableSize(window, &width, &height);
    finishFrame(width, height);
    SDL_GL_SwapWindow(window);
    // A size that changed without an event (moved to a screen of another scale) is caught here.
    aimAtDrawable();
}

unsigned prepareFrameRead() { return GL_BACK; }

// ---- events ------------------------------------------------------------------------------------

static Message translate(const SDL_Event& event) {
    switch (event.type) {
    case SDL_QUIT:
        return Message::Close;
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) return Message::Close;
        // Resized, maximised, made full screen by the compositor: the next frame is aimed anew.
        if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED && context != nullptr && !offscreenVideo)
            aimAtDrawable();
        return Message::Other;
    case SDL_KEYDOWN:
        if (event.key.keysym.sym == SDLK_ESCAPE) return Message::KeyEscape;
        if (event.key.keysym.sym == SDLK_SPACE) return Message::KeySpace;
        return Message::Other;
    default:
        return Message::Other;
    }
}

Message takeMessage() {
    SDL_Event event;
    if (videoStarted && SDL_PollEvent(&event) != 0) return translate(event);
    int pending = pendingQuitRequests.load();
    while (pending > 0) {
        if (pendingQuitRequests.compare_exchange_weak(pending, pending - 1)) return Message::Quit;
    }
    return Message::None;
}

void postQuitRequest() { pendingQuitRequests.fetch_add(1); }

// ---- message boxes -----------------------------------------------------------------------------

static Uint32 boxFlags(BoxIcon icon) {
    switch (icon) {
    case BoxIcon::Warning: return SDL_MESSAGEBOX_WARNING;
    case BoxIcon::Stop: return SDL_MESSAGEBOX_ERROR;
    case BoxIcon::Information: return SDL_MESSAGEBOX_INFORMATION;
    case BoxIcon::None: break;
    }
    return 0;
}

// NOTE: SDL turns SIGINT and SIGTERM into a quit event that nobody reads while a box waits for
// its answer, and on X11 it shows the box from a forked child process it waits for. So while a
// box is up, a signal takes the box's process down (the box closes), SDL's wait returns, and the
// program ends there as an interrupted run ends: display mode and cursor restored, status 130.
// Should no box process be found (a box SDL draws in-process), the signal ends the program at
// once, as it would without any handler.
static char boxChildrenPath[64];   // the main thread's children, written before any box is shown
static volatile sig_atomic_t boxInterrupted = 0;

extern "C" void endWhileBoxShown(int signalNumber) {
    // Only async-signal-safe calls: open, read, close, kill, sigaction, raise.
    bool closedBox = false;
    const int list = open(boxChildrenPath, O_RDONLY | O_CLOEXEC);
    if (list >= 0) {
        char text[256];
        const ssize_t got = read(list, text, sizeof text);
        close(list);
        pid_t child = 0;
        for (ssize_t i = 0; i <= got; ++i) {
            if (i < got && text[i] >= '0' && text[i] <= '9') {
                child = child * 10 + (text[i] - '0');
                continue;
            }
            if (child > 0 && kill(child, SIGKILL) == 0) closedBox = true;
            child = 0;
        }
    }
    if (closedBox) {
        stopSignal = signalNumber;
        boxInterrupted = 1;
        return;
    }
    struct sigaction defaultAction {};
    defaultAction.sa_handler = SIG_DFL;
    sigaction(signalNumber, &defaultAction, nullptr);
    raise(signalNumber);
}

static int showBoxEndingOnSignal(const SDL_MessageBoxData& box, int* pressed) {
    std::snprintf(boxChildrenPath, sizeof boxChildrenPath, "/proc/%d/task/%d/children", static_cast<int>(getpid()),
                  static_cast<int>(getpid()));
    struct sigaction ending {};
    ending.sa_handler = endWhileBoxShown;
    sigemptyset(&ending.sa_mask);
    // What was there goes back after the box; an ignored signal is left alone (as above).
    struct sigaction interruptBefore {}, terminateBefore {};
    sigaction(SIGINT, nullptr, &interruptBefore);
    sigaction(SIGTERM, nullptr, &terminateBefore);
    handleUnlessIgnored(SIGINT, ending, nullptr);
    handleUnlessIgnored(SIGTERM, ending, nullptr);
    const int shown = SDL_ShowMessageBox(&box, pressed);
    sigaction(SIGINT, &interruptBefore, nullptr);
    sigaction(SIGTERM, &terminateBefore, nullptr);
    if (boxInterrupted != 0) {
        // Nothing of the show runs while a box is up (the music starts after the last box of
        // loading), so ending here leaves only the display and the window system to put back.
        std::fprintf(stderr, "quillox: interrupted while a message box was shown\n");
        closeRenderWindow();
        SDL_Quit();
        std::exit(130);
    }
    return shown;
}

bool showMessageBox(const char* caption, const char* text, BoxIcon icon, BoxButtons buttons) {
    if (!offscreenVideo && SDL_getenv("DISPLAY") != nullptr) {
        SDL_MessageBoxButtonData yesNo[2] = {
            {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 1, "Yes"},
            {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, "No"},
        };
        SDL_MessageBoxButtonData ok[1] = {
            {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 1, "OK"},
        };
        SDL_MessageBoxData box{};
        box.flags = boxFlags(icon);
        box.window = nullptr;
        box.title = caption;
        box.message = text;
        box.numbuttons = buttons == BoxButtons::YesNo ? 2 : 1;
        box.buttons = buttons == BoxButtons::YesNo ? yesNo : ok;
        int pressed = 0;
        const int shown = showBoxEndingOnSignal(box, &pressed);
        if (shown == 0) return pressed == 1;
    }
    // No display to ask: say it where a headless run can see it, and take the safe answer.
    std::fprintf(stderr, "%s: %s\n", caption, text);
    return buttons == BoxButtons::Ok;
}

// ---- OpenGL entry points -----------------------------------------------------------------------

GlProc findGlProc(const char* name) {
    if (glProcLookupOverride != nullptr) return glProcLookupOverride(name);
    return reinterpret_cast<GlProc>(SDL_GL_GetProcAddress(name));
}

void overrideGlProcLookup(GlProcLookup lookup) { glProcLookupOverride = lookup; }

// ---- high-resolution counter -------------------------------------------------------------------

bool counterFrequency(std::uint64_t* countsPerSecond) {
    *countsPerSecond = SDL_GetPerformanceFrequency();
    return *countsPerSecond != 0;
}

bool counterRead(std::uint64_t* count) {
    *count = SDL_GetPerformanceCounter();
    return true;
}

} // namespace quillox
