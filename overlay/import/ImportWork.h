#pragma once

#include "overlay/import/ImportSource.h"

#include <cstdint>

namespace orv {

// What an import may do for the bytes it has read, and the one place it looks at its Cancel. Every
// piece of work an importer does (a statement read or replayed, a macro primitive parsed, an aperture
// looked up, a primitive made) is spent here first, so neither a file whose few bytes ask for much
// work (a macro or a block flashed over and over) nor a Cancel pressed in the middle of such work
// can keep the import going: both end it with Stopped.
class ImportWork {
public:
    // A step is about one byte of text handled, or one primitive made or looked up. A file may ask
    // for this many steps for each byte read, beyond an allowance: a board of today asks for a few,
    // a panel of blocks for tens; a flash of a block repeated without end for thousands.
    static constexpr uint64_t kStepsPerByte = 32;
    static constexpr uint64_t kStepAllowance = uint64_t{32} << 20U;

    // Thrown by Spend: the import was cancelled, or its file asks for more work than it may.
    struct Stopped {
        bool m_cancelled = false;
    };

    explicit ImportWork(const ImportSource& source) : m_source(source) {}

    // Counts `steps` of work to do: throws Stopped when the import was cancelled or when the work
    // done so far goes beyond what the bytes read allow.
    void Spend(uint64_t steps = 1) {
        if (m_source.IsCancelled()) {
            throw Stopped{true};
        }
        m_spent += steps;
        if (m_spent > m_limit && m_spent > Limit()) {
            throw Stopped{false};
        }
    }

    uint64_t Spent() const { return m_spent; }

private:
    // The limit grows as the file is read; it is worked out again only when the steps reach it.
    uint64_t Limit();

    const ImportSource& m_source;
    uint64_t m_spent = 0;
    uint64_t m_limit = 0;
};

} // namespace orv
