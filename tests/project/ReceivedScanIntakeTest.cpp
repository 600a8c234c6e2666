/*
 * Drives a node mediator the way a scan run does. A worker hands over transport containers with
 * TakeTransportContainer, and UpdateInformation posts what arrived to the message thread. Only
 * m_thread.Pump() on the user-interface side then lists it as scan data, with IDs counting from 1.
 * Every packet goes through take, update and pump in that order before the listed scans are
 * inspected. The fixture installs a description source with a fixed date and user. PrepareScanRun,
 * SetScanInProgress, SetScanError and the scan options decide whether a packet adds a scan,
 * replaces the run's scan, joins the scan a first cell opened, or only completes one.
 */
#include "core/QProbeScanPattern.h"
#include "core/QScanOptions.h"
#include "core/QSpectralDisplayOptions.h"
#include "core/TypeIds.h"
#include "platform/msg/MessageTarget.h"
#include "project/nodes/QFundamentalNodeMediator.h"
#include "project/nodes/QNodeFactory.h"
#include "project/nodes/QScanDescription.h"
#include "scandata/containers/QTransportContainer.h"
#include "scandata/display/CHandHeldProbeScanData.h"
#include "scandata/display/CSpatialScanData.h"
#include "scandata/display/CSpectralScanData.h"
#include "scandata/display/CSpectralSpatialScanData.h"
#include "scandata/scans/QHandHeldProbeScan.h"
#include "scandata/scans/QMeasuredFrequencyData.h"
#include "scandata/scans/QSetupScanCommand.h"
#include "scandata/scans/QSpatialScan.h"
#include "scandata/scans/QSpectralScan.h"
#include "scandata/scans/QSpectralSpatialScanComponent.h"
#include "tests/project/support/ProjectContainerFakes.h"
#include "tests/scandata/support/ContainerTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orv {
namespace {

// Always reports "operator" as the user. An empty m_time makes the clock unreadable, so
// UpdateInformation posts nothing.
class FixedDescriptionSource final : public QScanDescriptionSource {
public:
    std::optional<std::tm> LocalTimeNow() override { return m_time; }
    std::string UserName() override { return "operator"; }
    std::optional<std::tm> m_time;
};

// Set-up shared by the steps. A 2-by-3 probe pattern with the probe at row 1, column 1 switched
// off leaves five active cells. The frequency test filters peaks against the 100 to 200 range set
// here.
QSetupScanCommand* MakeSetup() {
    auto* setup = new QSetupScanCommand();
    QProbeScanPattern pattern(2, 3);
    pattern.SetProbeAt(1, 1, 0);
    setup->SetProbeScanPattern(pattern);
    setup->SetFrequencyRange(100.0F, 200.0F);
    setup->m_MeasurePeaks = 1;
    return setup;
}

// One spectral sweep that carries a set-up, with one amplitude per element of `levels`, so the
// listed scan has levels.size() points.
std::unique_ptr<QTransportContainer> SpectrumStep(std::vector<int16_t> levels) {
    auto* record = new QSpectralScan();
    record->SetPointCount(static_cast<uint32_t>(levels.size()));
    for (uint32_t i = 0; i < levels.size(); ++i) {
        record->SetAmplitude(i, levels[i]);
    }
    auto step = std::make_unique<QTransportContainer>();
    step->SetSetupScanCommand(MakeSetup());
    step->SetSpectralScan(record);
    return step;
}

std::unique_ptr<QTransportContainer> SpatialStep() {
    auto* record = new QSpatialScan();
    // The leading bytes are followed by six levels, 1 to 6. The listing expects them in grid order
    // with the fifth one, cell (1, 1) of the switched-off 2-by-3 pattern, shown as 30000 instead
    // of 5.
    std::vector<uint8_t> body = {0, 0, 0, 2, 0, 3, 0, 2, 0, 3, 0, 0, 0};
    for (uint8_t level = 1; level <= 6; ++level) {
        body.push_back(level);
        body.push_back(0);
    }
    testing::ReadBodyFrom(*record, body);
    auto step = std::make_unique<QTransportContainer>();
    step->SetSetupScanCommand(MakeSetup());
    step->SetSpatialScan(record);
    return step;
}

// Builds one cell of a hand-held or spectral/spatial run at (row, column) with the given
// amplitudes. The tests pass withSetup only for a run's first cell.
std::unique_ptr<QTransportContainer> CellStep(uint16_t kind, uint16_t row, uint16_t column,
                                              const std::vector<int16_t>& levels, bool withSetup) {
    auto step = std::make_unique<QTransportContainer>();
    if (withSetup) {
        step->SetSetupScanCommand(MakeSetup()); // five cells on: (1, 1) is off
    }
    if (kind == kTypeHandHeldProbeScanNode) {
        auto* record = new QHandHeldProbeScan();
        record->SetCell(row, column);
        record->SetHeader(0, 0, 0);
        record->SetPointCount(static_cast<uint32_t>(levels.size()));
        for (uint32_t i = 0; i < levels.size(); ++i) {
            record->SetAmplitude(i, levels[i]);
        }
        step->SetHandHeldProbeScan(record);
        return step;
    }
    auto* component = new QSpectralSpatialScanComponent();
    component->SetCell(row, column, 0);
    component->SetHeader(0, 0, 0);
    component->SetPointCount(static_cast<uint32_t>(levels.size()));
    for (uint32_t i = 0; i < levels.size(); ++i) {
        component->SetAmplitude(i, levels[i]);
    }
    step->SetSpectralSpatialScanComponent(component);
    return step;
}

class ReceivedScanIntakeTest : public ::testing::Test {
protected:
    // m_source is declared before m_install, so it is constructed before the install takes it. The
    // date set here is read only when UpdateInformation runs: tm_year 126 and tm_mon 11 give
    // 2026-12-10, as the date texts below expect.
    ReceivedScanIntakeTest() : m_install(m_source) {
        std::tm time{};
        time.tm_year = 126;
        time.tm_mon = 11;
        time.tm_mday = 10;
        time.tm_hour = 7;
        time.tm_min = 1;
        time.tm_sec = 2;
        m_source.m_time = time;
    }

