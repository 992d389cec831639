// quillox-flashcheck: the show's frames checked against the photosensitivity limits for flashing.
//
// Renders the show itself on the fixed step every headless mode uses (the same frames --capture
// writes), or reads numbered PNG frames such as --capture writes, and prints the per-second CSV
// and the closing line of flash_rules.h. Exit status: 0 passes, 3 fails, 1 could not check,
// 2 a wrong command line.
#include <png.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/capture_output.h"
#include "app/demo.h"
#include "app/offline_show.h"
#include "app/option_values.h"
#include "audio/music.h"
#include "scenes/gentle_show.h"
#include "tools/flashcheck/flash_rules.h"

namespace quillox {
namespace {

const char* usage =
    "usage: quillox-flashcheck [--size WxH] [--fps N[/D]] [--from S] [--to S] [--gentle]\n"
    "       quillox-flashcheck --frames PATTERN [--fps N[/D]] [--from S]\n"
    "Renders the show (or reads frames such as quillox --capture frames/%05d.png writes, frame 0\n"
    "showing --from) and prints, per second of music, the flash transitions over the whole frame\n"
    "and in the worst field, general and red, as CSV; then the worst second, the failing seconds\n"
    "and the verdict. Defaults: 1024x768, 60 frames per second, the whole show.\n"
    "Exit status: 0 passes, 3 fails, 1 could not check, 2 wrong command line.\n";

// Defaults describe a full rendering. A negative to means that no end was given, and renderShow
// then picks one. When frames is not empty, the pictures come from files, and from is the music
// time of file number 0.
struct Options {
    int width = benchmarkFrameWidth, height = benchmarkFrameHeight;
    FrameRate fps;
    double from = 0.0, to = -1.0;
    bool gentle = false;
    std::string frames;
};

// Prints the complaint and then the usage on stderr, and hands back status 2 so that run can
// return the call directly.
int wrong(const std::string& message) {
    std::fprintf(stderr, "quillox-flashcheck: %s\n%s", message.c_str(), usage);
    return 2;
}

// finish() has to come first: it closes the last, perhaps partial, second, which the rows and the
// summary would otherwise lack. Callers ask for summary() again afterwards to choose the exit
// status.
void report(FlashChecker& checker) {
    checker.finish();
    std::fputs(FlashChecker::csvHeader().c_str(), stdout);
    for (const FlashSecond& second : checker.seconds()) std::fputs(FlashChecker::csvRow(second).c_str(), stdout);
    std::fputs(FlashChecker::summaryLine(checker.summary()).c_str(), stdout);
}

int renderShow(const Options& options) {
    gentleShow = options.gentle;
    std::string error;
    if (!startOfflineShow(options.width, options.height, options.fps, &error)) {
        std::fprintf(stderr, "quillox-flashcheck: %s\n", error.c_str());
        return 1;
    }
    // Without --to the run goes 5 seconds past the end of the music.
    const double to = options.to >= 0.0 ? options.to : musicLengthSeconds() + 5.0;
    const CaptureRange range = captureRange(options.fps, options.from, to);
    // The start time comes from the first checked frame's number, not from --from, so the
    // checker's seconds stay in step with the frames even when --from falls between two of them.
    FlashChecker checker(options.width, options.height, options.fps, options.fps.secondsOfFrame(range.firstFrame));
    std::vector<std::uint8_t> pixels(rgbFrameBytes(options.width, options.height));
    FixedStepRun run;
    run.fps = options.fps;
    // The loop counts from frame 0, so the lead-in is added: with firstFrame 600 and 120 frames to
    // check, 720 are drawn and 600 to 719 reach the checker.
    run.frameCount = range.firstFrame + range.frameCount;
    // Captures by reference, so pixels, checker and range must outlive runFrameLoop. The one pixel
    // buffer is reused for each checked frame.
    run.afterFrame = [&](std::int64_t frame) {
        if (frame < range.firstFrame) return true;   // drawn so later frames see a straight run
        readBackFrame(options.width, options.height, pixels.data());
        checker.addFrame(pixels.data(), /*bottomUp=*/true);
        return true;
    };
    const ShowResult result = runFrameLoop(&run);
    // Comes before the result is examined, so a run that was cut short is shut down too.
    shutDownDemo();
    // A partial run gives status 1 rather than a verdict, because flashes in the undrawn frames
    // would go unseen.
    if (result.interrupted || result.framesDrawn < run.frameCount) {
        std::fprintf(stderr, "quillox-flashcheck: the show stopped after %lld of %lld frames\n",
                     static_cast<long long>(result.framesDrawn), static_cast<long long>(run.frameCount));
        return 1;
    }
    report(checker);
    return checker.summary().passes() ? 0 : 3;
}

// Uses libpng's simplified API. width and height are set only on success, but rgb may already have
// been resized or partly overwritten when this returns false.
bool readPng(const std::string& path, int* width, int* height, std::vector<std::uint8_t>* rgb) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    // Must be set before PNG_IMAGE_SIZE, which depends on it. libpng converts other pixel layouts
    // to 3 bytes a pixel, so a 1024x768 picture needs 2,359,296 bytes.
    image.format = PNG_FORMAT_RGB;
    rgb->resize(PNG_IMAGE_SIZE(image));
    // A row stride of 0 means tightly packed rows, top row first, which is the layout addFrame is
    // told to expect in readFrames.
    if (!png_image_finish_read(&image, nullptr, rgb->data(), 0, nullptr)) {
        png_image_free(&image);
        return false;
    }
    *width = static_cast<int>(image.width);
    *height = static_cast<int>(image.height);
    return true;
}

// Frame 0 is read ahead of the loop because its size is needed to construct the checker. The
// loop's first pass then feeds that same buffer instead of reading the file again.
int readFrames(const Options& options) {
    std::vector<std::uint8_t> rgb;
    int width = 0, height = 0;
    if (!readPng(framePath(options.frames, 0), &width, &height, &rgb)) {
        std::fprintf(stderr, "quillox-flashcheck: cannot read %s as PNG\n", framePath(options.frames, 0).c_str());
        return 1;
    }
    if (width < flashSmallestSide || height < flashSmallestSide) {
        std::fprintf(stderr, "quillox-flashcheck: frames of %dx%d are too small (at least %d a side)\n", width,
                     height, flashSmallestSide);
        return 1;
    }
    FlashChecker checker(width, height, options.fps, options.from);
    for (std::int64_t k = 0;; ++k) {
        const std::string path = framePath(options.frames, k);
        int w = 0, h = 0;
        if (k > 0 && !readPng(path, &w, &h, &rgb)) break;   // the first missing frame ends the run
        // The checker is built for one size and readPng resizes rgb to each picture, so a smaller
        // picture would make addFrame read past the end of the buffer.
        if (k > 0 && (w != width || h != height)) {
            std::fprintf(stderr, "quillox-flashcheck: %s is %dx%d, not %dx%d like the first frame\n", path.c_str(), w,
                         h, width, height);
            return 1;
        }
        checker.addFrame(rgb.data(), /*bottomUp=*/false);
    }
    report(checker);
    return checker.summary().passes() ? 0 : 3;
}

int run(int argc, char** argv) {
    Options options;
    // Records what was typed, since a value equal to its default could not otherwise be told from
    // an option left out.
    bool sizeGiven = false, toGiven = false, gentleGiven = false;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--help" || option == "-h") {
            std::fputs(usage, stdout);
            return 0;
        }
        if (option == "--gentle") {
            options.gentle = gentleGiven = true;
            continue;
        }
        // Options without a value are handled above this point; the rest consume the next
        // argument.
        if (i + 1 >= argc) return wrong(option + " needs a value");
        const std::string value = argv[++i];
        if (option == "--size") {
            if (!parseSize(value, &options.width, &options.height)) return wrong("--size: " + std::string(sizeRule()));
            if (options.width < flashSmallestSide || options.height < flashSmallestSide)
                return wrong("--size: at least " + std::to_string(flashSmallestSide) + " pixels a side");
            sizeGiven = true;
        } else if (option == "--fps") {
            if (!parseFrameRate(value, &options.fps)) return wrong("--fps: " + std::string(frameRateRule()));
            // Compares the fraction by multiplying, without rounding: 60000/1001 passes because
            // 60000 is not above 1001000, while 2000/1 is refused.
            if (options.fps.numerator > flashMostFramesPerSecond * options.fps.denominator)
                return wrong("--fps: at most " + std::to_string(flashMostFramesPerSecond) + " frames a second");
        } else if (option == "--from" || option == "--to") {
            if (!parseSeconds(value, option == "--from" ? &options.from : &options.to))
                return wrong(option + ": " + secondsRule());
            // This branch also serves --from, so the old value is kept: --to followed by --from
            // must still count as given.
            toGiven = toGiven || option == "--to";
        } else if (option == "--frames") {
            if (!isFramePattern(value)) return wrong("--frames: a pattern such as frames/%05d.png, not " + value);
            options.frames = value;
        } else {
            return wrong("unknown option: " + option);
        }
    }
    // Conflicts are checked after the whole line is parsed, so the order of the options does not
    // matter.
    if (!options.frames.empty()) {
        if (sizeGiven || toGiven || gentleGiven)
            return wrong("--size, --to and --gentle are for rendering the show, not with --frames");
        return readFrames(options);
    }
    // Tested only when --to was given, because its default of -1 would fail against any --from of
    // 0 or more. Equal times are refused as well.
    if (toGiven && options.to <= options.from) return wrong("--to must be later than --from");
    return renderShow(options);
}

} // namespace
} // namespace quillox

int main(int argc, char** argv) { return quillox::run(argc, argv); }
