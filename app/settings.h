// settings.h - the viewer's choices for this run.
//
// Filled by the setup dialog (or the command line, which replaces it); read by the window set-up
// and the frame loop. Start values are the ones the show starts with when nothing is chosen.
#pragma once

#include <cstdint>

#include "app/option_values.h"

namespace quillox {

struct DemoSettings {
    std::int32_t width = showFrameWidth;
    std::int32_t height = showFrameHeight;
    std::int32_t colorBits = 32;
    std::int32_t fullscreen = 1;
    std::int32_t running = 1;   // the frame loop runs while this is non-zero
};

extern DemoSettings demoSettings;

} // namespace quillox
