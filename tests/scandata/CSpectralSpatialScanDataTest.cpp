/*
 * Tests the per-cell spectral type and, through the MirtCells template, CHandHeldProbeScanData,
 * built from units that each hold one cell's levels. Prepare turns the units into a max-hold
 * spectrum, per-cell peaks, a spatial peak snapshot, level ranges and a noise floor. Compensation
 * is tested two ways: a spectral value is corrected at the cell that gave its maximum, and a
 * spatial value at the frequency of the cell's peak. Missing correction files, the compensation
 * switch, the shown level range and deep cloning are covered as well.
 */
#include "scandata/display/CSpectralSpatialScanData.h"

#include "scandata/containers/QSSSpatialSnapshot.h"
#include "scandata/containers/QSSSpectralSnapshot.h"
#include "scandata/display/CHandHeldProbeScanData.h"
#include "scandata/display/CSpatialDataAtom.h"
#include "scandata/display/CSpectralDataAtom.h"
#include "tests/scandata/support/ScanDataFakes.h"
#include "tests/scandata/support/ScanRecordFixtures.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace orv {
namespace {

using testing::FakeScanDataMediator;
using testing::LogCapture;
using testing::ScanCorrectionFolder;

// Appends one cell's integer levels to the scan, which takes ownership of the unit.
void AddMirtUnit(CSpectralSpatialScanData& scan, uint16_t row, uint16_t column, std::vector<int16_t> levels) {
    auto unit = std::make_unique<_SpectralSpatialScanDataUnit>();
    unit->m_Row = row;
    unit->m_Column = column;
    unit->m_Amplitudes = std::move(levels);
    scan.m_Units.push_back(std::move(unit));
}

// Zelt units also carry a word list of row, column, sub-row and sub-column next to their float
// levels.
void AddZeltUnit(CSpectralSpatialScanData& scan, uint16_t row, uint16_t column, uint16_t subRow,
                 uint16_t subColumn, std::vector<float> levels) {
    auto unit = std::make_unique<_SpectralSpatialScanDataUnit>();
    unit->m_Row = row;
    unit->m_Column = column;
    unit->m_Words = {row, column, subRow, subColumn};
    unit->m_ZeltAmplitudes = std::move(levels);
    scan.m_Units.push_back(std::move(unit));
}

// Three cells of four points from start with the bandwidth as the point spacing; the first cell
// has its maximum twice.
template <typename Scan>
std::unique_ptr<Scan> MirtCells(float start, float rbw, QScanDataMediator* mediator) {
    // The stop frequency is start + 3 x bandwidth, so the four points are spaced by the bandwidth.
    auto scan = std::make_unique<Scan>();
    scan->m_Mediator = mediator;
    scan->SetProbeScanPatternSize(2, 3);
    scan->m_StartFrequency = start;
    scan->m_StopFrequency = start + 3.0F * rbw;
    scan->m_ResolutionBandwidth = rbw;
    AddMirtUnit(*scan, 0, 0, {5, 9, 9, 1});
    AddMirtUnit(*scan, 1, 2, {7, 3, 12, 0});
    AddMirtUnit(*scan, 0, 1, {5, 9, 12, -4});
    return scan;
}

// Node type 2005 with the kHead correction set, in the given compensation mode.
FakeScanDataMediator CompensatingMediator(uint32_t mode) {
    FakeScanDataMediator mediator;
    mediator.m_NodeTypeId = 2005;
    mediator.m_Settings.m_CorrectionSetName = ScanCorrectionFolder::kHead;
    mediator.m_Settings.m_Mode = mode;
    return mediator;
}

// The max hold at each point records the level and the cell of the first unit holding the maximum.
// Point 2 has 12 in both (1, 2) and (0, 1), and the cell (1, 2) listed first wins. The three-point
// unit is left out of the max hold, yet it still gets a peak and counts in the peak range and the
// probe-on count.
TEST(CSpectralSpatialScanData, MirtBuildHoldsMaximaPeaksAndRanges) {
    auto scan = MirtCells<CSpectralSpatialScanData>(100.0F, 10.0F, nullptr);
    AddMirtUnit(*scan, 1, 0, {100, 100, 100}); // another point count: no part of the max hold
    scan->Prepare();

    ASSERT_EQ(scan->m_PointCount, 4U);
    const std::vector<QSpectralPoint> maxHold = {{7, 1, 2}, {9, 0, 0}, {12, 1, 2}, {1, 0, 0}};
    EXPECT_EQ(scan->m_SpectralSnapshot->GetPoints(), maxHold);
    // The first of two equal maxima is the cell's peak.
    EXPECT_EQ(scan->m_Units[0]->m_PeakLevel, 9.0F);
    EXPECT_EQ(scan->m_Units[0]->m_PeakFrequency, 110.0F);
    EXPECT_EQ(scan->m_Units[3]->m_PeakLevel, 100.0F);
    EXPECT_EQ(scan->m_Units[3]->m_PeakFrequency, 100.0F);

    const QSSSpatialSnapshot& peaks = *scan->m_SpatialSnapshot;
    EXPECT_EQ(peaks.GetRawAmplitude(0, 0), 9);
    EXPECT_EQ(peaks.GetFrequency(0, 0), 110.0F);
    EXPECT_EQ(peaks.GetRawAmplitude(0, 1), 12);
    EXPECT_EQ(peaks.GetFrequency(1, 2), 120.0F);
    // Cell (0, 2) has no unit, so its raw amplitude reads as kNoValue.
    EXPECT_EQ(peaks.GetRawAmplitude(0, 2), CScanData::kNoValue);
    EXPECT_EQ(scan->m_ProbeScanPattern.GetProbeOnCount(), 4U);

    EXPECT_EQ(scan->m_LowestPeak, 9.0F);
    EXPECT_EQ(scan->m_HighestPeak, 100.0F);
    EXPECT_EQ(scan->m_HighestPeakRow, 1);
    EXPECT_EQ(scan->m_HighestPeakColumn, 0);
    EXPECT_EQ(scan->m_LowestMaxHold, 1.0F);
    EXPECT_EQ(scan->m_LowestMaxHoldIndex, 3U);
    EXPECT_EQ(scan->m_HighestMaxHold, 12.0F);
    EXPECT_EQ(scan->m_HighestMaxHoldIndex, 2U);
    EXPECT_EQ(scan->m_MinValue, 1.0F);
    EXPECT_EQ(scan->m_MaxValue, 100.0F);
    // The minimum and maximum values span the max-hold low of 1 and the highest peak of 100.
    EXPECT_EQ(scan->m_NoiseFloor, 7); // the mean of 7, 9, 12 and 1

    EXPECT_EQ(scan->m_FrequencyStep, 10.0F);
    // Indexes clamp to start and stop: -1 gives 100 and 4 gives 130.
    EXPECT_EQ(scan->GetFrequency(-1), 100.0F);
    EXPECT_EQ(scan->GetFrequency(2), 120.0F);
    EXPECT_EQ(scan->GetFrequency(4), 130.0F);
}

// Each max-hold point of the spectral atom keeps the row, column, sub-row and sub-column of the
// unit that gave it.
TEST(CSpectralSpatialScanData, ZeltBuildFillsBothAtoms) {
    CSpectralSpatialScanData scan;
    scan.SetProbeScanPatternSize(2, 2);
    scan.m_IsZeltData = 1;
    scan.m_ZeltLevel = 1;
    scan.m_StartFrequency = 50.0F;
    scan.m_ResolutionBandwidth = 2.0F;
    AddZeltUnit(scan, 0, 0, 1, 0, {1.5F, 8.25F, 8.25F});
    AddZeltUnit(scan, 1, 1, 0, 1, {2.5F, -1.0F, 3.0F});
    scan.Prepare();

    const CSpectralDataAtom& spectrum = *scan.m_SpectralAtom;
    ASSERT_EQ(spectrum.GetPointCount(), 3U);
    EXPECT_EQ(spectrum.GetAmplitude(0), 2.5F);
    EXPECT_EQ(spectrum.GetRow(0), 1);
    EXPECT_EQ(spectrum.GetSubColumn(0), 1);
    EXPECT_EQ(spectrum.GetAmplitude(1), 8.25F);
    EXPECT_EQ(spectrum.GetSubRow(1), 1);
    EXPECT_EQ(spectrum.GetAmplitude(2), 8.25F);
    EXPECT_EQ(spectrum.GetColumn(2), 0);

    float value = 0.0F;
    // The spatial atom gives 8 for the 8.25 peak of cell (0, 0). Its second value is the peak
    // frequency, 50 + 1 x 2 = 52, from the first of the two equal maxima.
    ASSERT_TRUE(scan.m_SpatialAtom->GetValue(0, 0, 1, 0, value));
    EXPECT_EQ(value, 8.0F);
    ASSERT_TRUE(scan.m_SpatialAtom->GetSecondValue(0, 0, 1, 0, value));
    EXPECT_EQ(value, 52.0F);
    ASSERT_TRUE(scan.m_SpatialAtom->GetValue(1, 1, 0, 1, value));
    EXPECT_EQ(value, 3.0F);
    // Cell (0, 1) has no unit, so no value is returned.
    EXPECT_FALSE(scan.m_SpatialAtom->GetValue(0, 1, 0, 0, value));

    EXPECT_EQ(scan.m_MinValue, 2.5F);
    EXPECT_EQ(scan.m_MaxValue, 8.25F);
    EXPECT_EQ(scan.m_LowestPeak, 3.0F);
    EXPECT_EQ(scan.m_NoiseFloor, 0);
    EXPECT_EQ(scan.m_FrequencyStep, 2.0F);
}

TEST(CSpectralSpatialScanData, SpectralCompensationReadsEachPointAtTheCellOfItsMaximum) {
    ScanCorrectionFolder folder;
    struct Case {
        const char* name;
        uint32_t mode;
        int32_t amplitude;
        uint32_t index;
        int32_t expected;
    };
    // Points at 100 to 400 MHz; the maxima come from cells 5, 0, 5, 0: factors 1.5, 2.0, 3.5, 4.0.
    // The noise floor is 7, so mode 2 leaves levels at or below 57 alone.
    const std::vector<Case> cases = {
        {"point 0", 0, 100, 0, 115},    {"point 2", 0, 100, 2, 135},   {"mode 2 at limit", 2, 57, 1, 57},
        {"mode 2 above", 2, 58, 1, 78}, {"mode 4 none", 4, 58, 1, 58},
    };
    // Point 0 has its maximum in cell 5, giving 100 + 10 x 1.5 = 115; point 2 gives 100 + 10 x 3.5
    // = 135. In mode 2, 58 lies above the limit 57 and gains 10 x 2.0. Prepare is not called
    // first.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeScanDataMediator mediator = CompensatingMediator(c.mode);
        auto scan = MirtCells<CSpectralSpatialScanData>(100.0F, 100.0F, &mediator);
        int32_t out = 0;
        EXPECT_TRUE(scan->GetCompensatedSpectralValue(c.amplitude, c.index, out));
        EXPECT_EQ(out, c.expected);
    }
}

