// Every way the analyser's connection fails is told in its own true words, where the user meets them:
// the status bar and the one box of the connection thread, the held Scan's line in the status bar, and
// the box of the set-up that the analyser's sweep time ended. One row per failure, each in a program of
// its own: a main frame with its project windows and its connection thread on devices that fail as the
// row has them fail, or the real program over the in-process engine and a simulated analyser.

#include "analyzers/AnalyzerLoss.h"
#include "analyzers/CInstrumentInfo.h"
#include "app/CConnectionThread.h"
#include "app/CHalvionApp.h"
#include "app/CMainFrame.h"
#include "app/controls/CMainStatusBar.h"
#include "app/panes/CViewTreeWidget.h"
#include "app/projectwindows/CChildFrame.h"
#include "app/projectwindows/CProjectDocumentKind.h"
#include "core/TypeIds.h"
#include "protocol/AnalyzerPing.h"
#include "protocol/QUIBBStateController.h"
#include "support/AcceptanceDriver.h"
#include "support/MainFrameTestEnvironment.h"
#include "support/ProgramOnXServer.h"
#include "support/ProjectFrameFixture.h"
#include "support/QtTestApplication.h"
#include "tests/platform/support/HangGuard.h"
#include "tests/sim/scpi/support/ScpiSimulatorProcess.h"
#include "tests/views/support/SimulatedAnalyzerModels.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orv {
namespace {

using namespace std::chrono_literals;
using SetUp = CInstrumentInfo::AnalyzerSetUp;
using Lines = std::vector<std::string>;

constexpr const char* kHost = "192.168.1.20";
constexpr const char* kWhere = "TCPIP0::192.168.1.20::5025::SOCKET";

// What the user met: the status bar's texts, in order, and the boxes.
struct Met {
    Lines status;
    Lines boxes;
};

// The scanner always connects. The analyser connects when `connects`, at kHost; an attempt that failed
// tried `tried`, of which it reached `silent` whose identity never came. Once connected, Lose(cause)
// makes it report that loss when the connection thread next looks.
class FailingDevices final : public CConnectionDevices {
public:
    FailingDevices(bool connects, std::string tried, std::string silent)
        : m_connects(connects), m_tried(std::move(tried)), m_silent(std::move(silent)) {}
    bool ConnectScanner(eProbeType /*type*/, std::stop_token /*stop*/) override { return true; }
    bool ConnectAnalyzer() override { return m_connects; }
    bool ReleaseAnalyzer() override { return true; }
    std::optional<std::string> GetAnalyzerNetworkHost() const override { return kHost; }
    std::string GetAnalyzerAddressesTried() const override { return m_tried; }
    std::string GetAnalyzerSilentAddresses() const override { return m_silent; }
    std::optional<AnalyzerLoss> GetAnalyzerLoss() override {
        const std::lock_guard lock(m_lock);
        return std::exchange(m_loss, std::nullopt);
    }
    void Lose(AnalyzerLoss cause) {
        const std::lock_guard lock(m_lock);
        m_loss = cause;
    }

private:
    const bool m_connects;
    const std::string m_tried;
    const std::string m_silent;
    std::mutex m_lock;
    std::optional<AnalyzerLoss> m_loss;
};

// Answers every ping until Fail(), then fails the next one.
class FailingPing final : public AnalyzerPing {
public:
    bool Initialize() override { return true; }
    bool Ping(const std::string& /*host*/, IcmpEchoReplyRecord& /*reply*/, std::string& /*error*/,
              std::stop_token /*stop*/) override {
        return !m_failNext.exchange(false);
    }
    int32_t GetLastError() const override { return 11010; }
    void Fail() { m_failNext = true; }

private:
    std::atomic<bool> m_failNext{false};
};

// A main frame with its project windows, its connection thread on the row's devices (an analyser
// that stops answering is looked for), and an engine link whose state the row sets.
class ConnectionScene {
public:
    explicit ConnectionScene(std::unique_ptr<FailingDevices> devices) {
        CMainFrame::Options options = m_environment.FrameOptionsWithOwnRepository();
        options.makeConnectionLink = [this](CEngineObjects&, CMainFrame&) {
            return std::make_unique<testing::ControllerLink>(m_engine);
        };
        m_frame = std::make_unique<CMainFrame>(std::move(options));
        EXPECT_TRUE(m_frame->OnCreate());
        m_environment.WriteIni("[Orvilant Info]\nSpectrum Analyzer Detecting=1\n");
        m_frame->ReadIniSettings();
        CInstrumentInfo& info = GetInstrumentInfo();
        info.SetScannerConnected(false);
        info.SetAnalyzerConnected(false);
        info.SetAnalyzerDriverSet(false);
        info.SetAnalyzerQueryPending(false);
        info.SetAnalyzerSetUp(SetUp::NotIdentified);
        m_devices = devices.get();
        // Before the first layout, which starts the connection thread on them.
        m_frame->SetConnectionDevices(std::move(devices));
        auto ping = std::make_unique<FailingPing>();
        m_ping = ping.get();
        m_frame->SetPing(std::move(ping));
        CProjectDocumentKind::Register(*m_frame);
        m_frame->GetMainStatusBar()->SetPaneTextWatcher([this](int pane, const QString& text) {
            if (pane == 0 && !text.isEmpty() && (m_status.empty() || m_status.back() != text.toStdString())) {
                m_status.push_back(text.toStdString());
            }
        });
        m_frame->resize(1000, 700);
        m_frame->show();
    }
    ~ConnectionScene() { m_frame->Teardown(); }
    ConnectionScene(const ConnectionScene&) = delete;
    ConnectionScene& operator=(const ConnectionScene&) = delete;

