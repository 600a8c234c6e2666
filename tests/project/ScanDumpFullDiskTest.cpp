// A continuous run whose scan dump's disk fills: the scans stay in memory at a flat cost per scan
// added, the user is told once, the run is stopped at the hard limit with every scan kept, a save in
// the middle of it is not held up by the dump, and a save to another disk ends within the hard
// limit. The disk fills through a file-size limit; SIGXFSZ is the program's to ignore.

#include "core/QDataWriter.h"
#include "platform/clock/FakeClock.h"
#include "platform/fs/AppPaths.h"
#include "platform/log/InformationLog.h"
#include "project/format/QProjectFileFormat.h"
#include "project/residency/QScanMemoryBudget.h"
#include "project/residency/QScanResidency.h"
#include "project/workspace/QMediatorProjectFileModel.h"
#include "scandata/display/CSpectralScanData.h"
#include "tests/project/support/FileSizeLimit.h"
#include "tests/project/support/MediatorFakes.h"
#include "tests/project/support/StoreTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <optional>
#include <string>
#include <vector>

namespace orv::test {
namespace {

constexpr int32_t kScans = 4000;
constexpr size_t kPoints = 1200;

QSpectralScanAddition Spectral(int32_t id) {
    std::vector<int16_t> levels(kPoints);
    for (size_t i = 0; i < kPoints; ++i) {
        levels[i] = static_cast<int16_t>(id + static_cast<int32_t>(i));
    }
    return SpectralAddition(id, levels);
}

size_t Count(const std::vector<std::string>& lines, const std::string& part) {
    size_t count = 0;
    for (const std::string& line : lines) {
        count += line.find(part) != std::string::npos ? 1 : 0;
    }
    return count;
}

class ScanDumpFullDisk : public ::testing::Test {
protected:
    ScanDumpFullDisk() {
        SetUserCacheFolderOverride(scratch.Path("cache"));
        previousSink = InformationLog::Instance().SetSink(
            [this](uint8_t, const std::string& line) { lines.push_back(line); });
        previousHandler = QScanResidency::SetOverLimitHandler([this] { ++stops; });
        side.Wire(mediator);
    }
    ~ScanDumpFullDisk() override {
        mediator.ClearScanData();
        QScanResidency::SetOverLimitHandler(previousHandler);
        InformationLog::Instance().SetSink(previousSink);
        QScanMemoryBudget::SetBudgetBytesForTest(0);
        SetUserCacheFolderOverride("");
    }
    ScanDumpFullDisk(const ScanDumpFullDisk&) = delete;
    ScanDumpFullDisk& operator=(const ScanDumpFullDisk&) = delete;

    void Add(int32_t id) { ASSERT_TRUE(mediator.AddSpectralScanData(Spectral(id), false, false)); }
    uint64_t Attempts() const { return mediator.GetScanResidency().GetDumpWrites(); }

