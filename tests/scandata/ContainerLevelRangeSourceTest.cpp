/*
 * Tests QContainerLevelRangeSource, which reports the level range a view shows for a container.
 * For a spatial heat map, that range follows the spatial compensation switch and a compensation
 * level passed per call. For other container kinds it equals the container's own GetLevelRange.
 * For a spectral/spatial container it is the spatial view's range. The compensation switches and
 * threshold are application-wide settings on QCorrectionData, so each test holds a
 * CompensationSwitchGuard while it changes them.
 */
#include "core/QCorrectionData.h"
#include "core/QDescription.h"
#include "core/QDescriptionRecord.h"
#include "core/QFrequencyBucketList.h"
#include "core/QProbeScanPattern.h"
#include "scandata/containers/QContainerLevelRangeSource.h"
#include "scandata/containers/QSpectralSpatialScanContainer.h"
#include "scandata/containers/QTransportContainer.h"
#include "scandata/scans/QSetupScanCommand.h"
#include "scandata/scans/QSpatialScan.h"
#include "scandata/scans/QSpectralSpatialScanComponent.h"
#include "tests/scandata/support/ComparisonFakes.h"
#include "tests/scandata/support/ScanRecordFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orv {
namespace {

// Builds the set-up step of a spectral/spatial scan: a 1 x 2 probe pattern over 100 to 200. The
// test hands it to the container before any cell step.
std::unique_ptr<QTransportContainer> SpectralSpatialSetup() {
    auto* setup = new QSetupScanCommand();
    setup->SetProbeScanPattern(QProbeScanPattern(1, 2));
    setup->SetFrequencyRange(100.0F, 200.0F);
    auto step = std::make_unique<QTransportContainer>();
    step->SetSetupScanCommand(setup);
    return step;
}

// Builds one cell step at (row, column). The point count is set from levels.size() before
// SetAmplitude writes indices 0 to n - 1, so each level lands at its own point index.
std::unique_ptr<QTransportContainer> SpectralSpatialCell(uint16_t row, uint16_t column,
                                                         const std::vector<int16_t>& levels) {
    auto* component = new QSpectralSpatialScanComponent();
    component->SetCell(row, column, 0);
    component->SetPointCount(static_cast<uint32_t>(levels.size()));
    for (uint32_t i = 0; i < levels.size(); ++i) {
        component->SetAmplitude(i, levels[i]);
    }
    auto step = std::make_unique<QTransportContainer>();
    step->SetSpectralSpatialScanComponent(component);
    return step;
}

TEST(ContainerLevelRangeSource, SpatialRangeWithTheGivenCompensationLevel) {
    const testing::ScanCorrectionFolder folder;
    const testing::CompensationSwitchGuard switches;
    // Levels 100 + r + c over 2 x 3 cells at 150 MHz, corrected with the fixture's factors.
    auto container = testing::MakeSpatialSource(100.0F, 200.0F, 2, 3, 2, 3);
    // The scan head names the fixture's correction folder plus ",2,3"; ReprocessSpatialScan then
    // applies those factors, which the assert on IsCorrected confirms.
    QDescriptionRecord texts;
    texts.SetScanHead(std::string(testing::ScanCorrectionFolder::kHead) + ",2,3");
    container->GetDescription().SetTexts(texts);
    container->ReprocessSpatialScan();
    const QSpatialScan& map = container->GetSpatialScanRecord();
    ASSERT_TRUE(map.IsCorrected());
    // Gives the compensated level a cell shows: the stored level plus its correction scaled by 10
    // and truncated toward zero. For example, a correction of 1.57 adds trunc(15.7) = 15, and
    // -1.57 adds -15.
    const auto shown = [&](uint16_t r, uint16_t c) {
        return static_cast<float>(map.GetStoredAmplitude(r, c)) +
               static_cast<float>(std::trunc(static_cast<double>(map.GetCellCorrection(r, c)) * 10.0));
    };
    QContainerLevelRangeSource source(*container);

    // The heat map was set on load: it compensates above its container's level (its lowest stored
    // level, 100), not above the application-wide threshold.
    QCorrectionData::SetSpatialCompensationOn(true);
    QCorrectionData::SetSpatialCompensationThreshold(-77.0F);
    // The lowest stored level is 100, so cell (0, 0) is not above it and stays 100, while cell (1,
    // 2), stored at 103, shows its compensated value.
    EXPECT_EQ(container->GetSpatialCompensationLevel(), 100.0F);
    EXPECT_EQ(map.GetAmplitude(0, 0), 100);
    EXPECT_EQ(static_cast<float>(map.GetAmplitude(1, 2)), shown(1, 2));

    struct Row {
        bool compensationOn;
        float level;
        float low;
        float high;
    };
    // Stored levels are 100 + r + c. At level 101.5, the cells at 100 and 101 stay raw and those
    // at 102 and 103 are compensated, so low stays 100 and high is the compensated (1, 2). At 50,
    // both ends are compensated.
    const Row rows[] = {
        {false, 0.0F, 100.0F, 103.0F},           // switch off: levels as stored
        {true, 200.0F, 100.0F, 103.0F},          // nothing above the level
        {true, 101.5F, 100.0F, shown(1, 2)},     // only 102 and 103 are compensated
        {true, 50.0F, shown(0, 0), shown(1, 2)}, // every cell
    };
    for (const Row& row : rows) {
        QCorrectionData::SetSpatialCompensationOn(row.compensationOn);
        QCorrectionData::SetSpatialCompensationThreshold(-77.0F);
        // -1 is not a level the map holds, so an output the call leaves unwritten fails the
        // comparison.
        float low = -1.0F;
        float high = -1.0F;
        // A null selection means the whole map, and row.level replaces the container's own
        // compensation level for this call only.
        source.GetShownLevelRange(&low, &high, nullptr, row.level);
        EXPECT_EQ(low, row.low);
        EXPECT_EQ(high, row.high);
        // Read, never written.
        EXPECT_EQ(QCorrectionData::GetSpatialCompensationThreshold(), -77.0F);
        EXPECT_EQ(QCorrectionData::IsSpatialCompensationOn(), row.compensationOn);
    }

    // As after a project load: the stored range is computed again from the heat map.
    testing::ReadBody(*container, std::vector<uint8_t>(8, 0));
    float storedLow = -1.0F;
    float storedHigh = -1.0F;
    source.GetStoredLevelRange(&storedLow, &storedHigh);
    EXPECT_EQ(storedLow, 100.0F);
    EXPECT_EQ(storedHigh, 103.0F);
    EXPECT_EQ(source.GetNoiseFloor(), 0.0F);
}

TEST(ContainerLevelRangeSource, OtherKindsAnswerTheirOwnRange) {
    const testing::CompensationSwitchGuard switches;
    // With spectral compensation off, the container's own range is its raw range, which the source
    // must pass through unchanged.
    QCorrectionData::SetSpectralCompensationOn(false);
    auto spectral = testing::MakeSpectralSource(100.0F, 200.0F, 7, "H,1", 40);
    QContainerLevelRangeSource source(*spectral);
    float low = -1.0F;
    float high = -1.0F;
    // For a non-spatial container the source answers exactly what the container's GetLevelRange
    // gives; its low equals the 40 passed to the fixture.
    source.GetShownLevelRange(&low, &high, nullptr, std::nullopt);
    float ownLow = 0.0F;
    float ownHigh = 0.0F;
    spectral->GetLevelRange(&ownLow, &ownHigh);
    EXPECT_EQ(low, ownLow);
    EXPECT_EQ(high, ownHigh);
    EXPECT_EQ(low, 40.0F);
    // Only spatial containers carry a stored range, so this one reports 0 for both ends and for
    // the noise floor.
    source.GetStoredLevelRange(&low, &high);
    EXPECT_EQ(low, 0.0F);
    EXPECT_EQ(high, 0.0F);
    EXPECT_EQ(source.GetNoiseFloor(), 0.0F);
}

// The automatic range belongs to the spatial view: a spectral/spatial container answers the range
// that follows the spatial switch even while the mode flag names the spectral view, and the flag
// stays as it was.
TEST(ContainerLevelRangeSource, SpectralSpatialContainersAnswerTheSpatialViewsRange) {
    const testing::CompensationSwitchGuard switches;
    // The mode flag is saved here and put back at the end, because the test sets it.
    const bool mode = QCorrectionData::IsSpectralSpatialMode();
    QSpectralSpatialScanContainer container;
    // The set-up step goes in first, then one cell per step: cell (0, 0) holds {-40, 70, 10} and
    // cell (0, 1) holds {-20, 90, 30}.
    container.TakeTransportContainer(SpectralSpatialSetup(), false, nullptr, false);
    container.TakeTransportContainer(SpectralSpatialCell(0, 0, {-40, 70, 10}), false, nullptr, false);
    container.TakeTransportContainer(SpectralSpatialCell(0, 1, {-20, 90, 30}), false, nullptr, false);
    QCorrectionData::SetSpectralCompensationOn(true); // the spectral view would take its own range
    QCorrectionData::SetSpatialCompensationOn(false);
    QCorrectionData::SetSpectralSpatialMode(true);

    QContainerLevelRangeSource source(container);
    float low = 0.0F;
    float high = 0.0F;
    // With the spatial switch off, the range is raw over every point of both cells: the minimum is
    // -40 and the maximum is 90.
    source.GetShownLevelRange(&low, &high, nullptr, std::nullopt);
    EXPECT_EQ(low, -40.0F);
    EXPECT_EQ(high, 90.0F);
    QFrequencyBucketList selection;
    // Selecting bucket 2 leaves only point 2 of each cell, 10 and 30, which become low and high.
    selection.Insert(2);
    source.GetShownLevelRange(&low, &high, &selection, std::nullopt);
    EXPECT_EQ(low, 10.0F);
    EXPECT_EQ(high, 30.0F);
    EXPECT_TRUE(QCorrectionData::IsSpectralSpatialMode());
    QCorrectionData::SetSpectralSpatialMode(mode);
}

} // namespace
} // namespace orv
