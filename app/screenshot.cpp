#include "app/screenshot.h"

#include <GL/gl.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/demo.h"
#include "app/offline_show.h"
#include "app/png_file.h"

namespace quillox {

static bool readFrame(int width, int height, std::vector<std::uint8_t>* pixels) {
    pixels->resize(rgbFrameBytes(width, height));
    readBackFrame(width, height, pixels->data());
    return glGetError() == GL_NO_ERROR;
}

static int failScreenshot(const std::string& message) {
    std::fprintf(stderr, "quillox: screenshot failed: %s\n", message.c_str());
    return 1;
}

int takeScreenshot(const CommandLine& line) {
    std::string error;
    if (!startOfflineShow(line.width, line.height, line.fps, &error)) return failScreenshot(error);

    FixedStepRun run;
    run.fps = line.fps;
    run.frameCount = line.fps.nearestFrame(line.screenshotSeconds) + 1;
    std::vector<std::uint8_t> pixels;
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
    if (result.failed || result.framesDrawn < run.frameCount)
        return failScreenshot(error.empty() ? "the show ended before the frame at that time was drawn" : error);
    return 0;
}

} // namespace quillox
