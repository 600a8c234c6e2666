/*
 * Drives QCommLayer's interleaved scans on one thread. After a set-up is held and echoed, spatial
 * packets and spectral-spatial components go straight into the layer's entry points. The tests
 * read the results back from the transport queue, the log capture and the scan-progress messages
 * the fake controller receives. A fake clock is installed, so the layer's pauses are recorded
 * rather than slept. Sub-positions follow a serpentine order, checked first on its own. Level 1,
 * where every cell has a 2 x 2 sub-grid, is then traced through complete, repeated, continuous,
 * blind-spot and malformed runs.
 */
#include "protocol/QCommLayer.h"

#include "platform/clock/FakeClock.h"
#include "scandata/containers/QTransportContainer.h"
#include "scandata/scans/QSetupScanCommand.h"
#include "scandata/scans/QSpatialScan.h"
#include "scandata/scans/QSpectralSpatialScanComponent.h"
#include "tests/engine/support/EngineLinkFixture.h"
#include "tests/protocol/support/CommLayerFakes.h"
#include "tests/protocol/support/PacketBytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <tuple>

namespace orv {
namespace {

using packettest::FrameOf;
using test::FakeController;
using test::LogCapture;

// SubPositionOf takes sub-row = index / subColumns and column = index % subColumns, and reverses
// the column on odd sub-rows. For example, 5 of 4 gives sub-row 1 and column 1, reversed to 4 - 1
// - 1 = 2. 15 of 4 gives sub-row 3 and column 3, reversed to 0.
TEST(InterleavedSubPosition, OddSubRowsRunRightToLeft) {
    struct Case {
        uint32_t index;
        int32_t subColumns;
        int32_t subRow;
        int32_t subColumn;
    };
    const Case cases[] = {{0, 2, 0, 0}, {1, 2, 0, 1}, {2, 2, 1, 1}, {3, 2, 1, 0},
                          {5, 4, 1, 2}, {4, 4, 1, 3}, {8, 4, 2, 0}, {15, 4, 3, 0}};
    for (const Case& c : cases) {
        // Seeded with -1 so that a call leaving an output untouched fails the comparison.
        int32_t s = -1;
        int32_t t = -1;
        QCommLayer::SubPositionOf(c.index, c.subColumns, s, t);
        EXPECT_EQ(std::make_pair(s, t), std::make_pair(c.subRow, c.subColumn))
            << c.index << " of " << c.subColumns;
    }
}

// Builds a set-up over rows x columns cells at one spatial level, with optional blind-spot
// reduction and trace points per cell. The tests pair kind 100 with spatial packets and kind 101
// with spectral-spatial components.
QSetupScanCommand InterleavedSetup(uint16_t kind, uint16_t rows, uint16_t columns, uint8_t level,
                                   uint8_t blindSpot = 0, uint32_t points = 0) {
    QSetupScanCommand setup;
    setup.m_ScanKind = kind;
    setup.SetProbeScanPattern(QProbeScanPattern(rows, columns, 1, 0));
    setup.SetSpatialLevel(level);
    setup.SetBlindSpotReduction(blindSpot);
    setup.SetTracePointsPerCell(points);
    return setup;
}

// Fills the packet row-major, putting cell (r, c) at r x columns + c. In these tests pass is 0 for
// a first pass and 1 for a blind-spot second pass.
QZeltSpatialHandOver SpatialPacket(int16_t level, uint32_t subPosition, uint16_t rows, uint16_t columns,
                                   uint8_t pass, const std::function<double(int, int)>& value) {
    QZeltSpatialHandOver packet;
    packet.m_Level = level;
    packet.m_SubPosition = subPosition;
    packet.m_PassFlag = pass;
    packet.m_Rows = rows;
    packet.m_Columns = columns;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            packet.m_Values[static_cast<std::size_t>(r) * columns + static_cast<std::size_t>(c)] =
                value(r, c);
        }
    }
    return packet;
}