    // Each call builds a fresh mediator of the given kind on the shared message thread and fake
    // main frame, so no scan state carries over between the cases of a loop.
    std::unique_ptr<QNodeMediator> Make(uint16_t kind) {
        QNodeFactory factory(QFundamentalNodeMediator::MakeMaker(m_thread, &m_frame));
        std::unique_ptr<QNodeMediator> mediator =
            factory.CreateNodeWithMediator(nullptr, nullptr, kind, nullptr, false);
        mediator->SetKind(kind);
        return mediator;
    }

    FixedDescriptionSource m_source;
    ScopedScanDescriptionSourceInstall m_install;
    MessageThread m_thread;
    containertest::FakeMainFrame m_frame;
};

TEST_F(ReceivedScanIntakeTest, SpectralScanIsListedOnTheUserInterfaceThreadWithItsTextsAndNextId) {
    std::unique_ptr<QNodeMediator> mediator = Make(kTypeSpectralScanNode);
    mediator->TakeTransportContainer(SpectrumStep({10, 20, 30}), false, nullptr, false);
    mediator->UpdateInformation(0);
    // The worker only posts: nothing is listed before the user-interface thread takes the message.
    EXPECT_EQ(mediator->GetScanDataCount(), 0U);
    EXPECT_EQ(m_thread.GetPendingCount(), 1U);
    // The listing, then the newest-scan notification the live listing posts.
    EXPECT_EQ(m_thread.Pump(), 2U);
    ASSERT_EQ(mediator->GetScanDataCount(), 1U);
    // The first scan listed gets ID 1.
    const CSpectralScanData* scan = mediator->FindSpectralScanData(1);
    ASSERT_NE(scan, nullptr);
    EXPECT_EQ(scan->m_DateText, "2026-12-10,  07:01:02");
    EXPECT_EQ(scan->m_UserText, "operator");
    EXPECT_EQ(scan->m_ExtraText, "");
    // Only the grid part of the scan-head text and the version prefix of the module text are
    // checked.
    EXPECT_NE(scan->m_ScanHeadText.find(",  29 x 42"), std::string::npos);
    EXPECT_EQ(scan->m_ModuleText.rfind("5.1.2.0  ;   ", 0), 0U);
    EXPECT_EQ(scan->GetMirtPoints().size(), 3U);
    EXPECT_EQ(scan->m_PeakHold, 0);

    // Peak hold and the reference level are taken from the scan options when the scan is listed.
    mediator->GetScanOptions()->SetPeakHold(true);
    mediator->GetScanOptions()->SetReferenceLevel(87.5F);

    // The second sweep gets ID 2 and picks up the options set just before it.
    mediator->TakeTransportContainer(SpectrumStep({11, 21, 31}), false, nullptr, false);
    mediator->UpdateInformation(0);
    m_thread.Pump();
    EXPECT_EQ(mediator->GetScanDataCount(), 2U);
    ASSERT_NE(mediator->FindSpectralScanData(2), nullptr);
    EXPECT_EQ(mediator->FindSpectralScanData(2)->m_PeakHold, 1);
    EXPECT_EQ(mediator->FindSpectralScanData(2)->m_ReferenceLevel, 87.5F);
}

TEST_F(ReceivedScanIntakeTest, SpatialScanListsTheGridWithTheSwitchedOffCellUnmeasured) {
    std::unique_ptr<QNodeMediator> mediator = Make(kTypeSpatialScanNode);
    mediator->TakeTransportContainer(SpatialStep(), false, nullptr, false);
    mediator->UpdateInformation(0);
    EXPECT_EQ(m_thread.Pump(), 2U);
    const CSpatialScanData* scan = mediator->FindSpatialScanData(1);
    ASSERT_NE(scan, nullptr);
    // The six levels come back in grid order, with the switched-off cell's level replaced.
    EXPECT_EQ(scan->m_Values, (std::vector<int16_t>{1, 2, 3, 4, 30000, 6}));
    EXPECT_EQ(scan->m_DateText, "2026-12-10,  07:01:02");
}

TEST_F(ReceivedScanIntakeTest, CellsOfASpectralSpatialOrHandHeldRunGoToTheScanTheFirstCellOpened) {
    for (uint16_t kind : {kTypeSpectralSpatialScanNode, kTypeHandHeldProbeScanNode}) {
        SCOPED_TRACE(kind);
        std::unique_ptr<QNodeMediator> mediator = Make(kind);
        const std::vector<std::pair<uint16_t, uint16_t>> cells = {{0, 0}, {0, 2}};
        for (int run = 0; run < 2; ++run) {
            for (size_t i = 0; i < cells.size(); ++i) {
                // Only cell i == 0 carries a set-up, so each run's first cell opens a scan and the
                // second cell, (0, 2), joins it. The first amplitudes 10 and 20 tell the two cells
                // apart.
                mediator->TakeTransportContainer(
                    CellStep(kind, cells[i].first, cells[i].second, {int16_t(10 * (i + 1)), 5, 7}, i == 0),
                    false, nullptr, false);
                mediator->UpdateInformation(0);
                m_thread.Pump();
            }
        }
        // Two runs of two cells each: two scans, IDs 1 and 2, each with its two cells.
        EXPECT_EQ(mediator->GetScanDataCount(), 2U);
        for (int32_t id : {1, 2}) {
            if (kind == kTypeHandHeldProbeScanNode) {
                const CHandHeldProbeScanData* scan = mediator->FindHandHeldProbeScanData(id);
                ASSERT_NE(scan, nullptr) << id;
                EXPECT_EQ(scan->m_Units.size(), 2U);
                EXPECT_EQ(scan->m_DateText, "2026-12-10,  07:01:02");
            } else {
                const CSpectralSpatialScanData* scan = mediator->FindSpectralSpatialScanData(id);
                ASSERT_NE(scan, nullptr) << id;
                // 5 is the number of active cells in the set-up's pattern, not the number of cells
                // received.
                EXPECT_EQ(scan->m_CellCount, 5U);
                ASSERT_EQ(scan->m_Units.size(), 2U);
                EXPECT_EQ(scan->m_Units[1]->m_Row, 0);
                EXPECT_EQ(scan->m_Units[1]->m_Column, 2);
                EXPECT_EQ(scan->m_DateText, "2026-12-10,  07:01:02");
            }
        }
    }
}

TEST_F(ReceivedScanIntakeTest, CellsOfAScanDeletedWhileItRunsAreDropped) {
    std::unique_ptr<QNodeMediator> mediator = Make(kTypeSpectralSpatialScanNode);
    mediator->TakeTransportContainer(CellStep(kTypeSpectralSpatialScanNode, 0, 0, {1, 2}, true), false,
                                     nullptr, false);
    mediator->UpdateInformation(0);
    m_thread.Pump();
    // Scan 1 is deleted after its first cell is listed. The next cell carries no set-up, so it has
    // no scan to join and does not become a new one.
    ASSERT_TRUE(mediator->DeleteSpectralSpatialScanData(1));
    mediator->TakeTransportContainer(CellStep(kTypeSpectralSpatialScanNode, 0, 1, {3, 4}, false), false,
                                     nullptr, false);
    mediator->UpdateInformation(0);
    m_thread.Pump();
    EXPECT_EQ(mediator->GetScanDataCount(), 0U);
}

std::unique_ptr<QTransportContainer> FrequencyStep(std::vector<QMeasuredFrequencyData::Entry> entries) {
    auto* measured = new QMeasuredFrequencyData();
    measured->SetEntryCount(static_cast<uint32_t>(entries.size()));
    for (uint32_t k = 0; k < entries.size(); ++k) {
        measured->SetEntryIndex(k, entries[k].m_Index);
        measured->SetEntryFrequency(k, entries[k].m_Frequency);
    }
    auto step = std::make_unique<QTransportContainer>();
    step->SetMeasuredFrequencyData(measured);
    return step;
}

TEST_F(ReceivedScanIntakeTest, AFrequencyOnlyHandOverCompletesTheListedScanInsteadOfAddingOne) {
    std::unique_ptr<QNodeMediator> mediator = Make(kTypeSpectralScanNode);
    mediator->TakeTransportContainer(SpectrumStep({10, 20, 30}), false, nullptr, false);
    mediator->UpdateInformation(0);
    m_thread.Pump();
    // A hand-over with only measured frequencies, 150 at index 1 and 250 at index 2, checked
    // against the set-up's 100 to 200 range.
    mediator->TakeTransportContainer(FrequencyStep({{1, 150.0F}, {2, 250.0F}}), false, nullptr, false);
    mediator->UpdateInformation(0);
    m_thread.Pump();
    EXPECT_EQ(mediator->GetScanDataCount(), 1U);
    const CSpectralScanData* scan = mediator->FindSpectralScanData(1);
    ASSERT_NE(scan, nullptr);
    // The peak outside 100..200 MHz is left out.
    ASSERT_EQ(scan->m_MeasuredFrequencies.size(), 1U);
    EXPECT_EQ(scan->m_MeasuredFrequencies[0].m_Index, 1U);
    // With the scan deleted meanwhile, the frequencies make no scan of their own.
    ASSERT_TRUE(mediator->DeleteSpectralScanData(1));
    mediator->TakeTransportContainer(FrequencyStep({{1, 160.0F}}), false, nullptr, false);
    mediator->UpdateInformation(0);
    m_thread.Pump();
    EXPECT_EQ(mediator->GetScanDataCount(), 0U);

    // Spectral/spatial: the closing call of the scan the first cell opened.
    std::unique_ptr<QNodeMediator> cells = Make(kTypeSpectralSpatialScanNode);
    cells->TakeTransportContainer(CellStep(kTypeSpectralSpatialScanNode, 0, 0, {1, 2, 3}, true), false,
                                  nullptr, false);
    cells->UpdateInformation(0);
    m_thread.Pump();
    cells->TakeTransportContainer(FrequencyStep({{2, 120.0F}}), false, nullptr, false);
    cells->UpdateInformation(0);
    m_thread.Pump();
    // The frequency step marks the spectral/spatial scan completed without adding a cell or a
    // scan.
    EXPECT_EQ(cells->GetScanDataCount(), 1U);
    const CSpectralSpatialScanData* entry = cells->FindSpectralSpatialScanData(1);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->m_Completed, 1);
    EXPECT_EQ(entry->m_Units.size(), 1U);
}

