// A Scan asked for while the program connects, however the connection began (the user's Connect, the
// program's own connection at start, its connection again after the analyser was lost), waits until
// the analyser is identified and its driver loaded, then runs once; a connection that fails drops it
// with one line that says why, and no box. The connection thread runs on devices the test answers for.

#include "analyzers/CInstrumentInfo.h"
#include "app/RunRequestTimes.h"
#include "app/controls/CMainToolBar.h"
#include "app/panes/CViewTreeMenu.h"
#include "platform/log/InformationLog.h"
#include "protocol/QUIBBStateController.h"
#include "support/ProjectFrameFixture.h"
#include "tests/platform/support/HangGuard.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QShortcutEvent>
#include <QTest>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace orv {
namespace {

using namespace std::chrono_literals;
using Progress = CConnectionThread::Progress;
using SetUp = CInstrumentInfo::AnalyzerSetUp;

// The devices as the test lets them answer: each connection waits until the test opens its gate.
class GatedDevices final : public CConnectionDevices {
public:
    bool ConnectScanner(eProbeType /*type*/, std::stop_token /*stop*/) override { return true; }
    bool ConnectAnalyzer() override {
        std::unique_lock lock(m_lock);
        ++m_attempts;
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return m_answer.has_value() || m_closing; });
        const bool answer = m_answer.value_or(false);
        if (!m_keepAnswer) {
            m_answer.reset();
        }
        return answer;
    }
    bool ReleaseAnalyzer() override { return true; }
    std::optional<std::string> GetAnalyzerNetworkHost() const override { return std::nullopt; }
    std::optional<AnalyzerLoss> GetAnalyzerLoss() override {
        const std::lock_guard lock(m_lock);
        return std::exchange(m_loss, std::nullopt);
    }

    // The next attempt (and, with `keep`, every later one) answers `connected`.
    void Answer(bool connected, bool keep = false) {
        const std::lock_guard lock(m_lock);
        m_answer = connected;
        m_keepAnswer = keep;
        m_changed.notify_all();
    }
    void Lose() {
        const std::lock_guard lock(m_lock);
        m_loss = AnalyzerLoss::ConnectionClosed;
    }
    int Attempts() const {
        const std::lock_guard lock(m_lock);
        return m_attempts;
    }
    void Close() {
        const std::lock_guard lock(m_lock);
        m_closing = true;
        m_changed.notify_all();
    }

private:
    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    std::optional<bool> m_answer;
    bool m_keepAnswer = false;
    bool m_closing = false;
    int m_attempts = 0;
    std::optional<AnalyzerLoss> m_loss;
};

// Asks for what it is given when a key or click is delivered to it.
class AskingWidget final : public QWidget {
public:
    std::function<void()> ask;

protected:
    void keyPressEvent(QKeyEvent* /*event*/) override { ask(); }
    void mouseReleaseEvent(QMouseEvent* /*event*/) override { ask(); }
};

class HeldRunTest : public testing::ProjectFrameFixture {
protected:
    HeldRunTest() {
        // An analyser that stops answering is looked for.
        m_environment.WriteIni("[Orvilant Info]\nSpectrum Analyzer Detecting=1\n");
        m_frame->ReadIniSettings();
        GetInstrumentInfo().SetScannerConnected(false);
        GetInstrumentInfo().SetAnalyzerConnected(false);
        GetInstrumentInfo().SetAnalyzerDriverSet(false);
        GetInstrumentInfo().SetAnalyzerQueryPending(false);
        GetInstrumentInfo().SetAnalyzerSetUp(SetUp::NotIdentified);
        // Before the first layout, which starts the connection thread on them.
        auto devices = std::make_unique<GatedDevices>();
        m_devices = devices.get();
        m_frame->SetConnectionDevices(std::move(devices));
    }
    ~HeldRunTest() override {
        m_devices->Close();
        m_frame->Teardown();
    }

