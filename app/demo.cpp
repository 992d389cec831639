// demo.cpp - start-up, loading, the frame loop and shutdown, in the order they happen.
#include "app/demo.h"

#include <GL/gl.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/benchmark.h"
#include "app/capture.h"
#include "app/png_file.h"
#include "app/render_window.h"
#include "app/settings.h"
#include "app/setup_dialog.h"
#include "audio/music.h"
#include "platform/data_files.h"
#include "platform/platform.h"
#include "scenes/scenes.h"
#include "timing/frame_timer.h"

namespace quillox {

DemoSettings demoSettings;

void traceStep(const char* step) {
    static const bool tracing = std::getenv("QUILLOX_TRACE") != nullptr;
    if (tracing) std::fprintf(stderr, "quillox: %s\n", step);
}

// ---- loading -----------------------------------------------------------------------------------

void loadDemo() {
    // The timer starts before any loading work, so the first frame's delta covers all of it.
    startFrameTimer();
    initScenes();
    traceStep("scenes initialised");
    demoModel.load(findDataFile("datas/duck.3ds").c_str());
    // Every scene begins with 2D texturing on and this red texture bound.
    solidTexture.createSolid(255, 0, 0);
    solidTexture.bind();
    traceStep("model loaded");
    // Last: the music starts only when everything it accompanies is ready.
    startAudio();
    traceStep("audio started");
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
        break;
    case Message::Quit:
    case Message::Other:
    case Message::None:
        break;
    }
}

static double fixedStepSeconds(const FixedStepRun& run, std::int64_t frame) {
    return static_cast<double>((run.firstFrame + frame) * run.fps.denominator) /
           static_cast<double>(run.fps.numerator);
}

bool stepFrame(const FixedStepRun* fixedStep, ShowResult* result) {
    if (demoSettings.running == 0) return false;
    // Pending messages always go before the next frame; a frame is drawn only when the queue is
    // empty, so a quit request posted during loading ends the run before any frame.
    const Message message = takeMessage();
    if (message != Message::None) {
        if (message == Message::Quit) demoSettings.running = 0;
        else handleMessage(message);
        return demoSettings.running != 0;
    }

    const std::int64_t frame = result->framesDrawn;
    if (fixedStep != nullptr) setOfflineMusicTime(fixedStepSeconds(*fixedStep, frame));
    elapsedTime.store(static_cast<float>(tickFrameTimer()));
    drawTimeline();
    if (fixedStep != nullptr && fixedStep->afterFrame && !fixedStep->afterFrame(frame)) {
        result->failed = true;
        demoSettings.running = 0;
    }
    presentFrame();
    if (result->framesDrawn == 0) traceStep("first frame drawn");
    ++result->framesDrawn;

    if (fixedStep != nullptr) {
        advanceFixedStep();
        if (result->framesDrawn >= fixedStep->frameCount) demoSettings.running = 0;
    }
    return demoSettings.running != 0;
}

ShowResult runFrameLoop(const FixedStepRun* fixedStep) {
    ShowResult result;
    while (stepFrame(fixedStep, &result)) {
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

static int playShow() {
    if (demoSettings.colorBits == 16)
        showMessageBox("16 bpp sucks hard", "16 bpp selected... which means... oh well...", BoxIcon::Warning,
                       BoxButtons::Ok);
    if (!createRenderWindow("TNL", demoSettings.width, demoSettings.height, demoSettings.colorBits,
                            demoSettings.fullscreen))
        return 0;
    traceStep("window open");
    loadDemo();
    runFrameLoop(nullptr);
    shutDownDemo();
    return 0;
}

void readBackFrame(int width, int height, void* rgb) {
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, rgb);
}

static bool readFrame(int width, int height, std::vector<std::uint8_t>* pixels) {
    pixels->resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
    readBackFrame(width, height, pixels->data());
    return glGetError() == GL_NO_ERROR;
}

static int takeScreenshot(const CommandLine& line) {
    selectOfflineMusicClock();
    useFixedStepCounter(line.fps.numerator, line.fps.denominator);
    if (!createRenderWindow("TNL", line.width, line.height, 32, 0, /*offscreen=*/true)) return 1;
    loadDemo();

    FixedStepRun run;
    run.fps = line.fps;
    const double frames = line.screenshotSeconds * static_cast<double>(line.fps.numerator) /
                          static_cast<double>(line.fps.denominator);
    run.frameCount = static_cast<std::int64_t>(frames + 0.5) + 1;
    std::vector<std::uint8_t> pixels;
    std::string error;
    run.afterFrame = [&](std::int64_t frame) {
        if (frame + 1 < run.frameCount) return true;
        if (!readFrame(line.width, line.height, &pixels)) {
            error = "could not read the frame back from OpenGL";
            return false;
        }
        return writePngBottomUp(line.screenshotPath, line.width, line.height, pixels.data(), &error);
    };
    const ShowResult result = runFrameLoop(&run);
    shutDownDemo();
    if (result.failed || result.framesDrawn < run.frameCount) {
        if (error.empty()) error = "the show ended before the frame at that time was drawn";
        std::fprintf(stderr, "quillox: screenshot failed: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

int runProgram(int argc, const char* const* argv) {
    CommandLine line;
    const ParseResult parsed = parseCommandLine(argc, argv, &line);
    if (!parsed.ok) {
        std::fprintf(stderr, "quillox: %s\n%s", parsed.error.c_str(), usageText());
        return 2;
    }
    switch (line.mode) {
    case RunMode::Help:
        std::fputs(usageText(), stdout);
        return 0;
    case RunMode::Version:
        std::printf("quillox %s\n", QUILLOX_VERSION);
        return 0;
    case RunMode::Screenshot:
        return takeScreenshot(line);
    case RunMode::Benchmark:
        return runBenchmark(line);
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
    } else {
        runSetupDialog();
    }
    return playShow();
}

} // namespace quillox