// One hand-over of a continuous run: a sweep of three points (after the run's set-up when `setup`),
// the peaks measured for a sweep (MHz, at point 1), or both at once.
struct HandOver {
    bool setup = false;
    bool sweep = false;
    // When set, the hand-over is built from FrequencyStep with a single entry at index 1.
    std::optional<float> peak;
};

// The frequency container is the base when a peak is given, so one hand-over can carry peaks, a
// set-up and a sweep together. The sweep has three points with no amplitudes set.
std::unique_ptr<QTransportContainer> MakeHandOver(const HandOver& handOver) {
    std::unique_ptr<QTransportContainer> step =
        handOver.peak ? FrequencyStep({{1, *handOver.peak}}) : std::make_unique<QTransportContainer>();
    if (handOver.setup) {
        step->SetSetupScanCommand(MakeSetup());
    }
    if (handOver.sweep) {
        auto* record = new QSpectralScan();
        record->SetPointCount(3);
        step->SetSpectralScan(record);
    }
    return step;
}

// The peaks a sweep's entry shows are that sweep's or none while they are still to come, never an
// earlier sweep's, whether the run adds an entry per sweep or replaces its one entry.
TEST_F(ReceivedScanIntakeTest, ASweepsEntryShowsItsOwnPeaksOrNoneUntilTheyCome) {
    struct Step {
        HandOver handOver;
        std::vector<float> shown; // the newest entry's peaks after the step
    };
    struct Row {
        const char* what;
        std::vector<Step> steps;
    };
    // Trace of the third row. The set-up with peaks and no sweep lists nothing, so nothing is
    // shown. The next sweep takes those waiting peaks (150), and the sweep after it gets none,
    // because the peaks belonged to the first sweep.
    const Row rows[] = {
        {"spectral then its peaks, sweep after sweep",
         {{{true, true, {}}, {}},
          {{false, false, 150.0F}, {150.0F}},
          {{false, true, {}}, {}},
          {{false, false, 160.0F}, {160.0F}},
          {{false, true, {}}, {}}}},
        {"peaks then spectral: the earlier sweep's peaks are not the next one's",
         {{{true, true, 150.0F}, {150.0F}}, {{false, false, 160.0F}, {160.0F}}, {{false, true, {}}, {}}}},
        {"frequencies then spectral of a new set-up: the table is the first sweep's",
         {{{true, false, 150.0F}, {}}, {{false, true, {}}, {150.0F}}, {{false, true, {}}, {}}}},
        {"peaks and spectral in one hand-over",
         {{{true, true, 150.0F}, {150.0F}}, {{false, true, 160.0F}, {160.0F}}}},
    };
    // Each row runs twice: once adding an entry per sweep and once replacing the run's single
    // entry.
    for (const bool replace : {false, true}) {
        for (const Row& row : rows) {
            SCOPED_TRACE(::testing::Message() << row.what << (replace ? ", replacing" : ", adding"));
            std::unique_ptr<QNodeMediator> mediator = Make(kTypeSpectralScanNode);
            mediator->GetScanOptions()->SetReplaceDataContinuous(replace);
            mediator->PrepareScanRun(true);
            mediator->SetScanInProgress(true);
            for (size_t i = 0; i < row.steps.size(); ++i) {
                SCOPED_TRACE(i);
                mediator->TakeTransportContainer(MakeHandOver(row.steps[i].handOver), false, nullptr, false);
                mediator->UpdateInformation(0);
                m_thread.Pump();
                std::vector<float> shown;
                // The newest entry is looked up by an ID equal to the count. This holds because
                // nothing is deleted and IDs run from 1; when replacing, the count stays 1.
                const auto newest = static_cast<int32_t>(mediator->GetScanDataCount());
                if (const CSpectralScanData* scan = mediator->FindSpectralScanData(newest)) {
                    for (const QMeasuredFrequencyData::Entry& peak : scan->m_MeasuredFrequencies) {
                        shown.push_back(peak.m_Frequency);
                    }
                }
                EXPECT_EQ(shown, row.steps[i].shown);
            }
            mediator->SetScanInProgress(false);
        }
    }
}

