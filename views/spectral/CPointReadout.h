#pragma once

// What a spectral pane's read-out names for the point under the pointer, decided in one place for
// every node kind that shows a spectrum: the probe cell the point's value was measured in (with its
// sub-cell on a scanner that divides its cells), then its amplitude and frequency. A spectral scan keeps,
// for every point, the cell whose probe gave the point's highest level, so a Spectral node's read-out
// names that cell as the Spectral/Spatial node's does; only a comparison result, a difference of two
// scans per frequency, comes from no one cell and names none.

#include <cstdint>
#include <string>

namespace orv {

class QSpatialDisplayOptions;

class CPointReadout {
public:
    enum class Cell : uint8_t { None, Whole, WithSubCell };

    // The cell field for a point of the node kind's pane showing `tab` (the comparison's, overlay's or
    // composite's tab; 0 where there is none), on data whose cells are divided (`subCells`).
    static Cell CellFieldFor(uint16_t nodeKind, int32_t tab, bool subCells);

    struct Point {
        int32_t row = 0;
        int32_t column = 0;
        int32_t subRow = 0;
        int32_t subColumn = 0;
        double amplitude = 0.0;
        double frequency = 0.0;
    };

    // "Row:%-02d Col:%-02d  Amp:%-6.2f Freq:%-8.3f" with the row and column as stored; with the
    // preferences' scanner labels "Row:%-02d Col:%s ..." with the row from 1 and the column's label (its
    // number where the scanner has no label for it); "[%02d]" after each for a sub-cell; without a
    // cell "Amp:%-6.2f Freq:%-8.3f".
    static std::string Text(Cell cell, const Point& point, const QSpatialDisplayOptions* options);
};

} // namespace orv
