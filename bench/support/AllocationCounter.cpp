/*
 * Replaces the global operator new and delete with wrappers over malloc and free that keep three
 * atomic totals: bytes requested, bytes held, and the most held. Each new adds its requested size
 * to the requested total and the block's malloc_usable_size to the held total; each delete
 * subtracts that usable size again. Held raises the peak, and ResetPeakBytes restarts it from what
 * is held now. All accesses are relaxed, since the counters carry totals, not ordering between
 * threads.
 */
#include "bench/support/AllocationCounter.h"

#include <atomic>
#include <cstdlib>
#include <malloc.h>
#include <new>

namespace {
std::atomic<uint64_t> g_allocatedBytes{0};
std::atomic<uint64_t> g_liveBytes{0};
std::atomic<uint64_t> g_peakBytes{0};

void Held(void* block) {
    // The usable size can exceed the request, so LiveBytes and AllocatedBytes measure different
    // things.
    const uint64_t size = malloc_usable_size(block);
    const uint64_t live = g_liveBytes.fetch_add(size, std::memory_order_relaxed) + size;
    uint64_t peak = g_peakBytes.load(std::memory_order_relaxed);
    // On failure compare_exchange_weak reloads peak, so the loop ends once the stored peak is at
    // least live or this thread has stored live.
    while (live > peak && !g_peakBytes.compare_exchange_weak(peak, live, std::memory_order_relaxed)) {
    }
}

void Released(void* block) {
    if (block != nullptr) {
        g_liveBytes.fetch_sub(malloc_usable_size(block), std::memory_order_relaxed);
        std::free(block);
    }
}
} // namespace

namespace orv::bench {

uint64_t AllocatedBytes() {
    return g_allocatedBytes.load(std::memory_order_relaxed);
}

uint64_t LiveBytes() {
    return g_liveBytes.load(std::memory_order_relaxed);
}

uint64_t PeakBytes() {
    return g_peakBytes.load(std::memory_order_relaxed);
}

void ResetPeakBytes() {
    g_peakBytes.store(g_liveBytes.load(std::memory_order_relaxed), std::memory_order_relaxed);
}

} // namespace orv::bench

void* operator new(std::size_t size) {
    g_allocatedBytes.fetch_add(size, std::memory_order_relaxed);
    // A zero-byte request still gets a distinct non-null block by asking malloc for one byte.
    if (void* block = std::malloc(size == 0 ? 1 : size)) {
        Held(block);
        return block;
    }
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    return operator new(size);
}
void operator delete(void* block) noexcept {
    Released(block);
}
void operator delete[](void* block) noexcept {
    Released(block);
}
void operator delete(void* block, std::size_t /*size*/) noexcept {
    Released(block);
}
void operator delete[](void* block, std::size_t /*size*/) noexcept {
    Released(block);
}
