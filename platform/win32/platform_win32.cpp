// platform_win32.cpp - the window, WGL context, messages, boxes and counter on Win32.
//
// Notes for readers coming from other Win32 GL programs:
// - The window is made the classic way: class "OpenGL" with its own DC, the display mode changed
//   before the window exists (full screen), a 16-bit depth buffer in the pixel format, and the
//   viewport left as the context first gets it. The desktop's mode comes back on every way out:
//   closeRenderWindow, a failed open, the console's Ctrl-C or close, a crash, exit(), abort()
//   and std::terminate, around a message box, and while the viewer has switched away from a
//   full-screen show (it returns when they come back). A mode the display refuses, or a viewer
//   who asks to keep the desktop's (--fullscreen-desktop), gives a borderless window over the
//   whole desktop at its own mode instead, the picture centred in it: the mode is then never
//   touched, so there is nothing to put back.
// - Offscreen runs (screenshot, benchmark, capture) draw into a pbuffer or a framebuffer object
//   (offscreen_win32.cpp), with a small hidden window's context; into a hidden window of the
//   asked size only where the driver has neither.
// - Messages: the window procedure turns what the show cares about into our Message values in a
//   small queue; takeMessage() pumps the system's queue only while ours is empty. Quit requests
//   are an atomic count, delivered when both queues are empty (the last message of a run).
// - The program is a window program (no console of its own). Started from a console, it writes
//   its output there; started with its output redirected, it writes where it was sent.
//
// Threads: main thread, except postQuitRequest() and the console's control handler.
#include "platform/platform.h"
#include "platform/pillarbox.h"
#include "platform/win32/win32_internal.h"

#include <windows.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <cstring>
#include <string>

