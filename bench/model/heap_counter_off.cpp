// Under the sanitizers the allocator is theirs: heap figures read 0.
#include "bench/model/heap_counter.h"

namespace quillox::bench {

std::size_t heapInUse() { return 0; }
void resetHeapPeak() {}
std::size_t heapPeak() { return 0; }

} // namespace quillox::bench
