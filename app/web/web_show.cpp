// web_show.cpp - the show in a web browser: the entry points the page calls.
//
// A browser page may not block, so the page owns the loop: it calls one of the starts, then one
// step per animation frame until the step says the show is over. Each step does what one turn of
// the desktop's loop does, through the same function (turnFrameLoop, app/demo.h): the pending
// messages, then one frame with the same clocks, timeline and pictures.
//
//   quilloxWebStartShow(w, h, bits, fullscreen, bufferW, bufferH)
//                                                  the viewer's show (the dialog's choices) drawn
//                                                  into a buffer of bufferW x bufferH: live
//                                                  clocks, music, keys
//   quilloxWebStepShow()                           one animation frame; 0 once the show is over, 2
//                                                  while it waits for a picture, 3 for the music
//                                                  (nothing drawn)
//   quilloxWebResizeShow(w, h)                     the drawing buffer follows the canvas on screen
//   quilloxWebRestoreGraphics()                    after a lost context came back: everything the
//                                                  show draws with made again from what it keeps
//   quilloxWebPostKey(key)                         a PageKey (Escape, Space), from touch or the page
//   quilloxWebPlaySilently()                       the audio never ran: go on on the page's clock
//   quilloxWebPreparePicture(id)                   once a picture has arrived: its mipmap levels
//                                                  made once for every show to come
//   quilloxWebAwaitPicture(id)                     a picture still on its way (its place made and
//                                                  registered): shows wait for it where it is drawn
//   quilloxWebGiveUpPicture(id)                    one that will never come: drawn untextured
//   quilloxWebPicturelessDraws()                   draws that sampled a picture still coming (0)
//   quilloxWebPrepareGraphics(bufferW, bufferH)    while loading: the WebGL context, a drawing
//                                                  buffer of the size expected and the program
//                                                  made once, so NINJA! finds them ready
//   quilloxWebStartWarmUp(bufferW, bufferH)        while loading: a silent run that draws one frame
//   quilloxWebStepWarmUp()                         at each of a few times of every scene, off screen,
//                                                  so that nothing the show draws is drawn for the
//                                                  first time at a cut; the step answers how many
//                                                  remain, then -(times left out: their pictures
//                                                  were still coming) - 1
//   quilloxWebStartFixedStep(w, h, num, den)       frames from music time 0 on a fixed step, silent
//   quilloxWebStepFixed(keepFrame, maxFrames)      draws up to maxFrames frames, stopping after
//                                                  frame keepFrame, whose pixels it keeps; -2 once
//                                                  the show has ended before that frame, -3 while
//                                                  the next frame waits for a picture
//   quilloxWebFramePixels()                        that frame: RGBA rows, bottom row first
//   quilloxWebStartBenchmark(w, h) / quilloxWebStepBenchmark(ms) / quilloxWebBenchmarkResult()
//   quilloxWebEndShow()                            shutdown, in the desktop's order
//
// Main thread only. Nothing here allocates per frame.
#include <GL/gl.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "app/benchmark.h"
#include "app/demo.h"
#include "app/offline_show.h"
#include "app/render_window.h"
#include "app/settings.h"
#include "assets/bitmap_texture.h"
#include "audio/music.h"
#include "platform/embedded_bitmaps.h"
#include "platform/platform.h"
#include "platform/web/web_stage.h"
#include "scenes/scene_pictures.h"
#include "scenes/scenes.h"
#include "timing/frame_timer.h"

