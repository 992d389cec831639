// held_frame: the show's frame at a given music time in a real window on screen, held there for
// a screenshot. The same window, loading and frame loop as the viewer's show, on the fixed step of
// the headless modes, so the picture on screen can be compared with `quillox --screenshot`.
//
//   held_frame --size WxH (--windowed | --fullscreen | --fullscreen-desktop) --at SECONDS --fps N --go FILE
//
// The window opens first; the frames are drawn once FILE exists (the test resizes the window, or
// lets the compositor settle, before it makes it). Then "held" goes to standard output and the
// window stays, taking its messages, until it is closed or a signal ends the run.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <sys/stat.h>

#include "app/demo.h"
#include "app/render_window.h"
#include "app/settings.h"
#include "audio/music.h"
#include "platform/platform.h"
#include "timing/frame_timer.h"

using namespace quillox;

static bool exists(const char* path) {
    struct stat status;
    return stat(path, &status) == 0;
}

// Messages until the queue is empty; false when the window was closed or a signal came.
static bool drainMessages() {
    for (Message message = takeMessage(); message != Message::None; message = takeMessage())
        if (message == Message::Close || message == Message::Quit) return false;
    return stopSignalReceived() == 0;
}

int main(int argc, char** argv) {
    int width = 800, height = 600, fps = 10;
    bool fullscreen = false;
    double seconds = 35.0;
    const char* go = nullptr;
    for (int i = 1; i < argc; ++i) {
        const bool more = i + 1 < argc;
        if (std::strcmp(argv[i], "--size") == 0 && more) std::sscanf(argv[++i], "%dx%d", &width, &height);
        else if (std::strcmp(argv[i], "--fullscreen") == 0) fullscreen = true;
        else if (std::strcmp(argv[i], "--fullscreen-desktop") == 0) fullscreen = keepDesktopMode = true;
        else if (std::strcmp(argv[i], "--windowed") == 0) fullscreen = false;
        else if (std::strcmp(argv[i], "--at") == 0 && more) seconds = std::atof(argv[++i]);
        else if (std::strcmp(argv[i], "--fps") == 0 && more) fps = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--go") == 0 && more) go = argv[++i];
        else {
            std::fprintf(stderr, "held_frame: unknown argument %s\n", argv[i]);
            return 2;
        }
    }
    selectOfflineMusicClock();
    useFixedStepCounter(fps, 1);
    demoSettings.fullscreen = fullscreen ? 1 : 0;
    if (!createRenderWindow(renderWindowTitle, width, height, 32, demoSettings.fullscreen, /*syncToDisplay=*/false,
                            /*offscreen=*/false))
        return 1;
    while (go != nullptr && !exists(go)) {
        if (!drainMessages()) return 130;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    loadDemo();
    if (loadingAskedToQuit()) {
        shutDownDemo();
        return 1;
    }
    FixedStepRun run;
    run.fps = FrameRate{fps, 1};
    run.frameCount = run.fps.nearestFrame(seconds) + 1;
    const ShowResult result = runFrameLoop(&run);
    if (result.framesDrawn != run.frameCount) {
        shutDownDemo();
        std::fprintf(stderr, "held_frame: stopped after %lld of %lld frames\n",
                     static_cast<long long>(result.framesDrawn), static_cast<long long>(run.frameCount));
        return 1;
    }
    std::printf("held\n");
    std::fflush(stdout);
    while (drainMessages()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    shutDownDemo();
    return 0;
}
