/*
 * Checks that each kind of display scan can give up its bulk and get it back, and that a new scan
 * can be made from a header-and-bulk dump. A parameterized suite runs the same tests over
 * spectral, two spatial, spectral-spatial and hand-held kinds. Small factories build each kind
 * from a base value, so two scans of one kind differ. Dumps are made in two passes, counting then
 * writing. Short, cut or oversized dumps must throw and leave the target scan unchanged. A last
 * test checks that a spatial scan holds no correction grid before its factors are loaded.
 */
#include "core/QDataReader.h"
#include "core/QDataWriter.h"
#include "core/QException.h"
#include "scandata/display/CHandHeldProbeScanData.h"
#include "scandata/display/CSpatialScanData.h"
#include "scandata/display/CSpectralScanData.h"
#include "scandata/display/CSpectralSpatialScanData.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orv::test {
namespace {

// Writes twice: a counting writer gives the exact size, then an array writer of that size fills
// the bytes.
std::vector<uint8_t> BulkOf(const CScanData& scan) {
    QCharCounterDataWriter counter;
    scan.WriteBulk(counter);
    std::vector<uint8_t> bytes(counter.m_count);
    QCharArrayDataWriter writer(bytes.data(), static_cast<uint32_t>(bytes.size()));
    scan.WriteBulk(writer);
    return bytes;
}

// A 3 × 4 pattern with one probe at (1, 2); the height differs per kind.
void Pattern(CScanData& scan, uint16_t height) {
    scan.SetProbeScanPatternSize(3, 4);
    scan.m_ProbeScanPattern.SetProbeAndHeightAt(1, 2, 1, height);
}

std::unique_ptr<CScanData> SpatialMirt(int16_t base) {
    auto scan = std::make_unique<CSpatialScanData>();
    Pattern(*scan, 150);
    // kNoValue in the middle shows that a missing value survives the round trip.
    scan->m_Values = {base, CScanData::kNoValue, static_cast<int16_t>(base + 7)};
    return scan;
}

std::unique_ptr<CScanData> SpatialZelt(int16_t base) {
    auto scan = std::make_unique<CSpatialScanData>();
    Pattern(*scan, 160);
    scan->m_FloatValues = {1.5F, static_cast<float>(base)};
    // The last record field and the second float value follow base, so scans made with 40 and 90
    // differ.
    scan->m_ZeltRecords = {{1, 2, 0, 1, 3.25F}, {2, 0, 1, 1, static_cast<float>(base)}};
    return scan;
}

// Shared by both cell-based kinds: three units in column 2, rows 0 to 2, whose amplitudes and
// words vary with the cell and the base.
template <class T> std::unique_ptr<CScanData> Cells(int16_t base) {
    auto scan = std::make_unique<T>();
    Pattern(*scan, 170);
    for (uint16_t cell = 0; cell < 3; ++cell) {
        auto unit = std::make_unique<_SpectralSpatialScanDataUnit>();
        unit->m_Row = cell;
        unit->m_Column = 2;
        unit->m_PeakLevel = -4.5F;
        unit->m_PeakFrequency = 120.0F;
        unit->m_CellWord3 = 0xFFFB;
        unit->m_CellValue = 1.5F;
        unit->m_Amplitudes = {base, static_cast<int16_t>(base + cell)};
        unit->m_Words = {cell, 2, 1, 0};
        unit->m_ZeltAmplitudes = {0.5F};
        unit->m_Word1 = 7;
        unit->m_Word2 = 9;
        scan->m_Units.push_back(std::move(unit));
    }
    scan->SetMeasuredFrequencies({{0, 100.5F}, {1, 101.0F}});
    return scan;
}

std::unique_ptr<CScanData> Spectral(int16_t base) {
    auto scan = std::make_unique<CSpectralScanData>();
    scan->SetProbeScanPattern({{1, 2}});
    scan->SetMirtPoints({{base, 1, 2}, {static_cast<int16_t>(base + 1), 0, 3}});
    scan->SetMeasuredFrequencies({{1, 150.0F}});
    return scan;
}

// Header texts longer than a short text's inline room, and a filled description.
void WithTexts(CScanData& scan, const std::string& id) {
    scan.m_DateText = "2026-12-11,  17:00:" + id;
    scan.m_UserText = "board " + id + ", top side";
    scan.m_AnalyzerText = "Placeholder Analyzer " + id;
    scan.m_ModuleText = "Scanner Module " + id;
    scan.m_ScanHeadText = "Scan Head " + id + ", wide band";
    scan.m_ExtraText = "extra text " + id + " past sixteen";
    // Fills one description slot, index 13.
    scan.m_DescriptionTexts.SetText(13, "Sweeps Per Cell of scan " + id);
}

// The generated test's name, and a factory that takes the base value.
struct BulkCase {
    const char* name;
    std::function<std::unique_ptr<CScanData>(int16_t)> make;
};

class ScanBulkTest : public ::testing::TestWithParam<BulkCase> {};

// The bulk of each kind comes back as it was after the scan gave it up, and a short or damaged dump
// is refused with the scan left as it was.
TEST_P(ScanBulkTest, ComesBackWholeAndRefusesAShortDump) {
    const std::unique_ptr<CScanData> scan = GetParam().make(40);
    WithTexts(*scan, "40");
    // The bulk as it stands before release, kept for comparison.
    const std::vector<uint8_t> bulk = BulkOf(*scan);
    const uint64_t bytes = scan->GetBulkBytes();
    EXPECT_GT(bytes, 0U);

    // Releasing must change the bulk and lower its byte count.
    scan->ReleaseBulk();
    EXPECT_NE(BulkOf(*scan), bulk);
    EXPECT_LT(scan->GetBulkBytes(), bytes);
    // The pattern's cells have their storage returned, not only emptied.
    EXPECT_EQ(scan->m_ProbeScanPattern.GetChoiceGrid().GetCells().capacity(), 0U);
    // What a list row shows stays; the other header texts and the description go with the bulk.
    EXPECT_EQ(scan->m_DateText, "2026-12-11,  17:00:40");
    EXPECT_EQ(scan->m_UserText, "board 40, top side");
    for (const std::string* text :
         {&scan->m_AnalyzerText, &scan->m_ModuleText, &scan->m_ScanHeadText, &scan->m_ExtraText}) {
        EXPECT_TRUE(text->empty()) << *text;
        // Capacity no larger than that of a default-constructed string.
        EXPECT_LE(text->capacity(), std::string().capacity());
    }
    EXPECT_TRUE(scan->m_DescriptionTexts.IsEmpty());
    QCharArrayDataReader reader(bulk.data(), static_cast<uint32_t>(bulk.size()));
    // Reading the saved bulk must consume all of it and restore the same bytes, with m_Prepared
    // left at 0.
    scan->ReadBulk(reader);
    EXPECT_EQ(reader.GetRemaining(), 0U);
    EXPECT_EQ(BulkOf(*scan), bulk);
    EXPECT_EQ(scan->m_Prepared, 0);
    EXPECT_EQ(scan->m_AnalyzerText, "Placeholder Analyzer 40");
    EXPECT_EQ(scan->m_ExtraText, "extra text 40 past sixteen");

    // A second scan built with base 90 is the target for the bad dumps, and kept is its bulk
    // before them.
    const std::unique_ptr<CScanData> other = GetParam().make(90);
    WithTexts(*other, "90");
    const std::vector<uint8_t> kept = BulkOf(*other);
    // Cuts at 0, 3 and 9 bytes, at half and at one byte short each throw, and afterwards the
    // target's bulk must still equal kept.
    for (size_t cut : {size_t{0}, size_t{3}, size_t{9}, bulk.size() / 2, bulk.size() - 1}) {
        QCharArrayDataReader shortReader(bulk.data(), static_cast<uint32_t>(cut));
        EXPECT_THROW(other->ReadBulk(shortReader), QIOException) << cut;
        EXPECT_EQ(BulkOf(*other), kept) << cut;
    }
    // A count far beyond the dump is refused before anything is allocated.
    std::vector<uint8_t> huge = bulk;
    // Four 0xFF bytes at the start make the leading count 4294967295.
    huge[0] = huge[1] = huge[2] = huge[3] = 0xFF;
    QCharArrayDataReader hugeReader(huge.data(), static_cast<uint32_t>(huge.size()));
    EXPECT_THROW(other->ReadBulk(hugeReader), QIOException);
    EXPECT_EQ(BulkOf(*other), kept);
}

// Header then bulk, sized by a counting pass as in BulkOf.
std::vector<uint8_t> DumpOf(const CScanData& scan) {
    QCharCounterDataWriter counter;
    scan.WriteHeader(counter);
    scan.WriteBulk(counter);
    std::vector<uint8_t> bytes(counter.m_count);
    QCharArrayDataWriter writer(bytes.data(), static_cast<uint32_t>(bytes.size()));
    scan.WriteHeader(writer);
    scan.WriteBulk(writer);
    return bytes;
}

// Settings the views keep with a scan, and the kinds' own, set apart from their defaults.
void WithViewSettings(CScanData& scan) {
    scan.m_ScanId = 4711;
    scan.m_StartFrequency = 100.25F;
    scan.m_FrequencyStep = 0.125F;
    scan.m_IsZeltData = 2;
    scan.m_DisplayFlags[3] = 7;
    scan.m_FrequencyWindowLow = 110.5F;
    scan.m_DisplayCount = 33;
    scan.m_MarkerHigh = 180.0F;
    scan.m_LevelAutoByte = 0;
    scan.m_SpatialRangeHigh = 77.0F;
    scan.m_SpatialWord2 = 5;
    scan.m_FrequencyMarkers = {{150.5F, 4, 1, 0xABCD, -1}, {160.0F, 6, 0, 2, 9}};
    scan.m_Points = {{3, 4}};
    scan.m_SpectralZoomed = 1;
    scan.m_SpectralZoomHistory = {{1, 2}, {5, 6}};
    scan.m_DeltaMarkerIndex = 12;
    scan.m_SpatialZoomWindow = {1, 2, 3, 4};
    scan.m_ZoomingSpatialRects = {{0, 0, 9, 9}};
    scan.m_SettingsBytes = {3, 1};
    scan.m_MirtFlagByte = 0x80;
    scan.m_TailBytes = {1, 0, 1, 4, 5, 3};
    scan.m_TailValue = -10.0F;
    scan.m_NoiseFloor = -123;
    scan.m_Rows = 3;
    scan.m_Columns = 4;
    scan.m_ScanArea = {1, 99, -1, {0.5F, 0.25F}, -5, 6, 700, 800, {1.0F, 2.0F, 3.0F, 4.0F}, 17, {7, 8, 9}};
    // Fields that only the spatial and spectral-spatial kinds have are set through dynamic_cast,
    // so other kinds skip them.
    if (auto* spatial = dynamic_cast<CSpatialScanData*>(&scan)) {
        spatial->m_SpatialBytes = {4, 5};
        spatial->m_HoldsFloatValues = 1;
        spatial->m_CorrectionSet = 3;
    }
    if (auto* cells = dynamic_cast<CSpectralSpatialScanData*>(&scan)) {
        cells->m_ThirdFlag = 6;
        cells->m_CellCount = 1218;
        cells->m_Completed = 1;
        cells->m_ApplySpectralSpatialCompensation = 0;
    }
}

// A scan moved out of memory is made again as a new object from its header and bulk: the new scan
// holds what the old one did, view settings and the kinds' own fields too, and a short dump is
// refused.
TEST_P(ScanBulkTest, IsMadeAgainFromItsHeaderAndBulk) {
    const std::unique_ptr<CScanData> scan = GetParam().make(40);
    WithTexts(*scan, "40");
    WithViewSettings(*scan);
    const std::vector<uint8_t> dump = DumpOf(*scan);

    // Made over a scan holding other values, so that a field the dump misses shows.
    const std::unique_ptr<CScanData> again = GetParam().make(90);
    WithTexts(*again, "90");
    // One reader supplies the header and then the bulk, in the order DumpOf wrote them.
    QCharArrayDataReader reader(dump.data(), static_cast<uint32_t>(dump.size()));
    again->ReadHeader(reader);
    again->ReadBulk(reader);
    EXPECT_EQ(reader.GetRemaining(), 0U);
    // Writing the new scan gives the same dump again, so no field kept a base-90 value.
    EXPECT_EQ(DumpOf(*again), dump);
    EXPECT_EQ(again->m_ScanId, 4711U);
    EXPECT_EQ(again->m_DateText, "2026-12-11,  17:00:40");
    EXPECT_EQ(again->m_UserText, "board 40, top side");
    EXPECT_EQ(again->m_ModuleText, "Scanner Module 40");
    EXPECT_EQ(again->m_FrequencyMarkers, scan->m_FrequencyMarkers);
    EXPECT_EQ(again->m_SpectralZoomHistory, scan->m_SpectralZoomHistory);
    EXPECT_EQ(again->m_ZoomingSpatialRects, scan->m_ZoomingSpatialRects);
    EXPECT_EQ(again->m_SpatialZoomWindow, scan->m_SpatialZoomWindow);
    EXPECT_EQ(again->GetScanArea(), scan->GetScanArea());
    EXPECT_EQ(again->m_TailBytes, scan->m_TailBytes);
    EXPECT_EQ(again->m_MirtFlagByte, 0x80);
    EXPECT_EQ(again->m_NoiseFloor, -123);
    // The pattern type is compared with !=, so the test checks that it reports no difference.
    EXPECT_FALSE(again->m_ProbeScanPattern != scan->m_ProbeScanPattern);
    if (const auto* spatial = dynamic_cast<const CSpatialScanData*>(again.get())) {
        EXPECT_EQ(spatial->m_SpatialBytes[1], 5);
        EXPECT_EQ(spatial->m_HoldsFloatValues, 1);
        EXPECT_EQ(spatial->m_CorrectionSet, 3);
    }
    if (const auto* cells = dynamic_cast<const CSpectralSpatialScanData*>(again.get())) {
        EXPECT_EQ(cells->m_ThirdFlag, 6);
        EXPECT_EQ(cells->m_CellCount, 1218U);
        EXPECT_EQ(cells->m_ApplySpectralSpatialCompensation, 0U);
    }

    // What the lists need leads the dump.
    std::string date;
    std::string user;
    uint32_t overlayId = 0;
    QCharArrayDataReader texts(dump.data(), static_cast<uint32_t>(dump.size()));
    // A fresh reader at the dump's start gives the date, the user text and the overlay id 99 set
    // in the scan area above.
    CScanData::ReadListEntry(texts, date, user, overlayId);
    EXPECT_EQ(date, "2026-12-11,  17:00:40");
    EXPECT_EQ(user, "board 40, top side");
    EXPECT_EQ(overlayId, 99U);

    // Each cut is read into a new scan, and either the header read or the bulk read must throw.
    for (size_t cut : {size_t{0}, size_t{5}, size_t{60}, dump.size() / 2, dump.size() - 1}) {
        const std::unique_ptr<CScanData> partial = GetParam().make(0);
        QCharArrayDataReader shortReader(dump.data(), static_cast<uint32_t>(cut));
        EXPECT_THROW(
            {
                partial->ReadHeader(shortReader);
                partial->ReadBulk(shortReader);
            },
            QIOException)
            << cut;
    }
}

// Runs both parameterized tests once for each kind.
INSTANTIATE_TEST_SUITE_P(Kinds, ScanBulkTest,
                         ::testing::Values(BulkCase{"Spectral", Spectral},
                                           BulkCase{"SpatialMirt", SpatialMirt},
                                           BulkCase{"SpatialZelt", SpatialZelt},
                                           BulkCase{"SpectralSpatial", Cells<CSpectralSpatialScanData>},
                                           BulkCase{"HandHeld", Cells<CHandHeldProbeScanData>}),
                         [](const ::testing::TestParamInfo<BulkCase>& info) {
                             return std::string(info.param.name);
                         });

// The correction grid of a spatial scan is made only when its factors are loaded: a scan that was
// never compensated holds none.
TEST(ScanBulk, CorrectionGridsAreHeldOnlyOnceLoaded) {
    CSpatialScanData spatial;
    CSpectralSpatialScanData cells;
    // Both objects stay under 4096 bytes, so neither carries a factor grid inline.
    EXPECT_LT(sizeof(spatial), 4096U);
    EXPECT_LT(sizeof(cells), 4096U);
    EXPECT_EQ(spatial.GetFactor(1, 1), 0.0F);
    int32_t out = 0;
    // Without a mediator there are no factors: the call returns false and passes the value 55
    // through.
    EXPECT_FALSE(spatial.GetCompensatedCellValue(55, 1, 1, out)); // no mediator: no factors
    EXPECT_EQ(out, 55);
    // The factor grid stays empty until factors are loaded.
    EXPECT_TRUE(spatial.m_CorrectionFactors.empty());
}

} // namespace
} // namespace orv::test