namespace quillox {

namespace {

enum class Run { None, Live, Fixed, Benchmark, WarmUp };

Run run = Run::None;
ShowResult shown;
FixedStepRun fixedRun;
int frameWidth = 0;
int frameHeight = 0;
std::int64_t keepFrame = -1;
// NOTE: not a vector: a frame of 16384x16384 is a gigabyte, which a page may not be given, and
// that must be a message, not an abort.
std::unique_ptr<std::uint8_t[]> keptPixels;

// ---- a start that does not hold the page up -----------------------------------------------------
// NOTE: NINJA!'s click must not hold the page for long: the context and the program were made while
// the page loaded (quilloxWebPrepareGraphics), the pictures' levels too (quilloxWebPreparePicture),
// and a live show uploads its pictures a few at a time after its frames, or just before a frame
// draws one. Fixed-step and benchmark runs upload at the start, as the desktop does, so what
// their frames cost is the desktop's.

// About one of the largest pictures with its levels per frame.
constexpr std::size_t uploadBytesPerFrame = std::size_t{2} << 20;

// ---- pictures and music still on their way -------------------------------------------------------
// The page fetches the pictures while the show plays, in the order the show draws them, and renders
// the music ahead of the clock. A frame that would draw a scene one of whose pictures is still
// coming is not drawn, nor one whose music is not made yet: the live show holds its music and its
// frame timer (the scenes move on the one or the other) until what it lacks is there, so that it
// goes on exactly where it stood, as a video player buffers.

// The live show looks at least this far ahead, and further on a device whose frames come slowly:
// the clock runs on between one look and the next, and the sound stops a moment after it is
// asked to, so the hold comes early enough for the music to stop where the scene begins.
constexpr float pictureLookAheadSeconds = 0.25f;
constexpr float framesLookedAhead = 1.5f;
constexpr float longestLookAheadSeconds = 2.0f;
float lastLookSeconds = 0.0f;
// A render fallen behind holds the show this close to the end of what is made (a frame on a slow
// device takes a good part of a second, and on a busy one the audio stops up to a second or two
// after it is asked to), and lets it go on once this much is made ahead again, so that it does
// not stop and start at every piece.
constexpr double musicHoldSeconds = 2.0;
constexpr double musicGoOnSeconds = 4.0;

bool picturesComingAt(float musicSeconds) {
    for (const ScenePictures& scene : scenePictures) {
        if (!sceneDrawnAt(scene.scene, musicSeconds)) continue;
        for (std::size_t i = 0; i < scene.count; ++i)
            if (pictureStillComing(scene.ids[i])) return true;
    }
    return false;
}

enum class Wait { None = 1, Pictures = 2, Music = 3 };   // quilloxWebStepShow's answers
Wait waitingFor = Wait::None;

// While the live show waits the viewer's keys still count: Escape leaves at once.
bool takeMessagesWhileWaiting() {
    while (demoSettings.running != 0 && takeShowMessage() != Message::None) {
    }
    return demoSettings.running != 0;
}

// Whether the frame about to be drawn, or one soon after, draws a picture still coming.
bool livePicturesComing() {
    readMusicClock();
    const float sinceLastLook = musicTime - lastLookSeconds;
    lastLookSeconds = musicTime;
    // NOTE: a show that waits looks the furthest: the clock still creeps on while the sound stops,
    // and a look that shrank with it would let the show go on and stop again.
    const float ahead = waitingFor == Wait::Pictures ? longestLookAheadSeconds
                                                     : std::min(std::max(pictureLookAheadSeconds, framesLookedAhead * sinceLastLook),
                                                                longestLookAheadSeconds);
    return picturesComingAt(musicTime) || picturesComingAt(musicTime + ahead);
}

// What the next live frame must wait for, if anything; holds and releases the clocks. Once every
// picture is in and the music whole, this costs a frame two table scans and nothing more.
Wait liveFrameWaits() {
    Wait wait = Wait::None;
    if (anyPictureComing() && livePicturesComing()) wait = Wait::Pictures;
    else if (musicRunsShort(waitingFor == Wait::Music ? musicGoOnSeconds : musicHoldSeconds)) wait = Wait::Music;
    if (wait == waitingFor) return wait;
    const bool held = waitingFor != Wait::None;
    waitingFor = wait;
    if (held == (wait != Wait::None)) return wait;
    holdMusicClock(!held);
    if (held) leaveOutFrameTimerWait();
    traceStep(held ? "going on" : wait == Wait::Pictures ? "waiting for a picture" : "waiting for the music");
    return wait;
}

// ---- runs ----------------------------------------------------------------------------------------

void startRun(Run kind, int width, int height) {
    spreadPictureUploads(kind == Run::Live);
    waitingFor = Wait::None;
    lastLookSeconds = 0.0f;
    run = kind;
    shown = ShowResult{};
    frameWidth = width;
    frameHeight = height;
    demoSettings.running = 1;
}

// ---- fixed step --------------------------------------------------------------------------------

bool keepPixels(std::int64_t frame) {
    if (frame != keepFrame) return true;
    // An error the frame left behind is not the read-back's: taken first, so the one read after
    // the read-back is its own (a lost context gives one once, then none, so this ends).
    for (int i = 0; i < 8 && glGetError() != GL_NO_ERROR; ++i) {
    }
    // NOTE: read in the frame's own pass: the browser clears the drawing buffer once it has shown it.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, frameWidth, frameHeight, GL_RGBA, GL_UNSIGNED_BYTE, keptPixels.get());
    return glGetError() == GL_NO_ERROR;
}

// The size rules are the desktop's (app/option_values.h); what this browser's WebGL can draw may
// be less, and the browser then quietly gives a smaller drawing buffer, which would be read back
// as a frame of the wrong size.
bool drawingBufferIsWhole(int width, int height) {
    int givenWidth = 0, givenHeight = 0;
    emscripten_webgl_get_drawing_buffer_size(emscripten_webgl_get_current_context(), &givenWidth, &givenHeight);
    if (givenWidth == width && givenHeight == height) return true;
    std::fprintf(stderr, "quillox: this browser's WebGL cannot draw %dx%d pixels (it offers %dx%d)\n", width,
                 height, givenWidth, givenHeight);
    return false;
}

bool startOffscreen(int width, int height, FrameRate fps) {
    std::string error;
    if (startOfflineShow(width, height, fps, &error)) {
        if (drawingBufferIsWhole(width, height)) return true;
        shutDownDemo();
    } else {
        std::fprintf(stderr, "quillox: %s\n", error.c_str());
    }
    run = Run::None;
    return false;
}

// One turn of the desktop's frame loop; false once the run is over or a frame could not be kept.
bool fixedStepFrame(const FixedStepRun& fixed) { return turnFrameLoop(&fixed, &shown); }

// ---- warming up ---------------------------------------------------------------------------------
// NOTE: the first draw with a new combination of state (blending, depth, fog, a texture's format
// and filtering, the combiners) costs the browser's GPU process far more than later ones: it
// makes its own code for it. Met at a cut, that shows as a frozen picture just before the new
// scene. So while the page loads, a silent offscreen run draws one frame at each of these times:
// every scene's first frames, the overlap, and times through each scene's schedule. The scenes'
// own state is made afresh when the show starts, so the show's frames are what they were.

constexpr float warmUpTimes[] = {0.05f, 5.0f, 15.0f, 27.46f, 35.0f, 41.17f, 44.0f, 45.17f, 55.0f,
                                 65.03f, 70.0f, 80.0f, 90.0f, 100.0f, 110.0f, 120.0f, 123.46f, 130.0f};
constexpr int warmUpCount = static_cast<int>(sizeof warmUpTimes / sizeof warmUpTimes[0]);
constexpr FrameRate warmUpRate{60, 1};
int warmUpNext = 0;
int warmUpLeftOut = 0;

} // namespace

} // namespace quillox

