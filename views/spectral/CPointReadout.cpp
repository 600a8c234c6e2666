/*
 * Decides what a spectral pane's read-out says about the point under the pointer. CellFieldFor
 * maps a node kind and tab to one of three cell forms. Text then formats the line with printf
 * patterns, with or without the cell and sub-cell, and with either stored numbers or the scanner's
 * labels.
 */
#include "views/spectral/CPointReadout.h"

#include "core/QScannerContext.h"
#include "core/QSpatialDisplayOptions.h"
#include "core/TypeIds.h"
#include "platform/CLocale.h"

namespace orv {

// Kinds not listed, and a comparison's difference tab 2, name no cell. Only the spatial-style scan
// and composite kinds can show a sub-cell.
CPointReadout::Cell CPointReadout::CellFieldFor(uint16_t nodeKind, int32_t tab, bool subCells) {
    switch (nodeKind) {
    case kTypeSpectralComparisonNode:
        // Tabs 0 and 1 show the test and the reference scan; tab 2 their difference.
        return tab == 2 ? Cell::None : Cell::Whole;
    case kTypeSpectralScanNode:
    case kTypeSpectralOverlayNode:
    case kTypeSpectralSpatialScriptingModuleNode:
        return Cell::Whole;
    case kTypeSpectralSpatialScanNode:
    case kTypeHandHeldProbeScanNode:
    case kTypeSpectralSpatialUserCompositeNode:
        return subCells ? Cell::WithSubCell : Cell::Whole;
    default:
        return Cell::None;
    }
}

// With scanner labels the row is shown counting from 1, and the column as the scanner's label for
// it. Row 0, column 2 of a scanner with three labels shows "Row:1 Col:" and label 2. Column 5 of
// that scanner shows "Col:5".
std::string CPointReadout::Text(Cell cell, const Point& point, const QSpatialDisplayOptions* options) {
    if (cell == Cell::None) {
        return FormatC("Amp:%-6.2f Freq:%-8.3f", point.amplitude, point.frequency);
    }
    const bool subCell = cell == Cell::WithSubCell;
    // "%-2d" prints what "%-02d" does: the zero flag yields to '-'.
    if (options == nullptr || !options->UsesScannerLabels()) {
        if (subCell) {
            return FormatC("Row:%-2d[%02d] Col:%-2d[%02d]  Amp:%-6.2f Freq:%-8.3f", point.row, point.subRow,
                           point.column, point.subColumn, point.amplitude, point.frequency);
        }
        return FormatC("Row:%-2d Col:%-2d  Amp:%-6.2f Freq:%-8.3f", point.row, point.column, point.amplitude,
                       point.frequency);
    }
    const QScannerContext& context = GetScannerContext();
    // A negative column or one past the label count falls back to its number.
    const std::string label = point.column >= 0 && point.column < context.GetColumnLabelCount()
                                  ? context.GetColumnLabel(point.column).m_text
                                  : FormatC("%d", point.column);
    if (subCell) {
        return FormatC("Row:%-2d[%02d] Col:%s[%02d]  Amp:%-6.2f Freq:%-8.3f", point.row + 1, point.subRow,
                       label.c_str(), point.subColumn, point.amplitude, point.frequency);
    }
    return FormatC("Row:%-2d Col:%s  Amp:%-6.2f Freq:%-8.3f", point.row + 1, label.c_str(), point.amplitude,
                   point.frequency);
}

} // namespace orv
