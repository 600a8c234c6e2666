// A runner that repeats its measurement (the passes of a continuous spectral run, the frames of a
// continuous spatial scan, the rounds of a free hand-held scan) with an analyser that measures far faster
// than the client reads: every result waits until the client has read the one before, so the runner is never
// more than the result in hand ahead; a Stop while it waits ends the run at once, and every result it
// measured reaches the client whole.

#include "engine/CSocketDataEngine.h"
#include "engine/RunScan.h"
#include "engine/runners/HandHeldProbeScan.h"
#include "engine/runners/SpatialScan.h"
#include "engine/runners/SpectralScan.h"
#include "platform/clock/Clock.h"
#include "platform/msg/MessageTarget.h"
#include "tests/engine/support/RunnerRig.h"
#include "tests/engine/support/UntimedWaitClock.h"
#include "tests/platform/support/Eventually.h"
#include "tests/platform/support/HangGuard.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <thread>
#include <vector>

namespace orv {
namespace {

using test::Eventually;
using namespace std::chrono_literals;
using test::RunnerRig;

// One read of the client: whatever the pipe holds at that moment (the runner writes its next result
// only after it). Answers how many result frames of type `resultId` it held, all of them whole.
std::size_t ReadResults(CTransferPipe& pipe, uint16_t resultId) {
    std::vector<uint8_t> bytes(CTransferPipe::kQueueBytes);
    bytes.resize(pipe.ReadFromEngine(bytes.data(), bytes.size()));
    std::size_t results = 0;
    std::size_t at = 0;
    while (bytes.size() - at >= 9) {
        uint16_t type = 0;
        uint32_t size = 0;
        std::memcpy(&type, bytes.data() + at + 3, sizeof type);
        std::memcpy(&size, bytes.data() + at + 5, sizeof size);
        EXPECT_EQ(bytes[at], 0x2A);
        at += 9 + size;
        results += type == resultId ? 1 : 0;
    }
    EXPECT_EQ(at, bytes.size()) << "the read ends on a frame's end";
    return results;
}

// The main frame's answer to the free hand-held rounds: the probe rests on the board's middle.
class ProbeAtTheMiddle final : public MessageTarget {
public:
    using MessageTarget::MessageTarget;

protected:
    int64_t HandleMessage(Message& message) override {
        if (message.id == HandHeldProbeScan::kProbeRequestMessage &&
            static_cast<int64_t>(message.wParam) == HandHeldProbeScan::kPositionRequest) {
            *reinterpret_cast<HandHeldProbePosition*>(static_cast<intptr_t>(message.lParam)) =
                HandHeldProbePosition{0.5F, 0.5F, 1};
        }
        return 0;
    }
};

struct RepeatingRunner {
    const char* name;
    eProbeType scanner;
    uint16_t resultId;
    // The runner asks the main frame where the probe is.
    bool asksPositions;
    std::function<void(RunnerRig&)> prepare;
    std::function<std::unique_ptr<RunScan>(const CEngineContext&)> make;
};

// Stops the run however the test leaves (a failed assertion included), so that the runner's thread,
// which the future joins, ends; a runner that the stop does not end fails the program within the
// bound rather than hanging it until the suite's time-out.
class EndsOnLeaving {
public:
    EndsOnLeaving(RunnerRig& rig, std::future<void>& ran, MessageThread& frameThread)
        : m_rig(rig), m_ran(ran), m_frameThread(frameThread) {}
    EndsOnLeaving(const EndsOnLeaving&) = delete;
    EndsOnLeaving& operator=(const EndsOnLeaving&) = delete;
    ~EndsOnLeaving() {
        m_rig.stopFlag.RequestStop();
        const bool ended = Eventually(
            [this] {
                m_frameThread.Pump(); // a hand-held round may be asking the main frame
                return m_ran.wait_for(0s) == std::future_status::ready;
            },
            5s);
        if (!ended) {
            ADD_FAILURE() << "the runner did not end within 5 s of the stop";
            std::fflush(stdout);
            std::_Exit(1);
        }
    }

private:
    RunnerRig& m_rig;
    std::future<void>& m_ran;
    MessageThread& m_frameThread;
};

TEST(RepeatingRunnerFlow, EachResultWaitsForTheClientToReadTheLastAndAStopEndsTheWait) {
    const RepeatingRunner runners[] = {
        {"continuous spectral passes", eProbeType::NoScanner, 99, false,
         [](RunnerRig& rig) {
             rig.SetAllActive(1, 1);
             rig.setup.SetNumberOfFrequencyBuckets(3);
             rig.setup.SetMeasurePeaks(0);
         },
         [](const CEngineContext& context) { return std::make_unique<SpectralScan>(context); }},
        {"continuous spatial frames", eProbeType::UsbScannerBoard, 100, false,
         [](RunnerRig& rig) {
             rig.SetAllActive(1, 1);
             rig.setup.SetScanBytes({0, 0, 0, 0});
             rig.analyzer->sweepMode = "Probes";
             rig.analyzer->trace = {1.0F, 2.0F};
         },
         [](const CEngineContext& context) { return std::make_unique<SpatialScan>(context); }},
        {"free hand-held rounds", eProbeType::NoScanner, 112, true,
         [](RunnerRig& rig) {
             rig.SetAllActive(1, 1);
             rig.setup.SetNumberOfFrequencyBuckets(3);
             rig.setup.SetScanOption(1);
         },
         [](const CEngineContext& context) { return std::make_unique<HandHeldProbeScan>(context); }},
    };
    constexpr uint64_t kReads = 3;
    for (const RepeatingRunner& member : runners) {
        SCOPED_TRACE(member.name);
        RunnerRig rig(member.scanner, 1);
        // Real waits: the client below reads on its own thread, as late as it likes. A wait ends only
        // on its event or the stop, so that the stop is judged by its effect.
        test::UntimedWaitClock untimed;
        const ScopedClockInstall real(untimed);
        // This thread is the main frame's.
        MessageThread frameThread;
        ProbeAtTheMiddle probe(frameThread);
        if (member.asksPositions) {
            rig.mainFrame = &probe;
        }
        const auto pumped = [&frameThread](const std::function<bool()>& condition) {
            return [&frameThread, condition] {
                frameThread.Pump();
                return condition();
            };
        };
        member.prepare(rig);
        rig.setup.SetGoMode(1);
        rig.data.SetChannel(&rig.pipe);
        std::unique_ptr<RunScan> runner = member.make(rig.Context());
        auto ran = std::async(std::launch::async, [&runner] { runner->RunScanStart(); });
        const EndsOnLeaving ends(rig, ran, frameThread);

        std::size_t results = 0;
        for (uint64_t waits = 1; waits <= kReads; ++waits) {
            ASSERT_TRUE(Eventually(pumped([&] { return rig.data.ClientWaits() >= waits; })))
                << "the runner waits for the client after result " << waits;
            // The client reads what was sent: one result each time, the runner having measured no
            // further one while it was unread.
            const std::size_t read = ReadResults(rig.pipe, member.resultId);
            EXPECT_EQ(read, 1U) << "read " << waits;
            results += read;
        }

        ASSERT_TRUE(Eventually(pumped([&] { return rig.data.ClientWaits() > kReads; })));
        rig.stopFlag.RequestStop();
        ASSERT_EQ(ran.wait_for(orv::test::kHangGuard), std::future_status::ready)
            << "the Stop ended the wait for the client";
        EXPECT_EQ(runner->GetStatus(), RunScan::kStatusDone);
        EXPECT_EQ(rig.stopFlag.GetStopAcknowledged(), 1);
        EXPECT_EQ(rig.analyzer->Sweeps(), static_cast<int>(kReads + 1));
        results += ReadResults(rig.pipe, member.resultId);
        EXPECT_EQ(results, kReads + 1) << "every result measured before the Stop reaches the client";
        EXPECT_EQ(rig.pipe.ClientBoundFill(), 0U);
    }
}

} // namespace
} // namespace orv