TEST_F(ReceivedScanIntakeTest, AContinuousRunReplacesItsScanExactlyWhenTheReplaceDataFlagIsSet) {
    struct Case {
        bool continuous;
        bool inProgress;
        bool replaceData;
        bool peakHold;
        bool scanError;
        size_t scans; // after three packets
    };
    // Only the first two rows keep one scan: continuous, in progress, replace set and no scan
    // error. Peak hold does not change the count. Clearing any of the other conditions, or setting
    // the error, gives one scan per packet.
    const Case cases[] = {
        {true, true, true, false, false, 1},  {true, true, true, true, false, 1},
        {true, true, false, false, false, 3}, {true, true, false, true, false, 3},
        {false, true, true, true, false, 3},  {true, false, true, false, false, 3},
        {true, true, true, false, true, 3},
    };
    // Spectral and spatial nodes follow the same rule.
    for (uint16_t kind : {kTypeSpectralScanNode, kTypeSpatialScanNode}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << kind << " " << c.continuous << c.inProgress << c.replaceData
                                              << c.peakHold << c.scanError);
            std::unique_ptr<QNodeMediator> mediator = Make(kind);
            ASSERT_NE(mediator->GetScanOptions(), nullptr);
            mediator->GetScanOptions()->SetReplaceDataContinuous(c.replaceData);
            mediator->GetScanOptions()->SetPeakHold(c.peakHold);
            mediator->PrepareScanRun(c.continuous);
            mediator->SetScanError(c.scanError);
            mediator->SetScanInProgress(c.inProgress);
            for (int packet = 0; packet < 3; ++packet) {
                mediator->TakeTransportContainer(kind == kTypeSpectralScanNode ? SpectrumStep({5, 6})
                                                                               : SpatialStep(),
                                                 false, nullptr, false);
                mediator->UpdateInformation(0);
                m_thread.Pump();
            }
            EXPECT_EQ(mediator->GetScanDataCount(), c.scans);
            mediator->SetScanInProgress(false);
        }
    }
}