    bool Progressed(Progress progress) {
        return testing::ProcessEventsUntil([&] { return m_frame->GetConnectionProgress() == progress; },
                                           orv::test::kHangGuard);
    }
    // F5 where the project window's tree has the keyboard.
    void PressF5(CViewTreeWidget& tree) {
        m_frame->activateWindow();
        tree.setFocus();
        ASSERT_TRUE(testing::ProcessEventsUntil([&] { return QApplication::focusWidget() == &tree; }));
        QTest::keyClick(&tree, Qt::Key_F5);
    }
    // The project's spectral node, selected.
    CTreeItem* SpectralNode(CChildFrame& frame) {
        CViewTreeWidget& tree = Tree(frame);
        tree.SelectTreeNode(tree.GetRootItem());
        EXPECT_TRUE(m_frame->OnCommand(32809));
        CTreeItem* node = tree.GetSelectedTreeNode();
        EXPECT_EQ(node->m_kind, kTypeSpectralScanNode);
        return node;
    }
    // A new project whose spectral node is selected, once the connection thread's first attempt is
    // waiting for the analyser: m_project, m_node and m_tree.
    void ProjectAtFirstAttempt() {
        m_project = NewProject();
        ASSERT_NE(m_project, nullptr);
        m_node = SpectralNode(*m_project);
        m_tree = &Tree(*m_project);
        ASSERT_TRUE(
            testing::ProcessEventsUntil([&] { return m_devices->Attempts() == 1; }, orv::test::kHangGuard));
    }
    // F5 in the project's tree, the analyser not yet there: the Scan is held.
    void HoldScan() {
        PressF5(*m_tree);
        ASSERT_TRUE(m_project->HasRunWaitingForConnect());
    }
    // This and every later attempt connects; the engine is then asked for the analyser's identity.
    void Connect() {
        m_devices->Answer(true, true);
        ASSERT_TRUE(testing::ProcessEventsUntil([&] { return GetInstrumentInfo().IsAnalyzerQueryPending(); },
                                                orv::test::kHangGuard));
    }
    // The engine answered the identity query: the analyser matched, its driver is being loaded.
    void Identified() {
        GetInstrumentInfo().SetAnalyzerQueryPending(false);
        GetInstrumentInfo().SetAnalyzerDriverSet(true);
        GetInstrumentInfo().SetAnalyzerSetUp(SetUp::DriverAsked);
        m_engine.state = QUIBBStateController::kReady;
    }
    // Identified, and its driver loaded: the connection is ready for a run.
    void IdentifiedAndSetUp() {
        Identified();
        GetInstrumentInfo().SetAnalyzerSetUp(SetUp::DriverLoaded);
    }
    // How many lines of the log hold `text`.
    size_t LogLinesWith(const std::string& text) {
        const std::string log = m_environment.LogText();
        size_t count = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) {
            ++count;
        }
        return count;
    }

    GatedDevices* m_devices = nullptr;
    CChildFrame* m_project = nullptr;
    CTreeItem* m_node = nullptr;
    CViewTreeWidget* m_tree = nullptr;
};

// At start: F5 pressed while the analyser is being connected, and the node's Run Once while it is being
// identified (the controller already Ready from the scanner's detection, as the box that contradicted
// the status bar found it): the scan runs once, on the node, only once the driver is loaded.
TEST_F(HeldRunTest, AScanPressedWhileTheProgramConnectsAtStartRunsOnceTheAnalysersDriverIsLoaded) {
    ASSERT_NO_FATAL_FAILURE(ProjectAtFirstAttempt());
    ASSERT_EQ(m_frame->GetConnectionProgress(), Progress::Connecting);

    ASSERT_NO_FATAL_FAILURE(HoldScan());
    EXPECT_TRUE(testing::ProcessEventsUntil(
        [&] { return m_frame->GetStatusMessage() == CChildFrame::kRunWaitsText; }));
    ASSERT_NO_FATAL_FAILURE(Connect());
    m_engine.state = QUIBBStateController::kReady;
    // Asked again by the node's own menu, as the box once came from: it waits as well.
    m_tree->OnMenuCommand(TreeCommand::kRunOnce);
    EXPECT_TRUE(m_project->HasRunWaitingForConnect());
    Identified();
    testing::ProcessEventsUntil([] { return false; }, 500ms);
    EXPECT_TRUE(m_engine.runs.empty()) << "not before the driver is loaded";
    EXPECT_EQ(m_frame->GetConnectionProgress(), Progress::Connecting);

    GetInstrumentInfo().SetAnalyzerSetUp(SetUp::DriverLoaded);
    ASSERT_TRUE(testing::ProcessEventsUntil([&] { return !m_engine.runs.empty(); }, orv::test::kHangGuard));
    testing::ProcessEventsUntil([] { return false; }, 300ms);
    ASSERT_EQ(m_engine.runs.size(), 1U) << "once";
    EXPECT_EQ(m_engine.runs.front().first, m_node->m_mediator);
    EXPECT_FALSE(m_project->HasRunWaitingForConnect());
    EXPECT_EQ(LogLinesWith(CChildFrame::kRunWaitsText), 1U) << "said as the first press was held";
    EXPECT_EQ(m_environment.GetPrompt().Texts(), std::vector<std::string>{});
}

