#pragma once

#include <cstddef>

namespace orv {

// Small blocks that live long among many short-lived large ones: a listed scan's entry and its
// scan-data list row outlive the scan object they stand for, which a long continuous run makes and
// drops every sweep. Taken from the heap, each would settle in the hole a dropped scan left and
// split it, so that the next scan no longer fits there and the heap grows by what the hole lost;
// taken from here, they lie in pages of their own and the scans' holes are reused whole.
//
// Blocks are grouped by size in steps of kGrain up to kLargest (larger ones come from the heap); a
// freed block is reused by the next of its size, and the pages stay with the process. Any thread.
class QSmallBlockPool {
public:
    static constexpr size_t kGrain = 8;
    static constexpr size_t kLargest = 128;

    // Throws std::bad_alloc when no memory is left.
    static void* Allocate(size_t bytes);
    // `bytes` as allocated.
    static void Free(void* block, size_t bytes) noexcept;
};

} // namespace orv
