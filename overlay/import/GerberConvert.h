#pragma once

#include "core/drawing/DrawList.h"
#include "overlay/import/ImportSource.h"

#include <cstdint>
#include <vector>

namespace orv {

// Turns a Gerber RS-274X layer into drawing primitives in tenths of a millimetre: tracks as move-to
// and line-to points (a track shown clear as the area its aperture sweeps), arcs, flashes of the
// aperture templates and of aperture macros, and step-and-repeat markers. An empty list means the
// file drew nothing or the import was stopped: by its Cancel, by a file that asks for more work than
// its bytes allow (ImportWork) or for more primitives than memory should hold, by an include that
// cannot be opened (first shown in a box), an include holding more than macros and comments, or an
// item beyond the format's length limits. A value beyond what its field of the drawing holds leaves
// out only the object that uses it (a flash, an arc, a point of a track). A parameter block the
// import cannot draw is named in a box, once, and skipped. Exhausted memory raises
// QOutOfMemoryException.
// A drawing that would take more than a paint may draw (kMaxPaintedPrimitives, the copies of
// step-and-repeat blocks counted) is refused with a box.
DrawList GerberConvert(ImportSource& file);
// The same import handing the drawing over as the records the project stores (DrawingRecords.h),
// with their end record: the primitives are turned into records as the file is read, so the whole
// drawing is never held as primitives. Empty where GerberConvert gives an empty list.
std::vector<uint8_t> GerberConvertToRecords(ImportSource& file);

inline constexpr const char* kDrawingTooLargeCaption = "Drawing Too Large";
inline constexpr const char* kDrawingTooLargeText =
    "The board drawing needs more primitives than the overlay can paint (the copies of its "
    "step-and-repeat blocks counted); it is not imported.";

} // namespace orv