// At start, the analyser refusing: the scan pressed meanwhile is dropped as the attempt fails, with
// one line in the log and the status bar that says why, and no box; Scan is no longer offered.
TEST_F(HeldRunTest, AScanPressedWhileTheAnalyserIsRefusedIsDroppedWithOneTrueLine) {
    ASSERT_NO_FATAL_FAILURE(ProjectAtFirstAttempt());
    const uint64_t mark = InformationLog::Instance().GetLineCount();
    ASSERT_NO_FATAL_FAILURE(HoldScan());
    m_devices->Answer(false);
    ASSERT_TRUE(Progressed(Progress::AnalyzerNotConnected));
    const std::string dropped = CChildFrame::RunDroppedLine("the spectrum analyzer could not be connected");
    ASSERT_TRUE(
        testing::ProcessEventsUntil([&] { return m_frame->GetStatusMessage().toStdString() == dropped; }));
    EXPECT_FALSE(m_project->HasRunWaitingForConnect());
    EXPECT_EQ(InformationLog::Instance().FindLastLineSince(mark, CChildFrame::kRunDroppedText),
              std::optional<std::string>(dropped));
    PressF5(*m_tree);
    EXPECT_FALSE(m_project->HasRunWaitingForConnect())
        << "Scan is not offered while the analyser is not there";
    EXPECT_TRUE(m_engine.runs.empty());
    EXPECT_EQ(m_environment.GetPrompt().Texts(), std::vector<std::string>{});
}

// After the analyser was lost while idle: Scan pressed while it is being connected again waits, and
// runs once it is back, identified and set up.
TEST_F(HeldRunTest, AScanPressedWhileTheLostAnalyserIsConnectedAgainRunsOnceItIsBack) {
    ASSERT_NO_FATAL_FAILURE(ProjectAtFirstAttempt());
    ASSERT_NO_FATAL_FAILURE(Connect());
    IdentifiedAndSetUp();
    ASSERT_TRUE(Progressed(Progress::Ready));

    m_devices->Lose();
    ASSERT_TRUE(Progressed(Progress::Connecting));
    ASSERT_NO_FATAL_FAILURE(HoldScan());
    // Connected again at the next attempt; identified and set up anew.
    ASSERT_TRUE(testing::ProcessEventsUntil([&] { return GetInstrumentInfo().IsAnalyzerQueryPending(); },
                                            orv::test::kHangGuard));
    EXPECT_TRUE(m_engine.runs.empty());
    IdentifiedAndSetUp();
    ASSERT_TRUE(testing::ProcessEventsUntil([&] { return !m_engine.runs.empty(); }, orv::test::kHangGuard));
    EXPECT_EQ(m_engine.runs.size(), 1U);
    EXPECT_EQ(m_engine.runs.front().first, m_node->m_mediator);
}