using namespace quillox;

extern "C" {

// The number of frames to draw; 0 when no run could start (the music cannot be played, say: the
// show will tell) or one already runs. What loading writes on standard error meanwhile is the
// show's to say again; the page does not show it (stage.js).
int quilloxWebStartWarmUp(int bufferWidth, int bufferHeight) {
    if (run != Run::None || bufferWidth <= 0 || bufferHeight <= 0) return 0;
    startRun(Run::WarmUp, bufferWidth, bufferHeight);
    // The show says what it lacks when it starts; the warm-up has nothing to add.
    std::string error;
    if (!startOfflineShow(bufferWidth, bufferHeight, warmUpRate, &error)) {
        run = Run::None;
        shown = ShowResult{};
        return 0;
    }
    fixedRun = FixedStepRun{};
    fixedRun.fps = warmUpRate;
    fixedRun.frameCount = INT64_MAX;
    warmUpNext = 0;
    warmUpLeftOut = 0;
    return warmUpCount;
}

// One frame; the frames still to draw, or -(frames left out) - 1 once the run is over (it is then
// ended). A time one of whose pictures is still coming is left out: the page may warm up again
// once they are in.
int quilloxWebStepWarmUp() {
    if (run != Run::WarmUp) return -1;
    while (warmUpNext < warmUpCount) {
        const float seconds = warmUpTimes[warmUpNext++];
        if (picturesComingAt(seconds)) {
            ++warmUpLeftOut;
            continue;
        }
        fixedRun.firstFrame = fixedRun.fps.nearestFrame(seconds) - shown.framesDrawn;
        if (!fixedStepFrame(fixedRun)) break;
        if (warmUpNext < warmUpCount) return warmUpCount - warmUpNext;
    }
    shutDownDemo();
    run = Run::None;
    // What the page reads of a show says nothing of this run.
    shown = ShowResult{};
    musicTime = 0.0f;
    musicPosition = 0;
    return -warmUpLeftOut - 1;
}

} // extern "C"

