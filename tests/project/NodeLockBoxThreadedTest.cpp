/*
 * Checks that message boxes asked for while a scan lock is held only appear once the lock is free.
 * In the first test a worker holds the node lock while it ingests two cell steps with wrong point
 * counts. Meanwhile the user-interface thread blocks on the same lock and signals OrderingPrompt
 * as soon as it gets it. The prompt records, for each box, whether that signal arrived, which can
 * only happen after the worker let go. The second test drives QDeferredPrompts directly under a
 * QMutex, including discarding a queued box.
 */
#include "core/QDeferredPrompts.h"
#include "core/QMutex.h"
#include "core/QProbeScanPattern.h"
#include "core/TypeIds.h"
#include "platform/ui/Prompt.h"
#include "platform/ui/ScriptedPrompt.h"
#include "project/nodes/QNode.h"
#include "scandata/containers/QSpectralSpatialScanContainer.h"
#include "scandata/containers/QTransportContainer.h"
#include "scandata/scans/QSetupScanCommand.h"
#include "scandata/scans/QSpectralSpatialScanComponent.h"
#include "tests/platform/support/HangGuard.h"
#include "tests/project/support/NodeFixtures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace orv {
namespace {

using namespace std::chrono_literals;

std::unique_ptr<QTransportContainer> CellStep(uint16_t row, uint16_t column, uint32_t points) {
    // Builds one scan step for the cell at (row, column) that claims the given number of points.
    auto* component = new QSpectralSpatialScanComponent();
    component->SetCell(row, column, 0);
    component->SetPointCount(points);
    auto step = std::make_unique<QTransportContainer>();
    step->SetSpectralSpatialScanComponent(component);
    return step;
}

// The order of events between the scan worker, the user-interface thread and the box: a box waits
// (bounded) until the user-interface thread holds the node lock, which it can only get once the
// worker gave it back.
class OrderingPrompt : public Prompt {
public:
    PromptAnswer Ask(const PromptRequest& request, std::stop_token /*stop*/,
                     PromptAnswer /*answerIfStopped*/) override {
        // Blocks each box for up to the hang guard until the user-interface thread reports that it
        // holds the lock. The predicate's result at the end of the wait is what gets recorded, so
        // true means that report came first.
        std::unique_lock<std::mutex> lock(m_mutex);
        m_texts.push_back(request.text);
        m_lockTakenBeforeBox.push_back(
            m_changed.wait_for(lock, orv::test::kHangGuard, [this] { return m_uiHasLock; }));
        // Wakes WaitForBoxes, which is waiting on the same condition for the new entry.
        m_changed.notify_all();
        return PromptAnswer::Ok;
    }
    void UiTookTheLock() {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_uiHasLock = true;
        m_changed.notify_all();
    }
    bool WaitForBoxes(size_t count) {
        std::unique_lock<std::mutex> lock(m_mutex);
        // Returns false if fewer than count boxes were asked for within the hang guard.
        return m_changed.wait_for(lock, orv::test::kHangGuard,
                                  [&] { return m_lockTakenBeforeBox.size() >= count; });
    }
    std::vector<std::string> Texts() const {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_texts;
    }
    std::vector<bool> LockTakenBeforeBox() const {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_lockTakenBeforeBox;
    }

private:
    // Mutable so the const accessors can lock it too.
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_uiHasLock = false;
    std::vector<std::string> m_texts;
    std::vector<bool> m_lockTakenBeforeBox;
};

TEST(NodeLockBoxThreadedTest, ACorruptRecordOnTheScanThreadShowsItsBoxOnlyAfterTheNodeLockIsFree) {
    auto prompt = std::make_shared<OrderingPrompt>();
    const ScopedPromptInstall install(prompt);
    auto owned = std::make_unique<QSpectralSpatialScanContainer>();
    QSpectralSpatialScanContainer& container = *owned;
    nodefix::FixtureNode node(kTypeSpectralSpatialScanNode, std::move(owned));
    nodefix::LinkListMediator mediator(&node);
    node.SetMediator(&mediator);
    {
        auto setup = std::make_unique<QTransportContainer>();
        auto* command = new QSetupScanCommand();
        // A 2×2 probe pattern is set up. Cell (0, 0) with 5 points is taken before the worker
        // starts, and this is the one record the test later expects as received.
        command->SetProbeScanPattern(QProbeScanPattern(2, 2));
        setup->SetSetupScanCommand(command);
        container.TakeTransportContainer(std::move(setup), false, nullptr, false);
        container.TakeTransportContainer(CellStep(0, 0, 5), false, nullptr, false);
    }

    std::mutex stepMutex;
    std::condition_variable stepChanged;
    bool workerHoldsLock = false;
    std::thread worker([&] {
        // Takes the node lock and keeps it until UnlockScanContainer at the end of this thread.
        QScanContainer* held = node.AcquireScanContainer();
        {
            const std::lock_guard<std::mutex> lock(stepMutex);
            workerHoldsLock = true;
        }
        stepChanged.notify_all();
        // Wrong point counts, twice: one box.
        held->TakeTransportContainer(CellStep(0, 1, 3), false, nullptr, false);
        held->TakeTransportContainer(CellStep(1, 1, 7), false, nullptr, false);
        // While the lock is still held, no box may have been shown, even though the worker has
        // already met bad data.
        EXPECT_TRUE(prompt->Texts().empty());
        node.UnlockScanContainer();
    });
    {
        std::unique_lock<std::mutex> lock(stepMutex);
        // Waiting here ensures the worker already holds the lock, so the LockScanContainer below
        // really blocks on it.
        ASSERT_TRUE(stepChanged.wait_for(lock, orv::test::kHangGuard, [&] { return workerHoldsLock; }));
    }
    // The user-interface thread waits for the node while the worker ingests.
    node.LockScanContainer();
    // This can only run once the worker has unlocked. A box shown while the worker still held the
    // lock would time out in Ask and record false.
    prompt->UiTookTheLock();
    node.UnlockScanContainer();
    EXPECT_TRUE(prompt->WaitForBoxes(1));
    worker.join();

    // Two bad steps, but only one corrupt-data box.
    EXPECT_EQ(prompt->Texts(), std::vector<std::string>{QSpectralSpatialScanContainer::kCorruptText});
    EXPECT_EQ(prompt->LockTakenBeforeBox(), std::vector<bool>{true});
    // Neither bad step counts as received; only the cell taken before the worker started does.
    EXPECT_EQ(container.GetReceivedRecords(), 1U);
}

// Boxes asked for under a lock show in order at its release; one taken back never shows.
TEST(NodeLockBoxThreadedTest, QueuedBoxesShowInOrderAndADiscardedOneNever) {
    auto prompt = std::make_shared<ScriptedPrompt>();
    const ScopedPromptInstall install(prompt);
    QMutex lock;
    std::thread worker([&] {
        lock.Lock();
        // Both boxes are queued while the lock is held rather than shown.
        QDeferredPrompts::Show({"first", "", PromptButtons::Ok, PromptIcon::None});
        QDeferredPrompts::Show({"second", "", PromptButtons::Ok, PromptIcon::None});
        EXPECT_EQ(QDeferredPrompts::GetPendingCount(), 2U);
        // Drops every queued box from index 1 on, which here is "second".
        QDeferredPrompts::DiscardFrom(1);
        lock.Unlock();
        // With no lock held, "third" shows after "first", which appeared when the lock was
        // released.
        QDeferredPrompts::Show({"third", "", PromptButtons::Ok, PromptIcon::None});
    });
    worker.join();
    EXPECT_EQ(prompt->Texts(), (std::vector<std::string>{"first", "third"}));
}

} // namespace
} // namespace orv
