/*
 * Builds spectral scan nodes and gives each one packet; the node's option objects (overlay,
 * attenuator, scan, spectral and spatial display) are set first. The tests then check that the
 * listed scan copies those settings and that the project record made from it holds them. Records
 * are written with the data writers, read back, and added to a fresh node, and the results are
 * compared. The fixture installs a fixed time and user name, so the date and user texts are
 * predictable. The third test feeds a raw float-point body through `ReadBody` and requires the
 * stored points to match the received bytes exactly.
 */
#include "core/QAttenuatorOptions.h"
#include "core/QDataReader.h"
#include "core/QDataWriter.h"
#include "core/QOverlayOptions.h"
#include "core/QProbeScanPattern.h"
#include "core/QScanOptions.h"
#include "core/QSpatialDisplayOptions.h"
#include "core/QSpectralDisplayOptions.h"
#include "core/TypeIds.h"
#include "project/format/QProjectFileFormat.h"
#include "project/nodes/QFundamentalNodeMediator.h"
#include "project/nodes/QNodeFactory.h"
#include "project/nodes/QScanDescription.h"
#include "project/nodes/QScanOptionSnapshot.h"
#include "project/overlays/QProbeVideoTrack.h"
#include "project/workspace/QMediatorProjectFileModel.h"
#include "scandata/containers/QTransportContainer.h"
#include "scandata/display/CSpatialScanData.h"
#include "scandata/display/CSpectralScanData.h"
#include "scandata/scans/QSetupScanCommand.h"
#include "scandata/scans/QSpectralScan.h"
#include "tests/project/support/ProjectContainerFakes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orv {
namespace {

class FixedDescriptionSource final : public QScanDescriptionSource {
public:
    // `std::tm` counts years from 1900 and months from 0, so this is 2026-12-10 09:08:07, the text
    // the reopen test expects.
    std::optional<std::tm> LocalTimeNow() override {
        std::tm time{};
        time.tm_year = 126;
        time.tm_mon = 11;
        time.tm_mday = 10;
        time.tm_hour = 9;
        time.tm_min = 8;
        time.tm_sec = 7;
        return time;
    }
    std::string UserName() override { return "engineer"; }
};

// The camera reports its marker at 0, 0 and zero frames since detection on every call.
class StillCamera final : public CProbeVideoTrack {
public:
    void GetMarkerPosition(float& x, float& y) const override { x = y = 0.0F; }
    uint32_t GetFramesSinceDetected() const override { return 0; }
};

// Three points at 100, 101 and 102, with a setup command so the node has a pattern and frequency
// range for its texts.
std::unique_ptr<QTransportContainer> SpectrumStep() {
    auto* setup = new QSetupScanCommand();
    setup->SetProbeScanPattern(QProbeScanPattern(2, 3));
    setup->SetFrequencyRange(100.0F, 200.0F);
    auto* record = new QSpectralScan();
    record->SetPointCount(3);
    for (uint32_t i = 0; i < 3; ++i) {
        record->SetAmplitude(i, static_cast<int16_t>(100 + i));
    }
    auto step = std::make_unique<QTransportContainer>();
    step->SetSetupScanCommand(setup);
    step->SetSpectralScan(record);
    return step;
}

// Appends the value's bytes in host order with no padding; `Put<uint32_t>(b, 7)` adds four bytes,
// for example.
template <class T> void Put(std::vector<uint8_t>& bytes, T value) {
    uint8_t raw[sizeof(T)];
    std::memcpy(raw, &value, sizeof(T));
    bytes.insert(bytes.end(), raw, raw + sizeof(T));
}

// Two passes: the counting writer measures the record, then the array writer fills a buffer of
// exactly that size.
std::vector<uint8_t> WriteRecord(const QProjectSpectralScanRecord& record) {
    QCharCounterDataWriter counter;
    WriteSpectralScanRecord(counter, record);
    std::vector<uint8_t> bytes(counter.m_count);
    QCharArrayDataWriter writer(bytes.data(), counter.m_count);
    WriteSpectralScanRecord(writer, record);
    return bytes;
}

// Matches the block anywhere in the record, so the tests do not depend on its offset.
bool Contains(const std::vector<uint8_t>& haystack, const std::vector<uint8_t>& needle) {
    return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) != haystack.end();
}

class ReceivedScanSnapshotTest : public ::testing::Test {
protected:
    // `m_install` binds `m_source`, which is declared before it and so is already constructed.
    ReceivedScanSnapshotTest() : m_install(m_source) {}
    // Clears the acquirer so a camera set by one test does not reach the next.
    ~ReceivedScanSnapshotTest() override { SetProbeVideoTrackAcquirer({}); }