// The point count is read from values before they are moved in, so the two agree; the layer checks
// that count against the set-up's points per cell.
QZeltSpectralSpatialHandOver Component(int16_t level, uint32_t subPosition, int32_t row, int32_t column,
                                       std::vector<double> values) {
    QZeltSpectralSpatialHandOver component;
    component.m_Level = level;
    component.m_SubPosition = subPosition;
    component.m_Row = row;
    component.m_Column = column;
    component.m_PointCount = static_cast<uint32_t>(values.size());
    component.m_Values = std::move(values);
    return component;
}

// Each test gets its own layer, wired to a fake controller whose messages travel through a message
// thread the test pumps, and a fake clock installed for the test's lifetime.
class InterleaveTest : public ::testing::Test {
protected:
    InterleaveTest() { layer->SetStateController(&controller); }
    // Resetting in the body destroys the layer before the clock, log capture, message thread and
    // controller it was wired to.
    ~InterleaveTest() override { layer.reset(); }

    // The set-up as the controller holds it and the engine echoes it.
    void SetUpScan(const QSetupScanCommand& setup, bool held = true) {
        // With held false only the echo arrives and the layer holds no set-up; the
        // malformed-packet test uses this to reach its no-set-up branch.
        if (held) {
            layer->SetCurrentSetupScanCommand(setup);
        }
        const auto frame = FrameOf(setup);
        layer->HandleCommandReply(frame.data(), frame.size());
    }
    // Pops until the layer returns null, so each call also empties the queue for the next check.
    std::vector<std::unique_ptr<QTransportContainer>> Containers() {
        std::vector<std::unique_ptr<QTransportContainer>> all;
        while (auto container = layer->PopTransportContainer()) {
            all.push_back(std::move(container));
        }
        return all;
    }
    // Pumping first delivers the messages posted to the UI thread. Each pair is (wParam, lParam),
    // which here reads as packets received against packets expected, e.g. {3, 4} after the third
    // of four.
    std::vector<std::pair<uint64_t, int64_t>> Progress() {
        ui.Pump();
        std::vector<std::pair<uint64_t, int64_t>> posted;
        for (const auto& message : controller.target.MessagesWithId(QCommLayer::kMsgScanProgress)) {
            posted.emplace_back(message.wParam, message.lParam);
        }
        return posted;
    }

    FakeClock clock;
    ScopedClockInstall install{clock};
    LogCapture log;
    MessageThread ui;
    FakeController controller{ui};
    std::unique_ptr<QCommLayer> layer = std::make_unique<QCommLayer>();
};

// Packet k of a level-1 scan measures cell (r, c) at 1000 k + 10 r + c.
double Measured(uint32_t k, int r, int c) {
    return 1000.0 * k + 10.0 * r + c;
}

