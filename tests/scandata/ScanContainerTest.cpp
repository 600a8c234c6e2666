/*
 * Checks how the scan container base sorts each transport container it is handed: what the
 * returned status carries, when the kind is told to add or clear data, and what happens to the
 * frequency range, the description and the measured frequency table. RecordingContainer stands in
 * for a kind and counts the AddScanData and ClearScanData calls the base makes. MakeStep builds
 * one transport container from a Step of flags, and the table test feeds one per case to a fresh
 * container. Later tests cover ownership of records left in a transport container, the dummy kind,
 * and the set-up command and terminator byte layouts.
 */
#include "core/QDescription.h"
#include "core/QException.h"
#include "core/QProbeScanPattern.h"
#include "scandata/containers/QDummyScanContainer.h"
#include "scandata/containers/QScanContainer.h"
#include "scandata/containers/QTransportContainer.h"
#include "scandata/scans/QHandHeldProbeScan.h"
#include "scandata/scans/QMeasuredFrequencyData.h"
#include "scandata/scans/QSetupScanCommand.h"
#include "scandata/scans/QSpatialScan.h"
#include "scandata/scans/QSpectralScan.h"
#include "scandata/scans/QSpectralSpatialScanComponent.h"
#include "scandata/scans/QTerminator.h"
#include "tests/scandata/support/ContainerTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace orv {
namespace {

using testing::BodyBytes;
using testing::FrameBytes;
using testing::ReadBodyFrom;

// Records what the base asks of a kind; takes nothing out of the transport container, so every
// record it is handed must be freed with the transport container.
class RecordingContainer : public QScanContainer {
public:
    uint16_t GetTypeID() const override { return 60000; }
    bool IsStale() const override { return true; }
    bool IsUpdated() const override { return false; }
    void ClearUpdated() override {}
    void GetLevelRange(float*, float*, const QProbeScanPattern*, const QFrequencyBucketList*) override {}
    void StartNewScan() override {}
    // Keeps the two merge switches of the last call and whether a spectral record was still in the
    // transport at that moment, so a test can see what the base passed through.
    void AddScanData(QTransportContainer& transport, bool mergeMaximum, bool mergeAverage) override {
        ++m_adds;
        m_lastMaximum = mergeMaximum;
        m_lastAverage = mergeAverage;
        m_sawSpectral = transport.GetSpectralScan() != nullptr;
    }
    void ClearScanData() override { ++m_clears; }

