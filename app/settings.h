// settings.h - the viewer's choices for this run.
//
// Filled by the setup dialog (or the command line, which replaces it); read by the window set-up
// and the frame loop. Start values are the ones the show starts with when nothing is chosen.
#pragma once

#include <cstdint>

namespace quillox {

struct DemoSettings {
    std::int32_t width = 800;
    std::int32_t height = 600;
    std::int32_t colorBits = 32;
    std::int32_t fullscreen = 1;
    std::int32_t running = 1;   // the frame loop runs while this is non-zero
};

extern DemoSettings demoSettings;

} // namespace quillox
