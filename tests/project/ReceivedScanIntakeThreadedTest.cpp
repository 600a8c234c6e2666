/*
 * Drives one spectral scan node from two threads: a worker feeds it 1,000 transport containers
 * while the test thread pumps the message thread and lists, deletes and reorders scans and toggles
 * peak hold. The loop ends only once the worker is done and no messages are pending. The final
 * checks are that no listing ever held an ID twice, that the per-run count reached every packet,
 * and that the scans left plus those deleted do not exceed the packets sent.
 */
#include "core/QProbeScanPattern.h"
#include "core/QScanOptions.h"
#include "core/TypeIds.h"
#include "platform/msg/MessageTarget.h"
#include "project/nodes/QFundamentalNodeMediator.h"
#include "project/nodes/QNodeFactory.h"
#include "project/nodes/QScanDescription.h"
#include "scandata/containers/QTransportContainer.h"
#include "scandata/scans/QSetupScanCommand.h"
#include "scandata/scans/QSpectralScan.h"
#include "tests/project/support/ProjectContainerFakes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace orv {
namespace {

class FixedDescriptionSource final : public QScanDescriptionSource {
public:
    std::optional<std::tm> LocalTimeNow() override { return std::tm{}; }
    std::string UserName() override { return "stress"; }
};

// Only the first packet carries a setup command (2 x 3 pattern, 100 to 200 range); later packets
// hold just a 16-point spectral record with every amplitude at `level`.
std::unique_ptr<QTransportContainer> SpectrumStep(int16_t level, bool withSetup) {
    auto step = std::make_unique<QTransportContainer>();
    if (withSetup) {
        auto* setup = new QSetupScanCommand();
        setup->SetProbeScanPattern(QProbeScanPattern(2, 3));
        setup->SetFrequencyRange(100.0F, 200.0F);
        step->SetSetupScanCommand(setup);
    }
    auto* record = new QSpectralScan();
    record->SetPointCount(16);
    for (uint32_t i = 0; i < 16; ++i) {
        record->SetAmplitude(i, level);
    }
    step->SetSpectralScan(record);
    return step;
}

// The data worker takes 1,000 packets and hands each over while the user-interface thread lists
// them, deletes and reorders scans and switches peak hold: every packet becomes a scan or an update,
// the list never holds an ID twice, and nothing is touched by both threads (ThreadSanitizer).
TEST(ReceivedScanIntakeThreadedTest, ThousandPacketsWhileTheListIsEdited) {
    FixedDescriptionSource source;
    const ScopedScanDescriptionSourceInstall install(source);
    MessageThread thread;
    containertest::FakeMainFrame frame;
    QNodeFactory factory(QFundamentalNodeMediator::MakeMaker(thread, &frame));
    std::unique_ptr<QNodeMediator> mediator =
        factory.CreateNodeWithMediator(nullptr, nullptr, kTypeSpectralScanNode, nullptr, false);
    mediator->SetKind(kTypeSpectralScanNode);
    mediator->PrepareScanRun(true);
    mediator->SetScanInProgress(true);

    constexpr int kPackets = 1000;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        for (int packet = 0; packet < kPackets; ++packet) {
            // The packet number is the level, so each packet differs from the one before; only
            // packet 0 gets the setup.
            mediator->TakeTransportContainer(SpectrumStep(static_cast<int16_t>(packet), packet == 0), false,
                                             nullptr, false);
            mediator->UpdateInformation(0);
        }
        done.store(true);
    });

    size_t listings = 0;
    size_t deleted = 0;
    int round = 0;
    bool duplicate = false;
    // Both conditions are needed: stopping at `done` alone could leave the last packets' messages
    // queued and `listings` short of 1,000.
    while (!done.load() || thread.GetPendingCount() != 0) {
        thread.PumpFor(std::chrono::milliseconds(50));
        ++round;
        const std::vector<int32_t> ids = mediator->GetScanIDs(kTypeSpectralScanNode);
        // Sticky once set: a listing with a repeated ID makes the set smaller than the vector.
        duplicate = duplicate || std::set<int32_t>(ids.begin(), ids.end()).size() != ids.size();
        // Edits run on different round periods, so some rounds combine them; round 15, for
        // example, both deletes and reorders from the same `ids` snapshot.
        if (round % 5 == 0 && !ids.empty()) {
            deleted += mediator->DeleteSpectralScanData(ids.back()) ? 1 : 0;
        }
        if (round % 3 == 0 && ids.size() > 1) {
            mediator->ReorderScanData({ids.front()}, true);
        }
        if (round % 7 == 0) {
            QScanOptions* options = mediator->GetScanOptions();
            options->SetPeakHold(!options->IsPeakHold());
        }
        // Overwritten every round, so after the loop it holds the count from the last round, taken
        // after the queue was empty.
        listings = mediator->GetScansThisRun();
    }
    worker.join();
    thread.Pump();

    EXPECT_FALSE(duplicate);
    // Every packet was counted once by the user-interface thread, whether it made a scan or updated one.
    EXPECT_EQ(listings, static_cast<size_t>(kPackets));
    // A bound rather than an equality: packets that updated an existing scan add no entry.
    EXPECT_LE(mediator->GetScanDataCount() + deleted, static_cast<size_t>(kPackets));
    mediator->SetScanInProgress(false);
}

} // namespace
} // namespace orv
