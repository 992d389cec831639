// demo.h - the top of the program: start-up, loading, the frame loop and shutdown.
//
// runProgram() is main(): it reads the command line, asks the viewer (or takes the command
// line's settings), opens the window, loads, runs frames until Escape or close, and releases
// everything in order. The same frame loop runs live (frame timer and music clock) or on a fixed
// step with no window on screen, for screenshots and capture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "app/command_line.h"
#include "app/trace.h"   // the steps of start-up and shutdown are traced
#include "platform/platform.h"

namespace quillox {

// A run on a fixed step: frame k shows music time k / fps, with elapsedTime k / fps.
struct FixedStepRun {
    FrameRate fps;
    std::int64_t firstFrame = 0;   // the clocks of frame k are those of frame firstFrame + k
    std::int64_t frameCount = 1;   // frames 0 .. frameCount - 1 are drawn
    // Called after each frame is drawn and before it is presented; false stops the run as failed.
    std::function<bool(std::int64_t frame)> afterFrame;
};

// What the frame loop saw, for the caller's exit status and for tests.
struct ShowResult {
    std::int64_t framesDrawn = 0;
    bool failed = false;        // afterFrame refused a frame
    bool interrupted = false;   // Escape, a window close, or SIGINT/SIGTERM (which arrive as a close)
};

int runProgram(int argc, const char* const* argv);

// Reads the frame just drawn (the back buffer, before it is presented) as tightly packed RGB rows,
// bottom row first, into rgb; with a pixel pack buffer bound, rgb is the offset into that buffer.
void readBackFrame(int width, int height, void* rgb);
// The bytes of one frame as readBackFrame() packs it.
inline std::size_t rgbFrameBytes(int width, int height) {
    return static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3;
}

void loadDemo();
// The message box a show at colorBits per pixel opens with before its window, on the desktop and
// on the page alike (the page asks the module for it); nullptr when that depth needs none.
struct BoxText {
    const char* caption;
    const char* text;
};
const BoxText* depthWarning(int colorBits);
// The viewer's show, started on the live clocks (the music as heard, the performance counter): the
// window at windowWidth x windowHeight with demoSettings' depth and full screen, waiting for the
// display's refresh unless syncToDisplay is false (--no-vsync), then loading. False when the
// window could not be made (the viewer has been told). The desktop's window is the chosen
// resolution; a browser's is the canvas's drawing buffer, paced by the browser's animation frames
// whatever syncToDisplay says. The caller then turns the frame loop and ends with shutDownDemo().
bool startLiveShow(int windowWidth, int windowHeight, bool syncToDisplay = true);
// What loading makes in the rendering context (the scenes' pictures, the model's textures, the red
// texture every scene starts with), made again from the data in memory and files: for a browser
// whose context was lost and restored. What the scenes move from frame to frame stays.
void loadDemoGraphics();
// For runs with no window on screen: takes every pending message and says whether loading asked to
// quit (no music, no multitexturing), so there is no show to run. Window events before the request
// are of no use offscreen and are dropped with it.
bool loadingAskedToQuit();
// Takes one pending message and does with it what the show does (Escape and close end the run,
// Space replays the sample, a quit request stops the loop); returns it, Message::None when the
// queue was empty. The frame loop drains the queue through it before a frame.
Message takeShowMessage();
// One frame of the show, the same on every platform: publishes the clocks (on a fixed step, those
// of frame `frame`), draws the timeline, hands the frame to the run's afterFrame and presents it.
// The desktop loop calls it when no message is pending; a browser calls it once per animation
// frame. False when afterFrame refused the frame (the run has failed).
bool stepFrame(const FixedStepRun* fixedStep, std::int64_t frame);
// The desktop's live show times each frame for when it is seen (timing/frame_lead.h), and for a
// sound chain that adds avOffsetSeconds of its own (--av-offset). Before startLiveShow().
void leadLiveFrames(double avOffsetSeconds);
// Whether a live frame has room for one more of the later scenes' warm-up draws (scenes.h): the
// frame before was busy busySeconds (from its start to its swap), the dearest draw yet took
// drawSeconds, and frames come periodSeconds apart (0 while that is not known: no room). Unpaced
// swaps leave at least a 60 Hz display's interval.
bool warmUpFitsFrame(double busySeconds, double drawSeconds, double periodSeconds, bool unpaced);
// One turn of the frame loop: every pending message first (Escape and a close end the run and
// count as interrupted), then one frame unless the run is over; a fixed-step run is over after its
// last frame. Adds to *result; false once the run is over. runFrameLoop() turns it while the show
// runs; a browser turns it once per animation frame.
bool turnFrameLoop(const FixedStepRun* fixedStep, ShowResult* result);
// Runs frames while demoSettings.running; with a fixed-step run, until its last frame.
ShowResult runFrameLoop(const FixedStepRun* fixedStep);
void shutDownDemo();

} // namespace quillox