TEST_F(InterleaveTest, LevelOneSpatialScanCompletesWithEveryFineCellInOrder) {
    // Two rows by two columns at level 1: four packets complete the scan.
    SetUpScan(InterleavedSetup(100, 2, 2, 1));
    // Sub-position 2 comes twice, so (1, 0) of every cell is never measured.
    for (uint32_t k : {0U, 1U, 2U}) {
        layer->ProcessZeltSpatialScanData(
            SpatialPacket(1, k, 2, 2, 0, [k](int r, int c) { return Measured(k, r, c); }));
        // No container appears before the expected count of four is reached.
        EXPECT_TRUE(Containers().empty());
    }
    // This fourth packet repeats index 2. It still counts towards the four and completes the scan,
    // leaving sub-position (1, 0) unfilled.
    layer->ProcessZeltSpatialScanData(
        SpatialPacket(1, 2, 2, 2, 0, [](int r, int c) { return Measured(2, r, c); }));
    std::vector<std::unique_ptr<QTransportContainer>> containers = Containers();
    ASSERT_EQ(containers.size(), 1U);
    const QSpatialScan* scan = containers[0]->GetSpatialScan();
    ASSERT_NE(scan, nullptr);
    EXPECT_EQ(scan->GetDataForm(), 1);
    EXPECT_EQ(scan->GetLevel(), 1);
    EXPECT_EQ(scan->GetReceivedPackets(), 4);
    EXPECT_EQ(scan->GetExpectedPackets(), 4);
    EXPECT_EQ(scan->GetOnePacket(), 0);
    EXPECT_EQ(scan->GetStoredAmplitude(1, 1), 100);

    // Sub-position (s, t) was measured by the packet whose index maps to it.
    const std::map<std::pair<int, int>, uint32_t> packetOf = {{{0, 0}, 0}, {{0, 1}, 1}, {{1, 1}, 2}};
    const std::vector<QSpatialFloatPoint>& points = scan->GetFloatPoints();
    // Two by two cells, each with a two by two sub-grid, give 16 points, ordered by row, column,
    // sub-row, then sub-column.
    ASSERT_EQ(points.size(), 16U);
    std::size_t at = 0;
    for (int r = 0; r < 2; ++r) {
        for (int c = 0; c < 2; ++c) {
            for (int s = 0; s < 2; ++s) {
                for (int t = 0; t < 2; ++t, ++at) {
                    const QSpatialFloatPoint& point = points[at];
                    EXPECT_EQ(std::make_tuple(point.m_Row, point.m_Column, point.m_SubRow, point.m_SubColumn),
                              std::make_tuple(r, c, s, t));
                    const auto found = packetOf.find({s, t});
                    // An unmeasured sub-position keeps -10000. Sub-position (1, 1) was written by
                    // both index-2 packets, which carry the same Measured(2, r, c), e.g. 2011 at
                    // cell (1, 1).
                    const float expected = found == packetOf.end()
                                               ? -10000.0F
                                               : static_cast<float>(Measured(found->second, r, c));
                    EXPECT_EQ(point.m_Amplitude, expected) << r << c << s << t;
                }
            }
        }
    }
    // One progress message per packet, counting up to the expected four.
    EXPECT_EQ(Progress(), (std::vector<std::pair<uint64_t, int64_t>>{{1, 4}, {2, 4}, {3, 4}, {4, 4}}));

    // A fifth packet changes nothing.
    layer->ProcessZeltSpatialScanData(SpatialPacket(1, 3, 2, 2, 0, [](int, int) { return 1.0; }));
    EXPECT_TRUE(log.Has("ProcessZeltSpatialScanData() --- extra packets"));
    EXPECT_TRUE(Containers().empty());
    // Still four: the surplus packet posts no progress.
    EXPECT_EQ(Progress().size(), 4U);
}

// In continuous mode the layer starts the same scan again once a round completes, so two rounds of
// four packets give two containers.
TEST_F(InterleaveTest, ContinuousSpatialScanStartsAgainAfterItsPause) {
    controller.continuous = true;
    SetUpScan(InterleavedSetup(100, 1, 1, 1));
    for (uint32_t round = 0; round < 2; ++round) {
        for (uint32_t k = 0; k < 4; ++k) {
            layer->ProcessZeltSpatialScanData(SpatialPacket(1, k, 1, 1, 0, [](int, int) { return 5.0; }));
        }
    }
    EXPECT_EQ(Containers().size(), 2U);
    EXPECT_TRUE(log.Has("Spatial scan continuously, start scan again..."));
    const auto progress = Progress();
    // Ten messages for eight packets: the fifth, {0, 2}, follows the first round's four, so two of
    // the ten are not per-packet counts.
    ASSERT_EQ(progress.size(), 10U);
    EXPECT_EQ(progress[4], (std::pair<uint64_t, int64_t>{0, 2}));
    // The restart's 200 ms pause shows up on the fake clock instead of being slept.
    const auto pauses = clock.Pauses();
    EXPECT_NE(std::find(pauses.begin(), pauses.end(), std::chrono::milliseconds(200)), pauses.end());
}

