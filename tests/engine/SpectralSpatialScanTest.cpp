/*
 * Tests the spectral-spatial scan runner on a RunnerRig. Each test sets a grid with an on/off cell
 * map, the bucket count and the fake analyser's behaviour, runs RunScanStart, then checks the
 * frames the runner sent and what the rig recorded. Frames of id 101 are decoded by the client's
 * own reader and checked against the expected level and data form. Taking the frames empties the
 * rig, so each check sees only one run's output.
 */
#include "engine/runners/SpectralSpatialScan.h"

#include "analyzers/CSAConnection.h"
#include "scandata/scans/QScanProgressIndicator.h"
#include "scandata/scans/QSpectralSpatialScanComponent.h"
#include "tests/engine/support/PacketReadBack.h"
#include "tests/engine/support/RunnerRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

namespace orv {
namespace {

using namespace std::chrono_literals;
using test::ReadBack;
using test::ReplyFrame;
using test::RunnerRig;

// (row, column, component) of each packet 101, read back by the client's reader.
std::vector<std::tuple<int, int, int>> Components(const std::vector<ReplyFrame>& frames, int level) {
    // Each component must carry the given level; the expected data form is 1 from level 1 upwards
    // and 0 at level 0.
    std::vector<std::tuple<int, int, int>> cells;
    for (const ReplyFrame& frame : RunnerRig::OfType(frames, 101)) {
        const auto component = ReadBack<QSpectralSpatialScanComponent>(RunnerRig::WholeFrame(frame));
        EXPECT_EQ(component->GetLevel(), level);
        EXPECT_EQ(component->GetDataForm(), level >= 1 ? 1 : 0);
        cells.emplace_back(component->GetRow(), component->GetColumn(), component->GetSubPosition());
    }
    return cells;
}

TEST(SpectralSpatialScanTest, OneComponentSendsProgressAndAComponentPerCell) {
    RunnerRig rig(eProbeType::UsbScannerBoard);
    // One row of three cells with the middle one off, so only cells (0,0) and (0,2) are expected
    // to be measured.
    rig.SetGrid(1, 3, {1, 0, 1});
    rig.setup.SetNumberOfFrequencyBuckets(3);
    // For the second cell the trace is {1, -1.5, 3.0}, and the check below expects it sent as {10,
    // -15, 30}, that is, in tenths.
    rig.analyzer->traceOf = [](int s) { return std::vector<float>{static_cast<float>(s), -1.5F, 3.0F}; };
    SpectralSpatialScan runner(rig.Context());
    runner.RunScanStart();
    EXPECT_EQ(runner.GetStatus(), 0U);
    const std::vector<ReplyFrame> frames = rig.TakeFrames();
    // The expected run is a 105 frame, the component for (0,0), one progress frame, then the
    // component for (0,2).
    ASSERT_EQ(frames.size(), 4U);
    EXPECT_EQ(frames[0].id, 105);
    EXPECT_EQ(frames[1].id, 101);
    EXPECT_EQ(Components(frames, 0), (std::vector<std::tuple<int, int, int>>{{0, 0, 0}, {0, 2, 0}}));
    const auto second = ReadBack<QSpectralSpatialScanComponent>(RunnerRig::WholeFrame(frames[3]));
    EXPECT_EQ(second->GetAmplitudes(), (std::vector<int16_t>{10, -15, 30}));
    const auto progress = ReadBack<QScanProgressIndicator>(RunnerRig::WholeFrame(frames[2]));
    // The progress frame sits before the last cell's component and already reports that cell, with
    // 2 of 2 done.
    EXPECT_EQ(std::make_tuple(progress->m_Row, progress->m_Column, progress->m_Total, progress->m_Done),
              std::make_tuple(0, 2, 2, 2));
    // No spectrum is sent.
    EXPECT_TRUE(RunnerRig::OfType(frames, 99).empty());
    // The analyser's extra hook must be the last thing the run does.
    EXPECT_EQ(rig.journal.events.back(), "ExtraHook");
}

// Both scanner kinds measure the same two cells (0,0) and (1,1) of a 2×2 map. With the same set-up
// bytes they must send the same eight components, only in a different order.
TEST(SpectralSpatialScanTest, TheOrderFollowsTheScannerKind) {
    struct Case {
        eProbeType scanner;
        std::vector<std::tuple<int, int, int>> order;
    };
    const std::vector<Case> cases{
        // The external adapter covers the grid per component.
        {eProbeType::ExternalAdapter,
         {{0, 0, 0}, {1, 1, 0}, {0, 0, 1}, {1, 1, 1}, {0, 0, 2}, {1, 1, 2}, {0, 0, 3}, {1, 1, 3}}},
        // Every other scanner takes every component of a cell before the next cell.
        {eProbeType::UsbScannerBoard,
         {{0, 0, 0}, {0, 0, 1}, {0, 0, 2}, {0, 0, 3}, {1, 1, 0}, {1, 1, 1}, {1, 1, 2}, {1, 1, 3}}},
    };
    for (const Case& c : cases) {
        RunnerRig rig(c.scanner);
        rig.SetGrid(2, 2, {1, 0, 0, 1});
        rig.setup.SetNumberOfFrequencyBuckets(3);
        rig.setup.SetScanBytes({0, 0, 0, 1});
        SpectralSpatialScan runner(rig.Context());
        runner.RunScanStart();
        EXPECT_EQ(runner.GetStatus(), 0U);
        const std::vector<ReplyFrame> frames = rig.TakeFrames();
        // Four components: no progress and no spectrum, only the components, level 1.
        EXPECT_EQ(frames.size(), 8U);
        // Level 1 here, so each component is also expected in data form 1.
        EXPECT_EQ(Components(frames, 1), c.order);
        // The scanner received each component as its step words.
        const auto firstSwitch = std::find_if(rig.journal.events.begin(), rig.journal.events.end(),
                                              [](const std::string& e) { return e.starts_with("switch"); });
        ASSERT_NE(firstSwitch, rig.journal.events.end());
        EXPECT_EQ(*firstSwitch, "switch 0,0 w0/4");
        // One switch per cell and component, 2 × 4 = 8, whatever the order.
        EXPECT_EQ(rig.journal.Count("switch"), 8U);
    }
}

// The scan stores each reading's duration in the connection only while the connection's timing is
// on. Timing is on after connecting, so the first run records the time.
TEST(SpectralSpatialScanTest, EachReadingsTimeIsStoredInTheConnectionWhenTimingIsOn) {
    struct Connection final : CSAConnection {
        std::string QueryIdentity() override { return "timed"; }
        bool DetectAndConnect() override { return true; }
    };
    // A single active cell, so the stored time is that of exactly one sweep.
    RunnerRig rig;
    rig.SetAllActive(1, 1);
    rig.setup.SetNumberOfFrequencyBuckets(3);
    rig.devices->SetVisaConnectionMaker([] { return std::make_unique<Connection>(); });
    ASSERT_TRUE(rig.devices->ConnectVisa());
    CSAConnection* connection = rig.devices->GetConnection();
    ASSERT_NE(connection, nullptr);
    // Each sweep takes 12 ms of the fake clock.
    rig.analyzer->afterSweep = [&rig](int) { rig.clock.Advance(12ms); };
    SpectralSpatialScan runner(rig.Context());
    runner.RunScanStart();
    // One sweep advanced the fake clock by 12 ms, so 12.0 is stored.
    EXPECT_EQ(connection->GetReadingMilliseconds(), 12.0);

    // With timing off and the value reset to zero, a second run must leave it at zero.
    connection->SetTimingEnabled(false);
    connection->SetReadingMilliseconds(0.0);
    SpectralSpatialScan untimed(rig.Context());
    untimed.RunScanStart();
    EXPECT_EQ(connection->GetReadingMilliseconds(), 0.0);
}

} // namespace
} // namespace orv
