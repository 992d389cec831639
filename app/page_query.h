// page_query.h - the web page's query (?screenshot=..., ?benchmark, size=, fps=) read by the same
// rules as the desktop's command line (app/option_values.h).
//
// The page hands its location.search to the module (app/web/web_query.cpp), which calls
// readPageQuery(); a refused query comes back as one sentence the page shows the visitor. The
// query's modes mirror the command line's:
//
//   (none)                                     the setup dialog and the show
//   ?screenshot=S[,S...][&size=WxH][&fps=N[/D]]  frames at those music times, on a fixed step
//   ?benchmark[&size=WxH]                      per-scene speed
//   ?av-offset=MS                              the show, its picture MS milliseconds later (the
//                                              delay a sound chain adds after the browser)
//
// and &gentle, in any of them, for the gentle show (scenes/gentle_show.h): with no mode it ticks
// the dialog's switch, with one the frames are the gentle show's.
//
// with the command line's defaults (800x600 for screenshots, 1024x768 for the benchmark, 60 fps).
// Names the page does not know are left alone: links often carry parameters of their own.
//
// Any thread; no state.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/frame_rate.h"
#include "app/option_values.h"

namespace quillox {

enum class PageMode { Show, Screenshot, Benchmark };

struct PageShot {
    double seconds = 0.0;
    std::int64_t frame = 0;   // the frame that shows that time at the query's rate
};

struct PageQuery {
    PageMode mode = PageMode::Show;
    int width = showFrameWidth;
    int height = showFrameHeight;
    FrameRate fps;
    bool gentle = false;
    std::vector<PageShot> shots;   // in the order given
    double avOffsetMs = 0.0;       // the show's only: how much later the picture comes
};

// The largest audio/video offset the query takes, either way, in milliseconds.
constexpr double largestAvOffsetMs = 2000.0;

// search: location.search, with or without its "?", still percent-encoded. False with error (one
// sentence naming the parameter) when the query is refused; out then holds the mode the query
// asked for and nothing else, so the page knows whether the dialog is still wanted.
bool readPageQuery(const std::string& search, PageQuery* out, std::string* error);

} // namespace quillox