    // Until the status bar has shown `text` (bounded).
    bool StatusShows(const std::string& text) {
        return testing::ProcessEventsUntil(
            [&] { return std::find(m_status.begin(), m_status.end(), text) != m_status.end(); },
            test::kHangGuard);
    }
    // Until a box has come (bounded).
    bool BoxShown() {
        return testing::ProcessEventsUntil([&] { return !m_environment.GetPrompt().Texts().empty(); },
                                           test::kHangGuard);
    }
    // The thread connected the analyser and asked the engine for its identity.
    bool IdentityAsked() {
        return testing::ProcessEventsUntil([] { return GetInstrumentInfo().IsAnalyzerQueryPending(); },
                                           test::kHangGuard);
    }
    // The engine's answer: the analyser matched and its driver loaded; no run holds the controller
    // unless `state` says one does.
    void Identified(int32_t state = QUIBBStateController::kReady) {
        m_engine.state = state;
        CInstrumentInfo& info = GetInstrumentInfo();
        info.SetAnalyzerQueryPending(false);
        info.SetAnalyzerDriverSet(true);
        info.SetAnalyzerSetUp(SetUp::DriverLoaded);
    }
    bool Ready() {
        return testing::ProcessEventsUntil(
            [&] { return m_frame->GetConnectionProgress() == CConnectionThread::Progress::Ready; },
            test::kHangGuard);
    }
    // F5 on a new project's spectral node, where its tree has the keyboard.
    CChildFrame* PressF5OnANewNode() {
        auto& kind = static_cast<CProjectDocumentKind&>(*m_frame->GetDocumentFactory());
        EXPECT_TRUE(kind.NewDocument());
        CChildFrame* project = kind.GetWindows().GetActiveFrame();
        if (project == nullptr || !testing::ProcessEventsUntil([&] {
                return project->GetView() != nullptr && !project->GetView()->IsBuildPending() &&
                       project->GetProjectPane() != nullptr &&
                       project->GetProjectPane()->GetTree() != nullptr;
            })) {
            return nullptr;
        }
        CViewTreeWidget& tree = *project->GetProjectPane()->GetTree();
        tree.SelectTreeNode(tree.GetRootItem());
        EXPECT_TRUE(m_frame->OnCommand(TreeCommand::kAddSpectral));
        m_frame->activateWindow();
        tree.setFocus();
        EXPECT_TRUE(testing::ProcessEventsUntil([&] { return QApplication::focusWidget() == &tree; }));
        QTest::keyClick(&tree, Qt::Key_F5);
        return project;
    }
    Met WhatTheUserMet() { return {m_status, m_environment.GetPrompt().Texts()}; }

