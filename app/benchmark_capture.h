// benchmark_capture.h - what a capture costs on this machine, phase by phase, for the benchmark.
#pragma once

#include <cstdint>
#include <string>

#include "app/command_line.h"

namespace quillox {

// Medians over the rounds of each phase's wall seconds and of the processor seconds (all threads
// and the encoder) it used.
struct CapturePipelineFigures {
    double renderSeconds = 0.0;
    double encodeSeconds = 0.0;
    double captureSeconds = 0.0;
    double renderProcessorSeconds = 0.0;
    double encodeProcessorSeconds = 0.0;
    double captureProcessorSeconds = 0.0;
};

// With the show loaded offscreen at line's size: wall seconds to render `frames` frames from music
// time fromSeconds, to encode as many frames alone, and to capture them to scratchVideo
// (rendering, reading back and encoding together). False when ffmpeg fails.
bool measureCapturePipeline(const CommandLine& line, double fromSeconds, std::int64_t frames, int rounds,
                            const std::string& scratchVideo, CapturePipelineFigures* figures);

} // namespace quillox
