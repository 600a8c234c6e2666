/*
 * Writes the spatial form of a scan export. For spatial nodes, WriteKindHeader adds the unit, grid
 * size and interleave lines after the common header. WriteData then writes one line per cell, or
 * one per sub-cell when the scan carries sub-cell records. For spectral/spatial and hand-held
 * nodes, Export writes its own fixed header and then one block per frequency point, either as a 64
 * x 64 cell table or as sub-cells within the bounding rectangle of the selected probes. Each
 * writer turns the spatial compensation switch off for the rest of its pass as soon as one
 * compensation call fails, and logs records that fall outside the grid.
 */
#include "project/export/QSpatialScanDataExporter.h"

#include "core/QException.h"
#include "core/QProbeScanPattern.h"
#include "core/QSpatialDisplayOptions.h"
#include "core/TypeIds.h"
#include "core/UnitConversion.h"
#include "platform/CLocale.h"
#include "platform/log/InformationLog.h"
#include "project/export/QExportTextSink.h"
#include "project/nodes/QNode.h"
#include "project/nodes/QNodeMediator.h"
#include "scandata/containers/QSSSpatialSnapshot.h"
#include "scandata/display/CHandHeldProbeScanData.h"
#include "scandata/display/CSpatialScanData.h"
#include "scandata/display/CSpectralSpatialScanData.h"
#include "scandata/display/LevelUnit.h"
#include "scandata/scans/ScanDataCompensation.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <vector>

