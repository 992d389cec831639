#include "app/command_line.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace quillox {

const char* usageText() {
    return "usage: quillox [--size WxH] [--bpp 16|32] [--windowed | --fullscreen]\n"
           "       quillox --screenshot SECONDS OUT.png [--size WxH] [--fps N[/D]]\n"
           "       quillox --capture OUT [--fps N[/D]] [--size WxH] [--from S] [--to S]\n"
           "         (OUT: a .mp4, .mkv or .webm file, or a pattern such as frames/%05d.png)\n"
           "       quillox --benchmark [--size WxH]\n"
           "       quillox --help | --version\n";
}

static bool parseInteger(const std::string& text, std::int64_t* out) {
    if (text.empty() || text[0] == '-' || text[0] == '+') return false;
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || end == text.c_str() || *end != '\0') return false;
    *out = value;
    return true;
}

bool parseSize(const std::string& text, int* width, int* height) {
    const auto x = text.find('x');
    if (x == std::string::npos) return false;
    std::int64_t w = 0, h = 0;
    if (!parseInteger(text.substr(0, x), &w) || !parseInteger(text.substr(x + 1), &h)) return false;
    if (w < 1 || h < 1 || w > 16384 || h > 16384) return false;
    *width = static_cast<int>(w);
    *height = static_cast<int>(h);
    return true;
}

bool parseFrameRate(const std::string& text, FrameRate* out) {
    const auto slash = text.find('/');
    std::int64_t numerator = 0, denominator = 1;
    if (!parseInteger(text.substr(0, slash), &numerator)) return false;
    if (slash != std::string::npos && !parseInteger(text.substr(slash + 1), &denominator)) return false;
    if (numerator < 1 || denominator < 1 || numerator > 1000000 || denominator > 1000000) return false;
    if (numerator < denominator) return false;   // below one frame per second is not a show
    out->numerator = numerator;
    out->denominator = denominator;
    return true;
}

static bool parseSeconds(const std::string& text, double* out) {
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(text.c_str(), &end);
    if (errno != 0 || end == text.c_str() || *end != '\0' || !std::isfinite(value) || value < 0.0 ||
        value > 24.0 * 3600.0)
        return false;
    *out = value;
    return true;
}

bool parseCommandLine(int argc, const char* const* argv, CommandLine* out, std::string* error) {
    CommandLine line;
    auto fail = [error](const std::string& message) {
        *error = message;
        return false;
    };
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        const bool hasValue = i + 1 < argc;
        auto value = [&]() { return std::string(argv[++i]); };
        if (option == "--help" || option == "-h") {
            line.mode = RunMode::Help;
        } else if (option == "--version") {
            line.mode = RunMode::Version;
        } else if (option == "--benchmark") {
            line.mode = RunMode::Benchmark;
            if (!line.sizeGiven) {
                line.width = 1024;
                line.height = 768;
            }
        } else if (option == "--capture") {
            if (!hasValue) return fail("--capture needs an output file or pattern");
            line.capturePath = value();
            line.mode = RunMode::Capture;
            if (!line.sizeGiven) {
                line.width = 1024;
                line.height = 768;
            }
        } else if (option == "--from" || option == "--to") {
            if (!hasValue) return fail(option + " needs a time in seconds");
            const std::string text = value();
            double seconds = 0.0;
            if (!parseSeconds(text, &seconds)) return fail(option + ": not a time in seconds: " + text);
            (option == "--from" ? line.captureFrom : line.captureTo) = seconds;
        } else if (option == "--windowed") {
            line.fullscreen = false;
            line.replacesDialog = true;
        } else if (option == "--fullscreen") {
            line.fullscreen = true;
            line.replacesDialog = true;
        } else if (option == "--size") {
            if (!hasValue) return fail("--size needs a value WxH");
            const std::string text = value();
            if (!parseSize(text, &line.width, &line.height)) return fail("--size: not a size WxH: " + text);
            line.sizeGiven = true;
            line.replacesDialog = true;
        } else if (option == "--bpp") {
            if (!hasValue) return fail("--bpp needs 16 or 32");
            const std::string text = value();
            if (text != "16" && text != "32") return fail("--bpp: expected 16 or 32, got " + text);
            line.colorBits = text == "16" ? 16 : 32;
            line.replacesDialog = true;
        } else if (option == "--fps") {
            if (!hasValue) return fail("--fps needs a value such as 60 or 60000/1001");
            const std::string text = value();
            if (!parseFrameRate(text, &line.fps)) return fail("--fps: not a frame rate: " + text);
        } else if (option == "--screenshot") {
            if (i + 2 >= argc) return fail("--screenshot needs SECONDS and OUT.png");
            const std::string seconds = value();
            if (!parseSeconds(seconds, &line.screenshotSeconds))
                return fail("--screenshot: not a time in seconds: " + seconds);
            line.screenshotPath = value();
            line.mode = RunMode::Screenshot;
        } else {
            return fail("unknown option: " + option);
        }
    }
    if (line.mode == RunMode::Capture && line.captureTo >= 0.0 && line.captureTo <= line.captureFrom)
        return fail("--to must be later than --from");
    *out = line;
    return true;
}

} // namespace quillox
