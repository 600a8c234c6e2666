#pragma once

// Linked into a benchmark, replaces the global allocation functions with ones that count every byte
// asked for, so that the benchmark can report how much a run allocates, and how much it held at most.

#include <cstdint>

namespace orv::bench {

// Bytes allocated through operator new since the program started.
uint64_t AllocatedBytes();
// Bytes allocated through operator new and not yet given back (as the allocator sizes the blocks).
uint64_t LiveBytes();
// The most LiveBytes reached since the last ResetPeakBytes (or the start).
uint64_t PeakBytes();
// Starts a new peak from the bytes held now.
void ResetPeakBytes();

} // namespace orv::bench
