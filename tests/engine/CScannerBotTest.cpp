/*
 * Tests the scanner bot against a robot arm double that records every ExecuteMove call and can
 * fail or stop at a chosen move index. Geometry queries are passed to a real engine. The fixture
 * gives the bot a setup source that copies the fixture's grid and timings and attaches the
 * fixture's stop token whenever the bot asks. Tests can therefore change rows, columns or timings
 * between calls, or request a stop in the middle of a walk. A fake clock records each pause, so
 * dwells and trigger intervals are checked as lists of durations.
 */
#include "engine/scanners/CScannerBot.h"

#include "engine/scanners/CDOBOTEngine.h"
#include "platform/clock/FakeClock.h"
#include "tests/engine/support/EngineLinkFixture.h"

#include <gtest/gtest.h>

#include <tuple>

namespace orv {
namespace {

using namespace std::chrono_literals;
using test::LogCapture;

// One recorded ExecuteMove call; the defaulted equality lets a whole list of moves be compared
// with an expected list.
struct MoveCall {
    float height;
    int32_t row;
    int32_t column;
    uint16_t a;
    uint16_t b;
    bool operator==(const MoveCall&) const = default;
};

// An arm engine that records the moves asked of it; a move can be made to fail or to be cut by a stop.
class RecordingArm final : public CBOTEngine {
public:
    // Holds every move made while the arm was not stopped, including the move that fails or stops
    // the arm.
    std::vector<MoveCall> moves;
    std::vector<std::pair<int32_t, int32_t>> gridSizes;
    // Index into moves of the one move that returns false while leaving the arm running; -1
    // matches no index.
    int failAtMove = -1;
    // Index of the move that is recorded and then stops the arm; later moves return false
    // unrecorded until stopped is cleared.
    int stopAtMove = -1;
    bool stopped = false;
    int stops = 0;
    int resumes = 0;

    bool Connect() override { return true; }
    bool Initialize() override { return true; }
    void Disconnect() override {}
    void Calibrate() override {}
    void SetGridSize(int32_t rows, int32_t columns) override { gridSizes.emplace_back(rows, columns); }
    bool ExecuteMove(float height, int32_t row, int32_t column, uint16_t a, uint16_t b) override {
        // The index is taken before the stopped check, so it counts only recorded moves. With
        // stopAtMove = 1, move 0 succeeds, move 1 is recorded and stops the arm, and move 2
        // returns false with nothing recorded.
        const int index = static_cast<int>(moves.size());
        if (stopped) {
            return false;
        }
        moves.push_back({height, row, column, a, b});
        if (index == stopAtMove) {
            stopped = true;
            return false;
        }
        return index != failAtMove;
    }
    // Reachability, heights, cell lookup and origin all come from the real engine, so the bot sees
    // real grid geometry while its moves go nowhere.
    uint8_t IsCellReachable(int32_t row, int32_t column) const override {
        return m_real.IsCellReachable(row, column);
    }
    int32_t GetMaxHeightForCell(int32_t row, int32_t column) const override {
        return m_real.GetMaxHeightForCell(row, column);
    }
    void GetCellAtPosition(float x, float y, uint16_t& row, uint16_t& column) const override {
        m_real.GetCellAtPosition(x, y, row, column);
    }
    bool GetPose(ArmPose& pose) override {
        // The bot reports this fixed z of -20 as 100 in the identity test.
        pose.z = -20.0F;
        return true;
    }
    bool MoveToPose(float /*x*/, float /*y*/, float /*z*/, float /*r*/) override { return true; }
    float GetSafeHeight() const override { return 110.0F; }
    bool EnableTrigger() override { return true; }
    bool DisableTrigger() override { return true; }
    bool GetTriggeredPose(ArmPose& /*pose*/) override { return false; }
    void SetProbeHeight(float /*height*/) override {}
    // Stop calls the report inside the call with success, so a caller that waits on the report
    // gets it at once. Only Resume clears the stop again.
    void Stop(ArmStopReport report) override {
        stopped = true;
        ++stops;
        if (report) {
            report(true);
        }
    }
    bool IsStopped() const override { return stopped; }
    void Resume() override {
        stopped = false;
        ++resumes;
    }
    void ClearAlarms() override {}
    const ArmOriginRecord* GetOriginRecord() const override { return &m_record; }
    float GetOriginX() const override { return m_real.GetOriginX(); }
    float GetOriginY() const override { return m_real.GetOriginY(); }
    float GetZOffset() const override { return m_real.GetZOffset(); }

private:
    // Constructed with 0 and used only for the geometry and origin queries above.
    CDOBOTEngine m_real{0};
    ArmOriginRecord m_record;
};

class ScannerBotTest : public ::testing::Test {
protected:
    ScannerBotTest() {
        auto arm = std::make_unique<RecordingArm>();
        // Keeps a raw pointer before ownership moves into the bot, so tests can steer and inspect
        // the arm for as long as the bot lives.
        m_arm = arm.get();
        m_bot = std::make_unique<CScannerBot>(std::move(arm));
        // The setup is copied on each request and given the current stop token. An assignment to
        // m_setup, or a fresh m_stop, takes effect at the bot's next request.
        m_bot->SetSetupSource([this] {
            ScannerSetup setup = m_setup;
            setup.stop = m_stop.get_token();
            return setup;
        });
        EXPECT_TRUE(m_bot->Connect());
    }