TEST_F(ReceivedScanIntakeTest, ALongReplacingRunKeepsOneScanHoldingTheLatestSweepOrItsPeaks) {
    // Many sweeps of one run, as a continuous scan delivers them after its one set-up.
    for (const bool peakHold : {false, true}) {
        SCOPED_TRACE(peakHold);
        std::unique_ptr<QNodeMediator> mediator = Make(kTypeSpectralScanNode);
        mediator->GetScanOptions()->SetPeakHold(peakHold);
        mediator->PrepareScanRun(true);
        mediator->SetScanInProgress(true);
        // The first sweep comes with a set-up and opens the run's scan; the sweeps in the loop
        // carry no set-up.
        mediator->TakeTransportContainer(SpectrumStep({0, 0, 0}), peakHold, nullptr, false);
        mediator->UpdateInformation(0);
        m_thread.Pump();
        constexpr int kSweeps = 5000;
        for (int sweep = 1; sweep <= kSweeps; ++sweep) {
            // The first point peaks early, the last one late.
            const auto first = static_cast<int16_t>(sweep == 10 ? 900 : sweep % 50);
            const auto last = static_cast<int16_t>(sweep == kSweeps - 1 ? 800 : sweep % 40);
            auto* record = new QSpectralScan();
            record->SetPointCount(3);
            record->SetAmplitude(0, first);
            record->SetAmplitude(1, static_cast<int16_t>(sweep % 30));
            record->SetAmplitude(2, last);
            auto step = std::make_unique<QTransportContainer>();
            step->SetSpectralScan(record);
            mediator->TakeTransportContainer(std::move(step), peakHold, nullptr, false);
            mediator->UpdateInformation(0);
            m_thread.Pump();
        }
        mediator->SetScanInProgress(false);
        ASSERT_EQ(mediator->GetScanDataCount(), 1U);
        const CSpectralScanData* scan = mediator->FindSpectralScanData(1);
        ASSERT_NE(scan, nullptr);
        const std::vector<QSpectralPoint>& points = scan->GetMirtPoints();
        ASSERT_EQ(points.size(), 3U);
        if (peakHold) {
            EXPECT_EQ(points[0].m_Amplitude, 900);
            EXPECT_EQ(points[1].m_Amplitude, 29);
            EXPECT_EQ(points[2].m_Amplitude, 800);
            EXPECT_EQ(scan->m_PeakHold, 1);
        } else {
            // Without peak hold the last sweep, 5000, wins: 5000 % 50 = 0, 5000 % 30 = 20 and 5000
            // % 40 = 0.
            EXPECT_EQ(points[0].m_Amplitude, kSweeps % 50);
            EXPECT_EQ(points[1].m_Amplitude, kSweeps % 30);
            EXPECT_EQ(points[2].m_Amplitude, kSweeps % 40);
        }
        // The count includes the opening sweep, so it is one more than kSweeps.
        EXPECT_EQ(mediator->GetScansThisRun(), static_cast<uint32_t>(kSweeps + 1));
    }
}

