// The per-scan data worker: it only polls while no data arrive, hands each container over once and
// in order, leaves queued containers to the layer when stopped, survives a failing hand-over and
// always ends with one scan-finished message.

#include "protocol/thScanThread.h"

#include "core/QDataReader.h"
#include "core/QDataWriter.h"
#include "core/QException.h"
#include "platform/clock/FakeClock.h"
#include "platform/sync/Event.h"
#include "platform/ui/ScriptedPrompt.h"
#include "project/nodes/QNodeMediator.h"
#include "protocol/QCommLayer.h"
#include "protocol/QUIBBStateController.h"
#include "scandata/containers/QScanContainer.h"
#include "scandata/containers/QTransportContainer.h"
#include "scandata/scans/QSpectralScan.h"
#include "tests/platform/support/Eventually.h"
#include "tests/platform/support/HangGuard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

namespace orv {
namespace {

using namespace std::chrono_literals;

// Records what the worker hands over; `onTake` decides the answer (or throws).
class RecordingMediator final : public QNodeMediator {
public:
    // The remaining overrides are inert: no scanning, no stored data, no compensation settings.
    void Detach() override {}
    bool IsScanning() override { return false; }
    bool IsBusy() override { return false; }
    bool HasScanData() override { return false; }
    bool GetCompensationSettings(QScanCompensationSettings& /*out*/) const override { return false; }
    int GetSpatialDisplayUnit() const override { return 0; }
    int GetSpectralDisplayUnit() const override { return 0; }
    uint32_t GetDataSize() override { return 0; }
    void WriteData(QDataWriter& /*writer*/) override {}
    void ReadData(QDataReader& /*reader*/) override {}

    // Each call takes the next zero-based index in call order. onTake decides the returned status;
    // without it, every hand-over returns 0.
    uint32_t TakeTransportContainer(std::unique_ptr<QTransportContainer> transport, bool /*mergeMaximum*/,
                                    int32_t* endValue, bool /*mergeAverage*/) override {
        // The index is taken before onTake runs, so a call that throws is still counted.
        const int index = m_taken.fetch_add(1);
        return onTake ? onTake(index, *transport, endValue) : 0U;
    }
    // Recorded under the lock because the test thread reads Calls while records may still be
    // added.
    void UpdateInformation(uint32_t flags) override {
        std::lock_guard<std::mutex> lock(m_lock);
        m_calls.push_back("Update " + std::to_string(flags));
    }
    void PostNotification(uint16_t kind) override {
        std::lock_guard<std::mutex> lock(m_lock);
        m_calls.push_back("Notify " + std::to_string(kind));
    }
    std::vector<std::string> Calls() const {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_calls;
    }
    int Taken() const { return m_taken.load(); }

    // Set before Start; the worker calls it on its own thread, so what it captures must outlive
    // the worker.
    std::function<uint32_t(int, QTransportContainer&, int32_t*)> onTake;

private:
    mutable std::mutex m_lock;
    std::vector<std::string> m_calls;
    std::atomic<int> m_taken{0};
};

// Counts the controller's scan-finished and scan-error messages.
class CountingController final : public QUIBBStateController {
public:
    using QUIBBStateController::QUIBBStateController;
    // Atomic because the test reads it while the message thread may raise it.
    std::atomic<int> finished{0};

protected:
    // Counted only; each test expects at most one scan-finished message.
    void ScanFinished() override { finished.fetch_add(1); }
};

class WorkerTest : public ::testing::Test {
protected:
    // Each empty spectral scan dispatched to the layer becomes one container for the worker.
    void Queue(int count) {
        for (int i = 0; i < count; ++i) {
            layer.DispatchDataPacket(std::make_unique<QSpectralScan>());
        }
    }
    // Pumps the message thread in 2 ms slices, so messages bound for the controller are handled,
    // until the condition holds. Returns false once kHangGuard has passed.
    bool PumpUntil(const std::function<bool()>& condition) {
        const auto deadline = std::chrono::steady_clock::now() + orv::test::kHangGuard;
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            ui.PumpFor(2ms);
        }
        return true;
    }