TEST(CSpectralSpatialScanData, SpatialCompensationReadsEachCellAtItsPeakFrequency) {
    ScanCorrectionFolder folder;
    FakeScanDataMediator mediator = CompensatingMediator(0);
    auto scan = MirtCells<CHandHeldProbeScanData>(100.0F, 100.0F, &mediator);
    int32_t out = 0;
    // The handheld subclass is used here so its spatial compensation is the one tested.
    ASSERT_TRUE(scan->GetCompensatedSpatialValue(10, 0, 0, out)); // peak at 200 MHz: 2.0
    EXPECT_EQ(out, 30);
    scan->GetCompensatedSpatialValue(10, 1, 2, out); // peak at 300 MHz, cell 5: 3.5
    EXPECT_EQ(out, 45);
    scan->GetCompensatedSpatialValue(10, 0, 2, out); // not measured: 1.0
    EXPECT_EQ(out, 20);
    EXPECT_EQ(scan->m_SpatialCompensationLimit, 57.0F);

    // The mediator's mode is read again on each call, so changing it affects the existing scan.
    mediator.m_Settings.m_Mode = 2; // the limit takes the spectral level, 5.0 until prepared
    scan->GetCompensatedSpatialValue(57, 0, 0, out);
    EXPECT_EQ(out, 57);
    scan->GetCompensatedSpatialValue(58, 0, 0, out);
    EXPECT_EQ(out, 78);
}

