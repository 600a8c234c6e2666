/*
 * Tests the cable scan container by delivering spectra under fine-scan tasks and checking the
 * results. They cover how tasks get ids and are reused, how records are merged or appended, and
 * how the frequency-ordered peak list and the maximum-hold reference follow from the records. They
 * also check that the body and the scan file round-trip and that damaged bytes are rejected
 * without touching the container. The fixture gives each test a 100-point sweep from 100 to 199
 * MHz, and several tests build CompensationSwitches with both flags false. The last tests cover
 * records changing owner between the current slot and the list, and clamp tables from the parent
 * clamp module adding to the levels.
 */
#include "core/QDataReader.h"
#include "core/QDataWriter.h"
#include "core/QException.h"
#include "scandata/containers/QCableScanContainer.h"
#include "scandata/containers/QCurrentClampModuleContainer.h"
#include "scandata/containers/QParentClampLink.h"
#include "scandata/scans/QSetupScanCommand.h"
#include "tests/scandata/support/ClampContainerFakes.h"
#include "tests/scandata/support/ContainerTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace orv {
namespace {

using testing::BodyBytes;
using testing::CompensationSwitches;
using testing::DeliverSpectrum;
using testing::ReadBodyFrom;
using testing::SpectrumWithPeaks;

// Builds the scan-file image in two passes. A counting writer first measures what WriteCableScans
// emits, then the same call writes into a buffer of exactly that length.
std::vector<uint8_t> ScanFileBytes(const QCableScanContainer& container) {
    QCharCounterDataWriter counter;
    container.WriteCableScans(counter);
    std::vector<uint8_t> bytes(counter.m_count);
    QCharArrayDataWriter writer(bytes.data(), static_cast<uint32_t>(bytes.size()));
    container.WriteCableScans(writer);
    return bytes;
}

// Returns the record's amplitudes by value so a test can compare them with a vector literal.
std::vector<int16_t> LevelsOf(const QCableScan& record) {
    return record.GetAmplitudes();
}

class CableScanContainerTest : public ::testing::Test {
protected:
    CableScanContainerTest() {
        // 100 points from 100 to 199 MHz: point k lies at 100 + k MHz.
        m_cable.GetSetupScanCommand().SetFrequencyRange(100.0f, 199.0f);
    }

    // Changes the plan's current task. The next delivery either matches an existing task within
    // its tolerance and reuses its id, or opens a new task.
    void SetTask(float step, float start) {
        m_cable.GetFineScanPlan().m_current.m_step = step;
        m_cable.GetFineScanPlan().m_current.m_startFrequency = start;
    }

