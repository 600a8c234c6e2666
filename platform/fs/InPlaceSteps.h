#pragma once

#include <cstdint>

namespace orv {

// The steps of a write in place (AtomicFileWriter, KeptCopy), for tests that end the writing process at
// each of them. The hook is called on the writing thread with the bytes done so far in that step.
class InPlaceSteps {
public:
    enum class Step {
        kKeeping, // the old bytes are being copied into the kept copy (still a partial file)
        kKept,    // the kept copy is whole and named, the file not yet touched
        kWriting, // the new bytes are being copied over the file (done = the new size: before its cut)
        kWritten, // the file holds the new bytes, flushed; the kept copy is still there
    };
    using Hook = void (*)(Step step, uint64_t done);
    static void SetHook(Hook hook);
    static void Notify(Step step, uint64_t done);
};

} // namespace orv