TEST(CSpectralSpatialScanData, MissingSpatialFactorsAreLoggedAndSwitchedOffCompensationFails) {
    ScanCorrectionFolder folder;
    LogCapture log;
    FakeScanDataMediator mediator = CompensatingMediator(0);
    mediator.m_Settings.m_CorrectionSetName = "NoSuchHead";
    auto scan = MirtCells<CSpectralSpatialScanData>(100.0F, 100.0F, &mediator);
    int32_t out = 0;
    // When the spatial correction fails, both spatial and spectral values pass through unchanged.
    // Only the spectral/spatial message is logged, and only once.
    EXPECT_FALSE(scan->GetCompensatedSpatialValue(10, 0, 0, out));
    EXPECT_EQ(out, 10);
    EXPECT_FALSE(scan->GetCompensatedSpectralValue(11, 0, out));
    EXPECT_EQ(out, 11);
    EXPECT_EQ(log.Count("--- can't open the correction file for the spectral/spatial correction."), 1);
    EXPECT_EQ(log.Count("--- can't open the correction file for the spectral correction."), 0);

    FakeScanDataMediator good = CompensatingMediator(0);
    auto off = MirtCells<CSpectralSpatialScanData>(100.0F, 100.0F, &good);
    // With the switch off, preparation fails even though the correction files exist.
    off->m_ApplySpectralSpatialCompensation = 0;
    EXPECT_FALSE(off->PrepareSpectralCompensation());
    EXPECT_FALSE(off->PrepareSpatialCompensation());
}

