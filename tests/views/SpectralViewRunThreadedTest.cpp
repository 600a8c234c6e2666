// Run Once of a Spectral node through the in-process engine (the no-scanner driver and the
// placeholder analyser with a fixed seed) into a spectral view open in a test frame.

#include "app/QtConversions.h"
#include "core/QScanOptions.h"
#include "core/QSpectralDisplayOptions.h"
#include "core/UnitConversion.h"
#include "engine/CEngineObjects.h"
#include "platform/ui/ScriptedPrompt.h"
#include "project/nodes/QFundamentalNodeMediator.h"
#include "project/nodes/QNodeFactory.h"
#include "project/nodes/QScanDescription.h"
#include "protocol/CMainFrameLink.h"
#include "protocol/QCommLayer.h"
#include "protocol/QScanEngineLinkOverController.h"
#include "protocol/QUIBBStateController.h"
#include "scandata/display/CSpectralScanData.h"
#include "scandata/display/CSpectralSpatialScanData.h"
#include "tests/platform/support/ScopedEnvironment.h"
#include "tests/protocol/support/PlaceholderEngineRun.h"
#include "tests/views/support/SpectralViewFixture.h"
#include "tests/views/support/SteppingScanClock.h"
#include "views/spectral/CSpectralSSView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <unistd.h>

namespace orv::test {
namespace {

using namespace std::chrono_literals;

// Node kinds given to the factory and to OpenView: the Spectral kind is OpenSpectralNode's
// default, and the Spectral-Spatial kind goes with the CSpectralSSView that the third test makes
// the factory build.
constexpr uint16_t kSpectralKind = 2003;
constexpr uint16_t kSpectralSpatialKind = 2005;

// The main frame's displays: only the end of the run is looked at.
class EndRecordingFrame final : public CMainFrameLink {
public:
    // The message target lives on the test's thread but answers every message with 0, so anything
    // posted to this frame is dropped; only notifications and the scanner id keep state.
    explicit EndRecordingFrame(MessageThread& thread) : m_target(thread) {}
    MessageTarget& GetMessageTarget() override { return m_target; }
    bool IsClosing() const override { return false; }
    void ShowScanStatus(int32_t /*code*/) override {}
    void ShowScanningProgressFraction(double /*percent*/) override {}
    void ShowPeakDetectionProgress(int32_t /*percent*/) override {}
    void ShowScanningProgress(int32_t /*percent*/) override {}
    void PostStatusText(const std::string& /*text*/) override {}
    // Takes the lock because the engine side may call this while the test thread reads
    // Notifications(); the tests treat the last entry as the run's end message.
    void ShowNotification(const std::string& text, int32_t /*durationMs*/) override {
        std::lock_guard<std::mutex> lock(m_lock);
        m_notifications.push_back(text);
    }
    bool StopScanOfProject(int32_t /*projectId*/) override { return false; }
    // Atomic for the same cross-thread reason; it reads -1 until something sets an id.
    int32_t GetScannerId() const override { return m_scannerId.load(); }
    void SetScannerId(int32_t id) override { m_scannerId.store(id); }
    bool IsContinuousRun() const override { return false; }
    void SetContinuousRun(bool /*on*/) override {}
    bool IsRunStarted() const override { return false; }
    void SetRunStarted(bool /*on*/) override {}

    // Returns a copy made under the lock, so the caller can inspect it while more notifications
    // are still arriving.
    std::vector<std::string> Notifications() const {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_notifications;
    }

private:
    class Silent final : public MessageTarget {
    public:
        using MessageTarget::MessageTarget;

    protected:
        int64_t HandleMessage(Message& /*message*/) override { return 0; }
    } m_target;
    mutable std::mutex m_lock;
    std::vector<std::string> m_notifications;
    std::atomic<int32_t> m_scannerId{-1};
};

class SpectralViewRunTest : public SpectralViewTest {
protected:
    SpectralViewRunTest() { std::filesystem::create_directories(m_data); }
    // The explicit resets run before any member is destroyed, so the node goes before the link it
    // ran through, the link before the layer, controller and engine. Members are destroyed in
    // reverse order after this body, so `registries` goes first among them, yet it still outlives
    // the engine and link reset here. The directory is removed before the ScopedEnvironment
    // members put the variables back.
    ~SpectralViewRunTest() override {
        node.reset();
        link.reset();
        layer.reset();
        controller.reset();
        engine.reset();
        std::filesystem::remove_all(m_data);
    }

    void SetUp() override {
        // A fixed seed makes the placeholder's sweeps repeat from run to run; the first test
        // relies on this to find exactly one raised point. If the connection fails, the ASSERT
        // ends SetUp and gtest skips the test body.
        SeedPlaceholderAnalyzer(*engine, 4711U);
        ASSERT_TRUE(ConnectPlaceholderRun(*engine, *controller, *layer, frame, thread, link, 60s));
    }