namespace orv {

namespace {

// The ordinary field-data table's side: rows and columns 0 to 63.
constexpr int kFieldGrid = 64;

int SpatialUnit(QNodeMediator& mediator) {
    const QSpatialDisplayOptions* options = mediator.GetSpatialDisplayOptions();
    // Falls back to kAmplitudeUnitDbuV when the node has no spatial display options.
    return options != nullptr ? static_cast<int>(options->m_modeA) : kAmplitudeUnitDbuV;
}

uint16_t NodeKindOf(QNodeMediator& mediator) {
    QNode* node = mediator.GetNode();
    return node != nullptr ? node->GetTypeID() : uint16_t{0};
}

// Negative or out-of-pattern positions are never selected, so the int casts only see in-range
// values.
bool IsSelected(const QProbeScanPattern& pattern, int64_t row, int64_t column) {
    return row >= 0 && column >= 0 && row < pattern.GetRows() && column < pattern.GetColumns() &&
           pattern.IsProbeOn(static_cast<int>(row), static_cast<int>(column));
}

// The stored level byte read as the signed byte it is.
int SignedLevel(uint8_t storedLevel) {
    // For example, 200 reads as -56 and 127 stays 127.
    return storedLevel > 127 ? int{storedLevel} - 256 : int{storedLevel};
}

// 2 to the power of the scan's sub-cell level; throws for a level no scan record carries.
int64_t SubCellsPerSide(uint8_t storedLevel) {
    const int level = SignedLevel(storedLevel);
    if (level < 0 || level > QSpatialScanDataExporter::kMaxSubCellLevel) {
        throw QException(FormatC("Error#370: The sub-cell level %d of the scan cannot be exported.", level));
    }
    // Level 3 gives 8 sub-cells per side, 64 per cell.
    return int64_t{1} << level;
}

void LogSkipped(uint64_t skipped, const char* what) {
    // Nothing is logged when every record fitted.
    if (skipped != 0) {
        AddInformationMessage(0, FormatC("Export: %llu %s outside the scan's grid were not exported.",
                                         static_cast<unsigned long long>(skipped), what));
    }
}

// A cell compensation read back as a signed 16-bit level, while the switch holds.
template <class Compensate> float CompensatedCell(bool& compensate, float amplitude, Compensate&& call) {
    // Once off, the switch stays off, because the caller's flag is shared by every later cell of
    // the pass.
    if (!compensate) {
        return amplitude;
    }
    int32_t out = 0;
    // A failed call clears the caller's flag, and this cell keeps its raw amplitude.
    compensate = call(TruncateToInt16(amplitude), out);
    return compensate ? static_cast<float>(static_cast<int16_t>(out)) : amplitude;
}

// Fixed-point text of `value` with `precision` decimals into `out`; its length.
size_t FormatFixed(char* out, size_t room, double value, int precision) {
    const auto result = std::to_chars(out, out + room, value, std::chars_format::fixed, precision);
    // On a conversion error the length is 0, so nothing of the value is written.
    return result.ec == std::errc() ? static_cast<size_t>(result.ptr - out) : 0;
}

} // namespace

void QSpatialScanDataExporter::WriteKindHeader(QNodeMediator& mediator, QExportTextSink& sink, int32_t scanID,
                                               uint32_t /*reserved*/) {
    // A null scan still gets every line, with 0 rows and 0 columns and not interleaved.
    CScanData* scan = FindScan(mediator, scanID);
    // The unit text depends on m_bDataCompensated, which WriteCommonHeader sets, so that header
    // has to come first.
    sink.Text("AmplitudeUnits: ").Text(LevelUnitText(m_bDataCompensated, SpatialUnit(mediator))).Text("\n");
    sink.Text("ExportType: Spatial\n");
    const QProbeScanPattern* pattern = scan != nullptr ? &scan->m_ProbeScanPattern : nullptr;
    sink.Text("RowCount: ").Int(pattern != nullptr ? pattern->GetRows() : 0).Text("\n");
    sink.Text("ColumnCount: ").Int(pattern != nullptr ? pattern->GetColumns() : 0).Text("\n");
    // The spatial record's first spatial byte marks an interleaved scan, its second one an
    // interleaved multi-level scan.
    bool interleaved = false;
    // Only a spatial scan can be interleaved; other scans, and a null one, give No.
    if (auto* spatial = dynamic_cast<CSpatialScanData*>(scan)) {
        const uint8_t marker = static_cast<int8_t>(spatial->m_IsZeltData) > 0 ? spatial->m_SpatialBytes[1]
                                                                              : spatial->m_SpatialBytes[0];
        interleaved = static_cast<int8_t>(marker) > 0;
    }
    sink.Text("Interleaved Spatial Scan: ").Text(interleaved ? "Yes" : "No").Text("\n");
}

void QSpatialScanDataExporter::WriteData(QNodeMediator& mediator, QExportTextSink& sink, int32_t scanID,
                                         uint32_t /*reserved*/) {
    sink.Text("Data:\n");
    // Other kinds get the Data: line and nothing after it.
    if (NodeKindOf(mediator) != kTypeSpatialScanNode) {
        return;
    }
    CSpatialScanData* scan = mediator.GetSpatialScanData(scanID);
    if (scan == nullptr) {
        return;
    }
    // The sub-cell flag is read as a signed byte, so only the values 1 to 127 select the sub-cell
    // lines.
    if (static_cast<int8_t>(scan->m_IsZeltData) > 0) {
        WriteSubCellLines(mediator, sink, *scan);
    } else {
        WriteCellLines(mediator, sink, *scan);
    }
}

void QSpatialScanDataExporter::WriteCellLines(QNodeMediator& mediator, QExportTextSink& sink,
                                              CSpatialScanData& scan) {
    sink.Text("Row,", 8).Text("Column,", 8).Text("Frequency,", 14).Text("Amplitude\n", 11);
    bool compensate = ReadCompensationSwitches(mediator).m_Spatial;
    const int unit = SpatialUnit(mediator);
    const float attenuation = scan.m_TailValue;
    const QSSSpatialSnapshot* result = scan.m_SpatialSnapshot.get();
    const int64_t resultRows = result != nullptr ? result->GetRowCount() : 0;
    const int64_t resultColumns = result != nullptr ? result->GetColumnCount() : 0;
    // Every cell of m_Rows by m_Columns gets a line. A cell that is unselected, or lies outside
    // the snapshot's table, is written with frequency 0 and value 0, without attenuation.
    for (int64_t r = 0; r < scan.m_Rows; ++r) {
        for (int64_t c = 0; c < scan.m_Columns; ++c) {
            float frequency = 0.0F;
            float value = 0.0F;
            // Snapshot bounds are checked here, so a missing snapshot (0 by 0) leaves every value
            // at 0.
            if (IsSelected(scan.m_ProbeScanPattern, r, c) && r < resultRows && c < resultColumns) {
                const auto row = static_cast<uint16_t>(r);
                const auto column = static_cast<uint16_t>(c);
                frequency = result->GetFrequency(row, column);
                const float amplitude =
                    CompensatedCell(compensate, static_cast<float>(result->GetRawAmplitude(row, column)),
                                    [&scan, row, column](int32_t level, int32_t& out) {
                                        return scan.GetCompensatedCellValue(level, row, column, out);
                                    });
                value = ConvertAmplitudeToUnit(amplitude, unit) + attenuation;
            }
            QExportLine line;
            line.Int(r, 7).Text(",").Int(c, 7).Text(",").Fixed(frequency, 6, 13).Text(",");
            sink << line.Fixed(value, 1, 10).End();
        }
    }
}

void QSpatialScanDataExporter::WriteSubCellLines(QNodeMediator& mediator, QExportTextSink& sink,
                                                 CSpatialScanData& scan) {
    // Throws before any data line is written when the level is out of range.
    const int64_t n = SubCellsPerSide(scan.m_ZeltLevel);
    // The grid has n sub-rows per row and n sub-columns per column, with the products computed in
    // 64 bits.
    const int64_t gridRows = int64_t{scan.m_Rows} * n;
    const int64_t gridColumns = int64_t{scan.m_Columns} * n;
    // Record index + 1 per sub-cell; 0 where no record lies.
    std::vector<uint32_t> grid(static_cast<size_t>(gridRows * gridColumns), 0);
    uint64_t skipped = 0;
    const std::vector<CZeltSpatialRecord>& records = scan.m_ZeltRecords;
    for (size_t k = 0; k < records.size(); ++k) {
        // Coordinates are read as signed 16-bit values, so a stored 65535 is -1 and gets skipped.
        const int64_t row = static_cast<int16_t>(records[k].m_Row);
        const int64_t column = static_cast<int16_t>(records[k].m_Column);
        const int64_t subRow = static_cast<int16_t>(records[k].m_SubRow);
        const int64_t subColumn = static_cast<int16_t>(records[k].m_SubColumn);
        if (row < 0 || column < 0 || subRow < 0 || subColumn < 0 || row >= scan.m_Rows ||
            column >= scan.m_Columns || subRow >= n || subColumn >= n) {
            ++skipped;
            continue;
        }
        // The grid is row-major over sub-cells. With n = 2 and 3 columns (gridColumns 6), row 1,
        // sub-row 1, column 0, sub-column 1 lands at (1*2+1)*6 + 0*2 + 1 = 19. A later record for
        // the same sub-cell overwrites an earlier one.
        grid[static_cast<size_t>((row * n + subRow) * gridColumns + column * n + subColumn)] =
            static_cast<uint32_t>(k + 1);
    }
    LogSkipped(skipped, "sub-cell records");
    sink.Text("Row,", 8).Text("Column,", 8).Text("SubRow,", 8).Text("SubColumn,", 8);
    sink.Text("Frequency,", 14).Text("Amplitude\n", 11);
    bool compensate = ReadCompensationSwitches(mediator).m_Spatial;
    const int unit = SpatialUnit(mediator);
    const float attenuation = scan.m_TailValue;
    for (int64_t r = 0; r < scan.m_Rows; ++r) {
        for (int64_t c = 0; c < scan.m_Columns; ++c) {
            // Unlike the plain cell lines, unselected cells write no lines at all.
            if (!IsSelected(scan.m_ProbeScanPattern, r, c)) {
                continue;
            }
            for (int64_t sr = 0; sr < n; ++sr) {
                for (int64_t sc = 0; sc < n; ++sc) {
                    const uint32_t named = grid[static_cast<size_t>((r * n + sr) * gridColumns + c * n + sc)];
                    float value = 0.0F;
                    // A sub-cell that no record filled is written as 0, without attenuation.
                    if (named != 0) {
                        const auto row = static_cast<uint16_t>(r);
                        const auto column = static_cast<uint16_t>(c);
                        // The value is truncated to 16 bits before compensation, which uses the
                        // enclosing cell's row and column, not the sub-cell's.
                        const float amplitude = CompensatedCell(
                            compensate, static_cast<float>(TruncateToInt16(records[named - 1].m_Value)),
                            [&scan, row, column](int32_t level, int32_t& out) {
                                return scan.GetCompensatedCellValue(level, row, column, out);
                            });
                        value = ConvertAmplitudeToUnit(amplitude, unit) + attenuation;
                    }
                    QExportLine line;
                    line.Int(r, 7).Text(",").Int(c, 7).Text(",").Int(sr, 7).Text(",").Int(sc, 9).Text(",");
                    // Every sub-cell line carries the scan's centre frequency.
                    sink << line.Fixed(scan.m_CenterFrequency, 6, 13).Text(",").Fixed(value, 2, 10).End();
                }
            }
        }
    }
}

void QSpatialScanDataExporter::Export(QNodeMediator& mediator, QExportTextSink& sink, int32_t scanID,
                                      uint32_t /*reserved*/) {
    const uint16_t kind = NodeKindOf(mediator);
    CSpectralSpatialScanData* scan = nullptr;
    // Other kinds leave scan null, and the function writes nothing.
    if (kind == kTypeSpectralSpatialScanNode) {
        scan = mediator.GetSpectralSpatialScanData(scanID);
    } else if (kind == kTypeHandHeldProbeScanNode) {
        scan = mediator.GetHandHeldProbeScanData(scanID);
    }
    if (scan == nullptr) {
        return;
    }
    const bool subCells = static_cast<int8_t>(scan->m_IsZeltData) > 0;
    // Checked before anything is written.
    if (subCells) {
        SubCellsPerSide(scan->m_ZeltLevel);
    }
    const QProbeScanPattern& pattern = scan->m_ProbeScanPattern;
    // These header lines are fixed text, the same for every scan.
    sink.Text("PCBNFFF-DVT\nQZV-TRELLOBOX\nSample:QZV-Nov1\nNF Field:H\n");
    sink.Text("RowCount: ").Int(pattern.GetRows()).Text("\n");
    sink.Text("ColumnCount: ").Int(pattern.GetColumns()).Text("\n");
    sink.Text("RowSpacing(mm):7.5\nColSpacing(mm):7.5\nPCBSizeX(mm): 50.1\nPCBSizeY(mm): 60.2\n");
    sink.Text("Scanplane Spacing(mm): 2\nPCB Layers:6\nData Format: Normal\n");
    if (subCells) {
        WriteSubCellFieldData(mediator, sink, *scan);
    } else {
        WriteFieldData(mediator, sink, *scan);
    }
}

void QSpatialScanDataExporter::WriteFieldData(QNodeMediator& mediator, QExportTextSink& sink,
                                              CSpectralSpatialScanData& scan) {
    bool compensate = ReadCompensationSwitches(mediator).m_Spatial;
    const int unit = SpatialUnit(mediator);
    // The tail value is cut to a 16-bit whole number before it is added, so 12.7 adds 12.
    const auto attenuation = static_cast<float>(TruncateToInt16(scan.m_TailValue));
    const uint32_t points = scan.m_PointCount;
    // Per cell of the 64 x 64 table, the records that hold it in list order: each frequency block
    // is written straight from them, the last record holding the point winning.
    std::vector<std::vector<uint32_t>> holders(size_t{kFieldGrid} * kFieldGrid);
    uint64_t skipped = 0;
    uint32_t filledPoints = 0;
    for (size_t k = 0; k < scan.m_Units.size(); ++k) {
        const _SpectralSpatialScanDataUnit& unitRecord = *scan.m_Units[k];
        // Records outside the 64 x 64 table are counted and logged, never stored.
        if (unitRecord.m_Row >= kFieldGrid || unitRecord.m_Column >= kFieldGrid) {
            ++skipped;
            continue;
        }
        holders[size_t{unitRecord.m_Row} * kFieldGrid + unitRecord.m_Column].push_back(
            static_cast<uint32_t>(k));
        const auto count = static_cast<uint32_t>(unitRecord.m_Amplitudes.size());
        // filledPoints is the longest amplitude list, capped at the point count: lists of 10 and
        // 25 with 20 points give 20.
        filledPoints = std::max(filledPoints, std::min(count, points));
    }
    LogSkipped(skipped, "cell records");
    const QProbeScanPattern& pattern = scan.m_ProbeScanPattern;
    // One block per frequency point, each with its own column heading and a line for every cell of
    // the pattern.
    for (uint32_t j = 0; j < points; ++j) {
        // The table's frequency of point j is set once any record wrote a value for it.
        const float frequency =
            j < filledPoints ? scan.m_StartFrequency + static_cast<float>(j) * scan.m_FrequencyStep : 0.0F;
        sink.Text("Row#,", 5).Text("Col#,", 5).Text("Frequency(MHz),", 18);
        sink.Text("Hx-dBuA/m,Hy-dBuA/m,Hx-deg,Hy-deg\n", 33);
        // The frequency of the selected cells of this block, and of the others, formatted once.
        char selectedFrequency[64];
        const size_t selectedLength = FormatFixed(selectedFrequency, sizeof(selectedFrequency), frequency, 6);
        char line[160];
        for (int64_t r = 0; r < pattern.GetRows(); ++r) {
            for (int64_t c = 0; c < pattern.GetColumns(); ++c) {
                bool selected = false;
                float value = 0.0F;
                // Pattern cells beyond the table's 63rd row or column are written as unselected.
                if (IsSelected(pattern, r, c) && r < kFieldGrid && c < kFieldGrid) {
                    selected = true;
                    const std::vector<uint32_t>& cell = holders[static_cast<size_t>(r * kFieldGrid + c)];
                    // Newest first: if records 2 and 5 both hold the cell and only record 2's list
                    // reaches point j, record 2 gives the value. When no record reaches it, the
                    // cell is written with value 0 but with its block frequency.
                    for (auto k = cell.rbegin(); k != cell.rend(); ++k) {
                        const _SpectralSpatialScanDataUnit& unitRecord = *scan.m_Units[*k];
                        if (j >= unitRecord.m_Amplitudes.size()) {
                            continue;
                        }
                        float amplitude = unitRecord.m_Amplitudes[j];
                        if (compensate) {
                            int32_t out = 0;
                            // A failed call clears the switch for every later value of the whole
                            // pass, and this value stays raw.
                            compensate = scan.GetCompensatedSpatialValue(
                                TruncateToInt32(amplitude), unitRecord.m_Row, unitRecord.m_Column, out);
                            if (compensate) {
                                amplitude = static_cast<float>(out);
                            }
                        }
                        value = ConvertAmplitudeToUnit(amplitude, unit) + attenuation;
                        break;
                    }
                }
                // r, ",", c, ",   ", frequency fixed 6, ",    ", value fixed 3, line end.
                char* at = line;
                at = std::to_chars(at, line + sizeof(line), r).ptr;
                *at++ = ',';
                at = std::to_chars(at, line + sizeof(line), c).ptr;
                std::memcpy(at, ",   ", 4);
                at += 4;
                // Unselected cells carry the fixed text 0.000000 instead of the block frequency.
                if (selected) {
                    std::memcpy(at, selectedFrequency, selectedLength);
                    at += selectedLength;
                } else {
                    std::memcpy(at, "0.000000", 8);
                    at += 8;
                }
                std::memcpy(at, ",    ", 5);
                at += 5;
                at += FormatFixed(at, static_cast<size_t>(line + sizeof(line) - at), value, 3);
                *at++ = '\r';
                *at++ = '\n';
                sink.Raw(line, static_cast<size_t>(at - line));
            }
        }
    }
}

void QSpatialScanDataExporter::WriteSubCellFieldData(QNodeMediator& mediator, QExportTextSink& sink,
                                                     CSpectralSpatialScanData& scan) {
    bool compensate = ReadCompensationSwitches(mediator).m_Spatial;
    const int unit = SpatialUnit(mediator);
    const int16_t attenuation = TruncateToInt16(scan.m_TailValue);
    const int64_t n = SubCellsPerSide(scan.m_ZeltLevel);
    const int level = SignedLevel(scan.m_ZeltLevel);
    const QProbeScanPattern& pattern = scan.m_ProbeScanPattern;
    int r0 = 0;
    int c0 = 0;
    int r1 = -1;
    int c1 = -1;
    // Without a selected probe the rectangle is empty (r1 = c1 = -1), so the header is still
    // written but no data lines follow.
    if (!pattern.GetProbeOnBounds(r0, c0, r1, c1)) {
        r0 = c0 = 0;
        r1 = c1 = -1;
    }
    const uint32_t points = scan.m_PointCount;
    sink.Text("Number of Selected Probes ").Int(pattern.GetProbeOnCount()).Text("\n");
    // The level is written one-based: stored level 0 prints as Level 1.
    sink.Text("Level ").Int(level + 1).Text("\n");
    sink.Text("Number of Sub-Probes per Selected Probe ").Int(n * n).Text("\n");
    sink.Text("Total Number of Scans ").Int(static_cast<int64_t>(scan.m_Units.size())).Text("\n");
    sink.Text("RBW ").General(scan.m_ResolutionBandwidth).Text("\n");
    sink.Text("Start Frequency ").General(scan.m_StartFrequency).Text("\n");
    sink.Text("Stop Frequency ").General(scan.m_StopFrequency).Text("\n");
    sink.Text("Number of Frequency Buckets per Scan ").Int(points).Text("\n");
    // The attenuation is the truncated 16-bit tail value; a blank line ends the header.
    sink.Text("Attenuation ").General(attenuation).Text("\n\n");

    const int64_t boxRows = int64_t{r1} - r0 + 1;
    const int64_t boxColumns = int64_t{c1} - c0 + 1;
    // Record index + 1 per sub-cell of the bounding rectangle; 0 where no record lies.
    std::vector<uint32_t> grid(static_cast<size_t>(boxRows * boxColumns * n * n), 0);
    uint64_t skipped = 0;
    for (size_t k = 0; k < scan.m_Units.size(); ++k) {
        const std::array<uint16_t, 4>& words = scan.m_Units[k]->m_Words;
        const int64_t row = static_cast<int16_t>(words[0]);
        const int64_t column = static_cast<int16_t>(words[1]);
        const int64_t subRow = static_cast<int16_t>(words[2]);
        const int64_t subColumn = static_cast<int16_t>(words[3]);
        // Records outside the selected-probe rectangle or the sub-cell range are skipped and
        // counted; a later record for a sub-cell overwrites an earlier one.
        if (row < r0 || row > r1 || column < c0 || column > c1 || subRow < 0 || subColumn < 0 ||
            subRow >= n || subColumn >= n) {
            ++skipped;
            continue;
        }
        // Cell-major, then sub-cell: each cell of the rectangle owns n*n consecutive entries,
        // ordered by sub-row and then sub-column.
        grid[static_cast<size_t>(((row - r0) * boxColumns + column - c0) * n * n + subRow * n + subColumn)] =
            static_cast<uint32_t>(k + 1);
    }
    LogSkipped(skipped, "sub-cell records");
    for (uint32_t f = 0; f < points; ++f) {
        // Bin f lies f resolution bandwidths above the start frequency: start 100, bandwidth 0.5
        // and f 3 give 101.5.
        sink.Fixed(scan.m_StartFrequency + static_cast<float>(f) * scan.m_ResolutionBandwidth, 6);
        sink.Text(" == Frequency (MHz), ").Text(" Bin #").Int(int64_t{f} + 1).Text(" of ").Int(points);
        sink.Text(" Frequency bins total\n");
        sink.Text("Row,Column,SubRow,SubColumn,Hx-dBuA/m,Hy-dBuA/m,Hx-deg,Hy-deg\n");
        // position advances for every sub-cell, selected or not, because the increment sits in the
        // loop header. That keeps it equal to the grid index the records were placed at.
        size_t position = 0;
        for (int64_t r = r0; r <= r1; ++r) {
            for (int64_t c = c0; c <= c1; ++c) {
                const bool selected = IsSelected(pattern, r, c);
                for (int64_t sr = 0; sr < n; ++sr) {
                    for (int64_t sc = 0; sc < n; ++sc, ++position) {
                        // Unselected cells of the rectangle write nothing.
                        if (!selected) {
                            continue;
                        }
                        const uint32_t named = grid[position];
                        double value = 0.0;
                        const _SpectralSpatialScanDataUnit* record =
                            named != 0 ? scan.m_Units[named - 1].get() : nullptr;
                        // A sub-cell no record filled, or whose record lacks this bin, is written as 0.
                        if (record != nullptr && f < record->m_ZeltAmplitudes.size()) {
                            float amplitude = record->m_ZeltAmplitudes[f];
                            amplitude = CompensatedCell(
                                compensate, amplitude, [&scan, record](int32_t levelValue, int32_t& out) {
                                    // Compensation uses the record's own row and column words.
                                    return scan.GetCompensatedSpatialValue(levelValue, record->m_Words[0],
                                                                           record->m_Words[1], out);
                                });
                            value = ConvertAmplitudeToUnit(amplitude, unit) + static_cast<float>(attenuation);
                        }
                        QExportLine line;
                        line.Int(r).Text(",").Int(c).Text(",").Int(sr).Text(",").Int(sc).Text(",");
                        sink << line.Fixed(value, 6).End();
                    }
                }
            }
        }
    }
}

} // namespace orv