namespace quillox {

namespace {

constexpr char windowClassName[] = "OpenGL";

HINSTANCE moduleHandle = nullptr;
HWND windowHandle = nullptr;
HDC deviceContext = nullptr;
HGLRC renderContext = nullptr;
bool classRegistered = false;
bool offscreenWindow = false;
std::atomic<bool> displayModeChanged{false};   // read by the console handler and the crash filter
bool fullscreenWanted = false;                 // the window is a full-screen one
bool desktopFullscreen = false;   // full screen at the desktop's own mode: refused, or the viewer's wish
DEVMODEA fullscreenMode{};
bool cursorHidden = false;
SwapPacing pacing = SwapPacing::Unpaced;
std::string lastError = "no error";
GlProcLookup glProcLookupOverride = nullptr;
HMODULE openglLibrary = nullptr;

std::atomic<int> pendingQuitRequests{0};
std::atomic<int> stopSignal{0};
std::atomic<bool> closeRequestedBySignal{false};

// The window procedure's findings, waiting for takeMessage().
constexpr int messageQueueSize = 64;
Message queuedMessages[messageQueueSize];
int queueFirst = 0;
int queueCount = 0;

void queueMessage(Message message) {
    if (queueCount == messageQueueSize) return;   // the show reads every frame; a flood is noise
    queuedMessages[(queueFirst + queueCount) % messageQueueSize] = message;
    ++queueCount;
}

bool takeQueuedMessage(Message* message) {
    if (queueCount == 0) return false;
    *message = queuedMessages[queueFirst];
    queueFirst = (queueFirst + 1) % messageQueueSize;
    --queueCount;
    return true;
}

void rememberError(const char* what) {
    lastError = std::string(what) + ": " + systemMessage(GetLastError());
}

// ---- the desktop's display mode ----------------------------------------------------------------

// Safe from any thread: the console handler and the crash filter call it too.
void restoreDesktopMode() {
    if (displayModeChanged.exchange(false)) ChangeDisplaySettingsA(nullptr, 0);
}

void restoreDesktopModeAtExit() { restoreDesktopMode(); }

// abort() (an uncaught exception ends in it, and so does a failed assertion) skips exit()'s
// handlers: the mode goes back here, then the signal's own handling ends the process.
void restoreDesktopModeOnAbort(int signal) {
    restoreDesktopMode();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

[[noreturn]] void restoreDesktopModeOnTerminate() {
    restoreDesktopMode();
    std::abort();
}

// Every way out puts the desktop's mode back, not only closeRenderWindow: exit() from anywhere
// (a failed counter), abort() and std::terminate. Set up once, the first time the mode changes.
void restoreDesktopModeOnEveryExit() {
    static bool registered = false;
    if (registered) return;
    registered = true;
    std::atexit(restoreDesktopModeAtExit);
    std::signal(SIGABRT, restoreDesktopModeOnAbort);
    std::set_terminate(restoreDesktopModeOnTerminate);
}

bool enterFullscreenMode() {
    restoreDesktopModeOnEveryExit();
    if (ChangeDisplaySettingsA(&fullscreenMode, CDS_FULLSCREEN) != DISP_CHANGE_SUCCESSFUL) return false;
    displayModeChanged = true;
    return true;
}

void hideCursor(bool hide) {
    if (hide == cursorHidden) return;
    ShowCursor(hide ? FALSE : TRUE);
    cursorHidden = hide;
}

// Alt-Tab away from a full-screen show gives the viewer their desktop back; coming back puts the
// show's mode back. The music (the show's clock) plays on meanwhile.
void followActivation(bool active) {
    if (!fullscreenWanted || desktopFullscreen || windowHandle == nullptr) return;
    if (!active && displayModeChanged) {
        restoreDesktopMode();
        hideCursor(false);
        ShowWindow(windowHandle, SW_MINIMIZE);
    } else if (active && !displayModeChanged) {
        if (enterFullscreenMode()) {
            ShowWindow(windowHandle, SW_RESTORE);
            SetWindowPos(windowHandle, HWND_TOP, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
            hideCursor(true);
        }
    }
}

// ---- the window procedure ------------------------------------------------------------------------

LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CLOSE:
        queueMessage(Message::Close);   // the show shuts down in order; the window goes with the process
        return 0;
    case WM_KEYDOWN:
        if (wParam == VK_ESCAPE) queueMessage(Message::KeyEscape);
        else if (wParam == VK_SPACE) queueMessage(Message::KeySpace);
        else queueMessage(Message::Other);
        return 0;
    case WM_ACTIVATEAPP:
        followActivation(wParam != FALSE);
        return 0;
    case WM_SYSCOMMAND:
        // No screen saver or monitor power-down in the middle of a full-screen show.
        if (fullscreenWanted && ((wParam & 0xFFF0) == SC_SCREENSAVE || (wParam & 0xFFF0) == SC_MONITORPOWER)) return 0;
        break;
    case WM_ERASEBKGND:
        return 1;   // GL paints every pixel; an erase would only flicker
    default:
        break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// ---- process-wide set-up: console, Ctrl-C, crashes -----------------------------------------------

// Ctrl-C and Ctrl-Break stop the show in order, as SIGINT does on Linux; closing the console or
// logging off kills us once this returns, so the display mode is put back here first.
BOOL WINAPI onConsoleControl(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
        if (stopSignal.load() == 0) stopSignal = SIGINT;
        closeRequestedBySignal = true;
        return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        if (stopSignal.load() == 0) stopSignal = SIGTERM;
        closeRequestedBySignal = true;
        restoreDesktopMode();
        return TRUE;
    default:
        return FALSE;
    }
}

LONG WINAPI onCrash(EXCEPTION_POINTERS*) {
    restoreDesktopMode();
    return EXCEPTION_CONTINUE_SEARCH;
}

bool handleIsUsable(DWORD which) {
    const HANDLE handle = GetStdHandle(which);
    return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

// A window program started from a console has no standard handles: write into that console.
void attachToParentConsole() {
    if (handleIsUsable(STD_OUTPUT_HANDLE) || handleIsUsable(STD_ERROR_HANDLE)) return;
    if (AttachConsole(ATTACH_PARENT_PROCESS) == 0) return;
    // NOTE: freopen, not freopen_s: msvcrt has the latter only from Vista on.
    if (std::freopen("CONOUT$", "w", stdout) == nullptr) return;
    if (std::freopen("CONOUT$", "w", stderr) == nullptr) return;
}

struct ProcessSetUp {
    ProcessSetUp() {
        attachToParentConsole();
        SetConsoleCtrlHandler(onConsoleControl, TRUE);
        SetUnhandledExceptionFilter(onCrash);
        moduleHandle = GetModuleHandleA(nullptr);
    }
};
const ProcessSetUp processSetUp;

// ---- window and context, step by step ------------------------------------------------------------

bool registerWindowClass() {
    if (classRegistered) return true;
    WNDCLASSA windowClass{};
    windowClass.style = CS_HREDRAW | CS_VREDRAW | CS_OWNDC;
    windowClass.lpfnWndProc = windowProc;
    windowClass.hInstance = moduleHandle;
    // The program's own icon (quillox.rc), Windows' generic one where a build has none.
    windowClass.hIcon = LoadIconA(moduleHandle, MAKEINTRESOURCEA(1));
    if (windowClass.hIcon == nullptr) windowClass.hIcon = LoadIconA(nullptr, IDI_WINLOGO);
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.lpszClassName = windowClassName;
    classRegistered = RegisterClassA(&windowClass) != 0;
    if (!classRegistered) rememberError("the window class could not be registered");
    return classRegistered;
}

HWND createWindow(const WindowRequest& request, bool fullscreen) {
    const DWORD style = fullscreen || request.offscreen ? WS_POPUP : WS_OVERLAPPEDWINDOW;
    const DWORD extendedStyle = fullscreen || request.offscreen ? WS_EX_APPWINDOW : WS_EX_APPWINDOW | WS_EX_WINDOWEDGE;
    RECT rectangle{0, 0, request.width, request.height};
    // Full screen in the desktop's own mode: a borderless window over the whole primary screen.
    if (desktopFullscreen) rectangle = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    AdjustWindowRectEx(&rectangle, style, FALSE, extendedStyle);
    const HWND window = CreateWindowExA(extendedStyle, windowClassName, request.title,
                                        style | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, 0, rectangle.right - rectangle.left,
                                        rectangle.bottom - rectangle.top, nullptr, nullptr, moduleHandle, nullptr);
    if (window == nullptr) rememberError("the window could not be created");
    return window;
}

PIXELFORMATDESCRIPTOR pixelFormatFor(int colorBits) {
    PIXELFORMATDESCRIPTOR format{};
    format.nSize = sizeof format;
    format.nVersion = 1;
    format.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    format.iPixelType = PFD_TYPE_RGBA;
    format.cColorBits = static_cast<BYTE>(colorBits == 16 ? 16 : 32);
    format.cDepthBits = 16;
    format.iLayerType = PFD_MAIN_PLANE;
    return format;
}

WindowStatus makeContext(int colorBits) {
    deviceContext = GetDC(windowHandle);
    if (deviceContext == nullptr) {
        rememberError("the window has no device context");
        return WindowStatus::NoDeviceContext;
    }
    const PIXELFORMATDESCRIPTOR format = pixelFormatFor(colorBits);
    const int chosen = ChoosePixelFormat(deviceContext, &format);
    if (chosen == 0) {
        rememberError("no pixel format matches");
        return WindowStatus::NoPixelFormat;
    }
    if (SetPixelFormat(deviceContext, chosen, &format) == 0) {
        rememberError("the pixel format could not be set");
        return WindowStatus::PixelFormatRefused;
    }
    renderContext = wglCreateContext(deviceContext);
    if (renderContext == nullptr) {
        rememberError("no OpenGL context could be created");
        return WindowStatus::NoContext;
    }
    if (wglMakeCurrent(deviceContext, renderContext) == 0) {
        rememberError("the OpenGL context could not be made current");
        return WindowStatus::NoCurrentContext;
    }
    return WindowStatus::Ready;
}

using SwapIntervalProc = BOOL(WINAPI*)(int interval);
using ExtensionsStringProc = const char*(WINAPI*)();

bool driverOffers(const char* extension) {
    const auto extensions = reinterpret_cast<ExtensionsStringProc>(findGlProc("wglGetExtensionsStringEXT"));
    const char* list = extensions != nullptr ? extensions() : nullptr;
    return list != nullptr && std::strstr(list, extension) != nullptr;
}

// NOTE: the show's clock is the music, so pacing changes only how many frames are drawn, never
// what a frame at a given music time shows. A driver without swap control keeps its default.
SwapPacing chooseSwapPacing(bool syncToDisplay) {
    const auto setInterval = reinterpret_cast<SwapIntervalProc>(findGlProc("wglSwapIntervalEXT"));
    if (setInterval == nullptr) return SwapPacing::Unpaced;
    if (syncToDisplay) {
        if (driverOffers("WGL_EXT_swap_control_tear") && setInterval(-1) != 0) return SwapPacing::AdaptiveDisplay;
        if (setInterval(1) != 0) return SwapPacing::Display;
    }
    setInterval(0);
    return SwapPacing::Unpaced;
}

// Where the next frame goes, for the client area's size now (pillarbox.h).
void aimAtClientArea() {
    RECT client{};
    GetClientRect(windowHandle, &client);
    aimNextFrame(client.right, client.bottom);
}

// Everything openRenderWindow made, desktop mode included, is undone.
void destroyRenderWindow() {
    closeRenderWindow();
    if (windowHandle != nullptr) {
        DestroyWindow(windowHandle);
        windowHandle = nullptr;
        deviceContext = nullptr;
    }
}

// The headless runs' window: small, never shown, its context drawing into an offscreen target;
// at the asked size only when the target is the window itself.
WindowStatus openOffscreenWindow(const WindowRequest& request) {
    WindowRequest small = request;
    small.width = small.height = 64;
    windowHandle = createWindow(small, false);
    if (windowHandle == nullptr) return WindowStatus::NoWindow;
    WindowStatus status = makeContext(request.colorBits);
    if (status != WindowStatus::Ready) return status;
    if (openOffscreenTarget(deviceContext, request.width, request.height, request.colorBits) != OffscreenKind::HiddenWindow)
        return WindowStatus::Ready;
    // A pixel format is set once per window: the fallback is a window of its own.
    wglMakeCurrent(nullptr, nullptr);
    wglDeleteContext(renderContext);
    renderContext = nullptr;
    DestroyWindow(windowHandle);
    windowHandle = createWindow(request, false);
    if (windowHandle == nullptr) return WindowStatus::NoWindow;
    return makeContext(request.colorBits);
}

WindowStatus failOpen(WindowStatus status) {
    // The caller reports the failure; the desktop comes back before it does.
    const std::string reason = lastError;
    destroyRenderWindow();
    lastError = reason;
    return status;
}

} // namespace

// ---- window and OpenGL context ---------------------------------------------------------------

const char* platformError() { return lastError.c_str(); }

WindowStatus openRenderWindow(const WindowRequest& request) {
    if (windowHandle != nullptr) destroyRenderWindow();   // one window at a time
    if (!registerWindowClass()) return WindowStatus::NoVideo;

    offscreenWindow = request.offscreen;
    if (request.offscreen) {
        const WindowStatus status = openOffscreenWindow(request);
        if (status != WindowStatus::Ready) return failOpen(status);
        pacing = chooseSwapPacing(false);
        return WindowStatus::Ready;
    }
    const bool fullscreen = request.fullscreen && !request.offscreen;
    if (fullscreen) {
        fullscreenMode = DEVMODEA{};
        fullscreenMode.dmSize = sizeof fullscreenMode;
        fullscreenMode.dmPelsWidth = static_cast<DWORD>(request.width);
        fullscreenMode.dmPelsHeight = static_cast<DWORD>(request.height);
        fullscreenMode.dmBitsPerPel = static_cast<DWORD>(request.colorBits);
        fullscreenMode.dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT;
        // A mode the display refuses, or one the viewer would rather not have: the desktop's own,
        // the picture centred in it (pillarbox.h). The question whether to use a window comes only
        // when the desktop's size is unknown.
        desktopFullscreen = request.keepDesktopMode || !enterFullscreenMode();
        if (desktopFullscreen && (GetSystemMetrics(SM_CXSCREEN) <= 0 || GetSystemMetrics(SM_CYSCREEN) <= 0)) {
            desktopFullscreen = false;
            lastError = request.keepDesktopMode
                            ? std::string("the desktop's size is not known")
                            : "the display cannot take " + std::to_string(request.width) + "x" +
                                  std::to_string(request.height) + " at " + std::to_string(request.colorBits) +
                                  " bits per pixel";
            return WindowStatus::NoFullscreenMode;
        }
        fullscreenWanted = true;
        hideCursor(true);
    }

    windowHandle = createWindow(request, fullscreen);
    if (windowHandle == nullptr) return failOpen(WindowStatus::NoWindow);
    const WindowStatus status = makeContext(request.colorBits);
    if (status != WindowStatus::Ready) return failOpen(status);
    pacing = chooseSwapPacing(request.syncToDisplay && !request.offscreen);

    if (!request.offscreen) {
        ShowWindow(windowHandle, SW_SHOW);
        SetForegroundWindow(windowHandle);
        SetFocus(windowHandle);
        startPillarbox(request.width, request.height);
        aimAtClientArea();
    }
    return WindowStatus::Ready;
}

bool closeRenderWindow() {
    if (renderContext != nullptr && !offscreenWindow && wglGetCurrentContext() == renderContext) stopPillarbox();
    fullscreenWanted = false;
    desktopFullscreen = false;
    restoreDesktopMode();
    hideCursor(false);
    bool released = true;
    closeOffscreenTarget();   // with the window's context still current
    if (renderContext != nullptr) {
        // A pbuffer's context was current until closeOffscreenTarget: then none is.
        if (wglGetCurrentContext() != nullptr && wglMakeCurrent(nullptr, nullptr) == 0) released = false;
        if (wglDeleteContext(renderContext) == 0) released = false;
        renderContext = nullptr;
    }
    if (windowHandle != nullptr && !offscreenWindow) ShowWindow(windowHandle, SW_HIDE);
    pacing = SwapPacing::Unpaced;
    return released;
}

bool renderWindowIsOpen() { return renderContext != nullptr; }

SwapPacing swapPacing() { return pacing; }

void presentFrame() {
    // NOTE: offscreen nothing is ever waited for: finishing each frame bounds the driver's queue
    // at one frame's work, as on Linux's offscreen runs. A framebuffer object has nothing to swap.
    if (offscreenWindow) {
        glFinish();
        if (offscreenTarget() == OffscreenKind::Framebuffer) return;
        const HDC pbufferDC = offscreenPbufferDC();
        SwapBuffers(pbufferDC != nullptr ? pbufferDC : deviceContext);
        return;
    }
    RECT client{};
    GetClientRect(windowHandle, &client);
    finishFrame(client.right, client.bottom);
    SwapBuffers(deviceContext);
    aimAtClientArea();   // resized or maximised since: the next frame goes where it fits
}

unsigned prepareFrameRead() { return readyOffscreenFrame(); }

// ---- events ------------------------------------------------------------------------------------

Message takeMessage() {
    Message message = Message::None;
    MSG systemMessage;
    while (!takeQueuedMessage(&message)) {
        if (closeRequestedBySignal.exchange(false)) return Message::Close;
        if (PeekMessageA(&systemMessage, nullptr, 0, 0, PM_REMOVE) == 0) break;
        if (systemMessage.message == WM_QUIT) {
            queueMessage(Message::Close);
            continue;
        }
        TranslateMessage(&systemMessage);
        DispatchMessageA(&systemMessage);
    }
    if (message != Message::None) return message;
    int pending = pendingQuitRequests.load();
    while (pending > 0) {
        if (pendingQuitRequests.compare_exchange_weak(pending, pending - 1)) return Message::Quit;
    }
    return Message::None;
}

void postQuitRequest() { pendingQuitRequests.fetch_add(1); }

int stopSignalReceived() { return stopSignal.load(); }

// ---- message boxes -----------------------------------------------------------------------------

bool showMessageBox(const char* caption, const char* text, BoxIcon icon, BoxButtons buttons) {
    if (offscreenWindow) {
        // A headless run has nobody to click: say it where its caller can see it, take the safe answer.
        std::fprintf(stderr, "%s: %s\n", caption, text);
        return buttons == BoxButtons::Ok;
    }
    UINT style = buttons == BoxButtons::YesNo ? MB_YESNO : MB_OK;
    switch (icon) {
    case BoxIcon::Warning: style |= MB_ICONEXCLAMATION; break;
    case BoxIcon::Stop: style |= MB_ICONSTOP; break;
    case BoxIcon::Information: style |= MB_ICONINFORMATION; break;
    case BoxIcon::None: break;
    }
    // A box during a full-screen show (a driver without multitexturing says so while loading)
    // comes up on the desktop, with its mode and the pointer back: not at the show's resolution,
    // behind a popup window, with no pointer to click it. The show's mode returns after it; if
    // the answer ends the show, closing the window puts the desktop back again.
    const bool fullscreenShow = displayModeChanged.load() && fullscreenWanted && windowHandle != nullptr;
    if (fullscreenShow) {
        restoreDesktopMode();
        hideCursor(false);
        ShowWindow(windowHandle, SW_MINIMIZE);
    }
    const int answer = MessageBoxA(nullptr, text, caption, style | MB_SETFOREGROUND | MB_TOPMOST);
    if (fullscreenShow && fullscreenWanted && !displayModeChanged.load() && enterFullscreenMode()) {
        ShowWindow(windowHandle, SW_RESTORE);
        SetWindowPos(windowHandle, HWND_TOP, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE);
        SetForegroundWindow(windowHandle);
        hideCursor(true);
    }
    if (answer == 0) {
        std::fprintf(stderr, "%s: %s\n", caption, text);
        return buttons == BoxButtons::Ok;
    }
    return answer == IDOK || answer == IDYES;
}

// ---- OpenGL entry points -----------------------------------------------------------------------

GlProc findGlProc(const char* name) {
    if (glProcLookupOverride != nullptr) return glProcLookupOverride(name);
    // wglGetProcAddress knows the driver's extensions; opengl32.dll itself exports OpenGL 1.1.
    // Some drivers answer 1, 2, 3 or -1 for "no such function" instead of null.
    const PROC proc = wglGetProcAddress(name);
    const auto value = reinterpret_cast<std::intptr_t>(proc);
    if (proc != nullptr && value != 1 && value != 2 && value != 3 && value != -1) return reinterpret_cast<GlProc>(proc);
    if (openglLibrary == nullptr) openglLibrary = GetModuleHandleA("opengl32.dll");
    return openglLibrary != nullptr ? reinterpret_cast<GlProc>(GetProcAddress(openglLibrary, name)) : nullptr;
}

void overrideGlProcLookup(GlProcLookup lookup) { glProcLookupOverride = lookup; }

// ---- high-resolution counter -------------------------------------------------------------------

bool counterFrequency(std::uint64_t* countsPerSecond) {
    LARGE_INTEGER frequency{};
    if (QueryPerformanceFrequency(&frequency) == 0 || frequency.QuadPart <= 0) return false;
    *countsPerSecond = static_cast<std::uint64_t>(frequency.QuadPart);
    return true;
}

bool counterRead(std::uint64_t* count) {
    LARGE_INTEGER now{};
    if (QueryPerformanceCounter(&now) == 0) return false;
    *count = static_cast<std::uint64_t>(now.QuadPart);
    return true;
}

} // namespace quillox
