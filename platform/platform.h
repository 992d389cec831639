// platform.h - the program's window onto the operating system.
//
// Everything the show needs from the machine goes through these few functions: one window with
// an OpenGL compatibility context, its event queue, message boxes, OpenGL entry points and a
// high-resolution counter. The implementation is platform_sdl.cpp. SDL, GTK and libvorbis are
// included only by files in platform/ (platform_sdl.cpp, audio_output_sdl.cpp and
// audio_codec_linux.cpp; dialog_gtk.cpp); portable code includes this header instead, and
// platform/dialog.h for dialogs (GTK's or Windows' own behind one interface).
//
// Threads: main thread only, except postQuitRequest(), which any thread may call.
#pragma once

#include <cstdint>
#include <string>

namespace quillox {

// ---- window and OpenGL context ---------------------------------------------------------------

struct WindowRequest {
    const char* title = "";
    int width = 800;
    int height = 600;
    int colorBits = 32;      // 16 asks for a 5-6-5 pixel format, anything else for 8-8-8
    bool fullscreen = false; // a real display-mode change to exactly width x height
    // With fullscreen: no mode change even where the display would make one; the window takes the
    // desktop's own resolution, borderless, the picture in the largest centred area of its shape.
    bool keepDesktopMode = false;
    bool offscreen = false;  // no window on screen: SDL's offscreen driver, Mesa through EGL
    bool syncToDisplay = false;  // swaps wait for the display's refresh; never offscreen
};

// How the window's swaps are paced, as the driver accepted it.
enum class SwapPacing {
    Unpaced,         // swap at once: as many frames as the machine can draw (may tear)
    Display,         // each swap waits for the display's next refresh
    AdaptiveDisplay, // waits for the refresh, but a late frame is shown at once instead of waiting
                     // a whole refresh more (a short tear rather than a stutter)
};

enum class WindowStatus {
    Ready,             // window shown, context current
    NoVideo,           // the video system could not start
    NoWindow,          // the window could not be created
    NoDeviceContext,   // the window gave no device context to draw on (Windows)
    NoPixelFormat,     // no GL visual with the asked colour and depth bits
    PixelFormatRefused,  // a matching pixel format was found but could not be set (Windows)
    NoContext,         // no OpenGL context could be created
    NoCurrentContext,  // the context could not be made current
    NoFullscreenMode,  // the display lists no mode of the asked size (nothing created yet)
};

// Opens the one window and makes its context current. On any failure everything made so far is
// released (display mode and cursor restored) before returning. platformError() says why.
WindowStatus openRenderWindow(const WindowRequest& request);

// Restores the desktop mode and cursor, releases the context. Safe without a window.
// Returns false when releasing the context failed (the caller reports it).
bool closeRenderWindow();

bool renderWindowIsOpen();
// The pacing of the open window's swaps; Unpaced without a window.
SwapPacing swapPacing();
void presentFrame();                 // swap the back buffer to the screen
// Readies the frame just drawn for reading back and names the colour buffer to read it from
// (glReadBuffer's argument): GL_BACK, or the colour attachment of the framebuffer object a
// headless run draws into (Windows, where it may first be turned upright).
unsigned prepareFrameRead();
const char* platformError();         // the underlying library's last error text, never null

// ---- events ------------------------------------------------------------------------------------

enum class Message {
    None,
    Quit,        // a quit request posted by postQuitRequest()
    Close,       // the viewer closed the window
    KeyEscape,   // key-downs, key repeat included
    KeySpace,
    Other,       // anything the show does not handle
};

// Takes one message from the queue without waiting; Message::None when the queue is empty.
Message takeMessage();
// Posts a quit request to the queue; thread-safe.
void postQuitRequest();
// The signal (SIGINT or SIGTERM) that asked the program to stop once the window system was up, or
// 0. Such a signal also arrives as a Close message, but a message can be taken and dropped while
// loading; this stays, so a run stopped by a signal never goes on to report success.
int stopSignalReceived();

// ---- message boxes -----------------------------------------------------------------------------

enum class BoxIcon { Warning, Stop, Information, None };
enum class BoxButtons { Ok, YesNo };

// Shows a modal box. Returns true for OK or Yes. Without a display, caption and text go to
// standard error and a Yes/No question is answered No.
bool showMessageBox(const char* caption, const char* text, BoxIcon icon, BoxButtons buttons);

// ---- OpenGL entry points -----------------------------------------------------------------------

using GlProc = void (*)();
// Address of an OpenGL function of the current context; null when the driver lacks it.
GlProc findGlProc(const char* name);
// For tests: replaces the lookup (null restores the real one).
using GlProcLookup = GlProc (*)(const char* name);
void overrideGlProcLookup(GlProcLookup lookup);

// ---- high-resolution counter -------------------------------------------------------------------

// Counts per second of the monotonic counter; false when the counter is unusable.
bool counterFrequency(std::uint64_t* countsPerSecond);
bool counterRead(std::uint64_t* count);

} // namespace quillox

namespace quillox {

// True when standard error is a terminal (progress lines are then rewritten in place).
bool standardErrorIsTerminal();

// Processor seconds (user and system) used so far by this process, all its threads, and the child
// processes it has waited for.
double processorSecondsUsed();

// The processors this process may actually run on: the affinity mask it was started with (taskset,
// a container's cpuset) and, on Linux, the cgroup's processor quota (cpu.max) of its own group and
// every group above it, rounded up. At least 1. std::thread::hardware_concurrency() counts the
// machine's processors whatever the process is allowed.
int usableProcessorCount();
// The whole processors a cgroup v2 cpu.max line ("QUOTA PERIOD", or "max PERIOD" for no limit)
// allows, rounded up; 0 when it sets no limit or cannot be read.
int processorsOfCpuMax(const std::string& line);

// A new directory that only this user can enter, under the system's place for temporary files
// ($TMPDIR, else /tmp); empty when it cannot be made. removeScratchDirectory deletes it once empty.
std::string makeScratchDirectory();
void removeScratchDirectory(const std::string& path);

} // namespace quillox
