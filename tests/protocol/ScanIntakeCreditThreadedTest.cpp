// The data channel hands the data worker one scan result at a time: with a result not yet listed it
// reads and hands on nothing more, whatever burst the engine wrote, until the result's ticket comes
// back; the hold ends when no worker is left to take the results and when the channel stops, but not
// when the run is being stopped. A queued Stop holds the channel, whatever the list took, until the
// engine answers it, the Stop is dropped, or its bound has passed.

#include "engine/CTransferPipe.h"
#include "platform/clock/FakeClock.h"
#include "protocol/QCommLayer.h"
#include "protocol/channels/QChannelThread.h"
#include "protocol/channels/thrdDataSocketThread.h"
#include "protocol/packets/QStopCommand.h"
#include "scandata/containers/QTransportContainer.h"
#include "scandata/scans/QHandHeldProbeScan.h"
#include "scandata/scans/QMeasuredFrequencyData.h"
#include "scandata/scans/QSpatialScan.h"
#include "scandata/scans/QSpectralScan.h"
#include "scandata/scans/QSpectralSpatialScanComponent.h"
#include "scandata/scans/QTerminator.h"
#include "tests/platform/support/Eventually.h"
#include "tests/platform/support/HangGuard.h"
#include "tests/protocol/support/CommLayerFakes.h"
#include "tests/protocol/support/PacketBytes.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <iostream>
#include <memory>
#include <thread>

namespace orv {
namespace {

using test::Eventually;
using namespace std::chrono_literals;
using packettest::Bytes;
using packettest::FrameOf;

// One kind of scan result: its frame, and whether a container carries it.
struct ResultKind {
    const char* name;
    std::function<Bytes()> frame;
    std::function<bool(const QTransportContainer&)> carries;
};

const ResultKind kResultKinds[] = {
    {"spectral sweep",
     [] {
         QSpectralScan sweep;
         sweep.SetPointCount(3);
         return FrameOf(sweep);
     },
     [](const QTransportContainer& c) { return c.GetSpectralScan() != nullptr; }},
    {"spatial frame",
     [] {
         QSpatialScan frame;
         frame.SetGridSize(1, 1);
         return FrameOf(frame);
     },
     [](const QTransportContainer& c) { return c.GetSpatialScan() != nullptr; }},
    {"spectral/spatial cell",
     [] {
         QSpectralSpatialScanComponent cell;
         cell.SetCell(0, 0, 0);
         cell.SetPointCount(3);
         return FrameOf(cell);
     },
     [](const QTransportContainer& c) { return c.GetSpectralSpatialScanComponent() != nullptr; }},
    {"hand-held reading",
     [] {
         QHandHeldProbeScan reading;
         reading.SetCell(0, 0);
         reading.SetPointCount(3);
         return FrameOf(reading);
     },
     [](const QTransportContainer& c) { return c.GetHandHeldProbeScan() != nullptr; }},
};

// The layer's data channel on a pipe the test writes as the engine would, with one data worker
// counted (the test takes its containers).
class ScanIntakeTest : public ::testing::Test {
protected:
    ScanIntakeTest() {
        layer->SetStateController(&controller);
        layer->SetMainFrame(&frame);
        layer->SetDataTransferPipe(&pipe);
        layer->ConnectDataChannel("127.0.0.1", 6006);
        EXPECT_TRUE(layer->StartDataChannel());
        layer->AddDataWorker();
    }
    ~ScanIntakeTest() override { layer.reset(); }

    void EngineWrites(const Bytes& frame) {
        ASSERT_TRUE(pipe.WriteWholeToClient(frame.data(), frame.size()));
    }
    QScanIntakeCredit& Credit() { return layer->GetIntakeCredit(); }
    // The channel hands on exactly `queued` containers and then holds for the `hold`-th time.
    bool HeldWith(std::size_t queued, uint64_t hold) {
        return Eventually([&] { return Credit().Holds() >= hold; }) &&
               layer->GetTransportQueueLength() == queued;
    }