// The moment between the connection being made and the held run's next look at it: a Scan asked for
// then, however it is asked, joins the held run, which then runs once as the latest ask says; it never
// starts a run of its own that the held one would follow with a second.
TEST_F(HeldRunTest, AScanAskedAsTheConnectionIsMadeJoinsTheHeldRunAndRunsOnce) {
    ASSERT_NO_FATAL_FAILURE(ProjectAtFirstAttempt());
    CChildFrame* frame = m_project;
    CViewTreeWidget& tree = *m_tree;
    struct Way {
        const char* name;
        bool continuous;
        std::function<void()> ask;
    };
    const auto trigger = [&](uint32_t command) { m_frame->GetCommandAction(command)->trigger(); };
    const std::vector<Way> ways = {
        {"F5", false, [&] { PressF5(tree); }},
        {"Ctrl+F5, Scan Continuously", true, [&] { trigger(CMainFrame::kScanContinuouslyCommand); }},
        {"the Scan menu entry or tool-bar button", false, [&] { trigger(CMainFrame::kScanCommand); }},
        {"the node's Run Once", false, [&] { tree.OnMenuCommand(TreeCommand::kRunOnce); }},
        {"the node's Run Continuously", true, [&] { tree.OnMenuCommand(TreeCommand::kRunContinuously); }},
        {"the project tool bar's Run", false,
         [&] { frame->GetToolBar()->FindCommandButton(ProjectCommand::kRun)->trigger(); }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        if (&way != &ways.front()) {
            // Every row after the first: the analyser lost while idle, and connected again.
            m_devices->Lose();
        }
        ASSERT_TRUE(Progressed(Progress::Connecting));
        ASSERT_NO_FATAL_FAILURE(HoldScan());
        ASSERT_NO_FATAL_FAILURE(Connect());
        const size_t runs = m_engine.runs.size();
        // The driver loaded and, before the window thread looks again, the ask: the connection thread
        // is waited for here without running the window thread's events.
        IdentifiedAndSetUp();
        const auto until = std::chrono::steady_clock::now() + orv::test::kHangGuard;
        while (m_frame->GetConnectionProgress() != Progress::Ready &&
               std::chrono::steady_clock::now() < until) {
            std::this_thread::yield();
        }
        ASSERT_EQ(m_frame->GetConnectionProgress(), Progress::Ready);
        way.ask();
        EXPECT_EQ(m_engine.runs.size(), runs) << "no run of its own while the held one waits";
        EXPECT_TRUE(frame->HasRunWaitingForConnect());
        ASSERT_TRUE(
            testing::ProcessEventsUntil([&] { return m_engine.runs.size() > runs; }, orv::test::kHangGuard));
        testing::ProcessEventsUntil([] { return false; }, 300ms);
        EXPECT_EQ(m_engine.runs.size(), runs + 1) << "once";
        EXPECT_EQ(m_engine.runs.back(), std::make_pair(m_node->m_mediator, way.continuous))
            << "as last asked";
        EXPECT_FALSE(frame->HasRunWaitingForConnect());
    }
}

// The window thread held up past a run's end: a Scan pressed while the held run was about to begin or
// going reaches its command only after the run ended. Judged by when it was made, it starts no second
// run, by every way a run is asked for; one made after the end runs.
TEST_F(HeldRunTest, AScanMadeBeforeTheRunEndedStartsNoSecondRunHoweverItIsAsked) {
    ASSERT_NO_FATAL_FAILURE(ProjectAtFirstAttempt());
    CChildFrame* frame = m_project;
    CViewTreeWidget& tree = *m_tree;
    ASSERT_NO_FATAL_FAILURE(HoldScan());
    ASSERT_NO_FATAL_FAILURE(Connect());
    IdentifiedAndSetUp();
    ASSERT_TRUE(
        testing::ProcessEventsUntil([&] { return m_engine.runs.size() == 1; }, orv::test::kHangGuard));

    // From here the events carry the window system's time, as on X: the monotonic clock's ms in 32 bits.
    RunRequestTimes::Instance().SetWindowSystemTimes(true);
    const auto madeAt = [] {
        const auto now = std::chrono::steady_clock::now().time_since_epoch();
        return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count()) &
               0xFFFFFFFFU;
    };
    // The widget a click or key is delivered to, whose handling asks for the run (a button, an entry).
    AskingWidget asker;
    const auto overrideQuestion = [&](QKeyCombination key, uint64_t made) {
        QKeyEvent question(QEvent::ShortcutOverride, key.key(), key.keyboardModifiers());
        question.setTimestamp(made);
        QApplication::sendEvent(&tree, &question);
    };
    struct Way {
        const char* name;
        // 0: the way is a frame command's key, whose shortcut is delivered after its override question.
        QEvent::Type input;
        QKeyCombination key;
        uint32_t command;
        std::function<void()> ask;
    };
    const auto trigger = [&](uint32_t command) { m_frame->GetCommandAction(command)->trigger(); };
    const std::vector<Way> ways = {
        {"F5, the Scan command's key",
         QEvent::None,
         QKeyCombination(Qt::Key_F5),
         CMainFrame::kScanCommand,
         {}},
        {"Ctrl+F5, Scan Continuously's key",
         QEvent::None,
         QKeyCombination(Qt::CTRL, Qt::Key_F5),
         CMainFrame::kScanContinuouslyCommand,
         {}},
        {"the Scan menu entry or tool-bar button, clicked",
         QEvent::MouseButtonRelease,
         {},
         0,
         [&] { trigger(CMainFrame::kScanCommand); }},
        {"the node's Run Once, clicked",
         QEvent::MouseButtonRelease,
         {},
         0,
         [&] { tree.OnMenuCommand(TreeCommand::kRunOnce); }},
        {"the project tool bar's Run, clicked",
         QEvent::MouseButtonRelease,
         {},
         0,
         [&] { frame->GetToolBar()->FindCommandButton(ProjectCommand::kRun)->trigger(); }},
        {"the node's Run Continuously, chosen by key",
         QEvent::KeyPress,
         {},
         0,
         [&] { tree.OnMenuCommand(TreeCommand::kRunContinuously); }},
    };
    const auto ask = [&](const Way& way, uint64_t made) {
        if (way.input == QEvent::None) {
            overrideQuestion(way.key, made);
            QShortcutEvent shortcut(QKeySequence(way.key), 0);
            QApplication::sendEvent(m_frame->GetCommandAction(way.command), &shortcut);
        } else if (way.input == QEvent::KeyPress) {
            asker.ask = way.ask;
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            press.setTimestamp(made);
            QApplication::sendEvent(&asker, &press);
        } else {
            asker.ask = way.ask;
            QMouseEvent release(way.input, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton, Qt::NoButton,
                                Qt::NoModifier);
            release.setTimestamp(made);
            QApplication::sendEvent(&asker, &release);
        }
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        const size_t runs = m_engine.runs.size();
        // A key delivered at once: the two clocks side by side.
        overrideQuestion(QKeyCombination(Qt::Key_Shift), madeAt());
        const uint64_t madeWhileRunning = madeAt();
        testing::ProcessEventsUntil([] { return false; }, 20ms);
        m_frame->GetFrameLink().ShowScanStatus(QUIBBStateController::kStatusScanCompleted);
        testing::ProcessEventsUntil([] { return false; }, 20ms);

        ask(way, madeWhileRunning);
        testing::ProcessEventsUntil([] { return false; }, 50ms);
        EXPECT_EQ(m_engine.runs.size(), runs) << "made before the run's end: no second run";

        ask(way, madeAt());
        EXPECT_TRUE(testing::ProcessEventsUntil([&] { return m_engine.runs.size() == runs + 1; }))
            << "made after the run's end: it runs";
    }

    // The program's own call is no one's press: after a press made while running, a Scan asked for
    // outside any key or click runs.
    const size_t runs = m_engine.runs.size();
    overrideQuestion(QKeyCombination(Qt::Key_Shift), madeAt());
    const uint64_t madeWhileRunning = madeAt();
    testing::ProcessEventsUntil([] { return false; }, 20ms);
    m_frame->GetFrameLink().ShowScanStatus(QUIBBStateController::kStatusScanCompleted);
    overrideQuestion(QKeyCombination(Qt::Key_Shift), madeWhileRunning);
    m_frame->GetCommandTable().Execute(CMainFrame::kScanCommand);
    EXPECT_TRUE(testing::ProcessEventsUntil([&] { return m_engine.runs.size() == runs + 1; }));
    RunRequestTimes::Instance().SetWindowSystemTimes(false);
    EXPECT_EQ(m_environment.GetPrompt().Texts(), std::vector<std::string>{});
}