// With blind-spot reduction on, the first pass of four packets is held back, and the second pass,
// flagged 1, completes the scan.
TEST_F(InterleaveTest, BlindSpotSecondPassRaisesTheRowBelowItsFirstPass) {
    // Three rows, one column, level 1: first pass f, second pass s.
    auto first = [](int r, uint32_t k) { return 100.0 * r + 10.0 * k + 1.0; };
    // Row 0's second-pass value changes with k so each sub-position's merge can be told apart. Row
    // 1's 50 lies below every first-pass value of row 2 (201 to 231). Row 2's 900 has no row below
    // it to reach.
    auto second = [](int r, uint32_t k) { return r == 0 ? 500.0 + k : (r == 1 ? 50.0 : 900.0); };
    SetUpScan(InterleavedSetup(100, 3, 1, 1, 1));
    for (uint32_t k = 0; k < 4; ++k) {
        layer->ProcessZeltSpatialScanData(
            SpatialPacket(1, k, 3, 1, 0, [&](int r, int) { return first(r, k); }));
    }
    // Nothing is queued after the first pass; the log shows all four first-pass packets were
    // received.
    EXPECT_TRUE(Containers().empty());
    EXPECT_TRUE(log.Has("CB_SpatialScanData() --- skip due to blindspot reduction. 4, expecting --- 4"));
    for (uint32_t k = 0; k < 4; ++k) {
        layer->ProcessZeltSpatialScanData(
            SpatialPacket(1, k, 3, 1, 1, [&](int r, int) { return second(r, k); }));
    }
    std::vector<std::unique_ptr<QTransportContainer>> containers = Containers();
    ASSERT_EQ(containers.size(), 1U);
    const QSpatialScan* scan = containers[0]->GetSpatialScan();
    ASSERT_NE(scan, nullptr);
    EXPECT_EQ(scan->GetBlindSpot(), 1);
    for (const QSpatialFloatPoint& point : scan->GetFloatPoints()) {
        const int r = point.m_Row;
        // Inverts the serpentine order: sub-row 1 runs right to left, so sub-column 1 is index 2
        // and sub-column 0 is index 3.
        const uint32_t k = point.m_SubRow == 0 ? static_cast<uint32_t>(point.m_SubColumn)
                                               : 3U - static_cast<uint32_t>(point.m_SubColumn);
        // Row r: the larger of its first-pass value and the second-pass value of row r - 1.
        const double expected = r == 0 ? first(0, k) : std::max(first(r, k), second(r - 1, k));
        // For row 1 at k = 2 the result is max(121, 502) = 502. For row 2 the first pass always
        // wins, since 50 lies below 201 to 231.
        EXPECT_EQ(point.m_Amplitude, static_cast<float>(expected)) << r << " " << k;
    }
    // The last row's second-pass value has no row below it.
    EXPECT_TRUE(
        log.Has("PrepareZeltpSpatialInterleavedBuffer() --- skip due to no data found at [2, 0]-[0, 0]."));
    const auto progress = Progress();
    // Both passes count: eight packets against eight expected.
    ASSERT_EQ(progress.size(), 8U);
    EXPECT_EQ(progress.front(), (std::pair<uint64_t, int64_t>{1, 8}));
    EXPECT_EQ(progress.back(), (std::pair<uint64_t, int64_t>{8, 8}));
}

