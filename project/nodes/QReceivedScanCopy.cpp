/*
 * Copies one received scan out of a locked scan container into a standalone QReceivedScanCopy.
 * CopyReceivedScan checks the node kind against the container's actual type, then hands off to a
 * spectral, spatial or cell copier. Each copier fills the shared header fields through
 * CopySetupFields and clamps every point count to what the container really holds. A
 * frequency-only hand-over, flagged by IsFrequencyDataTaken, becomes a point-free addition for a
 * spectral node and a closing call for a spectral/spatial node; the other kinds get nothing.
 * PeaksWithin and ProbeOnCells filter the measured peaks and the probe-on cells along the way.
 */
#include "project/nodes/QReceivedScanCopy.h"

#include "core/ByteCodec.h"
#include "core/QProbeScanPattern.h"
#include "core/TypeIds.h"
#include "scandata/containers/QSSSpatialSnapshot.h"
#include "scandata/containers/QSpatialScanContainer.h"
#include "scandata/containers/QSpectralScanContainer.h"
#include "scandata/containers/QSpectralSpatialScanContainer.h"
#include "scandata/display/CSpatialScanData.h"
#include "scandata/scans/QMeasuredFrequencyData.h"
#include "scandata/scans/QProbeCellSpectrum.h"
#include "scandata/scans/QSetupScanCommand.h"

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <utility>

