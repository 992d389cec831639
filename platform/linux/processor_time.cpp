/*
 * Sums the kernel's resource usage for the process and its waited-for children into one figure in
 * seconds.
 */
#include <sys/resource.h>

#include "platform/platform.h"

namespace quillox {

static double secondsOf(const rusage& usage) {
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

double processorSecondsUsed() {
    // Zeroed first, so a call that fails adds 0.
    rusage self{}, children{};
    getrusage(RUSAGE_SELF, &self);
    getrusage(RUSAGE_CHILDREN, &children);
    return secondsOf(self) + secondsOf(children);
}

} // namespace quillox
