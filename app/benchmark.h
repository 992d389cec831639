// benchmark.h - frames per second of each scene on the fixed-step clock, headless, as JSON.
#pragma once

#include "app/command_line.h"

namespace quillox {

int runBenchmark(const CommandLine& line);

} // namespace quillox