namespace quillox {

namespace {

// ---- benchmark ---------------------------------------------------------------------------------
// The desktop's --benchmark (app/benchmark.h): its stepper, turned a few times per animation frame.
// Only the capture part has no meaning in a page.

using Clock = std::chrono::steady_clock;

Benchmark bench;
double benchmarkStartupSeconds = 0.0;
std::string benchmarkJson;

// NOTE: WebGL's glFinish returns without waiting for the browser's GPU process, where the drawing
// happens; reading a pixel back waits for it. So each timed frame includes its rendering, as
// glFinish makes it on the desktop.
void waitForRendering() {
    std::uint8_t pixel[4];
    glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
}

void writeBenchmarkJson() {
    benchmarkJson = benchmarkJsonHead(frameWidth, frameHeight, reinterpret_cast<const char*>(glGetString(GL_RENDERER)),
                                      bench.floorFps);
    for (int i = 0; i < benchmarkSceneCount; ++i)
        benchmarkJson += benchmarkJsonScene(i, bench.sceneFps[i], bench.floorFps);
    benchmarkJson += benchmarkJsonScenesEnd();
    benchmarkJson += benchmarkNoCaptureJson;
    benchmarkJson += benchmarkJsonEnd(benchmarkStartupSeconds);
}

} // namespace

} // namespace quillox

using namespace quillox;

