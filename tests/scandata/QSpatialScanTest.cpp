/*
 * Checks how QSpatialScan reads a grid body and writes it back, merges grids, reports level
 * ranges, applies correction factors and hands records to a packet handler. A body's form and
 * level pick its target: level 0 fills the main grid, and a higher level fills the sub grid while
 * the main grid keeps its cells. A bad body must throw and leave the record unchanged. Merges and
 * ranges touch only cells that the probe pattern selects and that both grids share. The correction
 * test depends on the fixture folder's factor table and changes application-wide compensation
 * settings.
 */
#include "scandata/scans/QSpatialScan.h"

#include "core/QCorrectionData.h"
#include "core/QException.h"
#include "core/QProbeScanPattern.h"
#include "scandata/scans/QDataPacketHandler.h"
#include "tests/scandata/support/ScanRecordFixtures.h"

#include <gtest/gtest.h>

#include <vector>

namespace orv {
namespace {

using testing::Bytes;
using testing::CompensationSwitchGuard;
using testing::ReadBody;
using testing::ReadFrame;
using testing::ScanCorrectionFolder;
using testing::SizedFrameBytes;

// A body of R x C cells numbered from `first`.
std::vector<uint8_t> Body(int8_t form, int8_t level, uint16_t rows, uint16_t columns, int16_t first = 1) {
    // Layout: form, level and a fixed byte 1 (read back as the pass flag), then rows, columns and
    // three 16-bit values 58, 84 and 3, which read back as the second grid's rows and columns and
    // the sub position; the header is 3 + 5 × 2 = 13 bytes.
    Bytes bytes;
    bytes.U8(static_cast<uint8_t>(form)).U8(static_cast<uint8_t>(level)).U8(1);
    bytes.U16(rows).U16(columns).U16(58).U16(84).U16(3);
    // Cells follow in row-major order as consecutive values; with first = 100 and a 2 × 3 grid
    // they run from 100 to 105.
    for (uint32_t k = 0; k < uint32_t{rows} * columns; ++k) {
        bytes.U16(static_cast<uint16_t>(first + static_cast<int16_t>(k)));
    }
    return bytes.Get();
}

// Builds a grid without a body; levels must hold rows × columns values in row-major order, indexed
// as r * columns + c.
QSpatialScan Grid(uint16_t rows, uint16_t columns, const std::vector<int16_t>& levels) {
    QSpatialScan scan;
    scan.SetGridSize(rows, columns);
    for (uint16_t r = 0; r < rows; ++r) {
        for (uint16_t c = 0; c < columns; ++c) {
            scan.SetStoredAmplitude(r, c, levels[r * columns + c]);
        }
    }
    return scan;
}

// Returns a copy of the main grid's cells for comparison.
std::vector<int16_t> Levels(const QSpatialScan& scan) {
    return scan.GetGrid().m_Cells;
}

TEST(SpatialScan, LevelZeroFillsTheMainGrid) {
    QSpatialScan scan;
    ReadBody(scan, Body(0, 0, 2, 3));
    EXPECT_EQ(scan.GetRowCount(), 2);
    EXPECT_EQ(scan.GetColumnCount(), 3);
    // Level 0 gives a grid factor of 1 << 0 = 1.
    EXPECT_EQ(scan.GetGridFactor(), 1U);
    EXPECT_EQ(Levels(scan), (std::vector<int16_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(scan.GetSecondGridRows(), 58);
    EXPECT_EQ(scan.GetSecondGridColumns(), 84);
    EXPECT_EQ(scan.GetSubPosition(), 3);
    // 13 header bytes plus 2 × 3 cells of two bytes each.
    EXPECT_EQ(scan.GetBodySize(), 13U + 12U);
    // Writing back reproduces the body that was read, byte for byte.
    EXPECT_EQ(testing::SizedBodyBytes(scan), Body(0, 0, 2, 3));
}

TEST(SpatialScan, LevelTwoFillsTheSubGridAndWritesItBack) {
    QSpatialScan scan;
    ReadBody(scan, Body(0, 0, 2, 3, 100)); // the main grid keeps these cells: same count
    ReadBody(scan, Body(1, 2, 2, 3));
    // Level 2 gives a factor of 1 << 2 = 4.
    EXPECT_EQ(scan.GetGridFactor(), 4U);
    EXPECT_EQ(scan.GetSubGrid().m_Cells, (std::vector<int16_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(Levels(scan), (std::vector<int16_t>{100, 101, 102, 103, 104, 105}));
    EXPECT_EQ(testing::SizedBodyBytes(scan), Body(1, 2, 2, 3));

    // A full frame of the level-2 record, read into a fresh scan, restores the sub grid, the level
    // and the pass flag byte.
    QSpatialScan framed;
    ReadFrame(framed, SizedFrameBytes(scan));
    EXPECT_EQ(framed.GetSubGrid().m_Cells, scan.GetSubGrid().m_Cells);
    EXPECT_EQ(framed.GetLevel(), 2);
    EXPECT_EQ(framed.GetPassFlag(), 1);
}

TEST(SpatialScan, EveryEngineLevelReadsAndWritesBackByteIdentical) {
    // Levels 0 and 7 are the ends of the accepted range, as the next test shows, so the factor
    // runs 1, 32 and 128; nonzero levels are written with form 1.
    for (const int8_t level : {int8_t{0}, int8_t{5}, int8_t{7}}) {
        SCOPED_TRACE(static_cast<int>(level));
        const std::vector<uint8_t> body = Body(level > 0 ? 1 : 0, level, 3, 2);
        QSpatialScan scan;
        ReadBody(scan, body);
        EXPECT_EQ(scan.GetLevel(), level);
        EXPECT_EQ(scan.GetGridFactor(), 1U << level);
        EXPECT_EQ(testing::SizedBodyBytes(scan), body);

        QSpatialScan framed;
        ReadFrame(framed, SizedFrameBytes(scan));
        EXPECT_EQ(testing::SizedBodyBytes(framed), body);
    }
    // SetHeader alone sets the level, and the factor follows from it without any body.
    QSpatialScan header;
    header.SetHeader(0, 7, 0, 0);
    EXPECT_EQ(header.GetLevel(), 7);
    EXPECT_EQ(header.GetGridFactor(), 128U);
}

TEST(SpatialScan, OversizedOrShortBodiesThrowAndLeaveTheRecordAsItWas) {
    std::vector<uint8_t> shortBody = Body(0, 0, 2, 3);
    shortBody.pop_back();
    const std::vector<std::vector<uint8_t>> bodies{
        Body(0, 0, 65, 1),  // more than 64 rows
        Body(0, 0, 1, 65),  // more than 64 columns
        Body(0, 8, 1, 1),   // level above the range
        Body(0, 30, 1, 1),  // far above it
        Body(0, -1, 1, 1),  // negative level
        Body(1, 1, 40, 31), // an interleaved grid larger than one hand-over
        shortBody,
        Bytes().U8(0).U8(0).U8(0).U16(64).U16(64).U16(0).U16(0).U16(0).Get(), // cells missing
    };
    // Each bad body is read into the same 1 × 2 record, so a partial update would show in the row
    // count or in the cells.
    for (const auto& body : bodies) {
        QSpatialScan scan = Grid(1, 2, {7, 8});
        QCharArrayDataReader reader(body.data(), static_cast<uint32_t>(body.size()));
        EXPECT_THROW(scan.ReadBody(reader), QIOException);
        EXPECT_EQ(scan.GetRowCount(), 1);
        EXPECT_EQ(Levels(scan), (std::vector<int16_t>{7, 8}));
    }
    // The largest accepted grids.
    QSpatialScan full;
    // A 64 × 64 body at level 2 fills 4096 sub-grid cells.
    ReadBody(full, Body(0, 2, 64, 64));
    EXPECT_EQ(full.GetSubGrid().m_Cells.size(), 4096U);
    // An interleaved 42 × 29 grid of 1218 cells is accepted, while the 40 × 31 grid of 1240 cells
    // above is refused.
    ReadBody(full, Body(1, 1, 42, 29));
    EXPECT_EQ(full.GetRowCount(), 42);
}

TEST(SpatialScan, MergesWorkOverThePatternAndTheCommonGrid) {
    // Cells (0, 1) and (1, 2) are left out of every merge below, and the other four are merged.
    QProbeScanPattern pattern(2, 3);
    pattern.SetProbeAt(0, 1, 0); // not selected
    pattern.SetProbeAt(1, 2, 2); // bit 0 clear: not selected

    QSpatialScan held;
    // A merge into an empty record takes the incoming grid.
    held.MergeScan(QSpatialScan::kMergeMaximumHold, Grid(2, 3, {10, 10, 10, 10, 10, 10}), pattern);
    EXPECT_EQ(Levels(held), (std::vector<int16_t>{10, 10, 10, 10, 10, 10}));

    held.MergeScan(QSpatialScan::kMergeMaximumHold, Grid(2, 3, {11, 50, -5, 10, 12, 99}), pattern);
    // Selected cells keep the higher value (11, 10, 10, 12); the unselected ones stay 10 even
    // though 50 and 99 arrived.
    EXPECT_EQ(Levels(held), (std::vector<int16_t>{11, 10, 10, 10, 12, 10}));
    // Maximum hold leaves the average count at 1.
    EXPECT_EQ(held.GetAverageCount(), 1);

    // Running average, n = 1 then 2: trunc((in + own x n) / (n + 1)).
    held.MergeScan(QSpatialScan::kMergeRunningAverage, Grid(2, 3, {20, 0, 0, 0, 0, 0}), pattern);
    // With n = 1, cell 0 gives (20 + 11) / 2 = 15.5, kept as 15, and cell 4 gives (0 + 12) / 2 =
    // 6.
    EXPECT_EQ(Levels(held), (std::vector<int16_t>{15, 10, 5, 5, 6, 10}));
    EXPECT_EQ(held.GetAverageCount(), 2);
    // With n = 2, cell 2 gives (0 + 5 × 2) / 3 = 3.33, kept as 3.
    held.MergeScan(QSpatialScan::kMergeRunningAverage, Grid(2, 3, {-46, 0, 0, 0, 0, 0}), pattern);
    EXPECT_EQ(Levels(held), (std::vector<int16_t>{-5, 10, 3, 3, 4, 10})); // -16/3 = -5.33 -> -5
    EXPECT_EQ(held.GetAverageCount(), 3);

    // A smaller incoming grid or pattern: only the intersection merges.
    held.MergeScan(QSpatialScan::kMergeMaximumHold, Grid(1, 1, {500}), pattern);
    EXPECT_EQ(Levels(held), (std::vector<int16_t>{500, 10, 3, 3, 4, 10}));
    // A one-row pattern limits the merge to row 0, whose zeros lose; the 600s of row 1 fall
    // outside it.
    held.MergeScan(QSpatialScan::kMergeMaximumHold, Grid(2, 3, {0, 0, 0, 600, 600, 600}),
                   QProbeScanPattern(1, 3));
    EXPECT_EQ(Levels(held), (std::vector<int16_t>{500, 10, 3, 3, 4, 10}));

    // Interleaved records are never merged.
    QSpatialScan interleaved = Grid(2, 3, {900, 900, 900, 900, 900, 900});
    // Form 1 marks the record as interleaved.
    interleaved.SetHeader(1, 1, 0, 0);
    held.MergeScan(QSpatialScan::kMergeMaximumHold, interleaved, pattern);
    EXPECT_EQ(Levels(held), (std::vector<int16_t>{500, 10, 3, 3, 4, 10}));
}

TEST(SpatialScan, LevelRangeOverSelectedCells) {
    QProbeScanPattern pattern(2, 2);
    // Cell (0, 0), holding -100, is deselected, so the range runs over 40, 7 and 40.
    pattern.SetProbeAt(0, 0, 0);
    const QSpatialScan scan = Grid(2, 2, {-100, 40, 7, 40});
    float low = 1.0f;
    float high = 1.0f;
    scan.GetStoredLevelRange(pattern, &low, &high);
    EXPECT_EQ(low, 7.0f);
    EXPECT_EQ(high, 40.0f);
    // With a pattern built from these arguments the range comes out 0 to 0, overwriting the
    // starting 1.0 values.
    scan.GetLevelRange(QProbeScanPattern(2, 2, 0, 100), &low, &high);
    EXPECT_EQ(low, 0.0f);
    EXPECT_EQ(high, 0.0f);
}

TEST(SpatialScan, CorrectionFactorsAndTheSpatialThreshold) {
    // Both fixtures live for the whole test, which changes the application-wide compensation
    // settings below.
    const ScanCorrectionFolder folder;
    const CompensationSwitchGuard guard;
    QProbeScanPattern pattern(2, 3);
    pattern.SetProbeAt(0, 1, 0);

    QSpatialScan scan = Grid(2, 3, {100, 100, 101, 101, 101, 101});
    scan.SetFrequency(150.0f); // between the first two rows: half-way
    scan.ApplyCorrectionFactors(pattern);
    ASSERT_TRUE(scan.IsCorrected());
    const auto f = &ScanCorrectionFolder::Factor;
    // Cell (r, c) uses table column r × columns + c, interpolated between the two rows around the
    // frequency; (0, 0) is column 0 and (1, 2) is column 5.
    EXPECT_FLOAT_EQ(scan.GetCellCorrection(0, 0), f(0, 0) + (f(1, 0) - f(0, 0)) * 0.5f);
    EXPECT_FLOAT_EQ(scan.GetCellCorrection(1, 2), f(0, 5) + (f(1, 5) - f(0, 5)) * 0.5f);
    EXPECT_FLOAT_EQ(scan.GetCellCorrection(0, 1), 1.0f); // not selected

    // Only an amplitude strictly above the threshold gets factor × 10, truncated, added to it.
    QCorrectionData::SetSpatialCompensationOn(true);
    QCorrectionData::SetSpatialCompensationThreshold(100.0f);
    EXPECT_EQ(scan.GetAmplitude(0, 0), 100);      // exactly at the threshold
    EXPECT_EQ(scan.GetAmplitude(1, 2), 101 + 20); // trunc(2.0 x 10)
    EXPECT_EQ(scan.GetAmplitude(1, 0), 101 + 17); // the factor 1.8 is 1.7999999 in single precision
    // A record that its container has given a level of its own ignores the application-wide one.
    scan.SetCompensationLevel(101.0f);
    EXPECT_EQ(scan.GetAmplitude(1, 2), 101); // not above its own level
    // A threshold of 500 would block 101, yet the record's own level of 100 still lets it through.
    QCorrectionData::SetSpatialCompensationThreshold(500.0f);
    scan.SetCompensationLevel(100.0f);
    EXPECT_EQ(scan.GetAmplitude(1, 2), 101 + 20);
    QCorrectionData::SetSpatialCompensationOn(false);
    EXPECT_EQ(scan.GetAmplitude(1, 2), 101);

    // At or below the lowest frequency of the set every cell keeps 1.0.
    QSpatialScan low = Grid(2, 3, {1, 1, 1, 1, 1, 1});
    // 10 lies at or below the set's lowest row.
    low.SetFrequency(10.0f);
    low.ApplyCorrectionFactors(pattern);
    for (uint16_t r = 0; r < 2; ++r) {
        for (uint16_t c = 0; c < 3; ++c) {
            EXPECT_FLOAT_EQ(low.GetCellCorrection(r, c), 1.0f);
        }
    }
}

// Keeps a copy of each record handed to it, so the test can inspect what arrived.
class RecordingHandler : public QDataPacketHandler {
public:
    void ProcessZeltSpatialScanData(const QZeltSpatialHandOver& record) override {
        m_Spatial.push_back(record);
    }
    void ZeltSpectralSpatialScanData(const QZeltSpectralSpatialHandOver& record) override {
        m_Spectral.push_back(record);
    }
    std::vector<QZeltSpatialHandOver> m_Spatial;
    std::vector<QZeltSpectralSpatialHandOver> m_Spectral;
};

TEST(SpatialScan, OnlyInterleavedRecordsAreHandedOver) {
    RecordingHandler handler;
    QSpatialScan plain;
    ReadBody(plain, Body(0, 0, 2, 3));
    // A level-0 record is not handed over, and the call returns false.
    EXPECT_FALSE(plain.DeliverToHandler(&handler));

    QSpatialScan interleaved;
    // Cells run from -3 to 2, so the first value is -3 and the sixth is 2.
    ReadBody(interleaved, Body(1, 2, 2, 3, -3));
    // Without a handler nothing is delivered, and the call returns false.
    EXPECT_FALSE(interleaved.DeliverToHandler(nullptr));
    EXPECT_TRUE(interleaved.DeliverToHandler(&handler));
    ASSERT_EQ(handler.m_Spatial.size(), 1U);
    const QZeltSpatialHandOver& record = handler.m_Spatial[0];
    EXPECT_EQ(record.m_Level, 2);
    // The sub position 3 comes from the body's fifth 16-bit header value.
    EXPECT_EQ(record.m_SubPosition, 3U);
    EXPECT_EQ(record.m_PassFlag, 1);
    EXPECT_EQ(record.m_Rows, 2);
    EXPECT_EQ(record.m_Columns, 3);
    EXPECT_EQ(record.m_Values[0], -3.0);
    EXPECT_EQ(record.m_Values[5], 2.0);
    // Entries past the 2 × 3 cells read as zero.
    EXPECT_EQ(record.m_Values[6], 0.0);
}

} // namespace
} // namespace orv