    // Installed for the fixture's lifetime, the scripted prompt receives the message boxes the run
    // raises.
    std::shared_ptr<ScriptedPrompt> prompt = std::make_shared<ScriptedPrompt>();
    ScopedPromptInstall promptInstall{prompt};
    // Members are built in this order and destroyed in reverse; the worker each test builds is
    // destroyed before them.
    MessageThread ui;
    CountingController controller{ui};
    QCommLayer layer;
    RecordingMediator mediator;
};

TEST(WorkerPolls, WithoutDataTheWorkerOnlyPollsEveryTwentyMilliseconds) {
    // The clock goes in before any thread that uses it starts.
    FakeClock clock;
    ScopedClockInstall install(clock);
    MessageThread ui;
    CountingController controller{ui};
    QCommLayer layer;
    RecordingMediator mediator;
    // No packet is queued, so each wake can only be a poll that timed out or the stop.
    auto owned = std::make_unique<thScanThread>(1, layer.GetDataEvent(), controller, layer, mediator);
    ASSERT_TRUE(owned->Start());
    const auto deadline = std::chrono::steady_clock::now() + orv::test::kHangGuard;
    // Yields until 50 wakes or the deadline.
    while (owned->GetWakeCount() < 50 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
    }
    // The stop may wake the worker once more, which is why wakes may exceed the timed-out polls by
    // one.
    owned->RequestStop();
    // The scan-finished message reaches the controller only while the message thread is pumped.
    while (controller.finished.load() == 0 && std::chrono::steady_clock::now() < deadline) {
        ui.PumpFor(1ms);
    }
    const uint64_t wakes = owned->GetWakeCount();
    owned.reset();
    // Every wake was a poll that ran out (the layer's own worker pauses on the same clock).
    const std::vector<Clock::Duration> pauses = clock.Pauses();
    // Pauses of exactly kPollPeriod are counted as the worker's polls.
    const auto polls20 = static_cast<uint64_t>(
        std::count(pauses.begin(), pauses.end(),
                   std::chrono::duration_cast<Clock::Duration>(thScanThread::kPollPeriod)));
    EXPECT_GE(polls20, 49U);
    EXPECT_GE(wakes, polls20);
    EXPECT_LE(wakes, polls20 + 1);
    // With no data, nothing is handed over and the mediator hears nothing.
    EXPECT_EQ(mediator.Taken(), 0);
    EXPECT_TRUE(mediator.Calls().empty());
    // Draining once more must not bring a second scan-finished message.
    ui.PumpFor(0ms);
    EXPECT_EQ(controller.finished.load(), 1);
}

TEST(WorkerDrains, ABurstGoesOverOnTheWakeOfItsDataEvent) {
    FakeClock clock;
    ScopedClockInstall install(clock);
    MessageThread ui;
    CountingController controller{ui};
    QCommLayer layer;
    RecordingMediator mediator;
    // All 50 packets are queued before the worker exists, so its data event is already set when it
    // starts.
    for (int i = 0; i < 50; ++i) {
        layer.DispatchDataPacket(std::make_unique<QSpectralScan>());
    }
    // Atomic so the worker thread sees the pointer stored before Start.
    std::atomic<thScanThread*> running{nullptr};
    std::vector<uint64_t> wakes(50, 0);
    std::atomic<int> recorded{0};
    mediator.onTake = [&](int index, QTransportContainer&, int32_t*) -> uint32_t {
        // Stores the worker's wake count at each hand-over, one slot per index.
        wakes[static_cast<std::size_t>(index)] = running.load()->GetWakeCount();
        recorded.fetch_add(1);
        return 0U;
    };
    thScanThread worker(1, layer.GetDataEvent(), controller, layer, mediator);
    running.store(&worker);
    ASSERT_TRUE(worker.Start());
    test::Eventually([&] { return recorded.load() >= 50; });
    ASSERT_EQ(recorded.load(), 50);
    // All on the first wake, none a poll later.
    EXPECT_EQ(wakes, std::vector<uint64_t>(50, 1U));
}

TEST_F(WorkerTest, EachContainerIsHandedOverOnceAndInOrderWithTheNewSetupBit) {
    std::vector<int> order;
    mediator.onTake = [&](int index, QTransportContainer& transport, int32_t*) -> uint32_t {
        EXPECT_NE(transport.GetSpectralScan(), nullptr);
        order.push_back(index);
        // Only the first container reports a new set-up.
        return index == 0 ? QScanContainer::kStatusNewSetup : 0U;
    };
    thScanThread worker(1, layer.GetDataEvent(), controller, layer, mediator);
    ASSERT_TRUE(worker.Start());
    Queue(5);
    ASSERT_TRUE(PumpUntil([&] { return mediator.Taken() == 5; }));
    // Two mediator calls per container, the Update first: its flags are 2 after the new-set-up
    // status and 0 after a plain one.
    ASSERT_TRUE(PumpUntil([&] { return mediator.Calls().size() == 10; }));
    EXPECT_EQ(mediator.Calls()[0], "Update 2");
    EXPECT_EQ(mediator.Calls()[2], "Update 0");
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
    // The worker still runs, so no scan-finished message yet.
    EXPECT_EQ(controller.finished.load(), 0);
}

TEST_F(WorkerTest, TheEndRecordReportsItsCodeAndAStopLeavesTheRestQueued) {
    mediator.onTake = [&](int, QTransportContainer&, int32_t* endValue) -> uint32_t {
        *endValue = 0;
        return QScanContainer::kStatusEnded;
    };
    auto worker = std::make_unique<thScanThread>(1, layer.GetDataEvent(), controller, layer, mediator);
    ASSERT_TRUE(worker->Start());
    Queue(1);
    ASSERT_TRUE(PumpUntil([&] { return mediator.Taken() == 1; }));
    // The scan-error message with code 0 is the normal end: state 13, nothing shown.
    ASSERT_TRUE(PumpUntil([&] { return controller.GetState() == QUIBBStateController::kScanError; }));
    EXPECT_TRUE(prompt->Texts().empty());
    // A normal end leaves no scan error on the mediator.
    EXPECT_FALSE(mediator.HasScanError());

    worker->RequestStop();
    ASSERT_TRUE(PumpUntil([&] { return controller.finished.load() == 1; }));
    // Packets queued after the stop stay in the layer's transport queue; the worker hands over
    // none of them.
    Queue(3);
    worker.reset();
    EXPECT_EQ(layer.GetTransportQueueLength(), 3U);
    ui.PumpFor(0ms);
    EXPECT_EQ(controller.finished.load(), 1);
    EXPECT_EQ(mediator.Taken(), 1);
}

// The damaged record's box stays up (nobody answers it) while the worker hands over the next record.
TEST_F(WorkerTest, AFailingHandOverDoesNotStopTheNext) {
    // Keeps every box unanswered, so it stays up while the worker goes on.
    prompt->ScriptHold();
    mediator.onTake = [&](int index, QTransportContainer&, int32_t*) -> uint32_t {
        if (index == 0) {
            // The first hand-over fails with an allocation failure, the second with a message
            // text.
            throw std::bad_alloc();
        }
        if (index == 1) {
            throw QException("The record is damaged.");
        }
        return 0U;
    };
    thScanThread worker(1, layer.GetDataEvent(), controller, layer, mediator);
    ASSERT_TRUE(worker.Start());
    Queue(3);
    // All three were taken, but only the third, which returned normally, led to mediator calls.
    ASSERT_TRUE(PumpUntil([&] { return mediator.Taken() == 3 && mediator.Calls().size() == 2; }));
    EXPECT_TRUE(worker.HasError());
    // Only one box is raised, for the damaged record; the allocation failure raises none.
    ASSERT_TRUE(test::Eventually([&] { return prompt->Requests().size() == 1; }));
    EXPECT_EQ(layer.GetPrompts().BoxesUp(), 1U) << "the box is still up";
    EXPECT_EQ(prompt->Requests()[0].text, "The record is damaged.");
    EXPECT_EQ(prompt->Requests()[0].caption, "Error Processing New Scan Data");
}

TEST_F(WorkerTest, StoppingDuringAHandOverEndsWithinItsBound) {
    // entered tells the test the worker is inside the first hand-over; release lets it leave.
    std::promise<void> entered;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    mediator.onTake = [&](int index, QTransportContainer&, int32_t*) -> uint32_t {
        if (index == 0) {
            entered.set_value();
            released.wait();
        }
        return 0U;
    };
    auto worker = std::make_unique<thScanThread>(1, layer.GetDataEvent(), controller, layer, mediator);
    ASSERT_TRUE(worker->Start());
    Queue(2);
    entered.get_future().wait();
    // Wakes the worker while it is blocked in the hand-over.
    worker->SignalEvent();
    // The release comes from another thread while reset waits for the worker to end, so the
    // blocked hand-over can finish.
    std::thread releaser([&] { release.set_value(); });
    worker.reset();
    releaser.join();
    // The second queued container is never handed over; the worker stops after the blocked one.
    EXPECT_EQ(mediator.Taken(), 1);
    ui.PumpFor(0ms);
    // Exactly one scan-finished message, even with a stop during a hand-over.
    EXPECT_EQ(controller.finished.load(), 1);
}

} // namespace
} // namespace orv