namespace orv {

namespace {

// Start and stop come through the set-up's getters, while centre and resolution bandwidth come
// straight from its fields. The grid size is the set-up's, not the received scan's.
void CopySetupFields(const QSetupScanCommand& setup, QScanDataRecord& record) {
    record.m_StartFrequency = setup.GetStartFrequency();
    record.m_StopFrequency = setup.GetStopFrequency();
    record.m_CenterFrequency = setup.m_CenterFrequency;
    record.m_ResolutionBandwidth = setup.m_ResolutionBandwidth;
    record.m_Rows = setup.GetRows();
    record.m_Columns = setup.GetColumns();
}

// The cells whose probe is on, row by row, columns in order, in one walk over the choice grid's cells
// eight at a time (the copy runs while the worker waits on the container).
std::vector<std::pair<uint16_t, uint16_t>> ProbeOnCells(const QProbeScanPattern& pattern) {
    // The mask selects bit 0 of each of the eight bytes, so a block of eight cells that are all
    // off is skipped without testing each cell. The mask is the same in every byte, so the test
    // does not depend on byte order.
    constexpr uint64_t kOnBits = 0x0101010101010101ULL;
    std::vector<std::pair<uint16_t, uint16_t>> cells;
    const QProbeChoiceGrid& grid = pattern.GetChoiceGrid();
    const std::vector<uint8_t>& choices = grid.GetCells();
    const uint16_t rows = grid.GetRows();
    const uint16_t columns = grid.GetColumns();
    // One slot is reserved per grid cell, so the vector never reallocates, even when every probe
    // is on.
    cells.reserve(choices.size());
    for (uint16_t row = 0; row < rows; ++row) {
        // Rows lie back to back in the choice vector, row-major, each `columns` bytes long.
        const uint8_t* line = choices.data() + static_cast<size_t>(row) * columns;
        uint16_t column = 0;
        // With 20 columns, the blocks cover columns 0–7 and 8–15, and the tail loop below takes
        // 16–19 one by one.
        for (; column + 8 <= columns; column += 8) {
            uint64_t eight = 0;
            // memcpy reads the eight bytes without needing the address to be aligned for a 64-bit
            // load.
            std::memcpy(&eight, line + column, sizeof eight);
            if ((eight & kOnBits) == 0) {
                continue;
            }
            // A block with any probe on is walked cell by cell, so the cells stay in column order.
            for (uint16_t k = column; k < column + 8; ++k) {
                if ((line[k] & 1U) != 0) {
                    cells.emplace_back(row, k);
                }
            }
        }
        for (; column < columns; ++column) {
            if ((line[column] & 1U) != 0) {
                cells.emplace_back(row, column);
            }
        }
    }
    return cells;
}

// The measured frequencies of the scan when the set-up asked for peaks: those within the scan's
// range (inclusive) at a point the scan has.
std::vector<QMeasuredFrequencyData::Entry>
PeaksWithin(const QSetupScanCommand& setup, const QMeasuredFrequencyData& measured, uint32_t points) {
    std::vector<QMeasuredFrequencyData::Entry> peaks;
    // Only bit 0 of the set-up's flag decides; when it is clear, no peaks pass, whatever the
    // container measured.
    if ((setup.m_MeasurePeaks & 1U) == 0) {
        return peaks;
    }
    const float start = setup.GetStartFrequency();
    const float stop = setup.GetStopFrequency();
    // Example with start 100, stop 200 and 500 points: an entry at 200 is kept, while one at 200.5
    // or at point index 500 is dropped.
    for (uint32_t k = 0; k < measured.GetEntryCount(); ++k) {
        const QMeasuredFrequencyData::Entry entry{measured.GetEntryIndex(k), measured.GetEntryFrequency(k)};
        if (entry.m_Index < points && entry.m_Frequency >= start && entry.m_Frequency <= stop) {
            peaks.push_back(entry);
        }
    }
    return peaks;
}

// The real-time analyser's records as the scan data hold them; the level keeps its bits.
std::vector<CFloatSpectralPoint> DecodeWidePoints(const uint8_t* cursor, uint32_t count) {
    // The caller must supply at least `count` whole records at `cursor`. The fields are read in
    // this order: a float level, then four 16-bit words.
    std::vector<CFloatSpectralPoint> points(count);
    for (CFloatSpectralPoint& point : points) {
        point.m_Amplitude = GetLE<float>(cursor);
        point.m_Row = GetLE<uint16_t>(cursor);
        point.m_Column = GetLE<uint16_t>(cursor);
        point.m_SubRow = GetLE<uint16_t>(cursor);
        point.m_SubColumn = GetLE<uint16_t>(cursor);
    }
    return points;
}

std::unique_ptr<QReceivedScanCopy> CopySpectral(QSpectralScanContainer& container, std::string date,
                                                bool peaksOfThisRecord) {
    const QSetupScanCommand& setup = container.GetSetupScanCommand();
    const QSpectralScan& scan = container.GetSpectralScanRecord();
    auto copy = std::make_unique<QReceivedScanCopy>();
    copy->m_NodeKind = kTypeSpectralScanNode;
    copy->m_Date = std::move(date);
    // The real-time analyser's float form: its 12-byte records become the scan's points unchanged.
    copy->m_RealTimeAnalyzerFormat = scan.HasWideRecords();
    QSpectralScanAddition& addition = copy->m_Spectral.emplace();
    CopySetupFields(setup, addition.m_Record);
    // A spectral node still gets a copy, marked frequency-only. Its peaks are bounded by the
    // scan's full point count, since no points are copied here.
    if (container.IsFrequencyDataTaken()) {
        // Only the frequencies measured after the scan came: they complete the scan already listed.
        copy->m_FrequenciesOnly = true;
        addition.m_HasPoints = false;
        addition.m_MeasuredFrequencies =
            PeaksWithin(setup, container.GetMeasuredFrequencyData(), scan.GetNumberOfPoints());
        return copy;
    }
    addition.m_Markers = ProbeOnCells(container.GetProbeScanPattern());
    addition.m_HasPoints = true;
    uint32_t count = 0;
    // Both forms take the smaller of the scan's claimed point count and what its storage holds. If
    // 1000 points are claimed but only 800 records fit in the bytes, 800 are decoded, which also
    // keeps DecodeWidePoints inside the buffer.
    if (scan.HasWideRecords()) {
        const std::vector<uint8_t>& records = scan.GetWideRecords();
        count = std::min<uint32_t>(scan.GetNumberOfPoints(),
                                   static_cast<uint32_t>(records.size() / QSpectralScan::kWidePointBytes));
        // The data form becomes the record's Zelt flag only for the wide form; the plain form
        // leaves it at 0.
        addition.m_Record.m_IsZeltData = static_cast<uint8_t>(scan.GetDataForm());
        addition.m_ZeltPoints = DecodeWidePoints(records.data(), count);
    } else {
        const std::vector<QSpectralPoint>& points = scan.GetPoints();
        count = std::min<uint32_t>(scan.GetNumberOfPoints(), static_cast<uint32_t>(points.size()));
        // The points are plain data: copied as one block straight into fresh storage, which is not
        // zero-filled first since the copy writes every point.
        static_assert(std::is_trivially_copyable_v<QSpectralPoint>);
        addition.m_MirtPoints.assign(points.data(), points.data() + count);
    }
    // Peaks are bounded by the copied count, so no peak refers to a point past the last one
    // copied.
    if (peaksOfThisRecord) {
        addition.m_MeasuredFrequencies = PeaksWithin(setup, container.GetMeasuredFrequencyData(), count);
    }
    return copy;
}

std::unique_ptr<QReceivedScanCopy> CopySpatial(QSpatialScanContainer& container, std::string date) {
    const QSetupScanCommand& setup = container.GetSetupScanCommand();
    const QSpatialScan& scan = container.GetSpatialScanRecord();
    const QProbeScanPattern& pattern = container.GetProbeScanPattern();
    // A spatial node takes no frequencies after its scan, so a frequency-only hand-over yields no
    // copy.
    if (container.IsFrequencyDataTaken()) {
        return nullptr;
    }
    auto copy = std::make_unique<QReceivedScanCopy>();
    copy->m_NodeKind = kTypeSpatialScanNode;
    copy->m_Date = std::move(date);
    QSpatialScanAddition& addition = copy->m_Spatial.emplace();
    CopySetupFields(setup, addition.m_Record);
    const uint16_t rows = setup.GetRows();
    const uint16_t columns = setup.GetColumns();
    // The product is taken in 64 bits because two uint16 values promoted to int could overflow for
    // the largest grids.
    const uint64_t cells = uint64_t{rows} * columns;
    // Every cell starts unmeasured. Only cells inside the received grid and inside the pattern,
    // with the probe on, are overwritten below.
    addition.m_Values.assign(static_cast<size_t>(cells), kUnmeasuredCellLevel);
    const uint16_t receivedRows = scan.GetRowCount();
    const uint16_t receivedColumns = scan.GetColumnCount();
    for (uint16_t row = 0; row < rows; ++row) {
        for (uint16_t column = 0; column < columns; ++column) {
            // Example: with a 10 x 12 set-up and an 8 x 12 received scan, rows 8 and 9 keep
            // kUnmeasuredCellLevel. So does any cell whose probe is off or that lies outside the
            // pattern's own size.
            const bool measured = row < receivedRows && column < receivedColumns && row < pattern.GetRows() &&
                                  column < pattern.GetColumns() && pattern.IsProbeOn(row, column);
            if (measured) {
                // The index is row-major over the set-up's column count, matching the layout of
                // the assign above.
                addition.m_Values[size_t{row} * columns + column] = scan.GetStoredAmplitude(row, column);
            }
        }
    }
    // Only a positive data form carries the fine records and sets the Zelt flag and level.
    // Otherwise the record keeps its defaults and m_ZeltRecords stays empty.
    if (scan.GetDataForm() > 0) {
        // An assembled interleaved scan: every fine cell goes over as its 12-byte record (row,
        // column, sub-row, sub-column, level), the level's bits unchanged.
        addition.m_Record.m_IsZeltData = static_cast<uint8_t>(scan.GetDataForm());
        addition.m_Record.m_ZeltLevel = static_cast<uint8_t>(scan.GetLevel());
        const std::vector<QSpatialFloatPoint>& points = scan.GetFloatPoints();
        // The buffer is sized up front from the point count. The loop writes four 16-bit words and
        // a float per point, the 12 bytes each record is sized for.
        addition.m_ZeltRecords.resize(points.size() * CSpatialScanData::kRecordBytes);
        uint8_t* cursor = addition.m_ZeltRecords.data();
        for (const QSpatialFloatPoint& point : points) {
            PutLE<int16_t>(cursor, point.m_Row);
            PutLE<int16_t>(cursor, point.m_Column);
            PutLE<int16_t>(cursor, point.m_SubRow);
            PutLE<int16_t>(cursor, point.m_SubColumn);
            PutLE<float>(cursor, point.m_Amplitude);
        }
    }
    return copy;
}

// The last cell record as one cell: its index is the number of records received so far, its count
// the number the pattern expects; the cell's peak comes from the container's peak map.
std::unique_ptr<QReceivedScanCopy> CopyCell(uint16_t nodeKind, QSpectralSpatialScanContainer& container,
                                            std::string date) {
    // For a frequency-only hand-over, only a spectral/spatial node that already has a cell gets a
    // closing call. A hand-held node, or a scan with no cell yet, gets none.
    if (container.IsFrequencyDataTaken()) {
        if (nodeKind != kTypeSpectralSpatialScanNode || container.GetReceivedRecords() == 0) {
            return nullptr;
        }
        // The closing call of the scan: the frequencies measured after its last cell.
        auto copy = std::make_unique<QReceivedScanCopy>();
        copy->m_NodeKind = nodeKind;
        copy->m_Date = std::move(date);
        copy->m_FrequenciesOnly = true;
        QCellAddition& closing = copy->m_Cell.emplace();
        CopySetupFields(container.GetSetupScanCommand(), closing.m_Record);
        // The closing call leaves the cell index at its default 0 and carries no values. Its peaks
        // are bounded by the container's point count.
        closing.m_CellCount = container.GetExpectedRecords();
        closing.m_MeasuredFrequencies = PeaksWithin(
            container.GetSetupScanCommand(), container.GetMeasuredFrequencyData(), container.GetPointCount());
        return copy;
    }
    // The last record must be a probe-cell spectrum; any other record type, or no record, gives no
    // copy.
    const auto* last = dynamic_cast<const QProbeCellSpectrum*>(container.GetLastRecord());
    if (last == nullptr || container.GetReceivedRecords() == 0) {
        return nullptr;
    }
    auto copy = std::make_unique<QReceivedScanCopy>();
    copy->m_NodeKind = nodeKind;
    copy->m_Date = std::move(date);
    QCellAddition& cell = copy->m_Cell.emplace();
    CopySetupFields(container.GetSetupScanCommand(), cell.m_Record);
    // The received count is the 1-based index of this cell: when the third cell arrives, the index
    // is 3.
    cell.m_CellIndex = container.GetReceivedRecords();
    cell.m_CellCount = container.GetExpectedRecords();
    cell.m_CellWord1 = last->GetRow();
    cell.m_CellWord2 = last->GetColumn();
    const QSSSpatialSnapshot& peaks = container.GetPeakMap();
    // The peak map's level at this cell is narrowed to 16 bits for the third word, and its
    // frequency goes to m_CellValue.
    cell.m_CellWord3 = static_cast<uint16_t>(peaks.GetAmplitude(last->GetRow(), last->GetColumn()));
    cell.m_CellValue = peaks.GetFrequency(last->GetRow(), last->GetColumn());
    const std::vector<int16_t>& amplitudes = last->GetAmplitudes();
    // The count is clamped like the spectral points, so the copy never reads past the amplitudes
    // actually held.
    const uint32_t count =
        std::min<uint32_t>(last->GetPointCount(), static_cast<uint32_t>(amplitudes.size()));
    cell.m_HasValues = true;
    cell.m_Values.assign(amplitudes.begin(), amplitudes.begin() + count);
    return copy;
}

} // namespace

// The function checks the node kind first, then the container's real type. A kind whose cast fails
// falls through to the null at the end instead of copying from the wrong layout.
std::unique_ptr<QReceivedScanCopy> CopyReceivedScan(uint16_t nodeKind, QScanContainer& container,
                                                    std::string date, bool peaksOfThisRecord) {
    if (nodeKind == kTypeSpectralScanNode) {
        if (auto* spectral = dynamic_cast<QSpectralScanContainer*>(&container)) {
            return CopySpectral(*spectral, std::move(date), peaksOfThisRecord);
        }
    } else if (nodeKind == kTypeSpatialScanNode) {
        if (auto* spatial = dynamic_cast<QSpatialScanContainer*>(&container)) {
            return CopySpatial(*spatial, std::move(date));
        }
    } else if (nodeKind == kTypeSpectralSpatialScanNode || nodeKind == kTypeHandHeldProbeScanNode) {
        // The hand-held container is a spectral/spatial one; each kind takes only its own.
        const bool handHeld = dynamic_cast<QHandHeldProbeScanContainer*>(&container) != nullptr;
        auto* cells = dynamic_cast<QSpectralSpatialScanContainer*>(&container);
        // Example: kind 2029 with a hand-held container copies. Kind 2005 with that same container
        // returns null, as does 2029 with a plain spectral/spatial container.
        if (cells != nullptr && handHeld == (nodeKind == kTypeHandHeldProbeScanNode)) {
            return CopyCell(nodeKind, *cells, std::move(date));
        }
    }
    return nullptr;
}

} // namespace orv