    // A new factory each time, all on the fixture's message thread and frame, so several nodes in
    // one test share them.
    std::unique_ptr<QNodeMediator> Make(uint16_t kind) {
        QNodeFactory factory(QFundamentalNodeMediator::MakeMaker(m_thread, &m_frame));
        std::unique_ptr<QNodeMediator> mediator =
            factory.CreateNodeWithMediator(nullptr, nullptr, kind, nullptr, false);
        mediator->SetKind(kind);
        return mediator;
    }

    // A live spectral scan listed with the node's options as they stand.
    CSpectralScanData* ListScan(QNodeMediator& mediator) {
        mediator.TakeTransportContainer(SpectrumStep(), false, nullptr, false);
        mediator.UpdateInformation(0);
        // The listed scan only appears once the message thread has delivered the node's messages.
        m_thread.Pump();
        // The ID output is not checked here.
        int32_t id = 0;
        return mediator.GetLastSpectralScanData(id);
    }

    FixedDescriptionSource m_source;
    ScopedScanDescriptionSourceInstall m_install;
    MessageThread m_thread;
    containertest::FakeMainFrame m_frame;
};

TEST_F(ReceivedScanSnapshotTest, TheOverlayPlacementIsStoredAsTheScanAreaBlockByteForByte) {
    struct Case {
        const char* name;
        uint8_t sourceKind;
        bool tracking;
        std::vector<uint8_t> block;
    };
    std::vector<Case> cases;
    {
        // Drawing: variant, overlay ID, show flag, placement A and B, rectangle a, b, c, d.
        std::vector<uint8_t> block;
        // 30 bytes: 1 + 4 + 1 + 4 + 4 + 4 x 4, matching the overlay values set below.
        Put<uint8_t>(block, 0);
        Put<uint32_t>(block, 7);
        Put<uint8_t>(block, 1);
        Put<float>(block, 1.5F);
        Put<float>(block, -2.25F);
        for (uint32_t word : {10U, 20U, 300U, 400U}) {
            Put<uint32_t>(block, word);
        }
        cases.push_back({"drawing", QOverlayOptions::kSourceDrawing, false, block});
    }
    {
        // Picture: variant, overlay ID, the four picture values, the picture integer, its flags.
        std::vector<uint8_t> block;
        // 28 bytes: 1 + 4 + 4 x 4 + 4 + 3 flag bytes; the drawing fields are left out.
        Put<uint8_t>(block, 1);
        Put<uint32_t>(block, 7);
        for (float value : {0.5F, 1.5F, 2.5F, 3.5F}) {
            Put<float>(block, value);
        }
        Put<uint32_t>(block, 99);
        block.insert(block.end(), {4, 5, 6});
        cases.push_back({"picture", QOverlayOptions::kSourcePicture, false, block});
    }
    {
        // Probe tracking: no placement, placement value A is 50.
        std::vector<uint8_t> block;
        // The same layout as a drawing, but A is 50, B is 0 and the rectangle is zero, although
        // the overlay's fields still hold 1.5, -2.25 and 10, 20, 300, 400.
        Put<uint8_t>(block, 0);
        Put<uint32_t>(block, 7);
        Put<uint8_t>(block, 1);
        Put<float>(block, 50.0F);
        Put<float>(block, 0.0F);
        for (int i = 0; i < 4; ++i) {
            Put<uint32_t>(block, 0);
        }
        cases.push_back({"tracking", QOverlayOptions::kSourceDrawing, true, block});
    }
    auto camera = std::make_shared<StillCamera>();
    // Every device path gets the same still camera, so starting tracking succeeds.
    SetProbeVideoTrackAcquirer([camera](const std::string&) { return camera; });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<QNodeMediator> mediator = Make(kTypeSpectralScanNode);
        QOverlayOptions* overlay = mediator->GetOverlayOptions();
        ASSERT_NE(overlay, nullptr);
        // Every field is set in every case, so the expected block shows which subset each source
        // kind stores.
        overlay->m_sourceKind = c.sourceKind;
        overlay->m_overlayId = 7;
        overlay->m_showFlag = 1;
        overlay->m_placementA = 1.5F;
        overlay->m_placementB = -2.25F;
        overlay->m_placement = {10, 20, 300, 400};
        const float pictureValues[4] = {0.5F, 1.5F, 2.5F, 3.5F};
        std::copy(pictureValues, pictureValues + 4, overlay->m_pictureValues);
        overlay->m_pictureInt = 99;
        overlay->m_pictureFlags[0] = 4;
        overlay->m_pictureFlags[1] = 5;
        overlay->m_pictureFlags[2] = 6;
        if (c.tracking) {
            // Tracking starts before the scan is listed, so the snapshot is taken while it is
            // active.
            ASSERT_TRUE(mediator->StartProbeVideoTrack("/dev/video0"));
        }
        CSpectralScanData* scan = ListScan(*mediator);
        ASSERT_NE(scan, nullptr);
        const std::vector<uint8_t> stored = WriteRecord(QMediatorProjectFileModel::MakeSpectralRecord(*scan));
        EXPECT_TRUE(Contains(stored, c.block));
    }
}