    storetest::ScratchFolder scratch;
    FakeClock clock;
    ScopedClockInstall installed{clock};
    FakeWindowSide side;
    TestMediator mediator{2003, "Node"};
    std::vector<std::string> lines;
    InformationLog::Sink previousSink;
    QScanResidency::OverLimitHandler previousHandler;
    int stops = 0;
};

TEST_F(ScanDumpFullDisk, ScansStayAtAFlatCostAreToldOnceStopTheRunAtTheLimitAndSaveAtOnce) {
    const uint64_t heldBefore = QScanMemoryBudget::GetHeldBytes();
    Add(1);
    const uint64_t perScan = QScanMemoryBudget::GetHeldBytes() - heldBefore;
    // Room for 1,000 scans: the hard limit comes at 2,000, halfway through the run.
    QScanMemoryBudget::SetBudgetBytesForTest(heldBefore + 1000 * perScan);

    std::optional<uint64_t> attemptsAtFirstFailure;
    int32_t firstStopAt = 0;
    {
        // The dump takes about a hundred scans, then its disk is full.
        FileSizeLimit full(100 * kPoints * 6);
        for (int32_t id = 2; id <= kScans; ++id) {
            Add(id);
            if (!attemptsAtFirstFailure && QScanResidency::IsDumpBlocked()) {
                attemptsAtFirstFailure = Attempts();
            }
            if (firstStopAt == 0 && stops > 0) {
                firstStopAt = id;
            }
        }
        ASSERT_TRUE(attemptsAtFirstFailure.has_value());
        EXPECT_EQ(stops, 1);
        EXPECT_GT(mediator.GetScanResidency().GetMovedOutCount(), 50U) << "the dump took scans first";
        // Flat: once the disk is full no scan added tries the dump again until the retry is due, the
        // 4,000th no more than the 100th; then one scan tries once.
        EXPECT_EQ(Attempts(), *attemptsAtFirstFailure);
        clock.Advance(QScanResidency::kDumpRetry);
        Add(kScans + 1);
        EXPECT_EQ(Attempts(), *attemptsAtFirstFailure + 1);
        EXPECT_TRUE(QScanResidency::IsDumpBlocked());
    }
    // Told once, and the run stopped when the scans reached twice the budget; the stop is asked
    // again only after the retry time (a run started meanwhile is stopped too).
    EXPECT_EQ(Count(lines, "Scans stay in memory"), 1U) << ::testing::PrintToString(lines);
    EXPECT_EQ(Count(lines, "The scan is stopped"), 1U);
    EXPECT_EQ(stops, 2);
    EXPECT_NEAR(firstStopAt, 2000 + static_cast<int32_t>(mediator.GetScanResidency().GetMovedOutCount()), 20);

    // Nothing received was lost: every scan is listed and whole, moved out or not; a save walks
    // them all (20 MB) without touching the dump (how fast a save is, is the project-file bench's).
    const uint64_t attemptsBeforeSave = Attempts();
    QFileDataWriter saved(scratch.Path("saved.orv"));
    int32_t expected = 1;
    QMediatorProjectFileModel model;
    model.VisitSpectralScans(mediator, [&](const QProjectSpectralScanRecord& record) {
        EXPECT_EQ(record.m_header.m_scanId, static_cast<uint32_t>(expected));
        EXPECT_EQ(record.m_pointCount, kPoints);
        ++expected;
        WriteSpectralScanRecord(saved, record);
    });
    saved.Close();
    EXPECT_EQ(expected, kScans + 2);
    EXPECT_EQ(Attempts(), attemptsBeforeSave);
    EXPECT_GE(storetest::ReadBytes(scratch.Path("saved.orv")).size(), 20U << 20U);

    // Space came back: the next retry moves scans out again, which is said.
    clock.Advance(QScanResidency::kDumpRetry);
    Add(kScans + 2);
    EXPECT_FALSE(QScanResidency::IsDumpBlocked());
    EXPECT_EQ(Count(lines, "moved out to the scan dump again"), 1U);
    EXPECT_EQ(stops, 2);
}

// The user saves to another disk, as the notice asks: every moved-out scan is read back for the
// save and goes out again once written (its dump is still its own, no write needed), so the scans
// held after the save are no more than before it, within the hard limit.
TEST_F(ScanDumpFullDisk, ASaveToAnotherDiskAfterTheDumpFilledEndsWithinTheHardLimit) {
    std::signal(SIGXFSZ, SIG_DFL); // whoever set it before: the dump must not die of the limit
    const uint64_t heldBefore = QScanMemoryBudget::GetHeldBytes();
    Add(1);
    const uint64_t perScan = QScanMemoryBudget::GetHeldBytes() - heldBefore;
    const uint64_t budget = heldBefore + (256U << 10U);
    QScanMemoryBudget::SetBudgetBytesForTest(budget);
    const uint64_t hardLimit = budget * QScanResidency::kHardLimitFactor;
    int32_t added = 1;
    {
        // The dump takes about 1 MB of scans (four budgets), then its disk is full; the run goes on
        // until it is stopped at the hard limit.
        FileSizeLimit full(1U << 20U);
        while (stops == 0 && added < 2000) {
            Add(++added);
        }
    }
    ASSERT_TRUE(QScanResidency::IsDumpBlocked());
    ASSERT_EQ(stops, 1);
    const size_t movedOut = mediator.GetScanResidency().GetMovedOutCount();
    ASSERT_GT(movedOut * perScan, 3 * (256U << 10U)) << "the dump took three budgets and more first";
    const uint64_t heldAtStop = QScanMemoryBudget::GetHeldBytes();
    ASSERT_LE(heldAtStop, hardLimit + perScan);

    int32_t saved = 0;
    uint64_t mostHeld = 0;
    {
        QFileDataWriter file(scratch.Path("saved elsewhere.orv"));
        QMediatorProjectFileModel model;
        model.VisitSpectralScans(mediator, [&](const QProjectSpectralScanRecord& record) {
            ++saved;
            WriteSpectralScanRecord(file, record);
            mostHeld = std::max(mostHeld, QScanMemoryBudget::GetHeldBytes());
        });
        file.Close();
    }
    EXPECT_EQ(saved, added);
    EXPECT_LE(mostHeld, heldAtStop + 2 * perScan) << "the save kept the scans it read back";
    EXPECT_EQ(mediator.GetScanResidency().GetMovedOutCount(), movedOut);
    EXPECT_LE(QScanMemoryBudget::GetHeldBytes(), heldAtStop);
    EXPECT_LE(QScanMemoryBudget::GetHeldBytes(), hardLimit + perScan);
    EXPECT_TRUE(QScanResidency::IsDumpBlocked()) << "the save must not have needed the dump";
}

} // namespace
} // namespace orv::test