    // Uses the same 60-second limit as the connection in SetUp, and its result is fed to
    // ASSERT_TRUE by every caller.
    bool PumpUntil(const std::function<bool()>& condition) { return test::PumpUntil(thread, condition, 60s); }

    // A real node of the kind (Spectral unless given), wired as a project window wires it, with its
    // view open.
    QNodeMediator& OpenSpectralNode(uint16_t kind = kSpectralKind) {
        // The mediator maker is bound to the test's thread, so the node's messages are handled
        // only while the test pumps.
        QNodeFactory nodes(QFundamentalNodeMediator::MakeMaker(thread, nullptr));
        // The node is kept in the fixture member, so the destructor can reset it before the link.
        // A second call replaces the previous node.
        node = nodes.CreateNodeWithMediator(nullptr, nullptr, kind, nullptr, false);
        node->SetKind(kind);
        node->SetName("Board");
        // Hooks the node to the base fixture's fakes, as a project window would, so OpenView has a
        // factory, frame, tree and list to work with.
        node->SetViewFactory(&factory);
        node->SetMainWindow(&window);
        node->SetProjectTree(&tree);
        node->SetScanDataList(&list);
        node->SetContainer(&container);
        node->SetTreeContainer(&container);
        // Peak measuring is switched off by default so a run returns plain sweeps; the continuous
        // test switches it back on.
        node->GetScanOptions()->SetMeasurePeaks(false);
        bool created = false;
        // The pump lets the open that was posted finish, so `factory.spectralFrames` holds the new
        // frame before the tests check it.
        node->OpenView(kind, created, true);
        Pump();
        return *node;
    }