// Each malformed packet is sent five times, to show that repeats neither fill a scan nor post
// progress.
TEST_F(InterleaveTest, MalformedSpatialPacketsAreLoggedAndSkipped) {
    auto any = [](int, int) { return 3.0; };
    struct Case {
        const char* name;
        std::function<void()> setUp;
        QZeltSpatialHandOver packet;
        std::string logged;
    };
    const Case cases[] = {
        {"index 4 at level 1", [&] { SetUpScan(InterleavedSetup(100, 2, 2, 1)); },
         SpatialPacket(1, 4, 2, 2, 0, any),
         "ProcessZeltSpatialScanData() --- skip: sub-position 4 lies outside 0 to 3."},
        {"a 1 x 1 packet on a 2 x 2 set-up", [&] { SetUpScan(InterleavedSetup(100, 2, 2, 1)); },
         SpatialPacket(1, 0, 1, 1, 0, any),
         "ProcessZeltSpatialScanData() --- skip: a grid of 1 x 1 does not cover the set-up's 2 x 2."},
        {"level 9", [&] { SetUpScan(InterleavedSetup(100, 2, 2, 9)); }, SpatialPacket(9, 0, 2, 2, 0, any),
         "Interleaved scan of level 9: the levels run from 0 to 7; nothing is prepared."},
        {"no set-up held", [&] { SetUpScan(InterleavedSetup(100, 2, 2, 1), false); },
         SpatialPacket(1, 0, 2, 2, 0, any),
         "ProcessZeltSpatialScanData() --- skip: no interleaved spatial scan is set up."},
        {"a skip word",
         [&] {
             QSetupScanCommand setup = InterleavedSetup(100, 2, 2, 1);
             // A non-zero interleave skip makes the layer treat the set-up as not interleaved,
             // logging the same line as having no set-up at all.
             setup.SetInterleaveSkip(1);
             SetUpScan(setup);
         },
         SpatialPacket(1, 0, 2, 2, 0, any),
         "ProcessZeltSpatialScanData() --- skip: no interleaved spatial scan is set up."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh layer per case keeps one case's set-up from leaking into the next, and it has to
        // be wired to the controller again.
        layer = std::make_unique<QCommLayer>();
        layer->SetStateController(&controller);
        log.Clear();
        controller.target.Clear();
        c.setUp();
        // Drains whatever the set-up left queued, so the final check sees only what the packets
        // produced.
        Containers();
        for (int repeat = 0; repeat < 5; ++repeat) {
            layer->ProcessZeltSpatialScanData(c.packet);
        }
        EXPECT_TRUE(log.Has(c.logged));
        EXPECT_TRUE(Containers().empty());
        EXPECT_TRUE(Progress().empty());
    }
}

// A packet whose level differs from the set-up's is logged but still counted, so one progress
// message is posted.
TEST_F(InterleaveTest, LevelMismatchIsLoggedAndTheScanGoesOn) {
    SetUpScan(InterleavedSetup(100, 1, 1, 1));
    layer->ProcessZeltSpatialScanData(SpatialPacket(2, 0, 1, 1, 0, [](int, int) { return 1.0; }));
    EXPECT_TRUE(log.Has("Error:: different spatial level, level in data: 2; level in setting: 1"));
    EXPECT_EQ(Progress().size(), 1U);
}

float BlockPoint(const QSpectralSpatialScanComponent& component, uint32_t i) {
    return component.GetBlockPoint(i);
}

// Kind 101 with three points per cell. Each component is checked for its cell, sub-position and
// point count, and one that passes becomes a container of its own.
TEST_F(InterleaveTest, SpectralSpatialComponentsAreCheckedAndPassedOnWithTheirBlock) {
    SetUpScan(InterleavedSetup(101, 2, 2, 1, 0, 3));
    Containers();
    layer->ZeltSpectralSpatialScanData(Component(1, 0, 2, 0, {1, 2, 3}));
    layer->ZeltSpectralSpatialScanData(Component(1, 0, -1, 0, {1, 2, 3}));
    // Sub-position 4 maps to sub-row 2, sub-column 0, outside the 2 x 2 sub-grid of level 1; the
    // log shows it as [0, 0]-[2, 0].
    layer->ZeltSpectralSpatialScanData(Component(1, 4, 0, 0, {1, 2, 3}));
    // Sub-position 2 is (1, 1); its two points fall short of the three expected.
    layer->ZeltSpectralSpatialScanData(Component(1, 2, 1, 1, {1, 2}));
    EXPECT_TRUE(log.Has(
        "ZeltSpectralSpatialScanData() --- skip due to getting illegal position data at [2, 0]-[0, 0]"));
    EXPECT_TRUE(log.Has(
        "ZeltSpectralSpatialScanData() --- skip due to getting illegal position data at [-1, 0]-[0, 0]"));
    EXPECT_TRUE(log.Has(
        "ZeltSpectralSpatialScanData() --- skip due to getting illegal position data at [0, 0]-[2, 0]"));
    EXPECT_TRUE(log.Has("ZeltSpectralSpatialScanData() --- skip due to getting fewer data at [1, 1]-[1, 1]; "
                        "expecting 3, actual 2"));
    EXPECT_TRUE(Containers().empty());

    // Surplus points are left out.
    layer->ZeltSpectralSpatialScanData(Component(1, 2, 1, 0, {-10, -20, -30, -40, -50}));
    std::vector<std::unique_ptr<QTransportContainer>> containers = Containers();
    ASSERT_EQ(containers.size(), 1U);
    const QSpectralSpatialScanComponent* component = containers[0]->GetSpectralSpatialScanComponent();
    ASSERT_NE(component, nullptr);
    EXPECT_EQ(component->GetDataForm(), 1);
    EXPECT_EQ(component->GetLevel(), 1);
    // Only three of the five points are kept, and they add 12 to the block size, four bytes per
    // float point.
    EXPECT_EQ(component->GetBlockPointCount(), 3U);
    EXPECT_EQ(component->GetBlockSize(), 8U + 12U);
    // Row 1 and column 0, then sub-row 1 and sub-column 1, which is where sub-position 2 lies.
    EXPECT_EQ(component->GetBlockPosition(), (std::array<uint16_t, 4>{1, 0, 1, 1}));
    EXPECT_EQ(BlockPoint(*component, 0), -10.0F);
    EXPECT_EQ(BlockPoint(*component, 2), -30.0F);
    EXPECT_EQ(component->GetReceivedPackets(), 1);
    // Four cells, each with four sub-positions at level 1, give 16 expected components.
    EXPECT_EQ(component->GetExpectedPackets(), 16);
    EXPECT_TRUE(log.Has("ZeltSpectralSpatialScanData() --- Incoming packets:  1;     Expecting:  16     "
                        "--------- Row=01, Col=00,   SubRow=01, SubCol=01"));
}

TEST_F(InterleaveTest, BlindSpotSpectralSpatialScanYieldsThePointwiseMaxima) {
    // One cell, level 1, two points: four components a pass.
    SetUpScan(InterleavedSetup(101, 1, 1, 1, 1, 2));
    Containers();
    for (uint32_t k = 0; k < 4; ++k) {
        layer->ZeltSpectralSpatialScanData(Component(1, k, 0, 0, {10.0 * k, 100.0}));
    }
    // The first pass is held back: nothing is queued until the second pass arrives.
    EXPECT_TRUE(Containers().empty());
    for (uint32_t k = 0; k < 4; ++k) {
        layer->ZeltSpectralSpatialScanData(Component(1, k, 0, 0, {5.0, 50.0 + 20.0 * k}));
    }
    std::vector<std::unique_ptr<QTransportContainer>> containers = Containers();
    // One container per second-pass component, each holding the pointwise maximum of both passes:
    // for k = 3, max(30, 5) = 30 and max(100, 110) = 110.
    ASSERT_EQ(containers.size(), 4U);
    for (uint32_t k = 0; k < 4; ++k) {
        const QSpectralSpatialScanComponent& component = *containers[k]->GetSpectralSpatialScanComponent();
        EXPECT_EQ(component.GetBlindSpot(), 1);
        EXPECT_EQ(BlockPoint(component, 0), std::max(10.0F * static_cast<float>(k), 5.0F)) << k;
        EXPECT_EQ(BlockPoint(component, 1), std::max(100.0F, 50.0F + 20.0F * static_cast<float>(k))) << k;
    }
    // Every first-pass block was merged: none is left over.
    EXPECT_FALSE(log.Has("CleanupZeltpSpectralSpatialInterleavedBuffer() --- get a leftover."));
    const auto pauses = clock.Pauses();
    // The run records a 100 ms pause on the fake clock.
    EXPECT_NE(std::find(pauses.begin(), pauses.end(), std::chrono::milliseconds(100)), pauses.end());
    const auto progress = Progress();
    ASSERT_EQ(progress.size(), 8U);
    EXPECT_EQ(progress.back(), (std::pair<uint64_t, int64_t>{8, 8}));

    // A new set-up frees what a broken pass left.
    SetUpScan(InterleavedSetup(101, 1, 1, 1, 1, 2));
    // One first-pass component is left without its second pass; the next set-up finds it and frees
    // it, as the log shows.
    layer->ZeltSpectralSpatialScanData(Component(1, 0, 0, 0, {1.0, 1.0}));
    SetUpScan(InterleavedSetup(101, 1, 1, 1, 1, 2));
    EXPECT_TRUE(log.Has("CleanupZeltpSpectralSpatialInterleavedBuffer() --- get a leftover."));
}

} // namespace
} // namespace orv