TEST_F(ReceivedScanIntakeTest, AReplacingRunMakesANewScanWhenItsScanWasDeletedAndForTheNextRunsFirst) {
    std::unique_ptr<QNodeMediator> mediator = Make(kTypeSpectralScanNode);
    mediator->GetScanOptions()->SetPeakHold(true);
    // Each packet carries a set-up and two equal levels, so the first listed amplitude tells which
    // packet the scan holds.
    auto packet = [&](int16_t level) {
        mediator->TakeTransportContainer(SpectrumStep({level, level}), false, nullptr, false);
        mediator->UpdateInformation(0);
        m_thread.Pump();
    };
    mediator->PrepareScanRun(true);
    mediator->SetScanInProgress(true);
    packet(1);
    packet(2); // replaces scan 1
    ASSERT_EQ(mediator->GetScanDataCount(), 1U);
    EXPECT_EQ(mediator->FindSpectralScanData(1)->GetMirtPoints()[0].m_Amplitude, 2);
    ASSERT_TRUE(mediator->DeleteSpectralScanData(1));
    // After the deletion the test finds the new scan under ID 1 again.
    packet(3); // the run's scan is gone: a new one
    ASSERT_EQ(mediator->GetScanDataCount(), 1U);
    EXPECT_NE(mediator->FindSpectralScanData(1), nullptr);
    packet(4); // replaces it
    EXPECT_EQ(mediator->GetScanDataCount(), 1U);
    mediator->SetScanInProgress(false);

    // The second run's first scan is new, the rest replace it.
    mediator->PrepareScanRun(true);
    mediator->SetScanInProgress(true);
    packet(5);
    packet(6);
    EXPECT_EQ(mediator->GetScanDataCount(), 2U);
    mediator->SetScanInProgress(false);
}