    MessageThread ui;
    test::FakeController controller{ui};
    test::FakeMainFrame frame{ui};
    CTransferPipe pipe;
    std::unique_ptr<QCommLayer> layer = std::make_unique<QCommLayer>();
};

TEST_F(ScanIntakeTest, EachKindOfResultIsHandedOnOneAtATimeAndPeaksAndTheEndFollowFreely) {
    for (const ResultKind& kind : kResultKinds) {
        SCOPED_TRACE(kind.name);
        layer->ClearTransportQueue();
        const uint64_t holdsBefore = Credit().Holds();
        // A burst: three results, the last one's peaks and the end of the scan.
        for (int i = 0; i < 3; ++i) {
            EngineWrites(kind.frame());
        }
        EngineWrites(FrameOf(QMeasuredFrequencyData()));
        EngineWrites(FrameOf(QTerminator(0)));
        for (uint64_t result = 1; result <= 3; ++result) {
            ASSERT_TRUE(HeldWith(1, holdsBefore + result))
                << "result " << result << ": " << layer->GetTransportQueueLength() << " queued";
            std::unique_ptr<QTransportContainer> taken = layer->PopTransportContainer();
            ASSERT_NE(taken, nullptr);
            EXPECT_TRUE(kind.carries(*taken));
            EXPECT_EQ(Credit().Owed(), 1U) << "the container holds the result's ticket";
            taken.reset(); // listed: the ticket comes back
        }
        // Neither the peaks nor the end take a ticket.
        ASSERT_TRUE(Eventually([&] { return layer->GetTransportQueueLength() == 2; }));
        EXPECT_NE(layer->PopTransportContainer()->GetMeasuredFrequencyData(), nullptr);
        EXPECT_NE(layer->PopTransportContainer()->GetTerminator(), nullptr);
        EXPECT_EQ(Credit().Owed(), 0U);
    }
}

TEST_F(ScanIntakeTest, TheHoldEndsWithoutATakerAndOnTheChannelsStopButHoldsThroughTheRunsStop) {
    const Bytes sweep = kResultKinds[0].frame();
    EngineWrites(sweep);
    EngineWrites(sweep);
    ASSERT_TRUE(HeldWith(1, 1));

    // A run being stopped is still held to the list: let go, the channel would read the engine's pipe
    // empty before the Stop reached the engine, and the engine would measure one more sweep after it.
    controller.stopRequested.store(true);
    layer->PopTransportContainer().reset(); // the list took the first
    ASSERT_TRUE(HeldWith(1, 2)) << "the second is handed on alone, and held again";
    controller.stopRequested.store(false);

    // The data worker has ended: no one takes the results, the channel goes on.
    EngineWrites(sweep);
    layer->RemoveDataWorker();
    ASSERT_TRUE(Eventually([&] { return layer->GetTransportQueueLength() == 2; }));
    layer->AddDataWorker();

    // The channel's stop ends a hold (how soon, on the fake clock: ScanIntakeCreditStopHold).
    EngineWrites(sweep);
    ASSERT_TRUE(HeldWith(2, 3));
    layer->ResetChannels();
    EXPECT_EQ(layer->GetDataEndpoint().GetActiveCount(), 0);
    // Results dropped on their way give their tickets back.
    layer->ClearTransportQueue();
    EXPECT_EQ(Credit().Owed(), 0U);
}

// The user's Stop is queued while a result is in hand: the list taking it does not let the channel
// read or hand on the engine's next result until the engine has answered the Stop, for every kind of
// result; a Stop the controller drops (its scan had ended) lets the channel go on at once.
TEST_F(ScanIntakeTest, AQueuedStopHoldsEveryKindOfResultUntilTheEngineHasIt) {
    for (const ResultKind& kind : kResultKinds) {
        SCOPED_TRACE(kind.name);
        // What a previous row left queued goes, and its hold with it.
        layer->ClearCommandQueue();
        layer->ClearTransportQueue();
        ASSERT_FALSE(Credit().IsStopHoldInForce());
        const uint64_t holdsBefore = Credit().Holds();
        const uint64_t stopHoldsBefore = Credit().StopHolds();
        EngineWrites(kind.frame());
        EngineWrites(kind.frame());
        ASSERT_TRUE(HeldWith(1, holdsBefore + 1));

        // Queued, not yet served: on its way to the engine.
        layer->QueueCommand(QCommLayer::kStepStop, 1, 0);
        layer->PopTransportContainer().reset(); // the list took the first
        ASSERT_TRUE(Eventually([&] { return Credit().StopHolds() > stopHoldsBefore; }));
        EXPECT_EQ(layer->GetTransportQueueLength(), 0U) << "nothing handed on while the Stop is on its way";
        EXPECT_EQ(Credit().Owed(), 0U);

        // The engine's answer: it has the Stop, and what it sent before comes (at once rather than at
        // the hold's bound, 5 s after the Stop, on the fake clock: ScanIntakeCreditStopHold).
        const Bytes reply = FrameOf(QStopCommand());
        layer->HandleCommandReply(reply.data(), reply.size());
        ASSERT_TRUE(Eventually([&] { return layer->GetTransportQueueLength() == 1; }));
        EXPECT_TRUE(kind.carries(*layer->PopTransportContainer()));
    }

    // Served and dropped by the controller (it sends nothing): no answer will come, the hold ends.
    layer->ClearCommandQueue();
    const Bytes sweep = kResultKinds[0].frame();
    EngineWrites(sweep);
    EngineWrites(sweep);
    ASSERT_TRUE(Eventually([&] { return layer->GetTransportQueueLength() == 1; }));
    const std::size_t calls = controller.Calls().size();
    layer->QueueCommand(QCommLayer::kStepStop, 1, 0);
    layer->SignalCommandEvent();
    ASSERT_TRUE(controller.WaitForCalls(calls + 1));
    EXPECT_EQ(controller.Calls().back(), "SendStop 1");
    layer->PopTransportContainer().reset();
    EXPECT_TRUE(Eventually([&] { return layer->GetTransportQueueLength() == 1; }));
    EXPECT_FALSE(Credit().IsStopHoldInForce());
}

// A queued Stop the engine never answers holds the channel for 5 s from the Stop, no longer: the
// run's end comes on that channel.
TEST_F(ScanIntakeTest, AStopTheEngineNeverAnswersHoldsTheChannelFiveSecondsFromTheStop) {
    const Bytes sweep = kResultKinds[0].frame();
    EngineWrites(sweep);
    EngineWrites(sweep);
    ASSERT_TRUE(HeldWith(1, 1));
    const auto stopped = std::chrono::steady_clock::now();
    layer->QueueCommand(QCommLayer::kStepStop, 1, 0);
    layer->PopTransportContainer().reset(); // the list took the first
    ASSERT_TRUE(Eventually([&] { return layer->GetTransportQueueLength() == 1; }, orv::test::kHangGuard));
    const auto held = std::chrono::steady_clock::now() - stopped;
    std::cout << "a Stop with no answer held the channel "
              << std::chrono::duration_cast<std::chrono::milliseconds>(held).count() << " ms\n";
    // No longer than the bound: on the fake clock (ScanIntakeCreditStopHold).
    EXPECT_GE(held, 5s);
}

// A Stop the engine never answers holds the channel no longer than its bound, and its answer ends the
// hold at once; the time is the fake clock's.
TEST(ScanIntakeCreditStopHold, EndsAtTheEnginesAnswerOrAtItsBound) {
    FakeClock clock;
    ScopedClockInstall installed(clock);
    QScanIntakeCredit credit;
    const std::stop_token none;

    credit.BeginStopHold();
    EXPECT_TRUE(credit.WaitUntilReturned(nullptr, none));
    EXPECT_EQ(clock.TotalPaused(), 5s);
    EXPECT_EQ(credit.StopHolds(), 1U);
    EXPECT_FALSE(credit.IsStopHoldInForce());

    clock.ClearPauses();
    credit.BeginStopHold();
    clock.SetPauseHook([&](Clock::TimePoint) {
        if (clock.TotalPaused() >= std::chrono::seconds(1)) {
            credit.EndStopHold();
        }
    });
    EXPECT_TRUE(credit.WaitUntilReturned(nullptr, none));
    EXPECT_EQ(clock.TotalPaused(), std::chrono::seconds(1));
    clock.SetPauseHook({});

    // A ticket out holds as before; with no taker left only the Stop holds.
    credit.BeginStopHold();
    QScanIntakeCredit::Ticket ticket = credit.Take();
    clock.ClearPauses();
    EXPECT_TRUE(credit.WaitUntilReturned([] { return true; }, none));
    EXPECT_EQ(clock.TotalPaused(), 5s);
    EXPECT_EQ(credit.Holds(), 0U) << "a ticket no one will take back does not count as a hold";

    std::stop_source stopped;
    stopped.request_stop();
    credit.BeginStopHold();
    EXPECT_FALSE(credit.WaitUntilReturned(nullptr, stopped.get_token())) << "the channel's stop ends it";
}

} // namespace
} // namespace orv
