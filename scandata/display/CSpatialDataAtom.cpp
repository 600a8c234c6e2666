/*
 * Stores multi-level spatial values in a grid of cells, each cell its own vector of sub-cell slots
 * that is allocated only on first write. The constructor clamps the sizes and leaves the atom
 * empty for a bad level or an oversized grid. Locate turns a sub-cell into an offset inside its
 * cell, Get and Set add a slot to that offset, and Set allocates a whole cell, filled with
 * kNoValue, the first time it is written. The four public accessors pick slot 0 or slot 1.
 */
#include "scandata/display/CSpatialDataAtom.h"

#include <cstddef>

namespace orv {

CSpatialDataAtom::CSpatialDataAtom(int16_t rows, int16_t columns, int8_t level) {
    const int16_t r = rows > 0 ? rows : int16_t{0};
    const int16_t c = columns > 0 ? columns : int16_t{0};
    m_Level = level;
    // Example: level 2 gives 4 x 4 sub-cells, so a written cell holds 4*4*3 = 48 floats. A 200 x
    // 400 grid (80000 cells) exceeds kMaxCells, so rows, columns and sub-sizes stay 0 and every
    // access fails.
    if (level < 0 || level > kMaxLevel || static_cast<uint64_t>(r) * static_cast<uint64_t>(c) > kMaxCells) {
        return; // holds nothing
    }
    m_Rows = r;
    m_Columns = c;
    m_SubRows = 1U << static_cast<uint32_t>(level);
    m_SubColumns = m_SubRows;
    m_Cells.resize(static_cast<size_t>(r) * static_cast<size_t>(c));
}

int64_t CSpatialDataAtom::Locate(int row, int column, int subRow, int subColumn) const {
    if (row < 0 || column < 0 || row >= m_Rows || column >= m_Columns || subRow < 0 || subColumn < 0 ||
        static_cast<uint32_t>(subRow) >= m_SubRows || static_cast<uint32_t>(subColumn) >= m_SubColumns) {
        return -1;
    }
    // Row and column are only bounds-checked here; the offset lies inside the cell's own vector.
    // For example, sub-cell (1, 2) at level 2 starts at (1*4+2)*3 = 18.
    return (static_cast<int64_t>(subRow) * m_SubColumns + subColumn) * kFloatsPerSubCell;
}

bool CSpatialDataAtom::HasCell(int row, int column) const {
    if (row < 0 || column < 0 || row >= m_Rows || column >= m_Columns) {
        return false;
    }
    return !m_Cells[static_cast<size_t>(row) * static_cast<size_t>(m_Columns) + static_cast<size_t>(column)]
                .empty();
}

bool CSpatialDataAtom::Get(int row, int column, int subRow, int subColumn, uint32_t slot, float& out) const {
    const int64_t at = Locate(row, column, subRow, subColumn);
    if (at < 0) {
        return false;
    }
    const auto& cell =
        m_Cells[static_cast<size_t>(row) * static_cast<size_t>(m_Columns) + static_cast<size_t>(column)];
    // A cell never written reads as missing rather than as kNoValue.
    if (cell.empty()) {
        return false;
    }
    out = cell[static_cast<size_t>(at) + slot];
    return true;
}

bool CSpatialDataAtom::Set(int row, int column, int subRow, int subColumn, uint32_t slot, float value) {
    const int64_t at = Locate(row, column, subRow, subColumn);
    if (at < 0) {
        return false;
    }
    auto& cell =
        m_Cells[static_cast<size_t>(row) * static_cast<size_t>(m_Columns) + static_cast<size_t>(column)];
    if (cell.empty()) {
        // The whole cell is allocated at once with every float set to kNoValue, so the other
        // sub-cells of a first write read kNoValue instead of failing.
        cell.assign(static_cast<size_t>(m_SubRows) * m_SubColumns * kFloatsPerSubCell, kNoValue);
    }
    cell[static_cast<size_t>(at) + slot] = value;
    return true;
}

bool CSpatialDataAtom::GetValue(int row, int column, int subRow, int subColumn, float& out) const {
    return Get(row, column, subRow, subColumn, 0, out);
}

bool CSpatialDataAtom::GetSecondValue(int row, int column, int subRow, int subColumn, float& out) const {
    return Get(row, column, subRow, subColumn, 1, out);
}

bool CSpatialDataAtom::SetValue(int row, int column, int subRow, int subColumn, float value) {
    return Set(row, column, subRow, subColumn, 0, value);
}

bool CSpatialDataAtom::SetSecondValue(int row, int column, int subRow, int subColumn, float value) {
    return Set(row, column, subRow, subColumn, 1, value);
}

} // namespace orv