TEST_F(ReceivedScanSnapshotTest, ALiveScanSavedAndReopenedKeepsItsTextsAndSnapshot) {
    std::unique_ptr<QNodeMediator> mediator = Make(kTypeSpectralScanNode);
    // Values chosen to be distinguishable from defaults, each traced to a field of the listed or
    // reread scan below.
    mediator->GetOverlayOptions()->m_overlayId = 12;
    mediator->GetOverlayOptions()->m_placement = {1, 2, 3, 4};
    QAttenuatorOptions* attenuator = mediator->GetAttenuatorOptions();
    ASSERT_NE(attenuator, nullptr);
    attenuator->SetValue(12.5F);
    attenuator->m_byte1 = 1;
    attenuator->m_byte2 = 1;
    mediator->GetScanOptions()->SetMeasurePeaks(true);
    mediator->GetScanOptions()->SetPeakHold(true);
    mediator->GetScanOptions()->SetReferenceLevel(77.0F);
    QSpectralDisplayOptions* spectral = mediator->GetSpectralDisplayOptions();
    spectral->m_levelLow = 30.0F;
    spectral->m_levelHigh = 300.0F;
    spectral->m_markerLow = -20.0F;
    spectral->m_markerHigh = 80.0F;
    spectral->m_modeB = 0;
    spectral->m_modeC = 1;
    spectral->m_step = 6.5F;
    spectral->m_count = 15;
    mediator->GetSpatialDisplayOptions()->m_rangeLow = 150.0F;
    mediator->GetSpatialDisplayOptions()->m_rangeHigh = 900.0F;

    CSpectralScanData* live = ListScan(*mediator);
    ASSERT_NE(live, nullptr);
    // The view settings the listed scan starts with.
    EXPECT_EQ(live->m_FrequencyWindowLow, 30.0F);
    EXPECT_EQ(live->m_FrequencyWindowHigh, 300.0F);
    EXPECT_EQ(live->m_MarkerLow, -20.0F);
    EXPECT_EQ(live->m_MarkerHigh, 80.0F);
    EXPECT_EQ(live->m_FrequencyAutoByte, 0);
    EXPECT_EQ(live->m_LevelAutoByte, 1);
    EXPECT_EQ(live->m_SpatialRangeLow, 150.0F);
    EXPECT_EQ(live->m_SpatialRangeHigh, 900.0F);

    // Saved and read back into another node, as a project file does.
    const std::vector<uint8_t> bytes = WriteRecord(QMediatorProjectFileModel::MakeSpectralRecord(*live));
    QProjectSpectralScanRecord reread;
    QCharArrayDataReader reader(bytes.data(), static_cast<uint32_t>(bytes.size()));
    ReadSpectralScanRecord(reader, reread);
    std::unique_ptr<QNodeMediator> reopened = Make(kTypeSpectralScanNode);
    QMediatorProjectFileModel model;
    // The reread record goes through the project model into a node that never saw the packet, so
    // every text and setting must come from the bytes.
    model.AddSpectralScan(*reopened, std::move(reread));
    int32_t id = 0;
    CSpectralScanData* scan = reopened->GetLastSpectralScanData(id);
    ASSERT_NE(scan, nullptr);
    EXPECT_EQ(scan->m_DateText, "2026-12-10,  09:08:07");
    EXPECT_EQ(scan->m_UserText, "engineer");
    // The analyzer, module and scan-head texts only need to survive the round trip, whatever they
    // contain.
    EXPECT_EQ(scan->m_AnalyzerText, live->m_AnalyzerText);
    EXPECT_EQ(scan->m_ModuleText, live->m_ModuleText);
    EXPECT_EQ(scan->m_ScanHeadText, live->m_ScanHeadText);
    EXPECT_NE(scan->m_ScanHeadText.find(",  29 x 42"), std::string::npos);
    EXPECT_EQ(scan->m_ExtraText, "");
    // The whole scan area must match the live one; the two checks after it pin the overlay ID 12
    // and the fourth placement value 4.
    EXPECT_EQ(scan->m_ScanArea, live->m_ScanArea);
    EXPECT_EQ(scan->m_ScanArea.m_OverlayId, 12U);
    EXPECT_EQ(scan->m_ScanArea.m_Bottom, 4);
    // 12.5 is the attenuator value set above.
    EXPECT_EQ(scan->m_TailValue, 12.5F);
    EXPECT_EQ(scan->m_TailBytes, (std::array<uint8_t, 6>{1, 1, 1, 0, 0, 0}));
    // Peak hold and reference level come from the scan options set before the packet arrived.
    EXPECT_EQ(scan->m_PeakHold, 1);
    EXPECT_EQ(scan->m_ReferenceLevel, 77.0F);
}