    // A directory per process id, so test processes running side by side do not share data files;
    // XDG_DATA_HOME is pointed at it just below.
    std::string m_data =
        (std::filesystem::temp_directory_path() / ("orv-viewrun-" + std::to_string(getpid()))).string();
    test::ScopedEnvironment dataHome{"XDG_DATA_HOME", m_data};
    // Both VISA variables are set to empty strings for the fixture's lifetime and restored when it
    // ends.
    test::ScopedEnvironment visaLibraries{"ORV_VISA_LIBRARIES", std::string()};
    test::ScopedEnvironment visaResources{"ORV_VISA_RESOURCES", std::string()};
    // Installed for the whole test; the tests end by checking that it recorded no texts, meaning
    // nothing prompted the user during the run.
    std::shared_ptr<ScriptedPrompt> prompt = std::make_shared<ScriptedPrompt>();
    ScopedPromptInstall promptInstall{prompt};
    EndRecordingFrame frame{thread};
    std::unique_ptr<CEngineObjects> engine = std::make_unique<CEngineObjects>();
    std::unique_ptr<QUIBBStateController> controller = std::make_unique<QUIBBStateController>(thread);
    std::unique_ptr<QCommLayer> layer = std::make_unique<QCommLayer>();
    // Empty until ConnectPlaceholderRun fills it in SetUp.
    std::unique_ptr<QScanEngineLinkOverController> link;
    std::unique_ptr<QNodeMediator> node;
    // Last: taken back after the engine and the link are gone.
    PlaceholderRunRegistries registries;
};

TEST_F(SpectralViewRunTest, RunOnceDrawsTheScanWithItsHighestPointAtThePlaceholdersPeak) {
    QNodeMediator& spectral = OpenSpectralNode();
    ASSERT_FALSE(factory.spectralFrames.empty());
    // The second argument is false here and true in the continuous test, so this is a single run.
    ASSERT_TRUE(link->RunScan(spectral, false));
    // All three are awaited together because the end notification, the controller's state and the
    // stored scan can each arrive before the others.
    ASSERT_TRUE(PumpUntil([&] {
        return !frame.Notifications().empty() && controller->GetState() == 2 &&
               spectral.GetScanDataCount() == 1;
    })) << ::testing::PrintToString(frame.Notifications());
    EXPECT_EQ(frame.Notifications().back(), "The scan has completed ! ");
    // One more pump, so the view handles the refresh that follows storing the scan before its
    // trace is read.
    Pump();

    const CSpectralScanData* scan = spectral.GetCurrentSpectralScanData();
    ASSERT_NE(scan, nullptr);
    const std::vector<QSpectralPoint>& points = scan->GetMirtPoints();
    ASSERT_GT(points.size(), 1U);
    // max_element returns the first of equal maxima, and the count below ensures there is only one
    // nonzero point to find.
    const auto peak = std::max_element(points.begin(), points.end(), [](const auto& a, const auto& b) {
        return a.m_Amplitude < b.m_Amplitude;
    });
    // The placeholder raises at most one point per sweep; with its seed fixed it raises one.
    ASSERT_GT(peak->m_Amplitude, 0);
    EXPECT_EQ(std::count_if(points.begin(), points.end(), [](const auto& p) { return p.m_Amplitude != 0; }),
              1);

    CSpectralView& view = View();
    ASSERT_NE(view.GetTrace(), nullptr);
    const CSpectralDrawPoint& trace = *view.GetTrace();
    // One drawn position per stored point, so indices into the trace and into `points` match.
    ASSERT_EQ(trace.m_Count, static_cast<int32_t>(points.size()));
    const auto drawn = trace.m_Positions.begin();
    // Screen y grows downward, so the smallest y is the highest point drawn.
    const auto highest = std::min_element(drawn, drawn + trace.m_Count,
                                          [](const QPoint& a, const QPoint& b) { return a.y() < b.y(); });
    EXPECT_EQ(highest - drawn, peak - points.begin());
    // Every other point lies on the trace's floor.
    EXPECT_TRUE(std::all_of(drawn, drawn + trace.m_Count,
                            [&](const QPoint& p) { return &p == &*highest || p.y() > highest->y(); }));
    EXPECT_TRUE(prompt->Texts().empty()) << ::testing::PrintToString(prompt->Texts());
}

// A continuous run with Show Peaks ticked, its sweeps replacing the node's scan or each added as a new
// one: while it runs the view's header dates the newest sweep, and once it is stopped the view shows
// the newest sweep with its date and draws its peak circles, as after a single run.
TEST_F(SpectralViewRunTest, AContinuousRunShowsTheNewestSweepsDateAndDrawsItsPeaks) {
    // Installed as the scan-description source, so each sweep gets a date text that differs from
    // the one before; the install is undone when the test ends.
    orv::testing::SteppingScanClock clock;
    const ScopedScanDescriptionSourceInstall install(clock);
    // Each pass opens a fresh node and resets it at the end, so the adding pass does not start
    // with the replacing pass's scan.
    for (const bool replace : {true, false}) {
        SCOPED_TRACE(replace ? "replacing the scan" : "adding scans");
        QNodeMediator& spectral = OpenSpectralNode();
        spectral.GetScanOptions()->SetMeasurePeaks(true);
        spectral.GetScanOptions()->SetReplaceDataContinuous(replace);
        spectral.GetSpectralDisplayOptions()->SetMarksPeaks(true);
        CSpectralView& view = View();
        // The header's last line is the date line; it is empty while there is no header.
        const auto dateLine = [&view] {
            const std::vector<std::string> lines = view.BuildHeaderLines();
            return lines.empty() ? std::string() : lines.back();
        };
        // Builds the date line the header should show for the current scan, with the same padding,
        // or empty while there is no scan yet.
        const auto shownDate = [&spectral] {
            const CSpectralScanData* scan = spectral.GetCurrentSpectralScanData();
            return scan != nullptr ? "   Date: " + scan->m_DateText + "   " : std::string();
        };
        // Notifications from earlier runs (the first pass on the second pass) are counted here, so
        // only a new one marks this stop.
        const size_t ended = frame.Notifications().size();
        ASSERT_TRUE(link->RunScan(spectral, true));
        std::string first;
        // `first` catches the date of the first sweep seen. The wait ends once three sweeps have
        // run, the current date differs from it and the header already shows the current date,
        // which proves the header follows the newest sweep during the run.
        ASSERT_TRUE(PumpUntil([&] {
            if (first.empty()) {
                first = shownDate();
            }
            return !first.empty() && spectral.GetScansThisRun() >= 3 && shownDate() != first &&
                   dateLine() == shownDate();
        })) << first
            << " / " << shownDate() << " / " << dateLine();
        // The controller reports 12 while the continuous run is still going; 2 is the state
        // awaited after the stop.
        EXPECT_EQ(controller->GetState(), 12) << "still running";

        link->StopScan();
        ASSERT_TRUE(PumpUntil([&] {
            return frame.Notifications().size() > ended && controller->GetState() == 2;
        })) << ::testing::PrintToString(frame.Notifications());
        Pump();
        // Replacing keeps one scan; adding keeps each sweep, and the current scan must be the
        // newest one.
        if (replace) {
            EXPECT_EQ(spectral.GetScanDataCount(), 1U);
        } else {
            EXPECT_GE(spectral.GetScanDataCount(), 3U);
            int32_t newest = 0;
            ASSERT_NE(spectral.GetLastSpectralScanData(newest), nullptr);
            EXPECT_EQ(spectral.GetCurrentSpectralScanData(), spectral.GetLastSpectralScanData(newest));
        }
        const CSpectralScanData* scan = spectral.GetCurrentSpectralScanData();
        ASSERT_NE(scan, nullptr);
        EXPECT_NE(shownDate(), first);
        EXPECT_EQ(dateLine(), shownDate());

        // The newest sweep's peaks, drawn: a circle stands above each flagged point of the trace.
        ASSERT_TRUE(PumpUntil([&] {
            const CSpectralDrawPoint* trace = view.GetTrace();
            return trace != nullptr &&
                   std::count(trace->m_PeakFlags.begin(), trace->m_PeakFlags.begin() + trace->m_Count, 1) > 0;
        })) << "no peak circle after the run";
        const CSpectralDrawPoint& trace = *view.GetTrace();
        const QImage& plot = view.GetPlotImage();
        // The circle uses the trace colour; the mask drops the alpha byte of QRgb on both sides of
        // the comparison.
        const QRgb circle = ColorRefToQColor(CSpectralView::kTraceColour).rgb() & 0xFFFFFFU;
        for (int32_t k = 0; k < trace.m_Count; ++k) {
            if (trace.m_PeakFlags[static_cast<size_t>(k)] == 0) {
                continue;
            }
            const QPoint at = trace.m_Positions[static_cast<size_t>(k)];
            bool drawn = false;
            // Searches 5 to 9 pixels above the flagged point in its column; valid() skips rows
            // above the image's top edge.
            for (int y = at.y() - 9; y <= at.y() - 5; ++y) {
                drawn = drawn || (plot.valid(at.x(), y) && (plot.pixel(at.x(), y) & 0xFFFFFFU) == circle);
            }
            EXPECT_TRUE(drawn) << "the circle over point " << k << " at " << at.x() << "," << at.y();
        }
        // Drops the node with its view and scans before the next pass opens a new one.
        node.reset();
    }
}

TEST_F(SpectralViewRunTest, ASpectralSpatialRunFillsTheFullCompositeWithTheMaximumOfItsCells) {
    // The view factory now makes the Spectral-Spatial view, so View() below returns a
    // CSpectralSSView.
    factory.makeView = [](MessageThread& t) { return std::make_unique<CSpectralSSView>(t); };
    QNodeMediator& spectralSpatial = OpenSpectralNode(kSpectralSpatialKind);
    ASSERT_FALSE(factory.spectralFrames.empty());
    ASSERT_TRUE(link->RunScan(spectralSpatial, false));
    ASSERT_TRUE(PumpUntil([&] {
        return !frame.Notifications().empty() && controller->GetState() == 2 &&
               spectralSpatial.GetScanDataCount() == 1;
    })) << ::testing::PrintToString(frame.Notifications());
    EXPECT_EQ(frame.Notifications().back(), "The scan has completed ! ");
    Pump();

    CSpectralSpatialScanData* scan = spectralSpatial.GetCurrentSpectralSpatialScanData();
    ASSERT_NE(scan, nullptr);
    // 0 means the cells hold int16 levels, not float records, so the fold below works on
    // `m_Amplitudes`.
    ASSERT_EQ(scan->m_IsZeltData, 0);
    ASSERT_GT(scan->m_Units.size(), 1U);
    ASSERT_EQ(scan->m_Units.size(), scan->m_CellCount);
    // The point-wise maximum of the cells, in the unit drawn.
    std::vector<int16_t> maxima = scan->m_Units.front()->m_Amplitudes;
    ASSERT_GT(maxima.size(), 1U);
    for (const auto& unit : scan->m_Units) {
        ASSERT_EQ(unit->m_Amplitudes.size(), maxima.size());
        for (size_t i = 0; i < maxima.size(); ++i) {
            maxima[i] = std::max(maxima[i], unit->m_Amplitudes[i]);
        }
    }
    std::vector<float> expected;
    for (const int16_t level : maxima) {
        // Converts each maximum the way the view draws it: the level converted to dBuV, then the
        // scan's level offset added.
        expected.push_back(ConvertAmplitudeToUnit(static_cast<float>(level), kAmplitudeUnitDbuV) +
                           scan->m_LevelOffset);
    }
    CSpectralView& view = View();
    auto drawn = [&] {
        std::vector<float> amplitudes;
        for (const TracePoint& point : view.GetPoints()) {
            amplitudes.push_back(point.m_Amplitude);
        }
        return amplitudes;
    };
    // EXPECT rather than ASSERT, so the trace count and the dropped composite are still checked if
    // the amplitudes never match.
    EXPECT_TRUE(PumpUntil([&] { return drawn() == expected; })) << ::testing::PrintToString(drawn());
    ASSERT_NE(view.GetTrace(), nullptr);
    EXPECT_EQ(view.GetTrace()->m_Count, static_cast<int32_t>(expected.size()));
    // The scan is complete: its composites were dropped after the last refresh.
    EXPECT_EQ(scan->m_FullComposite, nullptr);
    EXPECT_TRUE(prompt->Texts().empty()) << ::testing::PrintToString(prompt->Texts());
}

} // namespace
} // namespace orv::test
