// heap_counter.cpp - counts the process's heap in use and its peak, by standing in for the C
// allocator (glibc's own functions do the work). Only linked into the model benchmark.
#include "bench/model/heap_counter.h"

#include <malloc.h>

#include <atomic>
#include <cerrno>
#include <cstddef>

extern "C" {
void* __libc_malloc(std::size_t size);
void __libc_free(void* p);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* p, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
}

namespace {

std::atomic<std::size_t> inUse{0};
std::atomic<std::size_t> peak{0};

// Adds the block's usable size, which can be larger than the size asked for, and raises the peak
// if the new total passes it. A null pointer, meaning a failed allocation, counts nothing.
void added(void* p) {
    if (p == nullptr) return;
    const std::size_t now = inUse.fetch_add(malloc_usable_size(p)) + malloc_usable_size(p);
    std::size_t seen = peak.load();
    // A failed exchange reloads seen, so the loop ends once this total is stored or another thread
    // has stored one at least as high.
    while (now > seen && !peak.compare_exchange_weak(seen, now)) {
    }
}

void removed(void* p) {
    if (p != nullptr) inUse.fetch_sub(malloc_usable_size(p));
}

} // namespace

extern "C" {

void* malloc(std::size_t size) {
    void* p = __libc_malloc(size);
    added(p);
    return p;
}

void free(void* p) {
    // The size has to be read while the block is still allocated, so the count goes down before
    // the block is freed.
    removed(p);
    __libc_free(p);
}

void* calloc(std::size_t count, std::size_t size) {
    void* p = __libc_calloc(count, size);
    added(p);
    return p;
}

void* realloc(void* p, std::size_t size) {
    const std::size_t before = p != nullptr ? malloc_usable_size(p) : 0;
    void* q = __libc_realloc(p, size);
    // A failed resize leaves the old block allocated, so its bytes stay counted. With size 0, a
    // null result means glibc has freed it.
    if (q != nullptr || size == 0) inUse.fetch_sub(before);
    added(q);
    return q;
}

void* memalign(std::size_t alignment, std::size_t size) {
    void* p = __libc_memalign(alignment, size);
    added(p);
    return p;
}

void* aligned_alloc(std::size_t alignment, std::size_t size) { return memalign(alignment, size); }

int posix_memalign(void** out, std::size_t alignment, std::size_t size) {
    void* p = memalign(alignment, size);
    if (p == nullptr) return ENOMEM;
    *out = p;
    return 0;
}

} // extern "C"

namespace quillox::bench {

std::size_t heapInUse() { return inUse.load(); }
// The peak restarts from the bytes already in use, not from 0, so heapPeak() less a heapInUse()
// read just before gives only the growth since.
void resetHeapPeak() { peak.store(inUse.load()); }
std::size_t heapPeak() { return peak.load(); }

} // namespace quillox::bench
