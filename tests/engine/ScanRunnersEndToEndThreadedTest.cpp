// Scans from end to end through the running engine, as the program started with "-NoSA" runs them:
// the placeholder analyser (driver 900) and the no-scanner driver, command frames into the command
// pipe, and every data frame read back from the data pipe by the client's own readers.

#include "analyzers/AnalyzerSwitches.h"
#include "core/NoScannerFallback.h"
#include "engine/CDeviceManager.h"
#include "engine/CEngineObjects.h"
#include "engine/SetupScan.h"
#include "engine/runners/HandHeldProbeScan.h"
#include "platform/msg/MessageTarget.h"
#include "scandata/scans/QHandHeldProbeScan.h"
#include "scandata/scans/QScanProgressIndicator.h"
#include "scandata/scans/QSpatialScan.h"
#include "scandata/scans/QSpectralScan.h"
#include "scandata/scans/QSpectralSpatialScanComponent.h"
#include "scandata/scans/QTerminator.h"
#include "tests/engine/support/EngineLinkFixture.h"
#include "tests/engine/support/EngineTestScopes.h"
#include "tests/engine/support/PacketReadBack.h"
#include "tests/engine/support/ProbeRequestTarget.h"
#include "tests/platform/support/HangGuard.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orv::test {
namespace {

using namespace std::chrono_literals;

// Field offsets after the grids of the set-up body.
constexpr std::size_t kScanOption = 4;
constexpr std::size_t kMeasurePeaks = 49;
// The reply's 32-bit failure code is 0 when the set-up is taken and 700 when one arrives while a
// scan runs.
constexpr std::size_t kFailureCode = 60;
constexpr std::size_t kScanLevel = 87;
// Unlike the others, this offset counts from the body's start. StartEngine zeroes the six bytes
// here so that no cell of the 2 x 3 grid is active.
constexpr std::size_t kMapOffset = 6;

// Reads a data frame with the client's reader of its kind; throws on a frame it cannot take.
void ReadWithClientReader(const ReplyFrame& frame) {
    // Frame puts the header back on the body, so the reader parses a whole frame.
    const Bytes whole = Frame(frame.id, frame.body);
    switch (frame.id) {
    case 99:
        ReadBack<QSpectralScan>(whole);
        break;
    case 100:
        ReadBack<QSpatialScan>(whole);
        break;
    case 101:
        ReadBack<QSpectralSpatialScanComponent>(whole);
        break;
    case 103:
        ReadBack<QTerminator>(whole);
        break;
    case 105:
        ReadBack<QScanProgressIndicator>(whole);
        break;
    case 112:
        ReadBack<QHandHeldProbeScan>(whole);
        break;
    // An unknown id fails the test but throws nothing, so the remaining frames are still read.
    default:
        ADD_FAILURE() << "unexpected data frame " << frame.id;
    }
}

class ScanRunnersEndToEnd : public ::testing::Test {
protected:
    ScanRunnersEndToEnd() {
        // Both are in place before StartEngine builds any engine.
        SetNoAnalyzerSwitch(true);
        ResetNoScannerFallback();
    }
    ~ScanRunnersEndToEnd() override {
        // The engine goes first, while the switch it was built under still holds; only then are
        // the switch and fallback restored for the next test.
        m_objects.reset();
        ResetNoScannerFallback();
        SetNoAnalyzerSwitch(false);
    }