    int m_adds = 0;
    int m_clears = 0;
    bool m_lastMaximum = false;
    bool m_lastAverage = false;
    bool m_sawSpectral = false;
};

// Chooses which records MakeStep attaches. Positional initialisation follows this member order, so
// {true, true, true, true, true} attaches all five.
struct Step {
    bool setup = false;
    bool description = false;
    bool frequencies = false;
    bool spectral = false;
    bool terminator = false;
};

// Each record is created with new and handed to the transport container, which then owns it. The
// values are fixed so the tests can check them: a range of 30 to 60, text "board A" in slot 1, a
// two-entry frequency table, four spectral points, and an end value of 99998.
std::unique_ptr<QTransportContainer> MakeStep(const Step& step) {
    auto tc = std::make_unique<QTransportContainer>();
    if (step.setup) {
        auto* setup = new QSetupScanCommand();
        setup->SetFrequencyRange(30.0F, 60.0F);
        tc->SetSetupScanCommand(setup);
    }
    if (step.description) {
        auto* description = new QDescription();
        description->SetText(1, "board A");
        tc->SetDescription(description);
    }
    if (step.frequencies) {
        auto* table = new QMeasuredFrequencyData();
        table->SetEntryCount(2);
        tc->SetMeasuredFrequencyData(table);
    }
    if (step.spectral) {
        auto* record = new QSpectralScan();
        record->SetPointCount(4);
        tc->SetSpectralScan(record);
    }
    if (step.terminator) {
        tc->SetTerminator(new QTerminator(99998));
    }
    return tc;
}

TEST(ScanContainerTest, TakeTransportContainerStatusTable) {
    struct Case {
        const char* name;
        Step step;
        uint32_t status;
        int adds;
        int clears;
        bool hasData;
        bool frequencyTaken;
    };
    // Read from the rows: a terminator adds 1 to the status and a set-up adds 2, so "set-up and
    // end" gives 3. Only a scan record causes an add, and only a set-up causes a clear. The
    // frequency table counts as taken only when it arrives without a scan record, although its two
    // entries are kept in both cases.
    const Case cases[] = {
        {"empty", {}, 0, 0, 0, false, false},
        {"end only", {.terminator = true}, 1, 0, 0, false, false},
        {"set-up only", {.setup = true, .description = true}, 2, 0, 1, false, false},
        {"set-up and end", {.setup = true, .description = true, .terminator = true}, 3, 0, 1, false, false},
        {"frequencies only", {.frequencies = true}, 0, 0, 0, false, true},
        {"scan record", {.spectral = true}, 0, 1, 0, true, false},
        {"scan record and frequencies", {.frequencies = true, .spectral = true}, 0, 1, 0, true, false},
        {"everything", {true, true, true, true, true}, 3, 1, 1, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingContainer container;
        // -1 marks that the container never wrote the end value. It must stay -1 in every case
        // without a terminator.
        int32_t endValue = -1;
        const uint32_t status = container.TakeTransportContainer(MakeStep(c.step), true, &endValue, false);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(endValue, c.step.terminator ? 99998 : -1);
        EXPECT_EQ(container.m_adds, c.adds);
        EXPECT_EQ(container.m_clears, c.clears);
        EXPECT_EQ(container.HasScanData(), c.hasData);
        EXPECT_EQ(container.IsFrequencyDataTaken(), c.frequencyTaken);
        EXPECT_EQ(container.GetMeasuredFrequencyData().GetEntryCount(), c.step.frequencies ? 2U : 0U);
        float start = 0.0F;
        float stop = 0.0F;
        container.GetFrequencyRange(&start, &stop);
        // Without a set-up the range stays at its default of 250 to 350.
        EXPECT_EQ(start, c.step.setup ? 30.0F : 250.0F);
        EXPECT_EQ(stop, c.step.setup ? 60.0F : 350.0F);
        // Each case with a set-up also carries the description, so its text follows the set-up
        // flag.
        EXPECT_EQ(container.GetDescription().GetText(1), c.step.setup ? "board A" : "");
    }
}

TEST(ScanContainerTest, MergeSwitchesReachTheKindAndTheEndValueIsOptional) {
    RecordingContainer container;
    // The second argument reaches AddScanData as mergeMaximum and the fourth as mergeAverage. The
    // end value pointer may be null even when a terminator arrives, and the status still has bit 1
    // set.
    EXPECT_EQ(container.TakeTransportContainer(MakeStep({.spectral = true, .terminator = true}), false,
                                               nullptr, true),
              1U);
    EXPECT_FALSE(container.m_lastMaximum);
    EXPECT_TRUE(container.m_lastAverage);
    EXPECT_TRUE(container.m_sawSpectral);
    // A null transport container is accepted and gives status 0.
    EXPECT_EQ(container.TakeTransportContainer(nullptr, true, nullptr, true), 0U);
}

TEST(ScanContainerTest, NewSetupEmptiesDataAndTheFrequencyTable) {
    RecordingContainer container;
    // The frequency table arrives first, on its own, and the scan record arrives in a later step,
    // so both are held when the set-up comes.
    container.TakeTransportContainer(MakeStep({.frequencies = true}), false, nullptr, false);
    container.TakeTransportContainer(MakeStep({.spectral = true}), false, nullptr, false);
    ASSERT_TRUE(container.HasScanData());
    ASSERT_EQ(container.GetMeasuredFrequencyData().GetEntryCount(), 2U);

    // A set-up that comes without a description leaves an empty one in place, never none.
    container.GetDescription().SetText(2, "old");
    EXPECT_EQ(container.TakeTransportContainer(MakeStep({.setup = true}), false, nullptr, false), 2U);
    EXPECT_FALSE(container.HasScanData());
    EXPECT_EQ(container.GetMeasuredFrequencyData().GetEntryCount(), 0U);
    EXPECT_EQ(container.GetDescription().GetText(2), "");
}

TEST(ScanContainerTest, RecordsNotTakenAreFreedWithTheTransportContainer) {
    // Under the sanitizer build a leak of any of the eight records fails this test.
    auto tc = MakeStep({true, true, true, true, true});
    auto* spatial = new QSpatialScan();
    spatial->SetGridSize(2, 2);
    tc->SetSpatialScan(spatial);
    tc->SetSpectralSpatialScanComponent(new QSpectralSpatialScanComponent());
    tc->SetHandHeldProbeScan(new QHandHeldProbeScan());
    tc->SetSpatialScan(new QSpatialScan()); // replacing frees the one held before
    RecordingContainer container;
    container.TakeTransportContainer(std::move(tc), true, nullptr, false);
    // The container took the one scan record through AddScanData. RecordingContainer takes nothing
    // out, so the transport container frees every record when it goes out of scope inside
    // TakeTransportContainer.
    EXPECT_EQ(container.m_adds, 1);

    // Detaching hands the record over without freeing it.
    QTransportContainer holder;
    auto* terminator = new QTerminator(5);
    holder.SetTerminator(terminator);
    holder.SetTerminator(nullptr);
    EXPECT_EQ(holder.GetTerminator(), nullptr);
    // The detached terminator is still readable, which shows it was not freed. The test then
    // deletes it itself.
    EXPECT_EQ(terminator->GetErrorCode(), 5);
    delete terminator;
}

TEST(DummyScanContainerTest, NeverHoldsDataAndHasAnEmptyBody) {
    QDummyScanContainer dummy;
    // The dummy kind reports type 1016 and keeps no data even after it is given a spectral record.
    EXPECT_EQ(dummy.GetTypeID(), 1016);
    dummy.TakeTransportContainer(MakeStep({.spectral = true}), true, nullptr, false);
    EXPECT_FALSE(dummy.HasScanData());
    EXPECT_TRUE(dummy.IsStale());
    EXPECT_FALSE(dummy.IsUpdated());
    float low = 0.0F;
    float high = 0.0F;
    dummy.GetLevelRange(&low, &high);
    // With no data, the level range is the fixed 100 to 1000.
    EXPECT_EQ(low, 100.0F);
    EXPECT_EQ(high, 1000.0F);
    // Each getter accepts a null pointer for either output.
    dummy.GetLevelRange(nullptr, &high);
    dummy.GetLevelRange(&low, nullptr);
    dummy.GetFrequencyRange(nullptr, nullptr);
    EXPECT_TRUE(BodyBytes(dummy).empty());
    // An empty body still gives a 7-byte frame.
    EXPECT_EQ(FrameBytes(dummy).size(), 7U);
    EXPECT_EQ(dummy.GetProbeScanPattern().GetRows(), 0);
}

TEST(SetupScanCommandTest, FullGridWithExtensionHasTheEngineSize) {
    QSetupScanCommand command;
    // A 29 by 42 pattern with the extension group on, which is the default state.
    command.SetProbeScanPattern(QProbeScanPattern(29, 42));
    EXPECT_EQ(command.GetBodySize(), 3754U);
    const std::vector<uint8_t> frame = FrameBytes(command);
    // The frame is 9 bytes longer than the 3754-byte body. The last two bytes are zero padding.
    EXPECT_EQ(frame.size(), 3763U);
    EXPECT_EQ(frame[frame.size() - 1], 0);
    EXPECT_EQ(frame[frame.size() - 2], 0);
}

TEST(SetupScanCommandTest, RoundTripKeepsEveryField) {
    QSetupScanCommand command;
    // The pattern with a single probe set is compared after the round trip, so a change to any
    // field shows up.
    QProbeScanPattern pattern(2, 3, 0, 90);
    pattern.SetProbeAt(1, 2, 1);
    command.SetProbeScanPattern(pattern);
    command.SetScanKind(101);
    command.SetFrequencyRange(10.0F, 20.0F);
    command.SetTracePointsPerCell(401);
    command.m_PeakPoints = 7;
    command.m_PeakDevs = -3;
    command.SetSpatialLevel(2);
    const std::vector<uint8_t> frame = FrameBytes(command);

    QSetupScanCommand back;
    QCharArrayDataReader reader(frame.data(), static_cast<uint32_t>(frame.size()));
    back.Deserialize(reader);
    // Deserialize reads every field from the frame and stops before the two padding bytes.
    EXPECT_EQ(reader.GetRemaining(), 2U); // the padding counted in the size carries no field
    EXPECT_EQ(back.GetScanKind(), 101);
    // The patterns are compared through operator!=.
    EXPECT_FALSE(back.GetProbeScanPattern() != pattern);
    EXPECT_EQ(back.GetStartFrequency(), 10.0F);
    EXPECT_EQ(back.GetStopFrequency(), 20.0F);
    EXPECT_EQ(back.GetTracePointsPerCell(), 401U);
    EXPECT_EQ(back.m_PeakPoints, 7);
    EXPECT_EQ(back.m_PeakDevs, -3);
    EXPECT_EQ(back.GetSpatialLevel(), 2);
    // Writing the read-back command gives the same body bytes, so no field is lost or changed on
    // the way.
    EXPECT_EQ(BodyBytes(back), BodyBytes(command));
}

TEST(SetupScanCommandTest, ExtensionFlagAndStopFrequencyDefaults) {
    QSetupScanCommand command;
    // A stop frequency of 0 is written as given, but reading it back gives the default range, 250
    // to 350 (see the checks below).
    command.SetFrequencyRange(5.0F, 0.0F);
    command.m_PeakPoints = -4; // sent as 0
    const uint32_t withExtension = command.GetBodySize();
    const std::vector<uint8_t> withBytes = BodyBytes(command);
    EXPECT_EQ(withBytes.size(), withExtension);
    command.SetHasExtension(false);
    // The extension group is 12 bytes.
    EXPECT_EQ(command.GetBodySize(), withExtension - 12);
    // One pass only: writing without the group sets the flag again, so a second pass would carry it.
    std::vector<uint8_t> withoutBytes(withExtension);
    QCharArrayDataWriter writer(withoutBytes.data(), static_cast<uint32_t>(withoutBytes.size()));
    command.WriteBody(writer);
    withoutBytes.resize(writer.GetBytesWritten());
    EXPECT_EQ(withoutBytes.size(), withExtension - 12);
    EXPECT_TRUE(command.HasExtension());
    // Because WriteBody set the flag again, the next body carries the extension and matches the
    // first write.
    EXPECT_EQ(BodyBytes(command), withBytes);

    QSetupScanCommand back;
    ReadBodyFrom(back, withBytes);
    EXPECT_EQ(back.m_PeakPoints, 0);
    EXPECT_EQ(back.GetStartFrequency(), 250.0F);
    EXPECT_EQ(back.GetStopFrequency(), 350.0F);

    QSetupScanCommand reduced;
    // The reader must be told beforehand that the body has no extension group. A field from that
    // group, m_PeakScan, then keeps its default of 0.02.
    reduced.SetHasExtension(false);
    ReadBodyFrom(reduced, withoutBytes);
    EXPECT_EQ(reduced.m_PeakScan, 0.02F);

    std::vector<uint8_t> truncated = withBytes;
    // Cutting 5 bytes leaves the body short inside its last fields.
    truncated.resize(truncated.size() - 5);
    QSetupScanCommand untouched;
    untouched.SetScanKind(99);
    EXPECT_THROW(ReadBodyFrom(untouched, truncated), QIOException);
    // A failed read leaves the object as it was: the scan kind stays 99.
    EXPECT_EQ(untouched.GetScanKind(), 99);
}

TEST(TerminatorTest, CarriesItsEndValue) {
    const QTerminator end(-2);
    // The end value is 4 bytes, low byte first, so -2 is FE FF FF FF. The frame adds 9 bytes, for
    // 13 in all.
    EXPECT_EQ(BodyBytes(end), (std::vector<uint8_t>{0xFE, 0xFF, 0xFF, 0xFF}));
    QTerminator back;
    ReadBodyFrom(back, BodyBytes(end));
    EXPECT_EQ(back.GetErrorCode(), -2);
    EXPECT_EQ(FrameBytes(end).size(), 13U);
}

} // namespace
} // namespace orv
