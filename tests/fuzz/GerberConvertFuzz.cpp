// Fuzz entry for the Gerber import (see DrawingImportFuzz.h for what it checks). The overlay editor
// imports through the records path, which turns primitives into records while it reads: its records
// must be those of the drawing the plain import makes of the same bytes.
#include "core/drawing/DrawingRecords.h"
#include "overlay/import/GerberConvert.h"
#include "tests/fuzz/DrawingImportFuzz.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> expected;
    bool outOfMemory = false;
    orv::test::FuzzDrawingImport(data, size, [&](orv::ImportSource& source) {
        try {
            orv::DrawList drawing = orv::GerberConvert(source);
            if (!drawing.IsEmpty()) {
                expected = orv::OverlayDrawingRecordsOf(drawing.Head());
            }
            return drawing;
        } catch (const orv::QOutOfMemoryException&) {
            outOfMemory = true;
            throw;
        }
    });
    if (outOfMemory) {
        return 0;
    }
    orv::ImportMemorySource source(data, size);
    try {
        if (orv::GerberConvertToRecords(source) != expected) {
            __builtin_trap();
        }
    } catch (const orv::QOutOfMemoryException&) {
        // The records path holds less than the plain import; running out here only where the plain
        // import nearly did is not a fault of the bytes.
    }
    return 0;
}
