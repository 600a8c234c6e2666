#include "core/QScannerContext.h"
#include "core/QSpatialDisplayOptions.h"
#include "core/TypeIds.h"
#include "views/spectral/CPointReadout.h"

#include <gtest/gtest.h>

#include <string>

namespace orv {
namespace {

using Cell = CPointReadout::Cell;

// Every node kind whose view shows a spectrum, on each of its tabs, with whole and divided cells: the
// read-out names the cell the point was measured in, a Spectral node's as any scanning node's; only the
// comparison result, measured in no one cell, names none.
TEST(PointReadoutTest, EveryKindWithASpectrumNamesThePointsCellButTheComparisonResult) {
    struct Row {
        const char* name;
        uint16_t kind;
        int32_t tab;
        Cell whole;   // on whole cells
        Cell divided; // on divided cells
    };
    const Row rows[] = {
        {"Spectral", kTypeSpectralScanNode, 0, Cell::Whole, Cell::Whole},
        {"Compare Spectral, test", kTypeSpectralComparisonNode, 0, Cell::Whole, Cell::Whole},
        {"Compare Spectral, reference", kTypeSpectralComparisonNode, 1, Cell::Whole, Cell::Whole},
        {"Compare Spectral, comparison", kTypeSpectralComparisonNode, 2, Cell::None, Cell::None},
        {"Spectral Overlay, test", kTypeSpectralOverlayNode, 0, Cell::Whole, Cell::Whole},
        {"Spectral Overlay, reference", kTypeSpectralOverlayNode, 1, Cell::Whole, Cell::Whole},
        {"Spectral Overlay, both", kTypeSpectralOverlayNode, 2, Cell::Whole, Cell::Whole},
        {"Scripting", kTypeSpectralSpatialScriptingModuleNode, 0, Cell::Whole, Cell::Whole},
        {"Spectral/Spatial, full", kTypeSpectralSpatialScanNode, 0, Cell::Whole, Cell::WithSubCell},
        {"Spectral/Spatial, both", kTypeSpectralSpatialScanNode, 1, Cell::Whole, Cell::WithSubCell},
        {"Spectral/Spatial, user", kTypeSpectralSpatialScanNode, 2, Cell::Whole, Cell::WithSubCell},
        {"Handheld Probe", kTypeHandHeldProbeScanNode, 0, Cell::Whole, Cell::WithSubCell},
        {"User Composite", kTypeSpectralSpatialUserCompositeNode, 2, Cell::Whole, Cell::WithSubCell},
        {"Project (no spectrum)", kTypeProjectNode, 0, Cell::None, Cell::None},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(CPointReadout::CellFieldFor(row.kind, row.tab, false), row.whole);
        EXPECT_EQ(CPointReadout::CellFieldFor(row.kind, row.tab, true), row.divided);
    }
}

// The texts of each field set, in numbers and in the scanner's labels.
TEST(PointReadoutTest, TheTextsOfEachFieldSetInNumbersAndLabels) {
    QSpatialDisplayOptions labels;
    labels.SetUsesScannerLabels(true);
    const std::string third = GetScannerContext().GetColumnLabel(2).m_text;
    const CPointReadout::Point point{4, 2, 1, 3, 10.5, 120.25};
    CPointReadout::Point beyond = point;
    beyond.column = 45; // the scanner has 42 column labels
    struct Row {
        const char* name;
        Cell cell;
        const CPointReadout::Point& point;
        const QSpatialDisplayOptions* options;
        std::string text;
    };
    const Row rows[] = {
        {"no cell", Cell::None, point, nullptr, "Amp:10.50  Freq:120.250 "},
        {"no cell, labels", Cell::None, point, &labels, "Amp:10.50  Freq:120.250 "},
        {"cell", Cell::Whole, point, nullptr, "Row:4  Col:2   Amp:10.50  Freq:120.250 "},
        {"cell, labels", Cell::Whole, point, &labels, "Row:5  Col:" + third + "  Amp:10.50  Freq:120.250 "},
        {"cell, no label", Cell::Whole, beyond, &labels, "Row:5  Col:45  Amp:10.50  Freq:120.250 "},
        {"sub-cell", Cell::WithSubCell, point, nullptr, "Row:4 [01] Col:2 [03]  Amp:10.50  Freq:120.250 "},
        {"sub-cell, labels", Cell::WithSubCell, point, &labels,
         "Row:5 [01] Col:" + third + "[03]  Amp:10.50  Freq:120.250 "},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(CPointReadout::Text(row.cell, row.point, row.options), row.text);
    }
}

} // namespace
} // namespace orv