extern "C" {

// ---- the viewer's show -------------------------------------------------------------------------

// 1 when the show runs; 0 when the window could not be made (the viewer has been told).
// NOTE: the chosen resolution is the viewer's setting, as on the desktop, but the picture is
// drawn at the size the canvas has on screen: the page scales it to the window or the screen,
// and a smaller buffer would be blurred.
int quilloxWebStartShow(int width, int height, int colorBits, int fullscreen, int bufferWidth, int bufferHeight) {
    // A click during the warm-up ends it: the show draws the rest for the first time itself.
    if (run == Run::WarmUp) {
        shutDownDemo();
        run = Run::None;
    }
    if (bufferWidth <= 0 || bufferHeight <= 0) {
        bufferWidth = width;
        bufferHeight = height;
    }
    startRun(Run::Live, bufferWidth, bufferHeight);
    demoSettings.width = width;
    demoSettings.height = height;
    demoSettings.colorBits = colorBits;
    demoSettings.fullscreen = fullscreen;
    if (!startLiveShow(bufferWidth, bufferHeight)) {
        run = Run::None;
        return 0;
    }
    return 1;
}

// Up to one frame: the passes that take messages come first, as on the desktop. 0 once the show is
// over; the page then calls quilloxWebEndShow.
int quilloxWebStepShow() {
    if (run != Run::Live) return 0;
    const Wait wait = liveFrameWaits();
    if (wait != Wait::None) return takeMessagesWhileWaiting() ? static_cast<int>(wait) : 0;
    if (!turnFrameLoop(nullptr, &shown)) return 0;
    uploadSomePictures(uploadBytesPerFrame);
    return 1;
}

int quilloxWebResizeShow(int width, int height) {
    if (run != Run::Live || !resizeWebCanvas(width, height)) return 0;
    frameWidth = width;
    frameHeight = height;
    return 1;
}

// 1 when the show can draw again; 0 with the reason on standard error.
int quilloxWebRestoreGraphics() {
    if (run != Run::Live) return 0;
    std::string error;
    if (!rebuildWebGraphics(&error)) {
        std::fprintf(stderr, "quillox: the picture cannot be restored: %s\n", error.c_str());
        return 0;
    }
    loadDemoGraphics();
    traceStep("graphics restored");
    return 1;
}

// NOTE: web/page/stage.js holds the same numbers as pageKeys; change both together.
enum PageKey : int { pageKeyEscape = 0, pageKeySpace = 1 };

// Any other number is the page's mistake, and no key at all.
void quilloxWebPostKey(int key) {
    if (run != Run::Live) return;
    if (key == pageKeySpace) postWebKey(Message::KeySpace);
    else if (key == pageKeyEscape) postWebKey(Message::KeyEscape);
}

int quilloxWebPlaySilently() { return run == Run::Live && playSilently() ? 1 : 0; }

// The registered picture's rows as makeBitmapTexture hands them to gluBuild2DMipmaps, from the same
// bytes; false for an id that is not a sound 24-bit picture.
bool registeredPicture(unsigned id, BitmapPixels* pixels) {
    const std::uint8_t* bytes = nullptr;
    std::size_t size = 0;
    return findEmbeddedBitmap(id, &bytes, &size) && readBitmap24(bytes, size, pixels);
}

// 1 when the levels are kept; 0 for an id that is not a sound 24-bit picture (loading it will then
// say nothing more than it does now: the scene draws it untextured). A picture that was coming is
// there from now on.
int quilloxWebPreparePicture(unsigned id) {
    BitmapPixels pixels;
    const bool known = registeredPicture(id, &pixels);
    const bool kept = known && keepPictureLevels(pixels.rows, pixels.width, pixels.height, bitmapRowBytes(pixels.width));
    if (known && !kept) giveUpPictureLevels(pixels.rows, pixels.width, pixels.height, bitmapRowBytes(pixels.width));
    notePictureComing(id, false);
    return kept ? 1 : 0;
}

// 1 when the picture's place (registered with quilloxWebAddBitmap: its header, room for its pixels)
// is taken as coming; 0 when its header is not a 24-bit picture's.
int quilloxWebAwaitPicture(unsigned id) {
    BitmapPixels pixels;
    if (!registeredPicture(id, &pixels) ||
        !awaitPictureLevels(pixels.rows, pixels.width, pixels.height, bitmapRowBytes(pixels.width)))
        return 0;
    notePictureComing(id, true);
    return 1;
}

void quilloxWebGiveUpPicture(unsigned id) {
    BitmapPixels pixels;
    if (registeredPicture(id, &pixels))
        giveUpPictureLevels(pixels.rows, pixels.width, pixels.height, bitmapRowBytes(pixels.width));
    notePictureComing(id, false);
}

double quilloxWebPicturelessDraws() { return static_cast<double>(picturelessDrawCount()); }

// 1 when the browser has the context and the program ready for the shows, with a drawing buffer of
// bufferWidth x bufferHeight (what the page expects the first show to ask); 0 with the reason on
// standard error (a show then says the same when it starts).
int quilloxWebPrepareGraphics(int bufferWidth, int bufferHeight) {
    std::string error;
    if (prepareWebGraphics(bufferWidth, bufferHeight, &error)) return 1;
    std::fprintf(stderr, "quillox: warning: the graphics could not be prepared: %s\n", error.c_str());
    return 0;
}

int quilloxWebFramesDrawn() { return static_cast<int>(shown.framesDrawn); }
float quilloxWebMusicTime() { return musicTime; }

void quilloxWebEndShow() {
    if (run == Run::None) return;
    shutDownDemo();
    run = Run::None;
}

// ---- fixed step --------------------------------------------------------------------------------

int quilloxWebStartFixedStep(int width, int height, int fpsNumerator, int fpsDenominator) {
    if (width <= 0 || height <= 0 || fpsNumerator <= 0 || fpsDenominator <= 0) return 0;
    startRun(Run::Fixed, width, height);
    if (!startOffscreen(width, height, FrameRate{fpsNumerator, fpsDenominator})) return 0;
    // After the drawing buffer is known to be whole: the page's memory grows for this and never shrinks.
    keptPixels.reset(new (std::nothrow) std::uint8_t[static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4]);
    if (!keptPixels) {
        std::fprintf(stderr, "quillox: this page has no room for a frame of %dx%d pixels\n", width, height);
        shutDownDemo();
        run = Run::None;
        return 0;
    }
    fixedRun = FixedStepRun{};
    fixedRun.fps = {fpsNumerator, fpsDenominator};
    fixedRun.frameCount = INT64_MAX;
    fixedRun.afterFrame = keepPixels;
    return 1;
}

// Frames drawn so far; -1 when reading a frame back failed or the run is not going, -2 when the
// show ended before frameToKeep.
double quilloxWebStepFixed(double frameToKeep, int maxFrames) {
    if (run != Run::Fixed) return -1;
    keepFrame = static_cast<std::int64_t>(frameToKeep);
    bool going = true;
    for (int i = 0; i < maxFrames && shown.framesDrawn <= keepFrame && going; ++i) {
        const double next = fixedRun.fps.secondsOfFrame(fixedRun.firstFrame + shown.framesDrawn);
        if (picturesComingAt(static_cast<float>(next))) return -3;
        going = fixedStepFrame(fixedRun);
    }
    if (shown.failed) return -1;
    if (shown.framesDrawn <= keepFrame && demoSettings.running == 0) return -2;
    return static_cast<double>(shown.framesDrawn);
}

const std::uint8_t* quilloxWebFramePixels() { return keptPixels.get(); }

// ---- benchmark ---------------------------------------------------------------------------------

int quilloxWebStartBenchmark(int width, int height) {
    const auto launched = Clock::now();
    startRun(Run::Benchmark, width, height);
    benchmarkJson.clear();
    if (!startOffscreen(width, height, benchmarkRate)) return 0;
    benchmarkStartupSeconds = std::chrono::duration<double>(Clock::now() - launched).count();
    startBenchmark(&bench);
    return 1;
}

// Runs benchmark frames for about `milliseconds`; 0 once every figure is in.
int quilloxWebStepBenchmark(double milliseconds) {
    if (run != Run::Benchmark || !benchmarkJson.empty()) return 0;
    const auto start = Clock::now();
    while (std::chrono::duration<double, std::milli>(Clock::now() - start).count() < milliseconds) {
        if (stepBenchmark(&bench, waitForRendering)) continue;
        writeBenchmarkJson();
        std::fputs(benchmarkJson.c_str(), stdout);
        return 0;
    }
    return 1;
}

const char* quilloxWebBenchmarkResult() { return benchmarkJson.c_str(); }

} // extern "C"