TEST_F(ReceivedScanIntakeTest, NothingIsPostedForOtherKindsOrAnUnreadableClock) {
    // Two kinds other than the scan kinds used here. UpdateInformation posts nothing for them.
    for (uint16_t kind : {uint16_t{2006}, uint16_t{2016}}) {
        std::unique_ptr<QNodeMediator> mediator = Make(kind);
        mediator->UpdateInformation(0);
        EXPECT_EQ(m_thread.GetPendingCount(), 0U) << kind;
    }
    std::unique_ptr<QNodeMediator> mediator = Make(kTypeSpectralScanNode);
    mediator->TakeTransportContainer(SpectrumStep({1}), false, nullptr, false);
    // The clock becomes unreadable between the hand-over and UpdateInformation, so date formatting
    // fails there and no message is posted.
    m_source.m_time.reset();
    mediator->UpdateInformation(0);
    EXPECT_EQ(m_thread.GetPendingCount(), 0U);
    // No lock is left held: the container can be taken again at once.
    ASSERT_NE(mediator->LockScanContainer(), nullptr);
    mediator->UnlockScanContainer();
}

TEST_F(ReceivedScanIntakeTest, ScanIsListedBeforeALaterPostToAnotherTarget) {
    class Recorder final : public MessageTarget {
    public:
        // Records the mediator's scan count at the moment its own message is handled.
        Recorder(MessageThread& thread, QNodeMediator& mediator)
            : MessageTarget(thread), m_mediator(mediator) {}
        // Starts at 99 so that the check fails if the message is never handled.
        size_t m_listedWhenHandled = 99;

    protected:
        int64_t HandleMessage(Message& /*message*/) override {
            m_listedWhenHandled = m_mediator.GetScanDataCount();
            return 0;
        }

    private:
        QNodeMediator& m_mediator;
    };
    std::unique_ptr<QNodeMediator> mediator = Make(kTypeSpectralScanNode);
    Recorder ended(m_thread, *mediator);
    mediator->TakeTransportContainer(SpectrumStep({5, 6}), false, nullptr, false);
    mediator->UpdateInformation(0);
    // Posted after UpdateInformation, so it is queued behind the listing.
    ended.Post(1);
    // Three messages are handled: the listing, the newest-scan notification and the recorder's
    // own. The recorder sees one scan, so the listing ran first.
    EXPECT_EQ(m_thread.Pump(), 3U);
    EXPECT_EQ(ended.m_listedWhenHandled, 1U);
}