TEST(CSpectralSpatialScanData, LevelRangeAddsTheOffsetAfterConversion) {
    ScanCorrectionFolder folder;
    FakeScanDataMediator mediator = CompensatingMediator(0);
    mediator.m_SpectralUnit = 1;
    auto scan = MirtCells<CSpectralSpatialScanData>(100.0F, 100.0F, &mediator);
    scan->m_LevelOffset = 1.5F;
    // Prepare runs before UpdateLevelRange, which returns 1 when the compensated range is selected
    // and 0 otherwise.
    scan->Prepare();
    EXPECT_EQ(scan->UpdateLevelRange(), 0);
    EXPECT_FLOAT_EQ(scan->m_MinLevelShown, 1.1F);
    EXPECT_FLOAT_EQ(scan->m_MaxLevelShown, 2.2F);

    mediator.m_Settings.m_CompensatedRange = 1;
    EXPECT_EQ(scan->UpdateLevelRange(), 1);
    EXPECT_FLOAT_EQ(scan->m_MinLevelShown, 5.1F); // 1 + 40 at point 3
    EXPECT_FLOAT_EQ(scan->m_MaxLevelShown, 5.7F); // 12 + 35 at point 2
}

TEST(CSpectralSpatialScanData, CloneCopiesEveryUnitDeeply) {
    // The scan is owned through a base-class pointer and used through the subclass.
    std::unique_ptr<CScanData> owner = MirtCells<CHandHeldProbeScanData>(100.0F, 10.0F, nullptr);
    auto& scan = static_cast<CHandHeldProbeScanData&>(*owner);
    scan.m_MeasuredFrequencies = {{2, 121.0F}};
    scan.m_ApplySpectralSpatialCompensation = 0;
    auto copy = scan.Clone();
    // The original is changed after cloning; the copy keeps 9, so the units were copied and not
    // shared.
    scan.m_Units[0]->m_Amplitudes[1] = 50;
    EXPECT_EQ(copy->m_Units.size(), 3U);
    EXPECT_EQ(copy->m_Units[0]->m_Amplitudes[1], 9);
    EXPECT_EQ(copy->m_PointCount, 4U);
    // The clone has the compensation switch on although the source had it off.
    EXPECT_EQ(copy->m_ApplySpectralSpatialCompensation, 1U);
    EXPECT_EQ(copy->GetCount(), 1U);
    EXPECT_EQ(copy->GetFrequency(2), 121.0F);
    EXPECT_EQ(copy->m_ProbeScanPattern.GetProbeOnCount(), 3U);
}

} // namespace
} // namespace orv
