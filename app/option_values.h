// option_values.h - the numbers a run is given from outside: a frame size, a frame rate, a time in
// seconds. The desktop's command line (app/command_line.h) and the web page's query
// (app/page_query.h) read them with these functions, so both accept and refuse exactly the same
// text.
//
// Every reader takes plain decimal digits only: no sign, no spaces, no exponent, no hexadecimal,
// no "inf" or "nan" (strtod alone would take 0x10 as 16 and 1e300 as a time). A reader returns
// false and leaves its outputs alone when the text breaks a rule below.
//
// Any thread; no state.
#pragma once

#include <cstdint>
#include <string>

#include "app/frame_rate.h"

namespace quillox {

// Each side of a frame, in pixels: 1 to this.
constexpr int maxFrameSide = 16384;
// The frame size when none is given: the show's start value (and a screenshot's), and the larger
// one a benchmark and a capture get.
constexpr int showFrameWidth = 800;
constexpr int showFrameHeight = 600;
constexpr int benchmarkFrameWidth = 1024;
constexpr int benchmarkFrameHeight = 768;
// A frame rate is N or N/D frames per second, N and D from 1 to this, and N/D at least 1: below
// one frame per second is not a show.
constexpr std::int64_t maxFrameRateTerm = 1000000;
// A time in the show, in seconds: 0 to this (a day; the show itself lasts minutes).
constexpr double maxSeconds = 24.0 * 3600.0;

// "WxH" such as "1024x768".
bool parseSize(const std::string& text, int* width, int* height);
// "N" or "N/D" such as "60" or "60000/1001".
bool parseFrameRate(const std::string& text, FrameRate* out);
// "12", "12.5", ".5" or "12.".
bool parseSeconds(const std::string& text, double* out);

// The rules above in a visitor's words, for messages that say what a refused value should be.
const char* sizeRule();
const char* frameRateRule();
const char* secondsRule();

} // namespace quillox
