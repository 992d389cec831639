// heap_counter.h - heap bytes in use and the peak since the last reset, for the benchmark.
#pragma once

#include <cstddef>

namespace quillox::bench {

std::size_t heapInUse();
void resetHeapPeak();
std::size_t heapPeak();

} // namespace quillox::bench
