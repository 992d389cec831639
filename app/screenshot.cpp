/*
 * Renders the show offscreen from frame 0 up to the asked time and saves that last frame as a PNG.
 * The output is reserved first, then the show starts, and a hook run after each frame reads back
 * and writes the final one under the temporary name. Only after shutdown is that file committed to
 * its real path or discarded. The hook and the code after the loop share one error string, which
 * decides the message.
 */
#include "app/screenshot.h"

#include <GL/gl.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/demo.h"
#include "app/offline_show.h"
#include "file_writers/png_file.h"
#include "platform/output_file.h"

namespace quillox {

// OpenGL holds an error until it is asked for, so the check after the read-back is what reveals a
// failed read.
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
    // The output is proved writable before minutes of rendering, and written under a temporary
    // name, so a failure never empties a picture that was there.
    std::string error, temporary;
    if (!reserveOutput(line.screenshotPath, &temporary, &error)) return failScreenshot(error);
    // A failed start has already released the show, so only the reserved output is left to drop.
    if (!startOfflineShow(line.width, line.height, line.fps, &error)) {
        discardOutput(temporary);
        return failScreenshot(error);
    }

    FixedStepRun run;
    run.fps = line.fps;
    // Frames count from 0, hence the extra one: 2 s at 60 fps is frame 120, the 121st drawn.
    run.frameCount = line.fps.nearestFrame(line.screenshotSeconds) + 1;
    std::vector<std::uint8_t> pixels;
    run.afterFrame = [&](std::int64_t frame) {
        if (frame + 1 < run.frameCount) return true;
        if (!readFrame(line.width, line.height, &pixels)) {
            error = "could not read the frame back from OpenGL";
            return false;
        }
        if (writePngBottomUp(temporary, line.width, line.height, pixels.data(), &error)) return true;
        // Replaces by length at the start, so it relies on the message opening with the temporary
        // name.
        error.replace(0, temporary.size(), line.screenshotPath);   // the message names the file
        return false;
    };
    const ShowResult result = runFrameLoop(&run);
    shutDownDemo();
    if (!result.failed && result.framesDrawn >= run.frameCount) {
        if (commitOutput(temporary, line.screenshotPath, &error)) return 0;
        return failScreenshot(error);
    }
    discardOutput(temporary);
    // An error from the hook takes precedence over an interruption.
    if (result.interrupted && error.empty()) {
        std::fprintf(stderr, "quillox: screenshot interrupted at music %.2f s, before the frame at %.2f s; "
                             "nothing was written\n",
                     line.fps.secondsOfFrame(result.framesDrawn), line.screenshotSeconds);
        return 130;
    }
    return failScreenshot(error.empty() ? "the show ended before the frame at that time was drawn" : error);
}

} // namespace quillox