    testing::MainFrameTestEnvironment m_environment;
    testing::RecordingEngineLink m_engine;
    std::unique_ptr<CMainFrame> m_frame;
    FailingDevices* m_devices = nullptr;
    FailingPing* m_ping = nullptr;
    Lines m_status;
};

// The status bar's words for an attempt to connect that found no analyser.
constexpr const char* kFailedAttempt =
    "Successful in connecting to Scanner Board;  Failed in connecting to Spectrum Analyser.;     Trying "
    "again......";

// The analyser connected and set up, then lost while idle: its own exchanges found it lost for `cause`,
// or (none) its ping failed.
Met LostFor(std::optional<AnalyzerLoss> cause) {
    ConnectionScene scene(std::make_unique<FailingDevices>(true, kWhere, ""));
    EXPECT_TRUE(scene.IdentityAsked());
    scene.Identified();
    EXPECT_TRUE(scene.Ready());
    if (cause) {
        scene.m_devices->Lose(*cause);
    } else {
        scene.m_ping->Fail();
    }
    EXPECT_TRUE(scene.BoxShown());
    // The box comes first; the next attempt, on a lost analyser, is told in the status bar after it.
    scene.StatusShows(kFailedAttempt);
    return scene.WhatTheUserMet();
}

// The first attempt finds no analyser at kWhere: refused, or reached with no identity (`silent`).
Met NotConnected(bool silent) {
    ConnectionScene scene(std::make_unique<FailingDevices>(false, kWhere, silent ? kWhere : ""));
    EXPECT_TRUE(testing::ProcessEventsUntil(
        [&] { return scene.m_frame->GetConnectionProgress() != CConnectionThread::Progress::Connecting; },
        test::kHangGuard));
    if (silent) {
        EXPECT_TRUE(scene.BoxShown());
    }
    // The attempt's words reach the status bar from the connection thread, after its progress.
    testing::ProcessEventsUntil([&] {
        return std::any_of(scene.m_status.begin(), scene.m_status.end(),
                           [](const std::string& line) { return line.rfind(kFailedAttempt, 0) == 0; });
    });
    // Whatever else the attempt would have shown, once its pass has posted it.
    testing::FlushEvents();
    return scene.WhatTheUserMet();
}

// A Scan held while the program connects; the connection is made while another window's run holds
// the controller.
Met HeldBehindAnotherRun() {
    ConnectionScene scene(std::make_unique<FailingDevices>(true, kWhere, ""));
    EXPECT_TRUE(scene.IdentityAsked());
    CChildFrame* project = scene.PressF5OnANewNode();
    EXPECT_TRUE(project != nullptr && project->HasRunWaitingForConnect());
    scene.Identified(QUIBBStateController::kScanning);
    EXPECT_TRUE(scene.StatusShows(CChildFrame::kRunWaitsForRunText));
    EXPECT_TRUE(scene.m_engine.runs.empty());
    return scene.WhatTheUserMet();
}

// The real program on a simulated FSV that reads its sweep time back as 16001 s (its sweeps
// themselves short): Scan on a spectral node, and the run's set-up of the analyser ends with a box.
Met SweepTimeOutOfRange() {
    test::ScpiSimulatorProcess sim;
    sim.AddResource("A");
    sim.SetIdentity("A", testing::kFsvModel.identity);
    sim.SetCommandSet("A", testing::kFsvModel.commandSet);
    testing::AcceptanceDriver driver;
    driver.GetEnvironment().WriteIni(testing::ShippedIni());
    driver.GetEnvironment().WriteMachineSettings(testing::MachineSettingsWith(testing::kFsvModel));
    const testing::ScopedProgramEnvironment environment(
        {{"ORV_VISA_LIBRARIES", ""}, {"ORV_VISA_RESOURCES", sim.ResourceName("A") + ";"}});
    Met met;
    CHalvionApp app({}, driver.Options());
    if (!app.InitInstance()) {
        ADD_FAILURE() << "the program did not start";
        return met;
    }
    CMainFrame& frame = *app.GetMainFrame();
    CChildFrame* project = testing::AcceptanceDriver::MakeProject(frame);
    if (project == nullptr) {
        ADD_FAILURE() << "no project window";
        return met;
    }
    CViewTreeWidget& tree = *project->GetProjectPane()->GetTree();
    tree.SelectTreeNode(tree.GetRootItem());
    EXPECT_TRUE(frame.OnCommand(TreeCommand::kAddSpectral));
    const bool ready = testing::ProcessEventsUntil([&] {
        return GetInstrumentInfo().IsAnalyzerDriverSet() &&
               GetInstrumentInfo().GetSelectedAnalyzerID() == testing::kFsvModel.analyzerId &&
               frame.GetCommandTable().IsEnabled(CMainFrame::kScanCommand);
    });
    EXPECT_TRUE(ready) << driver.GetEnvironment().LogText();
    sim.SetReply("A", ":Sweep:Time?;", "16001\n");
    EXPECT_TRUE(frame.OnCommand(CMainFrame::kScanCommand));
    EXPECT_TRUE(testing::ProcessEventsUntil([&] {
        return !driver.GetEnvironment().GetPrompt().Texts().empty();
    })) << driver.GetEnvironment().LogText();
    met.boxes = driver.GetEnvironment().GetPrompt().Texts();
    EXPECT_TRUE(testing::ProcessEventsUntil(
        [&] { return frame.GetCommandTable().IsEnabled(CMainFrame::kScanCommand); }));
    project->GetDocument().SetModifiedFlag(false);
    EXPECT_EQ(app.ExitInstance(), 0);
    return met;
}

bool Contains(const Lines& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Each failure, driven to where the user meets its words: the exact words there (in the status bar,
// or as the boxes shown, in full), and no box for a failure whose words belong to the status bar.
TEST(ConnectionFailureWords, EachFailureIsToldInItsOwnTrueWordsWhereTheUserMeetsIt) {
    testing::EnsureTestApplication();
    const std::string failedAttempt = kFailedAttempt;
    const std::string lostBox =
        "The network connection to the Spectral Analyzer is lost!  Please confirm.\n\n";
    const std::string connectedAgain =
        "\n\nIt is being connected again meanwhile; the status bar says when it is back.";
    const std::string silent = std::string("The spectrum analyzer at ") + kWhere +
                               " did not answer its identity query within 45 s. It is tried again every 6 s; "
                               "the status bar says when it is connected.";
    struct Row {
        const char* what;
        std::function<Met()> drive;
        // Empty: no such words are asked of the status bar.
        std::string status;
        Lines boxes;
    };
    const Row rows[] = {
        {"reset",
         [] { return LostFor(AnalyzerLoss::ConnectionReset); },
         failedAttempt,
         {lostBox +
          "The connection to Spectrum Analyzer is lost: the connection was reset (the link was "
          "dropped)." +
          connectedAgain}},
        {"refused",
         [] { return NotConnected(false); },
         failedAttempt + " No spectrum analyzer answered at " + kWhere + "; it is tried again in 6 s.",
         {}},
        {"closed by the instrument",
         [] { return LostFor(AnalyzerLoss::ConnectionClosed); },
         failedAttempt,
         {lostBox + "The connection to Spectrum Analyzer is lost: the instrument closed it." +
          connectedAgain}},
        // The other ways an analyser is found lost: the same box, its own reason.
        {"reads that failed",
         [] { return LostFor(AnalyzerLoss::FailedReads); },
         failedAttempt,
         {lostBox + "The connection to Spectrum Analyzer is lost: it did not answer 3 reads in a row." +
          connectedAgain}},
        {"out of step",
         [] { return LostFor(AnalyzerLoss::NotInStep); },
         failedAttempt,
         {lostBox +
          "The connection to Spectrum Analyzer is lost: it could not be brought back in step with the "
          "program's queries." +
          connectedAgain}},
        {"a failed ping",
         [] { return LostFor(std::nullopt); },
         failedAttempt,
         {lostBox +
          "The connection to Spectrum Analyzer is lost due to the failed ping, GetLastError() returns: "
          "11010" +
          connectedAgain}},
        {"no answer", [] { return NotConnected(true); }, failedAttempt + " " + silent, {silent}},
        {"a sweep time out of range",
         SweepTimeOutOfRange,
         "",
         {"Communication error in setting up the Analyzer !\n\nPossible solutions:\n1 --- Perform Analyzer "
          "System Preset.\n2 --- Reset the connection to the analyzer in Connection Expert or UltraSigma "
          "(where applicable).\n\nThe spectrum analyzer reports a sweep time of 16001 s, longer than any "
          "supported analyzer sweeps (at most 16000 s); the scan is not started."}},
        {"a held run behind another run",
         HeldBehindAnotherRun,
         "Connected: the scan asked for while connecting starts once the scan in progress ends.",
         {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const Met met = row.drive();
        if (!row.status.empty()) {
            EXPECT_TRUE(Contains(met.status, row.status)) << ::testing::PrintToString(met.status);
        }
        EXPECT_EQ(met.boxes, row.boxes);
    }
}

} // namespace
} // namespace orv
