// demo.cpp - start-up, loading, the frame loop and shutdown, in the order they happen.
#include "app/demo.h"

#include <GL/gl.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/audio_aside.h"
#include "app/benchmark.h"
#include "app/capture/capture.h"
#include "app/render_window.h"
#include "app/screenshot.h"
#include "app/settings.h"
#include "app/setup_dialog.h"
#include "app/trace.h"
#include "audio/music.h"
#include "platform/audio_device.h"
#include "platform/data_files.h"
#include "platform/embedded_bitmaps.h"
#include "platform/platform.h"
#include "scenes/gentle_show.h"
#include "scenes/scene_windows.h"
#include "scenes/scenes.h"
#include "timing/frame_lead.h"
#include "timing/frame_timer.h"

namespace quillox {

DemoSettings demoSettings;

namespace {
bool leadLive = false;          // leadLiveFrames() was called: the desktop's live show
double soundChainDelay = 0.0;   // s, --av-offset
// The later scenes' warm-up during the title (see warmUpInSpareTime()).
double lastFrameBusy = 0.0;     // s, the frame before: from its start to its swap
double warmUpCost = 0.0;        // s, the dearest warm-up draw yet
int warmUpFrames = 0;           // frames that drew some of it
bool warmUpInLastFrame = false;
double warmUpLongestFrame = 0.0; // s, the longest period of those frames
bool warmUpTold = false;        // QUILLOX_TRACE has the line saying it is done
} // namespace

// ---- loading -----------------------------------------------------------------------------------

void loadDemoGraphics() {
    initScenes();
    traceStep("scenes initialised");
    demoModel.load(findDataFile("datas/duck.3ds").c_str());
    // Every scene begins with 2D texturing on and this red texture bound.
    solidTexture.createSolid(255, 0, 0);
    solidTexture.bind();
    traceStep("model loaded");
}

void loadDemo() {
    // The timer starts before any loading work, so the first frame's delta covers all of it.
    startFrameTimer();
    restartScenes();
    loadDemoGraphics();
    // Live, the first scene's first frame must be ready before the music starts, and the later
    // scenes' before their cuts (the frame loop draws them during the title); the headless modes
    // draw exactly as they always have.
    if (leadLive) {
        // The sound (the outputs' probe, the music's first buffers, the sample) opens beside the
        // title's warm-up, which takes longer. NOTE: after the pictures, when the unpacking
        // worker is done; a library that forks while opening (a sound server autospawned through
        // ALSA's pulse plug-in, for a user other than root with no server running; our own
        // PulseAudio output never autospawns) forks beside the warm-up's drawing, which in the
        // sanitizer build can hang the child (see platform/embedded_bitmaps.h).
        openAudioAside();
        const double begun = readSeconds();
        warmUpFirstScene();
        // The title's draws, its first uses among them, as the first guess at a later one's cost.
        constexpr double firstSceneWarmUpDraws = 4.0;
        warmUpCost = (readSeconds() - begun) / firstSceneWarmUpDraws;
        lastFrameBusy = 0.0;
        warmUpFrames = 0;
        warmUpInLastFrame = warmUpTold = false;
        warmUpLongestFrame = 0.0;
        traceStep("first scene warmed up");
        waitForAudioAside();
    }
    // Last: the music starts only when everything it accompanies is ready.
    startAudio();
    traceStep("audio started");
    const std::string output = soundOutputSummary();
    if (!output.empty()) traceStep(("audio output: " + output).c_str());
}

bool loadingAskedToQuit() {
    bool quit = false;
    for (Message message = takeMessage(); message != Message::None; message = takeMessage())
        quit = quit || message == Message::Quit;
    return quit;
}

// ---- the frame loop ----------------------------------------------------------------------------

// What the show does with each message from the window system.
static void handleMessage(Message message) {
    switch (message) {
    case Message::Close:
    case Message::KeyEscape:
        demoSettings.running = 0;
        postQuitRequest();
        break;
    case Message::KeySpace:
        replaySpaceSample();   // key repeat restarts it again, on purpose
        traceStep("space: sample restarted");
        break;
    case Message::Quit:
    case Message::Other:
    case Message::None:
        break;
    }
}

Message takeShowMessage() {
    const Message message = takeMessage();
    if (message == Message::Quit) demoSettings.running = 0;
    else handleMessage(message);
    return message;
}

// ---- live frames: timed for when they are seen -------------------------------------------------

namespace {

// The scenes a music time draws, one bit each: a change is a cut.
unsigned scenesAt(float t) {
    unsigned mask = 0;
    for (int i = 0; i < sceneCount; ++i)
        if (sceneDrawnAt(static_cast<Scene>(i), t)) mask |= 1u << i;
    return mask;
}

unsigned lastScenes = 0;
float cutMusicTime = 0.0f;
int cutFramesLeft = 0;        // frames after a cut whose periods are traced
double cutLongestFrame = 0.0;

// QUILLOX_TRACE: how long the frames at each cut took, the cut's own and the one after it (a
// first use of a texture or a state shows there).
void traceCutFrames() {
    if (cutFramesLeft > 0) {
        cutLongestFrame = std::max(cutLongestFrame, frameDelta());
        if (--cutFramesLeft == 0) {
            char line[128];
            std::snprintf(line, sizeof line, "cut at music %.2f s: longest frame %.1f ms (frames %.1f ms apart)",
                          static_cast<double>(cutMusicTime), cutLongestFrame * 1000.0, frameSeenAfter() * 1000.0);
            traceStep(line);
        }
    }
    const unsigned scenes = scenesAt(musicTime);
    if (scenes != lastScenes && lastScenes != 0) {
        cutMusicTime = musicTime;
        cutFramesLeft = 2;
        cutLongestFrame = 0.0;
    }
    lastScenes = scenes;
}

// ---- live frames: the later scenes' warm-up in the title's spare time ------------------------------

// One music time a frame, in the title's frames that have room for it: the frame before was busy
// (from its start to its swap) less than the display's interval less the dearest warm-up draw yet.
// Unpaced, the interval is at least a 60 Hz display's. 5 s before the title's end whatever is left
// is drawn at once: a long frame in the title rather than at a cut.
constexpr float warmUpDeadline = static_cast<float>(titleEnd) - 5.0f;
void warmUpInSpareTime() {
    // The period of a frame that drew some of it is known at the next one's start.
    if (warmUpInLastFrame) warmUpLongestFrame = std::max(warmUpLongestFrame, frameDelta());
    warmUpInLastFrame = false;
    if (!laterScenesToWarmUp()) {
        if (warmUpFrames > 0 && !warmUpTold) {
            char line[160];
            std::snprintf(line, sizeof line,
                          "later scenes warmed up by music %.2f s (%d frames, dearest draw %.1f ms, longest of "
                          "those frames %.1f ms, frames %.1f ms apart)",
                          static_cast<double>(musicTime), warmUpFrames, warmUpCost * 1000.0,
                          warmUpLongestFrame * 1000.0, frameSeenAfter() * 1000.0);
            traceStep(line);
            warmUpTold = true;
        }
        return;
    }
    // Before the music no scene's clear covers the warm-up's pixels; once the slides have begun,
    // their motion (which a warm-up draw moves and puts back) is the show's.
    if (!(musicTime > 0.0f) || musicTime >= slideStart) return;
    const bool late = musicTime >= warmUpDeadline;
    if (!late && !warmUpFitsFrame(lastFrameBusy, warmUpCost, frameSeenAfter(), swapPacing() == SwapPacing::Unpaced))
        return;
    const double begun = readSeconds();
    do {
        warmUpLaterScene();
    } while (late && laterScenesToWarmUp());
    warmUpCost = std::max(warmUpCost, readSeconds() - begun);
    ++warmUpFrames;
    warmUpInLastFrame = true;
}

} // namespace

bool warmUpFitsFrame(double busySeconds, double drawSeconds, double periodSeconds, bool unpaced) {
    if (!(periodSeconds > 0.0)) return false;
    const double interval = unpaced ? std::max(periodSeconds, 1.0 / 60.0) : periodSeconds;
    return busySeconds + drawSeconds <= interval;
}

void leadLiveFrames(double avOffsetSeconds) {
    leadLive = true;
    soundChainDelay = avOffsetSeconds;
    resetFrameLead();
    lastScenes = 0;
    cutFramesLeft = 0;
}

bool stepFrame(const FixedStepRun* fixedStep, std::int64_t frame) {
    if (fixedStep != nullptr) setOfflineMusicTime(fixedStep->fps.secondsOfFrame(fixedStep->firstFrame + frame));
    elapsedTime.store(static_cast<float>(tickFrameTimer()));
    if (fixedStep == nullptr && leadLive) {
        // The picture begun now is seen a frame's period from now: it shows the music heard then,
        // less what the sound chain adds after the output.
        if (frame > 0) noteFramePeriod(frameDelta());
        setMusicClockLead(frameSeenAfter() - soundChainDelay);
    }
    const bool live = fixedStep == nullptr && leadLive;
    const double begun = live ? readSeconds() : 0.0;
    if (live) warmUpInSpareTime();
    drawTimeline();
    if (live) traceCutFrames();
    const bool kept = fixedStep == nullptr || !fixedStep->afterFrame || fixedStep->afterFrame(frame);
    if (live) lastFrameBusy = readSeconds() - begun;
    presentFrame();
    if (frame == 0) traceStep("first frame drawn");
    if (fixedStep != nullptr) advanceFixedStep();
    return kept;
}

bool turnFrameLoop(const FixedStepRun* fixedStep, ShowResult* result) {
    // A signal's close request may have been taken while loading: the signal itself is kept.
    if (stopSignalReceived() != 0) {
        result->interrupted = true;
        demoSettings.running = 0;
        return false;
    }
    // Pending messages always go before the next frame; a frame is drawn only when the queue
    // is empty, so a quit request posted during loading ends the run before any frame.
    while (demoSettings.running != 0) {
        const Message message = takeShowMessage();
        if (message == Message::None) break;
        if (message == Message::Close || message == Message::KeyEscape) result->interrupted = true;
    }
    if (demoSettings.running == 0) return false;

    if (!stepFrame(fixedStep, result->framesDrawn)) {
        result->failed = true;
        demoSettings.running = 0;
    }
    ++result->framesDrawn;
    if (fixedStep != nullptr && result->framesDrawn >= fixedStep->frameCount) demoSettings.running = 0;
    return demoSettings.running != 0;
}

ShowResult runFrameLoop(const FixedStepRun* fixedStep) {
    ShowResult result;
    while (turnFrameLoop(fixedStep, &result)) {
    }
    return result;
}

// ---- shutdown ----------------------------------------------------------------------------------

void shutDownDemo() {
    stopAudio();
    traceStep("audio stopped");
    releaseScenes();
    traceStep("scenes released");
    releaseRenderWindow();
    traceStep("context released");
}

// ---- the three ways to run ---------------------------------------------------------------------

bool startLiveShow(int windowWidth, int windowHeight, bool syncToDisplay) {
    selectLiveMusicClock();
    useLiveCounter();
    if (!createRenderWindow(renderWindowTitle, windowWidth, windowHeight, demoSettings.colorBits,
                            demoSettings.fullscreen, syncToDisplay, /*offscreen=*/false))
        return false;
    traceStep("window open");
    // Started already where the window system allows it sooner (Linux: once its video is up).
    startUnpackingEmbeddedBitmaps();
    loadDemo();
    return true;
}

const BoxText* depthWarning(int colorBits) {
    static constexpr BoxText lowDepth{"16 bpp sucks hard", "16 bpp selected... which means... oh well..."};
    return colorBits == 16 ? &lowDepth : nullptr;
}

static int playShow(bool syncToDisplay, double avOffsetMilliseconds) {
    if (const BoxText* warning = depthWarning(demoSettings.colorBits))
        showMessageBox(warning->caption, warning->text, BoxIcon::Warning, BoxButtons::Ok);
    leadLiveFrames(avOffsetMilliseconds / 1000.0);
    if (!startLiveShow(demoSettings.width, demoSettings.height, syncToDisplay)) return 0;
    runFrameLoop(nullptr);
    shutDownDemo();
    return 0;
}

void readBackFrame(int width, int height, void* rgb) {
    glReadBuffer(prepareFrameRead());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, rgb);
}

