// processor_count.cpp - reading a cgroup's processor quota (see platform.h); the files themselves
// are read by each backend's usableProcessorCount().
#include "platform/platform.h"

#include <cstdlib>

namespace quillox {

int processorsOfCpuMax(const std::string& line) {
    // "max 100000" is no limit; "150000 100000" is 1.5 processors' worth, which keeps two busy.
    const char* text = line.c_str();
    char* end = nullptr;
    const long long quota = std::strtoll(text, &end, 10);
    if (end == text || quota <= 0) return 0;
    const char* periodText = end;
    const long long period = std::strtoll(periodText, &end, 10);
    if (end == periodText || period <= 0) return 0;
    const long long whole = (quota + period - 1) / period;
    return whole > 4096 ? 4096 : static_cast<int>(whole);
}

} // namespace quillox
