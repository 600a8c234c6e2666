/*
 * Tests the two snapshot containers of spectral/spatial scans: QSSSpectralSnapshot, a list of
 * points with a level, two words and a correction factor each; and QSSSpatialSnapshot, a grid of
 * levels and frequencies with its own factors. Each is checked for byte-exact body round trips,
 * and for refusing truncated or oversized bodies while keeping its earlier contents. Compensation
 * adds 10 x the factor only to levels strictly above the noise floor plus the threshold. The
 * spectral tests also cover frequency interpolation and noise floor estimation; the spatial ones
 * cover the 65536-cell limit and the 64 x 64 factor grid.
 */
#include "core/QException.h"
#include "scandata/containers/QSSSpatialSnapshot.h"
#include "scandata/containers/QSSSpectralSnapshot.h"
#include "scandata/scans/QMeasuredFrequencyData.h"
#include "tests/scandata/support/ContainerTestSupport.h"

#include <gtest/gtest.h>

namespace orv {
namespace {

using testing::BodyBytes;
using testing::CompensationSwitches;
using testing::FrameBytes;
using testing::ReadBodyFrom;

// Points get words i + 1 and i + 2, so each field is distinct.
QSSSpectralSnapshot SpectrumOf(const std::vector<int16_t>& amplitudes) {
    QSSSpectralSnapshot snapshot(static_cast<uint32_t>(amplitudes.size()));
    for (uint32_t i = 0; i < amplitudes.size(); ++i) {
        snapshot.SetPoint(i, amplitudes[i], static_cast<uint16_t>(i + 1), static_cast<uint16_t>(i + 2));
    }
    return snapshot;
}

TEST(SpectralSnapshotTest, EmptySnapshotHasAFourByteBodyAndReadsBackEmpty) {
    QSSSpectralSnapshot empty;
    // Four zero bytes: no points and nothing else.
    EXPECT_EQ(BodyBytes(empty), (std::vector<uint8_t>{0, 0, 0, 0}));
    EXPECT_EQ(empty.GetBodySize(), 4U);
    // The frame adds 7 bytes here, against 9 for the scan records.
    EXPECT_EQ(FrameBytes(empty).size(), 4U + 7U);

    QSSSpectralSnapshot back = SpectrumOf({1, 2, 3});
    // Reading an empty body into a three-point snapshot drops its points; a word read past the
    // count gives 0.
    ReadBodyFrom(back, BodyBytes(empty));
    EXPECT_EQ(back.GetPointCount(), 0U);
    EXPECT_EQ(back.GetPointWord1(0), 0);
}

TEST(SpectralSnapshotTest, RoundTripIsByteExact) {
    const QSSSpectralSnapshot original = SpectrumOf({-700, 0, 123});
    // 22 bytes: 4 before the points and 6 per point for three points.
    const std::vector<uint8_t> body = BodyBytes(original);
    const std::vector<uint8_t> expected = {3, 0, 0, 0, 0x44, 0xFD, 1, 0, 2, 0, 0,
                                           0, 2, 0, 3, 0,    123,  0, 3, 0, 4, 0};
    EXPECT_EQ(body, expected);
    EXPECT_EQ(original.GetBodySize(), body.size());

    QSSSpectralSnapshot back;
    ReadBodyFrom(back, body);
    EXPECT_EQ(BodyBytes(back), body);
    // A body that is read carries no factors: they come back as three zeros.
    EXPECT_EQ(back.GetCorrections(), std::vector<float>(3, 0.0F));
    EXPECT_EQ(back.GetPointWord1(2), 3);
    EXPECT_EQ(back.GetPointWord2(2), 4);
    // Index 3 is past the count and reads 0 for both words.
    EXPECT_EQ(back.GetPointWord1(3), 0);
    EXPECT_EQ(back.GetPointWord2(3), 0);
}

TEST(SpectralSnapshotTest, ATruncatedOrOversizedBodyThrowsAndLeavesTheSnapshot) {
    QSSSpectralSnapshot snapshot = SpectrumOf({5, 6});
    const std::vector<uint8_t> before = BodyBytes(snapshot);
    // A three-point body with its last byte removed must fail.
    std::vector<uint8_t> truncated = BodyBytes(SpectrumOf({1, 2, 3}));
    truncated.pop_back();
    EXPECT_THROW(ReadBodyFrom(snapshot, truncated), QIOException);
    // A count far larger than the two bytes after it must fail too, and the earlier two-point
    // contents stay.
    const std::vector<uint8_t> huge = {0xFF, 0xFF, 0xFF, 0xFF, 1, 2};
    EXPECT_THROW(ReadBodyFrom(snapshot, huge), QIOException);
    EXPECT_EQ(BodyBytes(snapshot), before);
}

TEST(SpectralSnapshotTest, CompensationStartsStrictlyAboveTheThreshold) {
    // Noise floor 100, threshold 5 dB: levels above 150 get 10 x the factor, truncated first.
    QSSSpectralSnapshot snapshot = SpectrumOf({150, 151, 149, -20});
    snapshot.SetNoiseFloor(100);
    snapshot.GetCorrections() = {2.37F, 2.37F, 2.37F, 2.37F};
    {
        CompensationSwitches on(true, false);
        // 150 is exactly 100 + 10 x 5 and is not compensated; 151 gets trunc(10 x 2.37) = 23.
        EXPECT_EQ(snapshot.GetAmplitude(0), 150);
        EXPECT_EQ(snapshot.GetAmplitude(1), 151 + 23);
        // 149 and -20 lie at or below the threshold.
        EXPECT_EQ(snapshot.GetAmplitude(2), 149);
        EXPECT_EQ(snapshot.GetAmplitude(3), -20);
    }
    // With the spectral switch off, the raw 151 comes back even though the spatial one is on.
    CompensationSwitches off(false, true);
    EXPECT_EQ(snapshot.GetAmplitude(1), 151);
}

TEST(SpectralSnapshotTest, FrequenciesAreDividedByTheCountOrFollowTheBreakpoints) {
    QSSSpectralSnapshot snapshot = SpectrumOf({0, 0, 0, 0});
    // Four points over 100 to 200 give steps of 100 / 4 = 25, so point 4 is the upper end, 200.
    snapshot.SetFrequencyRange(100.0F, 200.0F);
    EXPECT_FLOAT_EQ(snapshot.GetFrequency(0), 100.0F);
    EXPECT_FLOAT_EQ(snapshot.GetFrequency(1), 125.0F);
    EXPECT_FLOAT_EQ(snapshot.GetFrequency(4), 200.0F);

    QMeasuredFrequencyData table;
    snapshot.SetMeasuredFrequencies(&table);
    EXPECT_FLOAT_EQ(snapshot.GetFrequency(2), 150.0F); // no entries: as without a table

    // One breakpoint: point 2 at 180.
    table.SetEntryCount(1);
    table.SetEntryIndex(0, 2);
    table.SetEntryFrequency(0, 180.0F);
    struct Case {
        uint32_t index;
        float frequency;
    };
    // Points before it interpolate from 100 at point 0 (point 1: 140); points after it go toward
    // 200 at point 4 (point 3: 190); indices past 4 give 200.
    for (const Case& c : {Case{0, 100.0F}, Case{1, 140.0F}, Case{2, 180.0F}, Case{3, 190.0F}, Case{4, 200.0F},
                          Case{9, 200.0F}}) {
        EXPECT_FLOAT_EQ(snapshot.GetFrequency(c.index), c.frequency) << "point " << c.index;
    }
}

TEST(SpectralSnapshotTest, NoiseFloorTable) {
    struct Case {
        std::vector<int16_t> amplitudes;
        int16_t floor;
    };
    const Case cases[] = {
        {{-400, -400, -400}, -400}, // no spread: limit = mean + 1
        {{-250}, -250},             // one point: the amplitude itself
        {{0, 0, 0, 0, 0, 0, 0, 0, 0, 1000}, 0},
        {{10, 20, 30, 40}, 25}, // all below mean + 2s
    };
    for (const Case& c : cases) {
        QSSSpectralSnapshot snapshot = SpectrumOf(c.amplitudes);
        // Estimating also stores the result as the noise floor.
        EXPECT_EQ(snapshot.EstimateNoiseFloor(), c.floor);
        EXPECT_EQ(snapshot.GetNoiseFloor(), c.floor);
    }
    QSSSpectralSnapshot empty;
    empty.SetNoiseFloor(77);
    // With no points the estimate is 0 and the floor set before is kept.
    EXPECT_EQ(empty.EstimateNoiseFloor(), 0);
    EXPECT_EQ(empty.GetNoiseFloor(), 77);
}

// Cell (r, c) gets level r * 10 + c and frequency 100 plus its row-major index.
QSSSpatialSnapshot MapOf(uint16_t rows, uint16_t columns) {
    QSSSpatialSnapshot map(rows, columns);
    for (uint16_t r = 0; r < rows; ++r) {
        for (uint16_t c = 0; c < columns; ++c) {
            map.SetCell(r, c, static_cast<int16_t>(r * 10 + c), 100.0F + static_cast<float>(r * columns + c));
        }
    }
    return map;
}

TEST(SpatialSnapshotTest, RoundTripIsByteExact) {
    const QSSSpatialSnapshot original = MapOf(2, 3);
    const std::vector<uint8_t> body = BodyBytes(original);
    // 6 cells at 2 bytes per level and 4 per frequency, plus 16 bytes: 12 + 24 + 16 = 52.
    EXPECT_EQ(body.size(), 2U * 6 + 4U * 6 + 16U);
    EXPECT_EQ(original.GetBodySize(), body.size());

    QSSSpatialSnapshot back;
    ReadBodyFrom(back, body);
    EXPECT_EQ(BodyBytes(back), body);
    EXPECT_EQ(back.GetRowCount(), 2);
    EXPECT_EQ(back.GetColumnCount(), 3);
    // (1, 2) has level 12 and frequency 100 + 5 = 105.
    EXPECT_EQ(back.GetAmplitude(1, 2), 12);
    EXPECT_FLOAT_EQ(back.GetFrequency(1, 2), 105.0F);

    QSSSpatialSnapshot empty;
    // An empty grid still writes the 16 bytes.
    EXPECT_EQ(BodyBytes(empty).size(), 16U);
}

TEST(SpatialSnapshotTest, ReadingTheSameCellCountKeepsTheArrays) {
    QSSSpatialSnapshot target = MapOf(3, 2);
    // 3 x 2 and 2 x 3 both hold 6 cells, so reading the second must reuse the arrays in place, as
    // the unchanged data pointers show, while taking the new column count.
    const int16_t* values = target.GetValues().data();
    const float* frequencies = target.GetFrequencies().data();
    ReadBodyFrom(target, BodyBytes(MapOf(2, 3)));
    EXPECT_EQ(target.GetValues().data(), values);
    EXPECT_EQ(target.GetFrequencies().data(), frequencies);
    EXPECT_EQ(target.GetColumnCount(), 3);
    EXPECT_EQ(target.GetAmplitude(1, 2), 12);
}

TEST(SpatialSnapshotTest, BadBodiesAreRefusedAndLeaveTheSnapshot) {
    // Builds a body of rows, columns, zero levels for that grid, a second pair of counts and
    // filler bytes; each count is written as four little-endian bytes.
    auto bytesWith = [](uint32_t rows, uint32_t columns, uint32_t rows2, uint32_t columns2, size_t filler) {
        std::vector<uint8_t> bytes;
        auto put = [&bytes](uint32_t v) {
            for (int i = 0; i < 4; ++i) {
                bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
            }
        };
        put(rows);
        put(columns);
        bytes.insert(bytes.end(), static_cast<size_t>(rows) * columns * 2, 0);
        put(rows2);
        put(columns2);
        bytes.insert(bytes.end(), filler, 0);
        return bytes;
    };
    QSSSpatialSnapshot snapshot = MapOf(2, 2);
    const std::vector<uint8_t> before = BodyBytes(snapshot);
    // 256 x 257 = 65792 cells is over the limit, even with a full body.
    EXPECT_THROW(ReadBodyFrom(snapshot, bytesWith(256, 257, 256, 257, 256 * 257 * 4)),
                 QIOException);                                                    // > 65536 cells
    EXPECT_THROW(ReadBodyFrom(snapshot, bytesWith(2, 3, 3, 2, 24)), QIOException); // grids differ
    // A 2 x 3 grid needs 24 frequency bytes, so 23 is one short.
    EXPECT_THROW(ReadBodyFrom(snapshot, bytesWith(2, 3, 2, 3, 23)), QIOException); // truncated
    // Counts of 65535 x 65535 with no cells after them must be refused as well.
    EXPECT_THROW(ReadBodyFrom(snapshot, {0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0, 0}), QIOException);
    EXPECT_EQ(BodyBytes(snapshot), before);
    // 64 x 64 with a full body is accepted, so the rejections above come from the size and shape
    // checks.
    EXPECT_NO_THROW(ReadBodyFrom(snapshot, bytesWith(64, 64, 64, 64, 64 * 64 * 4)));
    EXPECT_EQ(snapshot.GetRowCount(), 64);
}

TEST(SpatialSnapshotTest, CompensationTruncatesTheSumAboveTheThreshold) {
    QSSSpatialSnapshot map(1, 3);
    map.SetNoiseFloor(-300);
    map.SetCell(0, 0, -250, 1.0F); // exactly at -300 + 10 x 5
    map.SetCell(0, 1, -249, 1.0F);
    map.SetCell(0, 2, 100, 1.0F);
    // Spatial compensation truncates after adding: -249 + 10.5 and 100 - 2.6 are truncated toward
    // zero. The spectral snapshot instead truncates the factor first.
    map.GetCorrections()[1] = 1.05F;
    map.GetCorrections()[2] = -0.26F;
    CompensationSwitches on(false, true);
    EXPECT_EQ(map.GetAmplitude(0, 0), -250);
    EXPECT_EQ(map.GetAmplitude(0, 1), -238); // trunc(10.5 - 249) = trunc(-238.5)
    EXPECT_EQ(map.GetAmplitude(0, 2), 97);   // trunc(-2.6 + 100) = trunc(97.4)
    // With spatial compensation off, the raw level comes back.
    QCorrectionData::SetSpatialCompensationOn(false);
    EXPECT_EQ(map.GetAmplitude(0, 1), -249);
}

TEST(SpatialSnapshotTest, AStitchedCanvasFitsAndOnlyMoreThan65536CellsAreRefused) {
    // 116 x 168 = 19488 cells; 256 x 256 = 65536 is the largest accepted, and one more column
    // passes the limit.
    EXPECT_NO_THROW(QSSSpatialSnapshot(116, 168));
    EXPECT_NO_THROW(QSSSpatialSnapshot(256, 256));
    EXPECT_THROW(QSSSpatialSnapshot(256, 257), QIOException);
}

TEST(SpatialSnapshotTest, AGridWiderThan64KeepsItsCellsBeyond64Uncorrected) {
    QSSSpatialSnapshot map(2, 100);
    map.Fill(100);
    // Factor index 70 is cell (0, 70) of this grid: beyond the 64 x 64 factors, so it is not used.
    map.GetCorrections()[70] = 2.0F;
    // Factor index 63 is cell (0, 63), within the first 64 columns: 100 + 10 x 1 = 110.
    map.GetCorrections()[63] = 1.0F;
    CompensationSwitches on(false, true);
    EXPECT_EQ(map.GetAmplitude(0, 63), 110);
    EXPECT_EQ(map.GetAmplitude(0, 70), 100);
    // (1, 99) lies beyond the 64 factor columns and keeps 100.
    EXPECT_EQ(map.GetAmplitude(1, 99), 100);
}

TEST(SpatialSnapshotTest, AStoredMapOfAStitchedSizeReadsBack) {
    QSSSpatialSnapshot original(116, 168);
    // Every cell starts with no value and only the far corner gets a level, so the read must place
    // it at (115, 167) of a grid wider than 64 columns.
    original.Fill(QSSSpatialSnapshot::kNoValue);
    original.SetCell(115, 167, -42, 433.5F);
    QSSSpatialSnapshot back;
    ReadBodyFrom(back, BodyBytes(original));
    EXPECT_EQ(back.GetRowCount(), 116);
    EXPECT_EQ(back.GetColumnCount(), 168);
    EXPECT_EQ(back.GetRawAmplitude(115, 167), -42);
    EXPECT_EQ(back.GetFrequency(115, 167), 433.5F);
    EXPECT_EQ(back.GetRawAmplitude(0, 0), QSSSpatialSnapshot::kNoValue);
}

} // namespace
} // namespace orv
