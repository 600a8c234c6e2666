// A client that stops reading the data pipe holds up only the scan thread's sends: the devices stay
// free for other threads between cells, and the scan's stop ends the wait for room, also in the middle
// of a frame, without the client ever reading part of one frame as another.

#include "engine/CDeviceManager.h"
#include "engine/CSocketDataEngine.h"
#include "engine/CTransferPipe.h"
#include "engine/RunScan.h"
#include "engine/ScanStopFlag.h"
#include "engine/SetupScan.h"
#include "engine/runners/ScanPackets.h"
#include "engine/runners/SpatialScan.h"
#include "tests/engine/support/RunnerRig.h"
#include "tests/engine/support/UntimedWaitClock.h"
#include "tests/platform/support/Eventually.h"
#include "tests/platform/support/HangGuard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <stop_token>
#include <vector>

namespace orv::test {
namespace {

using namespace std::chrono_literals;

TEST(ScanSendThreaded, AClientThatStopsReadingNeverHoldsTheDevicesAndTheStopEndsTheRunner) {
    SetupScan setup;
    ScanStopFlag stopFlag;
    setup.SetStopFlag(&stopFlag);
    CDeviceManager* devices = setup.CreateDeviceManager();
    DeviceJournal journal;
    devices->SetScannerMaker(eProbeType::NoScanner, [&journal] {
        return std::make_unique<ScriptedScanner>(eProbeType::NoScanner, journal);
    });
    ASSERT_TRUE(devices->ConnectScanner(eProbeType::NoScanner));
    std::atomic<int> sweeps{0};
    devices->SetAnalyzerFactory([&](int32_t) -> std::unique_ptr<CSpectrumAnalyzer> {
        auto analyzer = std::make_unique<ScriptedAnalyzer>(journal);
        analyzer->afterSweep = [&sweeps](int) { ++sweeps; };
        return analyzer;
    });
    devices->CreateAnalyzer(1);
    // An empty sweep mode takes the by-probes routine: one sweep per cell.
    setup.SetRows(4);
    setup.SetColumns(4);
    const std::vector<uint8_t> map(16, 1);
    setup.SetProbeCellMap(map.data(), 16);
    const std::vector<uint16_t> heights(16, 0);
    setup.SetCellValues(heights.data(), 16);

    // The client has read nothing: the pipe has room only for the first progress and two cells'.
    CTransferPipe pipe;
    const std::vector<uint8_t> unread(CTransferPipe::kQueueBytes - 3 * packet::kProgressFrameBytes, 0);
    ASSERT_TRUE(pipe.WriteWholeToClient(unread.data(), unread.size()));
    CSocketDataEngine data;
    data.SetChannel(&pipe);
    CEngineContext context;
    context.setup = &setup;
    context.stopFlag = &stopFlag;
    context.data = &data;
    stopFlag.BeginScan();
    SpatialScan runner(context);
    auto ran = std::async(std::launch::async, [&runner] { runner.RunScanStart(); });

    // The third cell's progress finds no room: the runner waits with the devices free.
    const auto deadline = std::chrono::steady_clock::now() + orv::test::kHangGuard;
    while (sweeps.load() < 3 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
    }
    ASSERT_EQ(sweeps.load(), 3);
    bool taken = false;
    while (!taken && std::chrono::steady_clock::now() < deadline) {
        taken = devices->TryReadAnalyzerTiming(1.0F).has_value();
    }
    EXPECT_TRUE(taken) << "another thread takes the devices while the runner waits";
    EXPECT_EQ(ran.wait_for(0s), std::future_status::timeout);
    EXPECT_EQ(sweeps.load(), 3) << "the runner waits for room, not for a cell";

    stopFlag.RequestStop();
    ASSERT_EQ(ran.wait_for(orv::test::kHangGuard), std::future_status::ready);
    EXPECT_EQ(runner.GetStatus(), 0U);
    EXPECT_EQ(pipe.ClientBoundFill(), CTransferPipe::kQueueBytes)
        << "no part of the waiting frame was written";
    data.Shutdown();
}

// A frame of more than two pieces: the pipe takes the first two, then the client reads no more. The
// scan's stop ends the wait for room at once; the frame's rest goes ahead of the next frame, so a
// client that reads again gets the frame whole and then the next one.
TEST(ScanSendThreaded, TheStopEndsASendTheClientLeftInTheMiddleOfAFrameAndTheFrameStaysWhole) {
    // The wait for room ends on the client's read or the stop only: the stop is judged by its effect.
    test::UntimedWaitClock untimed;
    const ScopedClockInstall install(untimed);
    ScanStopFlag stopFlag;
    stopFlag.BeginScan();
    CTransferPipe pipe;
    CSocketDataEngine data;
    data.SetChannel(&pipe);
    CEngineContext context;
    context.stopFlag = &stopFlag;
    context.data = &data;
    RunScan runner(context);

    const std::size_t bodyBytes = 2 * RunScan::kSendPieceBytes + 100000;
    std::vector<uint8_t> frame{0x2A, 0, 0, 0x69, 0};
    for (int shift = 0; shift < 32; shift += 8) {
        frame.push_back(static_cast<uint8_t>(bodyBytes >> shift));
    }
    for (std::size_t i = 0; i < bodyBytes; ++i) {
        frame.push_back(static_cast<uint8_t>(i * 7));
    }
    ASSERT_GT(frame.size(), CTransferPipe::kQueueBytes);
    auto sent = std::async(std::launch::async, [&] { return runner.SendPacket(frame.data(), frame.size()); });
    const auto deadline = std::chrono::steady_clock::now() + orv::test::kHangGuard;
    while (pipe.ClientBoundFill() < 2 * RunScan::kSendPieceBytes &&
           std::chrono::steady_clock::now() < deadline) {
        pipe.WaitForEngineBytes(10ms);
    }
    ASSERT_EQ(pipe.ClientBoundFill(), 2 * RunScan::kSendPieceBytes) << "two pieces went, the third waits";
    EXPECT_EQ(sent.wait_for(0s), std::future_status::timeout);

    stopFlag.RequestStop();
    ASSERT_EQ(sent.wait_for(orv::test::kHangGuard), std::future_status::ready)
        << "the stop ended the wait for room";
    EXPECT_FALSE(sent.get());
    EXPECT_EQ(data.GetUnfinishedBytes(), frame.size() - 2 * RunScan::kSendPieceBytes);

    // The client reads again; the next frame (a terminator) goes after the rest of the cut one.
    const std::vector<uint8_t> terminator = BuildTerminatorFrame(0);
    std::vector<uint8_t> received;
    auto next =
        std::async(std::launch::async, [&] { return data.Send(terminator.data(), terminator.size()); });
    std::vector<uint8_t> buffer(65536);
    while (received.size() < frame.size() + terminator.size() &&
           std::chrono::steady_clock::now() < deadline) {
        const std::size_t got = pipe.ReadFromEngine(buffer.data(), buffer.size());
        received.insert(received.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(got));
        if (got == 0) {
            pipe.WaitForEngineBytes(10ms);
        }
    }
    ASSERT_EQ(next.wait_for(orv::test::kHangGuard), std::future_status::ready);
    EXPECT_TRUE(next.get());
    std::vector<uint8_t> expected = frame;
    expected.insert(expected.end(), terminator.begin(), terminator.end());
    EXPECT_TRUE(received == expected) << received.size() << " bytes";
    EXPECT_EQ(data.GetUnfinishedBytes(), 0U);
    data.Shutdown();
}

// Every writer of the client-bound stream that hands a frame over as room comes: the client connects
// anew (begins a new session) while the frame waits for room. The writer gives up the frame and the
// new session holds nothing of it, so the new connection's first byte is a frame's.
TEST(ScanSendThreaded, AFrameBegunForOneConnectionNeverReachesTheNext) {
    const std::vector<uint8_t> frame = BuildTerminatorFrame(5);
    struct Writer {
        const char* name;
        std::function<bool(CTransferPipe&, CSocketDataEngine&)> write;
    };
    const std::vector<Writer> writers = {
        {"a command reply",
         [&frame](CTransferPipe& pipe, CSocketDataEngine&) {
             return pipe.WriteAllToClient(frame.data(), frame.size(), 1s, std::stop_token{});
         }},
        {"a data frame in pieces",
         [&frame](CTransferPipe&, CSocketDataEngine& data) {
             return data.Send(frame.data(), frame.size(), {}, DataFramePieces{4, 0ms});
         }},
    };
    for (const Writer& writer : writers) {
        SCOPED_TRACE(writer.name);
        CTransferPipe pipe;
        CSocketDataEngine data;
        data.SetChannel(&pipe);
        // Room for the frame's first four bytes only.
        const std::vector<uint8_t> unread(CTransferPipe::kQueueBytes - 4, 0);
        ASSERT_TRUE(pipe.WriteWholeToClient(unread.data(), unread.size()));
        auto written = std::async(std::launch::async, [&] { return writer.write(pipe, data); });
        test::Eventually([&] { return pipe.ClientBoundFill() == CTransferPipe::kQueueBytes; },
                         orv::test::kHangGuard);
        ASSERT_EQ(pipe.ClientBoundFill(), CTransferPipe::kQueueBytes) << "the frame began";
        pipe.BeginClientSession();
        ASSERT_EQ(written.wait_for(orv::test::kHangGuard), std::future_status::ready);
        EXPECT_FALSE(written.get());
        EXPECT_EQ(pipe.ClientBoundFill(), 0U);
        EXPECT_EQ(data.GetUnfinishedBytes(), 0U);
        // The next frame is the new session's first.
        ASSERT_TRUE(data.Send(frame.data(), frame.size()));
        std::vector<uint8_t> received(frame.size() + 1);
        EXPECT_EQ(pipe.ReadFromEngine(received.data(), received.size()), frame.size());
        received.resize(frame.size());
        EXPECT_EQ(received, frame);
        data.Shutdown();
    }
}

} // namespace
} // namespace orv::test
