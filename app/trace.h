// trace.h - a line on standard error per step of start-up and shutdown, for the shell's "what
// happened" tests and for whoever chases a fault there.
//
// Silent unless QUILLOX_TRACE is set in the environment (read once). Main thread only.
#pragma once

namespace quillox {

void traceStep(const char* step);

} // namespace quillox
