#include "app/option_values.h"

#include <algorithm>
#include <cstdlib>

namespace quillox {

static bool allDigits(const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// NOTE: 18 digits at most, so strtoll can never overflow; every limit here is far below that.
static bool parseInteger(const std::string& text, std::int64_t* out) {
    if (!allDigits(text) || text.size() > 18) return false;
    *out = std::strtoll(text.c_str(), nullptr, 10);
    return true;
}

bool parseSize(const std::string& text, int* width, int* height) {
    const auto x = text.find('x');
    if (x == std::string::npos) return false;
    std::int64_t w = 0, h = 0;
    if (!parseInteger(text.substr(0, x), &w) || !parseInteger(text.substr(x + 1), &h)) return false;
    if (w < 1 || h < 1 || w > maxFrameSide || h > maxFrameSide) return false;
    *width = static_cast<int>(w);
    *height = static_cast<int>(h);
    return true;
}

bool parseFrameRate(const std::string& text, FrameRate* out) {
    const auto slash = text.find('/');
    std::int64_t numerator = 0, denominator = 1;
    if (!parseInteger(text.substr(0, slash), &numerator)) return false;
    if (slash != std::string::npos && !parseInteger(text.substr(slash + 1), &denominator)) return false;
    if (numerator < 1 || denominator < 1 || numerator > maxFrameRateTerm || denominator > maxFrameRateTerm)
        return false;
    if (numerator < denominator) return false;
    out->numerator = numerator;
    out->denominator = denominator;
    return true;
}

bool parseSeconds(const std::string& text, double* out) {
    const auto point = text.find('.');
    const std::string whole = text.substr(0, point);
    const std::string fraction = point == std::string::npos ? std::string() : text.substr(point + 1);
    // Digits on at least one side of the point, and nothing but digits on either.
    if (whole.empty() && fraction.empty()) return false;
    if ((!whole.empty() && !allDigits(whole)) || (!fraction.empty() && !allDigits(fraction))) return false;
    // A thousand digits of whole seconds make an infinite double, refused here like any large time.
    const double value = std::strtod(text.c_str(), nullptr);
    if (!(value <= maxSeconds)) return false;
    *out = value;
    return true;
}

const char* sizeRule() { return "WxH in pixels, such as 1024x768, each side from 1 to 16384"; }
const char* frameRateRule() {
    return "N or N/D frames per second, such as 60 or 60000/1001, from 1 to 1000000 frames per second";
}
const char* secondsRule() { return "seconds in plain decimals, such as 12 or 12.5, from 0 to 86400"; }

} // namespace quillox