    // The engine with the placeholder analyser and the no-scanner driver, set up for the scan type
    // on a 2 x 3 grid whose cells (0, 0), (0, 2) and (1, 1) are active (none without `active`).
    void StartEngine(uint16_t scanType, uint8_t level = 0, MessageTarget* mainFrame = nullptr,
                     bool active = true) {
        CEngineStartup startup;
        startup.mainFrame = mainFrame;
        m_objects = std::make_unique<CEngineObjects>(std::move(startup));
        SetupScan& setup = m_objects->GetSetupScan();
        CDeviceManager* manager = setup.GetDeviceManager();
        ASSERT_NE(manager, nullptr);
        // Clears the maker for each of the three scanner types, leaving the no-scanner driver as
        // the one connected below.
        for (const eProbeType type :
             {eProbeType::UsbScannerBoard, eProbeType::RobotArm, eProbeType::ExternalAdapter}) {
            manager->SetScannerMaker(type, nullptr);
        }
        ASSERT_TRUE(setup.ConnectAnalyzer());
        ASSERT_TRUE(setup.ConnectScanner(eProbeType::NoScanner));
        CTransferPipe& pipe = m_objects->GetCommandPipe();
        // Waiting for this command's single reply keeps that reply from being mistaken for the
        // set-up's.
        WriteAll(pipe, Frame(4, Bytes{0x84, 0x03, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
        ASSERT_EQ(WaitForFrames(pipe, 1, orv::test::kHangGuard, m_commandPending).size(), 1U);

        Bytes body = SetupBody({.scanType = scanType});
        const std::size_t tail = SetupTail(2, 3);
        // Turns scan option and peak measuring off and sets the level as given; the reply's
        // failure code is read at the same tail offset.
        body[tail + kScanOption] = 0;
        body[tail + kMeasurePeaks] = 0;
        body[tail + kScanLevel] = level;
        if (!active) {
            std::fill(body.begin() + kMapOffset, body.begin() + kMapOffset + 6, uint8_t{0});
        }
        WriteAll(pipe, Frame(1, body));
        std::vector<ReplyFrame> frames;
        // Other frames may come before the set-up reply, so replies are gathered until the last
        // one has id 1. An empty read within the hang guard fails the test.
        while (frames.empty() || frames.back().id != 1) {
            std::vector<ReplyFrame> more = WaitForFrames(pipe, 1, orv::test::kHangGuard, m_commandPending);
            ASSERT_FALSE(more.empty());
            frames.insert(frames.end(), more.begin(), more.end());
        }
        ASSERT_EQ(ValueAt<uint32_t>(frames.back().body, tail + kFailureCode), 0U);
    }

    void Go(uint8_t goMode) {
        // Frame type 2 carries the go mode: 0 for one run, 1 to repeat until a stop. The engine
        // answers with one id-2 frame.
        WriteAll(m_objects->GetCommandPipe(), Frame(2, Bytes{goMode}));
        const std::vector<ReplyFrame> reply =
            WaitForFrames(m_objects->GetCommandPipe(), 1, orv::test::kHangGuard, m_commandPending);
        ASSERT_EQ(reply.size(), 1U);
        EXPECT_EQ(reply[0].id, 2);
    }

    // Data frames up to and with the terminator (bounded); `whileWaiting` runs between reads.
    std::vector<ReplyFrame>
    DataUntilTerminator(const std::function<void(const std::vector<ReplyFrame>&)>& whileWaiting = {}) {
        std::vector<ReplyFrame> frames;
        // The deadline bounds the loop. If it passes with no terminator, the frames so far are
        // returned and ExpectEndedCleanly fails on the last id.
        const auto deadline = std::chrono::steady_clock::now() + orv::test::kHangGuard;
        while ((frames.empty() || frames.back().id != 103) && std::chrono::steady_clock::now() < deadline) {
            std::vector<ReplyFrame> more = ReadFrames(m_objects->GetDataPipe(), m_dataPending);
            frames.insert(frames.end(), more.begin(), more.end());
            // The callback runs after every read, empty ones included, so a test can send a stop
            // or pump the main frame between reads.
            if (whileWaiting) {
                whileWaiting(frames);
            }
            // Only an empty read waits, for up to 10 ms of engine bytes, so a busy pipe is drained
            // without pause.
            if (more.empty()) {
                m_objects->GetDataPipe().WaitForEngineBytes(10ms);
            }
        }
        // Every frame passes through its client reader, which throws on one it cannot take.
        for (const ReplyFrame& frame : frames) {
            ReadWithClientReader(frame);
        }
        return frames;
    }

    static std::vector<uint16_t> Ids(const std::vector<ReplyFrame>& frames) {
        std::vector<uint16_t> ids;
        for (const ReplyFrame& frame : frames) {
            ids.push_back(frame.id);
        }
        return ids;
    }

    // `reason`: what the terminator carries after the status for the box to tell (none: nothing).
    void ExpectEndedCleanly(const std::vector<ReplyFrame>& frames, uint32_t status,
                            const std::string& reason = {}) {
        ASSERT_FALSE(frames.empty());
        EXPECT_EQ(frames.back().id, 103);
        // The terminator body is the status as a little-endian 32-bit word, then, if there is a
        // reason, its 16-bit length and its text. For example, 700 with the 60-character spatial
        // reason gives BC 02 00 00 3C 00 followed by the text.
        Bytes body = LittleEndian32(status);
        if (!reason.empty()) {
            body.push_back(static_cast<uint8_t>(reason.size() & 0xFF));
            body.push_back(static_cast<uint8_t>(reason.size() >> 8));
            body.insert(body.end(), reason.begin(), reason.end());
        }
        EXPECT_EQ(frames.back().body, body);
        // The terminator alone does not show the run ended; the command engine must also report
        // the scan's end, with stop request and acknowledgement both back at 0.
        ASSERT_TRUE(m_objects->GetCommandEngine().WaitForScanEnd(orv::test::kHangGuard));
        EXPECT_EQ(m_objects->GetStopFlag().GetStopRequest(), 0);
        EXPECT_EQ(m_objects->GetStopFlag().GetStopAcknowledged(), 0);
    }

    TemporaryUserDataFolder m_folder{"orv-runners-e2e"};
    ScopedEnvironment m_libraries{"ORV_VISA_LIBRARIES", ""};
    ScopedEnvironment m_resources{"ORV_VISA_RESOURCES", ""};
    std::unique_ptr<CEngineObjects> m_objects;
    Bytes m_commandPending;
    Bytes m_dataPending;
};

TEST_F(ScanRunnersEndToEnd, ASpectralScanSendsProgressPerCellOneSpectrumAndTerminatorZero) {
    StartEngine(99);
    // Set to 1 beforehand, so the 0 expected at the end comes from the run and not from the
    // starting value.
    m_objects->GetStopFlag().SetStopAcknowledged(1);
    Go(0);
    const std::vector<ReplyFrame> frames = DataUntilTerminator();
    // One progress frame per active cell (three of them), then the single spectrum and the
    // terminator.
    EXPECT_EQ(Ids(frames), (std::vector<uint16_t>{105, 105, 105, 99, 103}));
    // As many points as the set-up brought the analyser to.
    EXPECT_EQ(ReadBack<QSpectralScan>(Frame(99, frames[3].body))->GetPointCount(),
              m_objects->GetSetupScan().GetNumberOfFrequencyBuckets());
    ExpectEndedCleanly(frames, 0);
}

TEST_F(ScanRunnersEndToEnd, AContinuousSpectralScanRepeatsUntilStopped) {
    StartEngine(99);
    Go(1);
    bool stopSent = false;
    const std::vector<ReplyFrame> frames = DataUntilTerminator([&](const std::vector<ReplyFrame>& sofar) {
        const auto spectra =
            std::count_if(sofar.begin(), sofar.end(), [](const ReplyFrame& f) { return f.id == 99; });
        // Frame type 3 is the stop, and stopSent keeps it to one send. Reading continues to the
        // terminator, and more spectra may arrive first, hence the at-least check below.
        if (spectra >= 3 && !stopSent) {
            WriteAll(m_objects->GetCommandPipe(), Frame(3));
            stopSent = true;
        }
    });
    EXPECT_GE(std::count_if(frames.begin(), frames.end(), [](const ReplyFrame& f) { return f.id == 99; }), 3);
    ExpectEndedCleanly(frames, 0);
}

TEST_F(ScanRunnersEndToEnd, AContinuousSpectralScanWithNoActiveCellSendsOneSpectrumAndEnds) {
    // With the map zeroed, no progress frame comes, and the repeating run ends after one spectrum
    // with status 0.
    StartEngine(99, 0, nullptr, false);
    Go(1);
    const std::vector<ReplyFrame> frames = DataUntilTerminator();
    EXPECT_EQ(Ids(frames), (std::vector<uint16_t>{99, 103}));
    ExpectEndedCleanly(frames, 0);
}

TEST_F(ScanRunnersEndToEnd, ASetUpDuringAScanIsRefusedAndTheRunKeepsItsGridAndSpan) {
    StartEngine(99);
    const uint32_t points = m_objects->GetSetupScan().GetNumberOfFrequencyBuckets();
    Go(1);
    CTransferPipe& commands = m_objects->GetCommandPipe();
    std::size_t spectraAtSetUp = 0;
    bool stopSent = false;
    const std::vector<ReplyFrame> frames = DataUntilTerminator([&](const std::vector<ReplyFrame>& sofar) {
        const auto spectra = static_cast<std::size_t>(
            std::count_if(sofar.begin(), sofar.end(), [](const ReplyFrame& f) { return f.id == 99; }));
        if (spectra >= 1 && spectraAtSetUp == 0) {
            spectraAtSetUp = spectra;
            // A 3 x 3 grid over another span.
            Bytes body =
                SetupBody({.scanType = 99, .rows = 3, .columns = 3, .rowsAgain = 3, .columnsAgain = 3});
            WriteAll(commands, Frame(1, body));
            const std::vector<ReplyFrame> reply =
                WaitForFrames(commands, 1, orv::test::kHangGuard, m_commandPending);
            ASSERT_EQ(reply.size(), 1U);
            ASSERT_EQ(reply[0].id, 1);
            // The refused set-up's reply still describes the running grid: rows 2 and columns 3,
            // and failure code 700 at the 2 x 3 tail offset, not the 3 x 3 one.
            EXPECT_EQ(ValueAt<int16_t>(reply[0].body, 2), 2);
            EXPECT_EQ(ValueAt<int16_t>(reply[0].body, 4), 3);
            EXPECT_EQ(ValueAt<uint32_t>(reply[0].body, SetupTail(2, 3) + kFailureCode), 700U);
        }
        // Two more spectra after the refused set-up show the run went on before the stop is sent.
        if (spectra >= spectraAtSetUp + 2 && spectraAtSetUp != 0 && !stopSent) {
            WriteAll(commands, Frame(3));
            stopSent = true;
        }
    });
    ASSERT_TRUE(stopSent);
    // The set-up kept 2 rows. Each progress frame counts 3 active cells at body offset 11, and
    // each spectrum keeps the original point count.
    EXPECT_EQ(m_objects->GetSetupScan().GetRows(), 2);
    for (const ReplyFrame& frame : frames) {
        if (frame.id == 105) {
            EXPECT_EQ(ValueAt<uint16_t>(frame.body, 11), 3U) << "the run's active cells";
        } else if (frame.id == 99) {
            EXPECT_EQ(ReadBack<QSpectralScan>(Frame(99, frame.body))->GetPointCount(), points);
        }
    }
    ExpectEndedCleanly(frames, 0);
}

TEST_F(ScanRunnersEndToEnd, ASpectralSpatialScanSendsProgressAndAComponentPerCell) {
    StartEngine(101);
    Go(0);
    const std::vector<ReplyFrame> frames = DataUntilTerminator();
    // Progress and component frames alternate for each active cell; frames[5] is the third
    // component, for cell (1, 1).
    EXPECT_EQ(Ids(frames), (std::vector<uint16_t>{105, 101, 105, 101, 105, 101, 103}));
    const auto component = ReadBack<QSpectralSpatialScanComponent>(Frame(101, frames[5].body));
    EXPECT_EQ(component->GetRow(), 1);
    EXPECT_EQ(component->GetColumn(), 1);
    EXPECT_EQ(component->GetAmplitudes().size(), m_objects->GetSetupScan().GetNumberOfFrequencyBuckets());
    ExpectEndedCleanly(frames, 0);
}

TEST_F(ScanRunnersEndToEnd, AGuidedHandHeldScanMeasuresSkipsAndStopsAsTheMainFrameAnswers) {
    MessageThread frameThread;
    ProbeRequestTarget frame(frameThread);
    // The main frame answers the three cells in turn: measure (0, 0), skip (0, 2), stop at (1, 1).
    // So only one reading comes, for (0, 0), with one progress frame before it.
    frame.goAheads = {HandHeldProbeScan::kMeasureCell, HandHeldProbeScan::kSkipCell,
                      HandHeldProbeScan::kStopScan};
    StartEngine(112, 0, &frame);
    Go(0);
    // This thread is the main frame's: it answers the requests while it waits for the data.
    const std::vector<ReplyFrame> frames =
        DataUntilTerminator([&](const std::vector<ReplyFrame>&) { frameThread.PumpFor(1ms); });
    EXPECT_EQ(Ids(frames), (std::vector<uint16_t>{105, 112, 103}));
    EXPECT_EQ(frame.cellRequests, (std::vector<std::pair<int64_t, int64_t>>{{0, 0}, {0, 2}, {1, 1}}));
    const auto reading = ReadBack<QHandHeldProbeScan>(Frame(112, frames[1].body));
    EXPECT_EQ(reading->GetRow(), 0);
    EXPECT_EQ(reading->GetColumn(), 0);
    ExpectEndedCleanly(frames, 0);
    // The engine is torn down here, while frame and frameThread still exist. The test body's
    // locals are destroyed before the fixture's destructor runs, so leaving the reset to the
    // destructor would let the engine outlive them.
    m_objects.reset();
}

TEST_F(ScanRunnersEndToEnd, ASpatialScanWithThePlaceholderEndsWith700) {
    StartEngine(100);
    Go(0);
    const std::vector<ReplyFrame> frames = DataUntilTerminator();
    // With the placeholder, reading scan data fails, so no progress or data frame comes, only the
    // terminator with status 700 and the failing step as its reason.
    EXPECT_EQ(Ids(frames), (std::vector<uint16_t>{103}));
    // The step that failed is the reason the run's box gives.
    ExpectEndedCleanly(frames, 700, "SpatialScan::RunScanStart() --- Failed in reading scan data.");
}

} // namespace
} // namespace orv::test