TEST_F(ReceivedScanSnapshotTest, ARealTimeAnalysersScanReachesTheProjectFileByteForByte) {
    // Three 12-byte records as the data channel reads them: a fraction, a NaN with a payload and a
    // level beyond the 16-bit points' range, each with four words.
    std::vector<uint8_t> records;
    // Record i is a 4-byte level then four 16-bit words `10 * i + word`; the third record's words
    // are 20, 21, 22 and 23.
    const uint32_t levels[] = {0x42F6E666U /* 123.45 */, 0x7FC01234U, 0x46C35000U /* 25000 */};
    for (uint16_t i = 0; i < 3; ++i) {
        Put(records, levels[i]);
        for (uint16_t word = 0; word < 4; ++word) {
            Put(records, static_cast<uint16_t>(10 * i + word));
        }
    }
    // Three header bytes, then a point count of 3, then the 36 record bytes.
    std::vector<uint8_t> body{1, 0, 0};
    Put(body, uint32_t{3});
    body.insert(body.end(), records.begin(), records.end());
    auto* record = new QSpectralScan();
    QCharArrayDataReader bodyReader(body.data(), static_cast<uint32_t>(body.size()));
    record->ReadBody(bodyReader);
    auto step = std::make_unique<QTransportContainer>();
    auto* setup = new QSetupScanCommand();
    setup->SetProbeScanPattern(QProbeScanPattern(2, 3));
    setup->SetFrequencyRange(100.0F, 200.0F);
    step->SetSetupScanCommand(setup);
    step->SetSpectralScan(record);

    std::unique_ptr<QNodeMediator> mediator = Make(kTypeSpectralScanNode);
    mediator->TakeTransportContainer(std::move(step), false, nullptr, false);
    mediator->UpdateInformation(0);
    m_thread.Pump();
    int32_t id = 0;
    CSpectralScanData* live = mediator->GetLastSpectralScanData(id);
    ASSERT_NE(live, nullptr);
    // The text reported for this point format, and checked again after reopening.
    EXPECT_EQ(live->m_AnalyzerText, "think RF");
    EXPECT_EQ(live->GetPointFormat(), CSpectralScanData::kZeltPoints);
    ASSERT_EQ(live->GetFloatPoints().size(), 3U);
    // 22 is the third record's word at index 2 (10 x 2 + 2).
    EXPECT_EQ(live->GetFloatPoints()[2].m_SubRow, 22);

    const QProjectSpectralScanRecord stored = QMediatorProjectFileModel::MakeSpectralRecord(*live);
    EXPECT_TRUE(IsZeltFlag(stored.m_zeltFlag));
    // Compared as bytes, not floats, so the NaN's payload and the out-of-range level must be kept
    // exactly; a NaN would never compare equal as a float.
    EXPECT_EQ(stored.m_points, records);

    // Reopened and saved again: the same bytes.
    const std::vector<uint8_t> bytes = WriteRecord(stored);
    QProjectSpectralScanRecord reread;
    QCharArrayDataReader reader(bytes.data(), static_cast<uint32_t>(bytes.size()));
    ReadSpectralScanRecord(reader, reread);
    std::unique_ptr<QNodeMediator> reopened = Make(kTypeSpectralScanNode);
    QMediatorProjectFileModel model;
    model.AddSpectralScan(*reopened, std::move(reread));
    CSpectralScanData* scan = reopened->GetLastSpectralScanData(id);
    ASSERT_NE(scan, nullptr);
    EXPECT_EQ(scan->m_AnalyzerText, "think RF");
    EXPECT_EQ(QMediatorProjectFileModel::MakeSpectralRecord(*scan).m_points, records);
}

} // namespace
} // namespace orv
