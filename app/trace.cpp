// trace.cpp - start-up and shutdown steps on standard error (see trace.h).
#include "app/trace.h"

#include <cstdio>
#include <cstdlib>

namespace quillox {

void traceStep(const char* step) {
    static const bool tracing = std::getenv("QUILLOX_TRACE") != nullptr;
    if (tracing) std::fprintf(stderr, "quillox: %s\n", step);
}

} // namespace quillox