TEST_F(ReceivedScanIntakeTest, AScanQueuedForADestroyedMediatorIsFreedWithItsMessage) {
    std::unique_ptr<QNodeMediator> mediator = Make(kTypeSpectralScanNode);
    mediator->TakeTransportContainer(SpectrumStep({5, 6}), false, nullptr, false);
    mediator->UpdateInformation(0);
    EXPECT_EQ(m_thread.GetPendingCount(), 1U);
    // Destroying the mediator while its listing is still queued leaves the pump nothing to
    // deliver: it handles zero messages.
    mediator.reset();
    EXPECT_EQ(m_thread.Pump(), 0U);
}

TEST_F(ReceivedScanIntakeTest, ScansOfAContinuousRunInProgressAreCounted) {
    struct Case {
        bool continuous;
        bool inProgress;
        uint32_t counted;
    };
    // Only a continuous run in progress counts its scans. With replace data off, both packets are
    // listed in every case.
    for (const Case& c : {Case{true, true, 2}, Case{true, false, 0}, Case{false, true, 0}}) {
        std::unique_ptr<QNodeMediator> mediator = Make(kTypeSpectralScanNode);
        mediator->GetScanOptions()->SetReplaceDataContinuous(false);
        mediator->PrepareScanRun(c.continuous);
        mediator->SetScanInProgress(c.inProgress);
        for (int packet = 0; packet < 2; ++packet) {
            mediator->TakeTransportContainer(SpectrumStep({5, 6}), false, nullptr, false);
            mediator->UpdateInformation(0);
            m_thread.Pump();
        }
        EXPECT_EQ(mediator->GetScansThisRun(), c.counted) << c.continuous << c.inProgress;
        EXPECT_EQ(mediator->GetScanDataCount(), 2U);
        mediator->SetScanInProgress(false);
    }
}

} // namespace
} // namespace orv