    QCableScanContainer m_cable;
    // Builds 100 points at level 0 with peaks of 1000 at indices 20, 50 and 80, which the
    // fixture's range puts at 120, 150 and 180 MHz.
    const std::vector<int16_t> m_threePeaks = SpectrumWithPeaks(100, 0, {20, 50, 80}, 1000);
};

TEST_F(CableScanContainerTest, ASecondScanOfTheSameTaskReusesItsIdAndOnlyNewTasksAddValues) {
    CompensationSwitches off(false, false);
    DeliverSpectrum(m_cable, m_threePeaks, false);
    // The default task has step 10 and start 10, so the first delivery opens task 1 and queues its
    // step 10 in m_pending. A peak row holds frequency, level, the task's step, the stored value
    // and the task id, here {120, 1000, 10, 0, 1}.
    const QFineScanPlan& plan = m_cable.GetFineScanPlan();
    EXPECT_EQ(plan.m_tasks.size(), 1u);
    EXPECT_EQ(plan.m_pending, (std::vector<float>{10.0f}));
    ASSERT_EQ(m_cable.GetPeakListA().size(), 3u);
    EXPECT_EQ(m_cable.GetPeakListA()[0], (QCableListPeak{120.0f, 1000.0f, 10.0f, 0, 1}));
    EXPECT_EQ(m_cable.GetPeakListA()[2].m_Frequency, 180.0f);

    // The same task, within the tolerance of a task's values.
    SetTask(10.0f, 10.0004f);
    m_cable.SetStoredValue(77);
    DeliverSpectrum(m_cable, SpectrumWithPeaks(100, 0, {30}, 900), false);
    EXPECT_EQ(plan.m_tasks.size(), 1u);
    EXPECT_EQ(plan.m_pending.size(), 1u);
    ASSERT_EQ(m_cable.GetPeakListA().size(), 4u);
    // The new 130 MHz peak sorts into index 1, between 120 and 150, and carries the stored value
    // 77 and the reused id 1. With merging off, this delivery still adds a second record for task
    // 1.
    EXPECT_EQ(m_cable.GetPeakListA()[1], (QCableListPeak{130.0f, 900.0f, 10.0f, 77, 1}));

    SetTask(10.0f, 300.0f);
    DeliverSpectrum(m_cable, m_threePeaks, false);
    SetTask(5.0f, 300.0f);
    DeliverSpectrum(m_cable, m_threePeaks, false);
    // Step 10 at start 300 and step 5 at start 300 differ from task 1 and from each other, so they
    // become tasks 2 and 3. Each pushes its step onto m_pending, giving {10, 10, 5}, and the
    // fourth record's reference is that step, 5.
    EXPECT_EQ(plan.m_tasks.size(), 3u);
    EXPECT_EQ(plan.m_taskCount, 3u);
    EXPECT_EQ(plan.m_pending, (std::vector<float>{10.0f, 10.0f, 5.0f}));
    EXPECT_EQ(m_cable.GetPeakListA().back().m_TaskId, 3u);
    ASSERT_EQ(m_cable.GetCableScanCount(), 4u);
    EXPECT_EQ(m_cable.GetCableScan(3).GetReference(), 5.0f);
    // The peak list stays in frequency order across tasks, equal frequencies in arrival order.
    for (size_t k = 1; k < m_cable.GetPeakListA().size(); ++k) {
        EXPECT_LE(m_cable.GetPeakListA()[k - 1].m_Frequency, m_cable.GetPeakListA()[k].m_Frequency);
    }
    // Every task has a peak at 120 MHz, so the first three rows are those three peaks, in task
    // order 1, 2, 3.
    EXPECT_EQ(m_cable.GetPeakListA()[0].m_TaskId, 1u);
    EXPECT_EQ(m_cable.GetPeakListA()[1].m_TaskId, 2u);
    EXPECT_EQ(m_cable.GetPeakListA()[2].m_TaskId, 3u);
}

TEST_F(CableScanContainerTest, TheMergeSwitchHoldsTheMaximumInTheTasksOneRecord) {
    CompensationSwitches off(false, false);
    // With the merge switch on, the second delivery is folded into the task's single record point
    // by point: max(5,9)=9, max(50,10)=50, max(7,70)=70, max(0,0)=0.
    DeliverSpectrum(m_cable, {5, 50, 7, 0}, true);
    DeliverSpectrum(m_cable, {9, 10, 70, 0}, true);
    ASSERT_EQ(m_cable.GetCableScanCount(), 1u);
    EXPECT_EQ(LevelsOf(m_cable.GetCableScan(0)), (std::vector<int16_t>{9, 50, 70, 0}));
    // The merged record is the current scan itself, at the same address.
    EXPECT_EQ(&m_cable.GetCurrentScan(), &m_cable.GetCableScan(0));
    ASSERT_NE(m_cable.GetReferenceScan(), nullptr);
    EXPECT_EQ(LevelsOf(*m_cable.GetReferenceScan()), (std::vector<int16_t>{9, 50, 70, 0}));

    // Without the switch each record is kept, and the reference holds the maximum over them.
    DeliverSpectrum(m_cable, {1, 60, 1, 3}, false);
    ASSERT_EQ(m_cable.GetCableScanCount(), 2u);
    // The unmerged {1,60,1,3} becomes a second record, and the reference takes the pointwise
    // maximum of both records: {9,60,70,3}.
    EXPECT_EQ(LevelsOf(*m_cable.GetReferenceScan()), (std::vector<int16_t>{9, 60, 70, 3}));
    float low = 0.0f;
    float high = 0.0f;
    m_cable.GetLevelRange(&low, &high);
    // The expected range matches the smallest and largest level of that reference, 3 and 70.
    EXPECT_EQ(low, 3.0f);
    EXPECT_EQ(high, 70.0f);
}

TEST_F(CableScanContainerTest, IsStaleUntilDataIsHeldAndNothingIsPending) {
    EXPECT_TRUE(m_cable.IsStale());
    DeliverSpectrum(m_cable, m_threePeaks, false);
    EXPECT_TRUE(m_cable.HasScanData());
    // Holding data is not enough to leave the stale state. Only StartNewScan clears it, and
    // MarkPending sets it again.
    EXPECT_TRUE(m_cable.IsStale());
    EXPECT_TRUE(m_cable.IsUpdated());
    m_cable.StartNewScan();
    EXPECT_FALSE(m_cable.IsStale());
    m_cable.MarkPending();
    EXPECT_TRUE(m_cable.IsStale());
}

TEST_F(CableScanContainerTest, BodyRoundTripsWithThePlanAndWithoutItInMode2) {
    CompensationSwitches off(false, false);
    DeliverSpectrum(m_cable, m_threePeaks, false);
    SetTask(2.5f, 120.0f);
    DeliverSpectrum(m_cable, m_threePeaks, false);
    m_cable.SetStoredWord(0xBEEF);
    m_cable.SetPlanFlag(1);
    m_cable.GetFineScanPlan().m_index = 4;
    m_cable.GetFineScanPlan().m_state2 = 6;
    m_cable.GetFineScanPlan().m_done = 8;

    for (const uint32_t mode : {1u, 2u}) {
        SCOPED_TRACE(mode);
        m_cable.GetFineScanPlan().m_state1 = mode;
        const std::vector<uint8_t> bytes = BodyBytes(m_cable);
        // This is the plan part after its mode word: value 4, flag 1, one more byte 1, word 4, the
        // current task 17, word 2 4, task count 4 and two tasks of 17, 69 bytes in all. Mode 2
        // writes none of it.
        const size_t planBytes = mode == 2 ? 0 : 4 + 1 + 1 + 4 + 17 + 4 + 4 + 2 * 17;
        // The body is 15 header bytes, the peak count and six 16-byte peaks, two 4-byte words (the
        // second is the plan mode), the plan, then the pending count and its two floats. That
        // makes 204 bytes with the plan and 135 in mode 2.
        EXPECT_EQ(bytes.size(), 15u + 4 + 6 * 16 + 4 + 4 + planBytes + 4 + 2 * 4);
        EXPECT_EQ(m_cable.GetBodySize(), bytes.size());
        EXPECT_EQ(bytes[14], mode == 2 ? 1 : 0);

        QCableScanContainer read;
        // A stale task 9 is placed in the reader beforehand. The checks below show that reading
        // replaces the task map rather than adding to it.
        read.GetFineScanPlan().m_tasks.emplace(9, QFineScanTask());
        ReadBodyFrom(read, bytes);
        // Writing the read container out again must give the same bytes.
        EXPECT_EQ(BodyBytes(read), bytes);
        EXPECT_EQ(read.GetStoredWord(), 0xBEEF);
        EXPECT_EQ(read.GetPlanMode(), mode);
        EXPECT_EQ(read.GetFineScanPlan().m_pending, (std::vector<float>{10.0f, 2.5f}));
        ASSERT_EQ(read.GetPeakListA().size(), 6u);
        EXPECT_EQ(read.GetPeakListA()[0].m_Frequency, 120.0f);
        EXPECT_TRUE(read.GetPeakListB().empty());
        if (mode == 2) {
            // In mode 2 the tasks are not read back, and the index reads as -1 rather than the 4
            // that was set.
            EXPECT_TRUE(read.GetFineScanPlan().m_tasks.empty());
            EXPECT_EQ(read.GetFineScanPlan().m_index, -1);
        } else {
            ASSERT_EQ(read.GetFineScanPlan().m_tasks.size(), 2u);
            EXPECT_EQ(read.GetFineScanPlan().m_tasks.at(2).m_step, 2.5f);
            EXPECT_EQ(read.GetFineScanPlan().m_current.m_startFrequency, 120.0f);
            EXPECT_EQ(read.GetFineScanPlan().m_index, 4);
            EXPECT_EQ(read.GetFineScanPlan().m_done, 8u);
            EXPECT_EQ(read.GetPlanFlag(), 1);
        }
    }
}

TEST_F(CableScanContainerTest, ACorruptBodyLeavesTheContainerAsItWas) {
    DeliverSpectrum(m_cable, m_threePeaks, false);
    const std::vector<uint8_t> good = BodyBytes(m_cable);
    std::vector<uint8_t> hugeList = good;
    // Bytes 15 to 17 fall in the peak count that follows the 15-byte header. Filling them with
    // 0xFF makes the count claim far more peaks than the body holds.
    hugeList[15] = 0xFF;
    hugeList[16] = 0xFF;
    hugeList[17] = 0xFF;
    std::vector<uint8_t> hugeTasks = good;
    // Plan mode at 15 + 4 + 48 + 4; the task count follows value, flag, 1, word, task, word 2.
    const size_t taskCount = 15 + 4 + 48 + 4 + 4 + 4 + 1 + 1 + 4 + 17 + 4;
    // Raising one byte of the task count likewise claims more tasks than the bytes that follow can
    // hold.
    hugeTasks[taskCount + 3] = 0x10;
    for (const std::vector<uint8_t>& bytes :
         {std::vector<uint8_t>(good.begin(), good.end() - 2), hugeList, hugeTasks}) {
        QCableScanContainer read;
        read.SetStoredWord(3);
        EXPECT_THROW(ReadBodyFrom(read, bytes), QException);
        // Each damaged body throws before anything is stored: the stored word set beforehand, the
        // empty peak list and the empty pending list all survive.
        EXPECT_EQ(read.GetStoredWord(), 3);
        EXPECT_TRUE(read.GetPeakListA().empty());
        EXPECT_EQ(read.GetFineScanPlan().m_pending.size(), 0u);
    }
}

TEST_F(CableScanContainerTest, ScanFileRoundTripAndAnEmptyReference) {
    // No reference at all: the count 0 and nothing more.
    EXPECT_EQ(ScanFileBytes(m_cable).size(), 8u);

    // A reference without points is written with its body but not read back.
    DeliverSpectrum(m_cable, {}, false);
    ASSERT_NE(m_cable.GetReferenceScan(), nullptr);
    const std::vector<uint8_t> empty = ScanFileBytes(m_cable);
    ASSERT_EQ(empty.size(), 4u + 13 + 4 + 13);
    QCableScanContainer read;
    QCharArrayDataReader reader(empty.data(), static_cast<uint32_t>(empty.size()));
    read.ReadCableScans(reader);
    EXPECT_EQ(reader.GetRemaining(), 0u);
    // The reader keeps the empty record as one record but drops the reference that has no points.
    EXPECT_EQ(read.GetCableScanCount(), 1u);
    EXPECT_EQ(read.GetReferenceScan(), nullptr);

    // Records and a reference with points come back whole.
    QCableScanContainer full;
    full.GetSetupScanCommand().SetFrequencyRange(100.0f, 199.0f);
    DeliverSpectrum(full, m_threePeaks, false);
    full.GetFineScanPlan().m_current.m_step = 3.0f;
    // Changing only the step opens a second task, so the file holds two records, the second with
    // reference 3 and a peak of 500 at index 10.
    DeliverSpectrum(full, SpectrumWithPeaks(100, 2, {10}, 500), false);
    const std::vector<uint8_t> bytes = ScanFileBytes(full);
    QCableScanContainer back;

    {
        QCharArrayDataReader fullReader(bytes.data(), static_cast<uint32_t>(bytes.size()));
        back.ReadCableScans(fullReader);
        EXPECT_EQ(fullReader.GetRemaining(), 0u);
    }
    ASSERT_EQ(back.GetCableScanCount(), 2u);
    EXPECT_EQ(back.GetCableScan(1).GetReference(), 3.0f);
    EXPECT_EQ(back.GetCableScan(0).GetPeakCount(), 3u);
    // The record's peak count survives the file but its peak entries do not.
    EXPECT_TRUE(back.GetCableScan(0).GetPeaks().empty());
    ASSERT_NE(back.GetReferenceScan(), nullptr);
    EXPECT_EQ(LevelsOf(*back.GetReferenceScan()), LevelsOf(*full.GetReferenceScan()));
    // Writing out what was read reproduces the original file bytes.
    EXPECT_EQ(ScanFileBytes(back), bytes);

    // A record count beyond the bytes changes nothing.
    std::vector<uint8_t> corrupt = bytes;
    // Byte 3 of the leading record count is changed so the count no longer matches the records
    // present. The throw leaves back's two records in place.
    corrupt[3] = 0x01;
    QCharArrayDataReader corruptReader(corrupt.data(), static_cast<uint32_t>(corrupt.size()));
    EXPECT_THROW(back.ReadCableScans(corruptReader), QException);
    EXPECT_EQ(back.GetCableScanCount(), 2u);
}

TEST_F(CableScanContainerTest, ClearingDropsTheCurrentTasksRecordAndRebuildsFromTheRest) {
    CompensationSwitches off(false, false);
    DeliverSpectrum(m_cable, SpectrumWithPeaks(100, 0, {20}, 800), false);
    SetTask(5.0f, 10.0f);
    DeliverSpectrum(m_cable, SpectrumWithPeaks(100, 0, {60, 70}, 900), false);
    ASSERT_EQ(m_cable.GetPeakListA().size(), 3u);
    // Task 2's record has raised the reference to 900 at index 60.
    EXPECT_EQ(m_cable.GetReferenceScan()->GetAmplitude(60), 900);

    // The updated flag is cleared first, so the check further down shows that ClearScanData itself
    // marks the container updated.
    m_cable.ClearUpdated();
    // The current task is the step-5 task, so only its record is dropped. The peak list and the
    // reference are rebuilt from the remaining task-1 record, which is why index 60 falls to 0
    // while index 20 keeps 800.
    m_cable.ClearScanData();
    ASSERT_EQ(m_cable.GetCableScanCount(), 1u);
    EXPECT_EQ(m_cable.GetCableScan(0).GetReference(), 10.0f);
    EXPECT_EQ(m_cable.GetPeakListA(), (std::vector<QCableListPeak>{{120.0f, 800.0f, 10.0f, 0, 1}}));
    EXPECT_EQ(m_cable.GetReferenceScan()->GetAmplitude(60), 0);
    EXPECT_EQ(m_cable.GetReferenceScan()->GetAmplitude(20), 800);
    EXPECT_FALSE(m_cable.GetCurrentScan().HasData());
    EXPECT_TRUE(m_cable.IsUpdated());
    float low = 0.0f;
    float high = 0.0f;
    m_cable.GetLevelRange(&low, &high);
    // The top of the level range is now the task-1 peak of 800.
    EXPECT_EQ(high, 800.0f);

    // Clearing the last task's record leaves no reference.
    SetTask(10.0f, 10.0f);
    m_cable.ClearScanData();
    EXPECT_EQ(m_cable.GetCableScanCount(), 0u);
    EXPECT_EQ(m_cable.GetSpectralScan(), nullptr);
    EXPECT_TRUE(m_cable.GetPeakListA().empty());
}

// Every path that hands a record between the current slot and the list, ending with destruction:
// run under the address sanitizer, a record freed twice or never would fail it.
TEST_F(CableScanContainerTest, RecordsChangeHandsWithoutLeakOrDoubleFree) {
    // Each of three rounds uses a fresh container. Round 1 also clears after the file is read
    // back, so containers are destroyed from two different states.
    for (int round = 0; round < 3; ++round) {
        auto cable = std::make_unique<QCableScanContainer>();
        cable->GetSetupScanCommand().SetFrequencyRange(1.0f, 100.0f);
        cable->StartNewScan();                        // current never appended
        DeliverSpectrum(*cable, m_threePeaks, false); // appended
        cable->StartNewScan();                        // let go, list keeps it
        DeliverSpectrum(*cable, m_threePeaks, true);  // empty current: replaced, appended
        DeliverSpectrum(*cable, m_threePeaks, true);  // merged into the list's record
        EXPECT_EQ(cable->GetCableScanCount(), 2u);
        cable->GetFineScanPlan().m_current.m_step = 4.0f;
        DeliverSpectrum(*cable, m_threePeaks, false); // replaces a listed current
        EXPECT_EQ(cable->GetCableScanCount(), 3u);
        cable->ClearScanData(); // drops the current record itself
        EXPECT_EQ(cable->GetCableScanCount(), 2u);
        // The file is taken after the clear, so it holds two records.
        const std::vector<uint8_t> file = ScanFileBytes(*cable);
        DeliverSpectrum(*cable, m_threePeaks, false);
        QCharArrayDataReader reader(file.data(), static_cast<uint32_t>(file.size()));
        cable->ReadCableScans(reader); // replaces the list holding the current
        EXPECT_EQ(cable->GetCableScanCount(), 2u);
        EXPECT_FALSE(cable->GetCurrentScan().HasData());
        if (round == 1) {
            cable->ClearScanData();
        }
    }
}

TEST(CableScanContainerCompensationTest, CompensatedLevelsAddAllThreeClampTables) {
    testing::CompensationTableFolder tables;
    tables.WriteTable("MDMDm1m2MDMD", {{10.0f, 1.0f}, {1000.0f, 1.0f}});
    tables.WriteTable("CTCTm3CTCT", {{10.0f, 2.0f}, {1000.0f, 2.0f}});
    tables.WriteTable("AMAMm4AMAM", {{10.0f, 3.0f}, {1000.0f, 3.0f}});
    // The clamp module container sits in the cable node's parent node, and its setup texts select
    // the tables written above.
    testing::FakeContainerNode clampNode(std::make_unique<QCurrentClampModuleContainer>());
    testing::FakeContainerNode cableNode(std::make_unique<QCableScanContainer>(), &clampNode);
    clampNode.Container<QCurrentClampModuleContainer>().SetSetupTexts(2, "m4", "m1", "m2", "m3");
    auto& cable = cableNode.Container<QCableScanContainer>();
    cable.GetSetupScanCommand().SetFrequencyRange(100.0f, 199.0f);
    DeliverSpectrum(cable, SpectrumWithPeaks(100, 0, {50}, 700), false);

    CompensationSwitches on(true, false);
    ASSERT_TRUE(QParentClampLink::Synchronise(cableNode));
    float low = 0.0f;
    float high = 0.0f;
    cable.GetLevelRange(&low, &high);
    // Together the three tables raise each level by 60 here: the base 0 becomes 60 and the 700
    // peak becomes 760. The compensated peak list shows the same 760.
    EXPECT_NEAR(low, 60.0f, 1e-3f);
    EXPECT_NEAR(high, 760.0f, 1e-3f);
    ASSERT_EQ(cable.GetCompensatedPeaks().size(), 1u);
    EXPECT_NEAR(cable.GetCompensatedPeaks()[0], 760.0f, 1e-3f);

    // Without a positive start frequency nothing is added.
    cable.GetSetupScanCommand().SetFrequencyRange(0.0f, 199.0f);
    DeliverSpectrum(cable, SpectrumWithPeaks(100, 0, {50}, 700), false);
    cable.GetLevelRange(&low, &high);
    EXPECT_EQ(low, 0.0f);
    EXPECT_EQ(high, 700.0f);
    // Every acquisition of the parent clamp node has been matched by a release.
    EXPECT_EQ(clampNode.AcquireCount(), clampNode.ReleaseCount());
}

} // namespace
} // namespace orv
