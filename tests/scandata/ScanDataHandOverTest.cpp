/*
 * Checks several hand-over paths between scan records, containers and display data. Measured
 * frequencies replace a frequency table that was built from the step. The correction database's
 * process-wide missing-list notice is raised only by a missing correction list. A global mode flag
 * chooses which compensation switch a spectral/spatial level range follows. A spectral/spatial
 * container is rebuilt from copied cell records. Comparison sources with no correction set are
 * corrected once and not again. Several tests change global state (the notice flag, the mode flag,
 * the instrument's scan head text), so they reset or restore it.
 */
#include "analyzers/CInstrumentInfo.h"
#include "core/QCorrectionData.h"
#include "core/QDataReader.h"
#include "core/QDataWriter.h"
#include "core/QProbeScanPattern.h"
#include "platform/ui/ScriptedPrompt.h"
#include "scandata/containers/QSSSpatialSnapshot.h"
#include "scandata/containers/QSpatialComparisonScanContainer.h"
#include "scandata/containers/QSpatialScanContainer.h"
#include "scandata/containers/QSpectralComparisonScanContainer.h"
#include "scandata/containers/QSpectralScanContainer.h"
#include "scandata/containers/QSpectralSpatialScanContainer.h"
#include "scandata/containers/QTransportContainer.h"
#include "scandata/display/CSpatialScanData.h"
#include "scandata/display/CSpectralScanData.h"
#include "scandata/display/CSpectralSpatialScanData.h"
#include "scandata/scans/QSetupScanCommand.h"
#include "scandata/scans/QSpectralSpatialScanComponent.h"
#include "tests/scandata/support/ComparisonFakes.h"
#include "tests/scandata/support/ContainerTestSupport.h"
#include "tests/scandata/support/ScanDataFakes.h"
#include "tests/scandata/support/ScanRecordFixtures.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace orv {
namespace {

using testing::CompensationSwitches;
using testing::FakeScanDataMediator;
using testing::LogCapture;
using testing::ScanCorrectionFolder;

// --- Measured frequencies handed over after the scan ---

TEST(ScanDataHandOver, MeasuredFrequenciesReplaceATableAlreadyBuilt) {
    CSpectralScanData spectral;
    spectral.m_StartFrequency = 100.0F;
    spectral.m_StopFrequency = 200.0F;
    // Three points from 100 to 200 give a step of (200 - 100) / 2 = 50, so point 1 is at 150.
    spectral.SetMirtPoints({{0, 0, 0}, {0, 0, 0}, {0, 0, 0}});
    spectral.Prepare();
    EXPECT_EQ(spectral.GetFrequency(1), 150.0F); // builds the table from the step
    // One measured entry replaces the whole table, so the count becomes 1.
    spectral.SetMeasuredFrequencies({{1, 170.0F}});
    EXPECT_EQ(spectral.GetCount(), 1U);
    EXPECT_EQ(spectral.GetFrequency(1), 170.0F);
    // Point 2 falls between the entry, 170 at point 1, and the stop, 200, which gives 185.
    EXPECT_EQ(spectral.GetFrequency(2), 185.0F); // between the entry and the stop

    CSpectralSpatialScanData cells;
    cells.m_StartFrequency = 100.0F;
    cells.m_StopFrequency = 200.0F;
    // 100 to 200 over three amplitudes gives 150 at point 1 again, the same as the spectral case.
    cells.m_ResolutionBandwidth = 50.0F;
    cells.SetProbeScanPatternSize(1, 1);
    auto unit = std::make_unique<_SpectralSpatialScanDataUnit>();
    unit->m_Amplitudes = {5, 9, 7};
    cells.m_Units.push_back(std::move(unit));
    cells.Prepare();
    EXPECT_EQ(cells.GetFrequency(1), 150.0F);
    cells.SetMeasuredFrequencies({{1, 120.0F}});
    EXPECT_EQ(cells.GetFrequency(1), 120.0F);
}

// --- The correction database's one-time notice flag ---

class MissingListNotice : public ::testing::Test {
protected:
    // The notice flag is static for the whole process. Clearing it before and after each test
    // keeps one test from seeing another's flag.
    void SetUp() override { QCorrectionData::ClearMissingListNotice(); }
    void TearDown() override { QCorrectionData::ClearMissingListNotice(); }