// A Scan held while the program connects is the user's run: every way to stop it is offered during the
// hold and drops it with one line that says why, and nothing runs once the analyser is identified.
TEST_F(HeldRunTest, EveryStopAndDisconnectDropsAHeldScanAndNothingRunsLater) {
    ASSERT_NO_FATAL_FAILURE(ProjectAtFirstAttempt());
    CChildFrame* frame = m_project;
    CViewTreeWidget& tree = *m_tree;
    const auto trigger = [&](uint32_t command) {
        m_frame->UpdateCommandStates();
        m_frame->GetCommandAction(command)->trigger();
    };
    const auto projectButton = [&](uint32_t command) {
        QAction* button = frame->GetToolBar()->FindCommandButton(command);
        frame->GetToolBar()->UpdateCommandUI();
        button->trigger();
    };
    const std::string stopped = CChildFrame::RunDroppedLine(CChildFrame::kRunStoppedWhy);
    const std::string disconnected = CChildFrame::RunDroppedLine(CChildFrame::kRunDisconnectedWhy);
    struct Way {
        const char* name;
        uint32_t command;
        std::string line;
        std::function<void()> stop;
    };
    const std::vector<Way> ways = {
        {"Shift+F5", ProjectCommand::kStop, stopped,
         [&] {
             m_frame->activateWindow();
             tree.setFocus();
             QTest::keyClick(&tree, Qt::Key_F5, Qt::ShiftModifier);
         }},
        {"the Stop Scan menu entry or tool-bar button", ProjectCommand::kStop, stopped,
         [&] { trigger(ProjectCommand::kStop); }},
        {"the project tool bar's Stop", ProjectCommand::kStop, stopped,
         [&] { projectButton(ProjectCommand::kStop); }},
        {"a view's Stop Scan, or the STOP window", ProjectCommand::kStop, stopped,
         [&] { m_frame->StopScanOfProject(static_cast<int32_t>(frame->GetProjectId())); }},
        {"the Disconnect menu entry or tool-bar button", ProjectCommand::kDisconnect, disconnected,
         [&] { trigger(ProjectCommand::kDisconnect); }},
        {"the project tool bar's Disconnect", ProjectCommand::kDisconnect, disconnected,
         [&] { projectButton(ProjectCommand::kDisconnect); }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        ASSERT_EQ(m_frame->GetConnectionProgress(), Progress::Connecting);
        const uint64_t mark = InformationLog::Instance().GetLineCount();
        const size_t linesBefore = LogLinesWith(way.line);
        ASSERT_NO_FATAL_FAILURE(HoldScan());
        m_frame->UpdateCommandStates();
        EXPECT_TRUE(m_frame->GetCommandAction(way.command)->isEnabled()) << "offered while the Scan is held";
        // A view's Stop Scan is offered by the same rule as every other Stop.
        const auto projectId = static_cast<int32_t>(frame->GetProjectId());
        EXPECT_TRUE(m_frame->IsStopOfProjectOffered(projectId))
            << "a view's Stop Scan offered during the hold";

        way.stop();
        EXPECT_FALSE(frame->HasRunWaitingForConnect());
        EXPECT_FALSE(m_frame->IsStopOfProjectOffered(projectId)) << "nothing left to stop";
        EXPECT_TRUE(testing::ProcessEventsUntil(
            [&] { return m_frame->GetStatusMessage().toStdString() == way.line; }));
        EXPECT_EQ(InformationLog::Instance().FindLastLineSince(mark, CChildFrame::kRunDroppedText),
                  std::optional<std::string>(way.line));
        EXPECT_EQ(LogLinesWith(way.line), linesBefore + 1) << "one line";
    }
    // The analyser identified and set up: none of the Scans the user stopped starts.
    ASSERT_NO_FATAL_FAILURE(Connect());
    IdentifiedAndSetUp();
    ASSERT_TRUE(Progressed(Progress::Ready));
    testing::ProcessEventsUntil([] { return false; }, 300ms);
    EXPECT_TRUE(m_engine.runs.empty()) << "nothing the user stopped starts later";
    EXPECT_EQ(m_environment.GetPrompt().Texts(), std::vector<std::string>{});
}

// Connected while another project window's run holds the controller: the held Scan says it waits for
// that run, and starts once that run has ended; never dropped as a connection that was not made.
TEST_F(HeldRunTest, AHeldScanWaitsForTheRunInProgressAndStartsWhenItEnds) {
    ASSERT_NO_FATAL_FAILURE(ProjectAtFirstAttempt());
    ASSERT_NO_FATAL_FAILURE(HoldScan());
    ASSERT_NO_FATAL_FAILURE(Connect());
    IdentifiedAndSetUp();
    // Another window's run holds the controller as the connection is made.
    m_engine.state = QUIBBStateController::kScanning;
    ASSERT_TRUE(Progressed(Progress::Ready));
    EXPECT_TRUE(testing::ProcessEventsUntil(
        [&] { return m_frame->GetStatusMessage() == CChildFrame::kRunWaitsForRunText; }));
    testing::ProcessEventsUntil([] { return false; }, 300ms);
    EXPECT_TRUE(m_project->HasRunWaitingForConnect());
    EXPECT_TRUE(m_engine.runs.empty());
    EXPECT_EQ(LogLinesWith(CChildFrame::kRunWaitsForRunText), 1U) << "said once";

    m_engine.state = QUIBBStateController::kStopping;
    testing::ProcessEventsUntil([] { return false; }, 300ms);
    EXPECT_TRUE(m_engine.runs.empty()) << "not while that run is being stopped";
    m_engine.state = QUIBBStateController::kReady;
    ASSERT_TRUE(testing::ProcessEventsUntil([&] { return !m_engine.runs.empty(); }, orv::test::kHangGuard));
    testing::ProcessEventsUntil([] { return false; }, 300ms);
    ASSERT_EQ(m_engine.runs.size(), 1U);
    EXPECT_EQ(m_engine.runs.front().first, m_node->m_mediator);
    EXPECT_EQ(LogLinesWith(CChildFrame::kRunDroppedText), 0U);
}

} // namespace
} // namespace orv