    // A bit map with the given cells set, one bit per cell, most significant bit first.
    static std::vector<uint8_t> Bits(std::initializer_list<int> cells, int count) {
        // Rounds up to whole bytes. With count 12 this gives 2 bytes, and cell 11 sets 0x80 >> 3 =
        // 0x10 in byte 1.
        std::vector<uint8_t> bytes(static_cast<std::size_t>((count + 7) / 8), 0);
        for (const int n : cells) {
            bytes[static_cast<std::size_t>(n / 8)] |= static_cast<uint8_t>(0x80U >> (n % 8));
        }
        return bytes;
    }

    FakeClock m_clock;
    // Built after m_clock and destroyed before it, so the fake clock stays installed only while it
    // exists.
    ScopedClockInstall m_install{m_clock};
    LogCapture m_log;
    // The timings of 2 and 3 show up as the 2 ms and 3 ms pauses after each move of a walk.
    ScannerSetup m_setup{.rows = 3, .columns = 4, .timing1 = 2, .timing2 = 3};
    std::stop_source m_stop;
    RecordingArm* m_arm = nullptr;
    std::unique_ptr<CScannerBot> m_bot;
};

// Checks the ID replies, where the default 200 comes back as four bytes, then the fixed version
// and EID replies, the calls the arm refuses, and the pose and origin values taken from the real
// engine.
TEST_F(ScannerBotTest, IdentityTriggersAndWhatTheArmDoesNotSupport) {
    EXPECT_EQ(m_bot->GetProbeType(), eProbeType::RobotArm);
    EXPECT_EQ(m_bot->GetSelectedScannerID(), 200);
    ASSERT_TRUE(m_bot->ReadScannerType());
    EXPECT_EQ(std::vector<uint8_t>(m_bot->GetReplyBuffer().begin(), m_bot->GetReplyBuffer().end()),
              (std::vector<uint8_t>{200, 0, 0, 0}));
    EXPECT_EQ(m_bot->GetScannerID(), 200);
    EXPECT_TRUE(m_log.Has("Default Bot Probe ID = 200"));
    // The selected ID comes back least significant byte first, as 4, 3, 2, 1.
    m_bot->SetSelectedScannerID(0x01020304);
    ASSERT_TRUE(m_bot->ReadScannerType());
    EXPECT_EQ(std::vector<uint8_t>(m_bot->GetReplyBuffer().begin(), m_bot->GetReplyBuffer().end()),
              (std::vector<uint8_t>{4, 3, 2, 1}));
    EXPECT_TRUE(m_log.Has("Selected Bot Probe ID = 16909060"));

    ASSERT_TRUE(m_bot->ReadFirmwareVersion());
    EXPECT_EQ(std::vector<uint8_t>(m_bot->GetReplyBuffer().begin(), m_bot->GetReplyBuffer().end()),
              (std::vector<uint8_t>{0, 0, 1}));
    ASSERT_TRUE(m_bot->ReadAdaptorEID());
    EXPECT_EQ(m_bot->GetReplyBuffer().size(), 2U);
    EXPECT_FALSE(m_bot->TriggerAndSwitches());
    EXPECT_TRUE(m_log.Has("TriggerAndSwitches not supported by QUORLYN."));
    EXPECT_FALSE(m_bot->WriteScannerType());
    EXPECT_FALSE(m_bot->SupportsMotors());
    // Trigger succeeds even though TriggerAndSwitches is refused.
    EXPECT_TRUE(m_bot->Trigger(10, 0, 0, 0));
    EXPECT_EQ(m_bot->GetDefaultProbeHeight(), 110.0F);
    float x = 0;
    float y = 0;
    float z = 0;
    float r = 0;
    ASSERT_TRUE(m_bot->GetArmPose(x, y, z, r));
    EXPECT_EQ(z, 100.0F) << "z relative to the z offset";
    EXPECT_EQ(m_bot->GetGridOriginX(), 64.0F);
    EXPECT_EQ(m_bot->GetGridOriginY(), -157.5F);
}

TEST_F(ScannerBotTest, SwitchMovesToTheCellAndAFailedOrStoppedMoveIsNoSwitch) {
    m_bot->SetCell(2, 3);
    m_bot->SetCellHeight(45.0F);
    m_bot->SetStepWords(5, 16);
    ASSERT_TRUE(m_bot->SwitchToCellTimed(30));
    EXPECT_EQ(m_arm->moves.back(), (MoveCall{45.0F, 2, 3, 5, 16}));
    EXPECT_EQ(m_arm->gridSizes.back(), std::make_pair(3, 4));
    // A timed switch pauses once, for its argument, after the move.
    EXPECT_EQ(m_clock.Pauses(), std::vector<Clock::Duration>{30ms});

    // Setting failAtMove to the current count makes the very next move fail.
    m_arm->failAtMove = static_cast<int>(m_arm->moves.size());
    EXPECT_FALSE(m_bot->SwitchToCell());
    // A failed move marks the bot as needing a reconnect; a stopped move, below, does not.
    EXPECT_TRUE(m_bot->IsReconnectNeeded());
    EXPECT_TRUE(m_log.Has("Failed to move probe."));
    ASSERT_TRUE(m_bot->Reconnect());
    EXPECT_FALSE(m_bot->IsReconnectNeeded());

    // Stopped: no switch, but nothing to reconnect either.
    m_arm->stopAtMove = static_cast<int>(m_arm->moves.size());
    EXPECT_FALSE(m_bot->SwitchToCell());
    EXPECT_FALSE(m_bot->IsReconnectNeeded());
    // The arm is still stopped, so this move returns false without being recorded.
    EXPECT_FALSE(m_bot->SwitchToCell()) << "a stopped arm refuses";
    EXPECT_FALSE(m_bot->IsReconnectNeeded());
    // In this arm only Resume clears stopped, so the next switch succeeding shows that
    // ResetArmQueue resumes the arm.
    ASSERT_TRUE(m_bot->ResetArmQueue());
    EXPECT_TRUE(m_bot->SwitchToCell());
}

// In a 4-column grid, bit n is row n / 4 and column n % 4. So 6 is (1, 2) and 11 is (2, 3), each
// at the height the table gives for its index.
TEST_F(ScannerBotTest, StartingSwitchWalksTheBitsAtTheirHeightsWithDwellsAndClosingTriggers) {
    // 3 x 4: cells 1, 6 and 11 set; each cell's height its index x 10.
    const std::vector<int16_t> heights{0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110};
    m_bot->SetCellHeightTable(heights);
    ASSERT_TRUE(m_bot->StorePatternData(Bits({1, 6, 11}, 12)));
    ASSERT_TRUE(m_bot->StartingSwitch(5));
    EXPECT_EQ(m_arm->moves, (std::vector<MoveCall>{{10, 0, 1, 0, 0}, {60, 1, 2, 0, 0}, {110, 2, 3, 0, 0}}));
    // Per move timing 1, then timing 2; then 5 - 3 + 40 closing triggers a dwell interval apart.
    std::vector<Clock::Duration> expected{2ms, 3ms, 2ms, 3ms, 2ms, 3ms};
    // 5 - 3 + 40 = 42 closing triggers, each a 1 ms dwell apart.
    expected.insert(expected.end(), 42, 1ms);
    EXPECT_EQ(m_clock.Pauses(), expected);

    // More moves than x: no closing triggers.
    m_arm->moves.clear();
    m_clock.ClearPauses();
    // Three set bits against x = 2, so only the six per-move pauses remain.
    ASSERT_TRUE(m_bot->StartingSwitch(2));
    EXPECT_EQ(m_clock.Pauses().size(), 6U);
}

TEST_F(ScannerBotTest, AStopRequestOrAStoppedArmCutsTheWalk) {
    ASSERT_TRUE(m_bot->StorePatternData(Bits({0, 1, 2, 3}, 12)));
    // The stop comes during the first move's dwell.
    m_clock.SetPauseHook([this](Clock::TimePoint /*now*/) { m_stop.request_stop(); });
    // The walk ends false after one move; a stop is not a failure, so no reconnect is wanted.
    EXPECT_FALSE(m_bot->StartingSwitch(10));
    EXPECT_EQ(m_arm->moves.size(), 1U);
    EXPECT_FALSE(m_bot->IsReconnectNeeded());
    m_clock.SetPauseHook(nullptr);

    // A stop_source cannot be reset, so a new one is made; the setup source hands its token out on
    // the next request.
    m_stop = std::stop_source();
    m_arm->moves.clear();
    m_arm->stopAtMove = 1;
    // The second move is recorded and stops the arm, so the walk ends with two moves.
    EXPECT_FALSE(m_bot->FullSwitchAndTrigger(0, 0, true));
    EXPECT_EQ(m_arm->moves.size(), 2U);
    EXPECT_FALSE(m_bot->IsReconnectNeeded());

    // Clears the arm's stop directly so that only failAtMove acts on the next walk.
    m_arm->stopped = false;
    m_arm->stopAtMove = -1;
    m_arm->moves.clear();
    m_arm->failAtMove = 0;
    // The first move fails, so the walk ends at once and a reconnect is needed.
    EXPECT_FALSE(m_bot->PartialSwitchAndTrigger(0, 11, 0, false));
    EXPECT_EQ(m_arm->moves.size(), 1U);
    EXPECT_TRUE(m_bot->IsReconnectNeeded());
}

TEST_F(ScannerBotTest, SwitchAndTriggerWalksKeepTheirBoundsOnTheSetupsGrid) {
    const auto cells = [this] {
        std::vector<std::pair<int32_t, int32_t>> out;
        for (const MoveCall& move : m_arm->moves) {
            out.emplace_back(move.row, move.column);
        }
        m_arm->moves.clear();
        return out;
    };
    using Cells = std::vector<std::pair<int32_t, int32_t>>;
    // 29 x 42 = 1218 cells. Bit n is row n / 42 and column n % 42, so 50 is (1, 8), 100 is (2, 16)
    // and 1217 is (28, 41).
    m_setup.rows = 29;
    m_setup.columns = 42;
    m_setup.timing1 = 0;
    m_setup.timing2 = 0;
    ASSERT_TRUE(m_bot->StorePatternData(Bits({5, 50, 100, 1217}, 1218)));
    // Starting at bit 50 skips bit 5 and walks 50, 100 and 1217.
    ASSERT_TRUE(m_bot->FullSwitchAndTrigger(50, 0, true));
    EXPECT_EQ(cells(), (Cells{{1, 8}, {2, 16}, {28, 41}}));
    // Both bounds are inclusive: 5 to 100 takes bits 5, 50 and 100, and 6 to 99 leaves only 50.
    ASSERT_TRUE(m_bot->PartialSwitchAndTrigger(5, 100, 0, false));
    EXPECT_EQ(cells(), (Cells{{0, 5}, {1, 8}, {2, 16}}));
    ASSERT_TRUE(m_bot->PartialSwitchAndTrigger(6, 99, 0, false));
    EXPECT_EQ(cells(), (Cells{{1, 8}}));
    EXPECT_TRUE(m_clock.Pauses().empty()) << "no timings: no dwell";

    // 10 x 10: decoded with ten columns; bits beyond the grid name no cell.
    m_setup.rows = 10;
    m_setup.columns = 10;
    // 10 x 10 = 100 cells, so bits 100 and 103 are never walked. Bit 50 is (5, 0) and bit 99 is
    // (9, 9).
    ASSERT_TRUE(m_bot->StorePatternData(Bits({5, 50, 99, 100, 103}, 104)));
    ASSERT_TRUE(m_bot->FullSwitchAndTrigger(0, 0, true));
    EXPECT_EQ(cells(), (Cells{{0, 5}, {5, 0}, {9, 9}}));
    ASSERT_TRUE(m_bot->PartialSwitchAndTrigger(6, 50, 0, false));
    EXPECT_EQ(cells(), (Cells{{5, 0}}));
    // Without a new pattern the kept one is walked, not what the reply buffer holds now.
    ASSERT_TRUE(m_bot->ReadScannerType());
    ASSERT_TRUE(m_bot->FullSwitchAndTrigger(0, 0, false));
    EXPECT_EQ(cells().size(), 3U);
}

TEST_F(ScannerBotTest, WithTheDwellFlagTheTimingsGoIntoTheTriggers) {
    // With the flag set, neither the walk nor the timed switch pauses the clock.
    m_bot->SetTriggerWithDwell(1);
    ASSERT_TRUE(m_bot->StorePatternData(Bits({0}, 12)));
    ASSERT_TRUE(m_bot->StartingSwitch(3));
    EXPECT_TRUE(m_clock.Pauses().empty());
    m_bot->SetCell(0, 0);
    ASSERT_TRUE(m_bot->SwitchToCellTimed(30));
    EXPECT_TRUE(m_clock.Pauses().empty());
}

TEST_F(ScannerBotTest, TheProbesPageMovesToItsTargetOnlyWhileConnected) {
    m_bot->SetTargetCell(4, 5, 33.0F, 0, 1);
    m_bot->SetTargetFlag(0);
    ASSERT_TRUE(m_bot->MoveToTarget());
    EXPECT_EQ(m_arm->moves.back(), (MoveCall{33.0F, 4, 5, 0, 1}));
    // The second MoveToTarget fails; the third is refused before any move, so moves stays at 2.
    m_arm->failAtMove = 1;
    EXPECT_FALSE(m_bot->MoveToTarget());
    EXPECT_TRUE(m_bot->IsReconnectNeeded());
    EXPECT_FALSE(m_bot->MoveToTarget()) << "not while a reconnect is needed";
    EXPECT_EQ(m_arm->moves.size(), 2U);
    // StopArm both stops and resumes the arm, one call of each.
    ASSERT_TRUE(m_bot->StopArm());
    EXPECT_EQ(m_arm->stops, 1);
    EXPECT_EQ(m_arm->resumes, 1);
}

} // namespace
} // namespace orv