    // Each call builds a new scan from the same settings on a 2 by 3 pattern with two points, so a
    // second call stands for a later scan of the same run.
    std::unique_ptr<CSpectralScanData> Spectrum(FakeScanDataMediator& mediator) {
        auto scan = std::make_unique<CSpectralScanData>();
        scan->m_Mediator = &mediator;
        scan->m_StartFrequency = 100.0F;
        scan->m_StopFrequency = 400.0F;
        scan->SetProbeScanPatternSize(2, 3);
        scan->SetMirtPoints({{10, 0, 0}, {20, 1, 2}});
        return scan;
    }

    ScanCorrectionFolder m_folder;
    LogCapture m_log;
};

TEST_F(MissingListNotice, AMissingListRaisesTheFlagOnceForTheRun) {
    FakeScanDataMediator mediator;
    mediator.m_Settings.m_CorrectionSetName = "NoSuchHead";
    EXPECT_FALSE(QCorrectionData::IsMissingListNoticeSet());
    auto first = Spectrum(mediator);
    EXPECT_FALSE(first->PrepareCompensation());
    EXPECT_TRUE(QCorrectionData::IsMissingListNoticeSet());
    // Already raised: a later scan finds it set and leaves it so.
    EXPECT_FALSE(QCorrectionData::SetMissingListNotice());
    auto second = Spectrum(mediator);
    EXPECT_FALSE(second->PrepareCompensation());
    EXPECT_TRUE(QCorrectionData::IsMissingListNoticeSet());
    // The log line stays one per failed attempt, as before.
    EXPECT_EQ(m_log.Count("--- can't open the correction file for the spectral correction."), 2);

    // The next run starts clear and raises it again.
    QCorrectionData::ClearMissingListNotice();
    EXPECT_TRUE(QCorrectionData::SetMissingListNotice());
}

TEST_F(MissingListNotice, OnlyAMissingListRaisesIt) {
    struct Case {
        const char* what;
        std::string setName;
        bool hasPreferences;
    };
    // None of these cases names a set whose list is missing: in one the list exists, and in the
    // other two no set is named at all.
    const Case cases[] = {
        {"the list is there", ScanCorrectionFolder::kHead, true},
        {"no Preferences node, no set named", "", false},
        {"no set named", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeScanDataMediator mediator;
        mediator.m_HasPreferences = c.hasPreferences;
        mediator.m_Settings.m_CorrectionSetName = c.setName;
        Spectrum(mediator)->PrepareCompensation();
        // The flag was never raised, so it stays clear from one case to the next without a reset.
        EXPECT_FALSE(QCorrectionData::IsMissingListNoticeSet());
    }

    // The spatial and the spectral/spatial kinds raise it as well.
    FakeScanDataMediator missing;
    missing.m_Settings.m_CorrectionSetName = "NoSuchHead";
    CSpatialScanData spatial;
    spatial.m_Mediator = &missing;
    spatial.SetProbeScanPatternSize(1, 1);
    spatial.m_Values = {10};
    EXPECT_FALSE(spatial.PrepareCompensation());
    EXPECT_TRUE(QCorrectionData::IsMissingListNoticeSet());

    // Cleared between kinds, so the spectral/spatial check cannot pass because of the flag the
    // spatial kind left set.
    QCorrectionData::ClearMissingListNotice();
    CSpectralSpatialScanData cells;
    cells.m_Mediator = &missing;
    EXPECT_FALSE(cells.PrepareSpectralCompensation());
    EXPECT_TRUE(QCorrectionData::IsMissingListNoticeSet());
}

// --- Which compensation switch a spectral/spatial level range follows ---

std::unique_ptr<QTransportContainer> GridStep(uint16_t rows, uint16_t columns) {
    // Gives a set-up step for a rows by columns grid with a range of 100 to 200, which the
    // container handles as a new scan.
    auto* setup = new QSetupScanCommand();
    setup->SetProbeScanPattern(QProbeScanPattern(rows, columns));
    setup->SetFrequencyRange(100.0F, 200.0F);
    auto step = std::make_unique<QTransportContainer>();
    step->SetSetupScanCommand(setup);
    return step;
}

std::unique_ptr<QTransportContainer> CellStep(uint16_t row, uint16_t column,
                                              const std::vector<int16_t>& levels) {
    // One spectrum for a single cell: the point count comes from the number of levels, and each
    // level is stored as a raw amplitude at its index.
    auto* component = new QSpectralSpatialScanComponent();
    component->SetCell(row, column, 0);
    component->SetHeader(0, 0, 0);
    component->SetPointCount(static_cast<uint32_t>(levels.size()));
    for (uint32_t i = 0; i < levels.size(); ++i) {
        component->SetAmplitude(i, levels[i]);
    }
    auto step = std::make_unique<QTransportContainer>();
    step->SetSpectralSpatialScanComponent(component);
    return step;
}

// Keeps the spectral/spatial mode flag as it was at construction and puts it back at destruction,
// so the test can change the flag freely.
class ModeFlag {
public:
    ModeFlag() : m_previous(QCorrectionData::IsSpectralSpatialMode()) {}
    ~ModeFlag() { QCorrectionData::SetSpectralSpatialMode(m_previous); }
    ModeFlag(const ModeFlag&) = delete;
    ModeFlag& operator=(const ModeFlag&) = delete;

private:
    bool m_previous;
};

TEST(SpectralSpatialModeFlag, TheCorrectionDatabaseFlagChoosesTheSwitch) {
    const ModeFlag restore;
    const CompensationSwitches switches(true, false);
    QSpectralSpatialScanContainer container;
    container.TakeTransportContainer(GridStep(1, 2), false, nullptr, false);
    container.TakeTransportContainer(CellStep(0, 0, {5, 50, 7}), false, nullptr, false);
    // The cell's second spectrum replaces the first; the raw range only widens (5..50).
    container.TakeTransportContainer(CellStep(0, 0, {10, 20, 30}), false, nullptr, false);

    // Spectral mode, spectral switch on: the range over the records is the compensated one (no
    // correction set, so the levels as they are) and is kept for the spectral view.
    QCorrectionData::SetSpectralSpatialMode(true);
    float low = 0.0F;
    float high = 0.0F;
    // The overload with a pattern and a null bucket list works the range out from the records and
    // saves it as the view range of the current mode. The two-argument overload below then reports
    // the same 10 to 30.
    container.GetLevelRange(&low, &high, &container.GetProbeScanPattern(), nullptr);
    EXPECT_EQ(low, 10.0F);
    EXPECT_EQ(high, 30.0F);
    int16_t viewLow = 0;
    int16_t viewHigh = 0;
    container.GetSpectralViewRange(&viewLow, &viewHigh);
    EXPECT_EQ(viewLow, 10);
    EXPECT_EQ(viewHigh, 30);
    container.GetLevelRange(&low, &high);
    EXPECT_EQ(low, 10.0F);
    EXPECT_EQ(high, 30.0F);

    // Spatial mode, spatial switch off: the raw range, and no view range is touched.
    QCorrectionData::SetSpectralSpatialMode(false);
    container.GetLevelRange(&low, &high);
    EXPECT_EQ(low, 5.0F);
    EXPECT_EQ(high, 50.0F);
    // This call runs in spatial mode with the spatial switch off, so it saves no spatial view
    // range, and both values stay 0.
    container.GetLevelRange(&low, &high, &container.GetProbeScanPattern(), nullptr);
    container.GetSpatialViewRange(&viewLow, &viewHigh);
    EXPECT_EQ(viewLow, 0);
    EXPECT_EQ(viewHigh, 0);

    // Spatial mode with the spatial switch on: the range goes to the spatial view.
    QCorrectionData::SetSpatialCompensationOn(true);
    container.GetLevelRange(&low, &high, &container.GetProbeScanPattern(), nullptr);
    container.GetSpatialViewRange(&viewLow, &viewHigh);
    EXPECT_EQ(viewLow, 10);
    EXPECT_EQ(viewHigh, 30);
}

// --- Cells rebuilt from loaded records ---

// The body as the container writes it, counted first (the container reports another size).
std::vector<uint8_t> WrittenBody(const QSerializable& object) {
    // The counting pass finds the byte count, and the array is sized to it, so the second pass
    // writes exactly the body.
    QCharCounterDataWriter counter;
    object.WriteBody(counter);
    std::vector<uint8_t> bytes(counter.m_count);
    QCharArrayDataWriter writer(bytes.data(), static_cast<uint32_t>(bytes.size()));
    object.WriteBody(writer);
    return bytes;
}

TEST(SpectralSpatialRebuild, PeakMapAndCellSpectrumComeBackFromTheRecords) {
    // A scripted prompt is installed for the test so the corruption notice is captured in
    // prompt->Texts() and can be checked below.
    auto prompt = std::make_shared<ScriptedPrompt>();
    const ScopedPromptInstall install(prompt);
    QSpectralSpatialScanContainer source;
    // Cell (0,1) has peak 9 at points 1 and 2, and cell (1,0) has peak -1 at point 2.
    source.SetSetupRange(100.0F, 200.0F);
    source.TakeTransportContainer(GridStep(2, 2), false, nullptr, false);
    source.TakeTransportContainer(CellStep(0, 1, {4, 9, 9}), false, nullptr, false);
    source.TakeTransportContainer(CellStep(1, 0, {-3, -7, -1}), false, nullptr, false);

    // A container read from the body has the grid, the point count and the pattern, not the cells.
    QSpectralSpatialScanContainer loaded;
    const std::vector<uint8_t> body = WrittenBody(source);
    QCharArrayDataReader reader(body.data(), static_cast<uint32_t>(body.size()));
    loaded.ReadBody(reader);
    for (auto [r, c] : {std::pair{0U, 1U}, std::pair{1U, 0U}}) {
        // Each record is copied, so the loaded container owns its own records and the source keeps
        // its own.
        const QSSCellRecord* record = source.GetCellRecord(r, c);
        auto copy = std::make_unique<QSSCellRecord>(*record);
        loaded.SetCellRecord(r, c, std::move(copy));
    }
    // A record whose point count is not the scan's is left out (and reported once).
    auto odd = std::make_unique<QSSCellRecord>();
    odd->m_Row = 1;
    odd->m_Column = 1;
    // One amplitude against the scan's three points.
    odd->m_Amplitudes = {1};
    loaded.SetCellRecord(1, 1, std::move(odd));

    // 2 counts the cells rebuilt. The odd cell is left out of this count.
    EXPECT_EQ(loaded.RebuildFromCellRecords(), 2U);
    const QSSSpatialSnapshot& expected = source.GetPeakMap();
    const QSSSpatialSnapshot& peaks = loaded.GetPeakMap();
    ASSERT_EQ(peaks.GetRowCount(), 2U);
    ASSERT_EQ(peaks.GetColumnCount(), 2U);
    for (uint16_t r = 0; r < 2; ++r) {
        for (uint16_t c = 0; c < 2; ++c) {
            SCOPED_TRACE(::testing::Message() << r << "," << c);
            EXPECT_EQ(peaks.GetRawAmplitude(r, c), expected.GetRawAmplitude(r, c));
            EXPECT_EQ(peaks.GetFrequency(r, c), expected.GetFrequency(r, c));
        }
    }
    EXPECT_EQ(peaks.GetRawAmplitude(0, 1), 9);
    // The range 100 to 200 over three points steps by 50, so the first peak, at point 1, lies at
    // 150.
    EXPECT_EQ(peaks.GetFrequency(0, 1), 150.0F); // the first of the two peaks
    EXPECT_EQ(peaks.GetRawAmplitude(1, 1), QSSSpatialSnapshot::kNoValue);
    EXPECT_EQ(prompt->Texts(), std::vector<std::string>{QSpectralSpatialScanContainer::kCorruptText});
    // The cell spectrum holds the last cell in row-major order, which here is the last received.
    ASSERT_EQ(loaded.GetCellSpectrum().GetPointCount(), 3U);
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(loaded.GetCellSpectrum().GetRawAmplitude(i), source.GetCellSpectrum().GetRawAmplitude(i));
    }
    EXPECT_TRUE(loaded.GetProbeScanPattern().IsProbeOn(0, 1));
    // A probe is switched on only for the cells rebuilt from a record.
    EXPECT_FALSE(loaded.GetProbeScanPattern().IsProbeOn(1, 1));
}

// --- Comparison sources without a correction set are corrected once ---

TEST(ComparisonCorrection, ASourceWithoutACorrectionSetIsCorrectedOnce) {
    const ScanCorrectionFolder folder;
    const std::string head = std::string(ScanCorrectionFolder::kHead) + ",2,3";
    // The scan head text names a head with no correction list, so the sources cannot get a
    // correction set on the first pass.
    GetInstrumentInfo().SetScanHeadText("NoSuchHead,1");
    testing::FakeSourceNode a(1, testing::MakeSpectralSource(100.0F, 400.0F, 7, head, 50));
    testing::FakeSourceNode b(2, testing::MakeSpectralSource(100.0F, 400.0F, 7, head, 80));
    // The source container is cast to its known kind so the test can check the record's correction
    // state.
    auto& first = static_cast<QSpectralScanContainer*>(a.Container())->GetSpectralScanRecord();
    testing::FakeComparisonOwner owner(&a, &b);
    QSpectralComparisonScanContainer comparison(&owner);
    {
        // Each correction call runs inside its own scope object, which is destroyed at the end of
        // the block, before the checks.
        const QComparisonSourcesScope scope(comparison);
        comparison.CorrectSpectralSources(100.0F, 400.0F);
    }
    EXPECT_TRUE(first.IsCorrected());
    // The source is marked as corrected although set 0 was used, so it counts as handled.
    EXPECT_EQ(first.GetCorrectionSet(), 0);
    // Factors become available later: the source was handled and is not corrected again.
    GetInstrumentInfo().SetScanHeadText(head);
    {
        const QComparisonSourcesScope scope(comparison);
        comparison.CorrectSpectralSources(100.0F, 400.0F);
    }
    // Once the head has a list, the source already marked as corrected keeps set 0.
    EXPECT_EQ(first.GetCorrectionSet(), 0);

    GetInstrumentInfo().SetScanHeadText("NoSuchHead,1");
    // The same sequence runs for spatial sources: two maps on a 2 by 3 grid.
    testing::FakeSourceNode c(3, testing::MakeSpatialSource(100.0F, 400.0F, 2, 3, 2, 3));
    testing::FakeSourceNode d(4, testing::MakeSpatialSource(100.0F, 400.0F, 2, 3, 2, 3));
    testing::FakeComparisonOwner spatialOwner(&c, &d);
    QSpatialComparisonScanContainer spatial(&spatialOwner);
    auto& map = static_cast<QSpatialScanContainer*>(c.Container())->GetSpatialScanRecord();
    {
        const QComparisonSourcesScope scope(spatial);
        spatial.CorrectSpatialSources();
    }
    EXPECT_TRUE(map.IsCorrected());
    EXPECT_EQ(map.GetCorrectionSet(), 0);
    GetInstrumentInfo().SetScanHeadText(head);
    {
        const QComparisonSourcesScope scope(spatial);
        spatial.CorrectSpatialSources();
    }
    EXPECT_EQ(map.GetCorrectionSet(), 0);
}

} // namespace
} // namespace orv