// What was printed must have arrived: a full disk or a closed pipe is a failure, not success.
static int finishStandardOutput(int status) {
    if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) return status;
    std::fprintf(stderr, "quillox: cannot write to standard output: %s\n", std::strerror(errno));
    return 1;
}

int runProgram(int argc, const char* const* argv) {
    CommandLine line;
    std::string error;
    if (!parseCommandLine(argc, argv, &line, &error)) {
        std::fprintf(stderr, "quillox: %s\n%s", error.c_str(), usageText());
        return 2;
    }
    // Chosen before anything is loaded or drawn, and kept for the whole run.
    gentleShow = line.gentle;
    switch (line.mode) {
    case RunMode::Help:
        std::fputs(usageText(), stdout);
        return finishStandardOutput(0);
    case RunMode::Version:
        std::printf("quillox %s\n", QUILLOX_VERSION);
        return finishStandardOutput(0);
    case RunMode::Screenshot:
        return takeScreenshot(line);
    case RunMode::Benchmark:
        return finishStandardOutput(runBenchmark(line));
    case RunMode::Capture:
        return runCapture(line);
    case RunMode::Play:
        break;
    }
    if (line.replacesDialog) {
        demoSettings.width = line.width;
        demoSettings.height = line.height;
        demoSettings.colorBits = line.colorBits;
        demoSettings.fullscreen = line.fullscreen ? 1 : 0;
        keepDesktopMode = line.keepDesktopMode;
    } else {
        runSetupDialog();
    }
    return playShow(line.syncToDisplay, line.avOffsetMilliseconds);
}

} // namespace quillox
