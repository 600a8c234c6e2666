// The real program under a desktop's window manager (openbox), with a simulated LAN analyser (an R&S
// FSV on loopback, behind a relay the test can cut, close or reset), its keys typed on the X server's
// keyboard (XTest):
//  - started with a project, F5 pressed every 100 ms from the moment its window shows: the scan waits
//    for the analyser to be identified and its driver loaded, then runs once; no box says there is no
//    analyser while the status bar names it. Five start-ups (ORV_CONNECTING_STARTUPS asks for more).
//  - started so with the analyser refusing connections: no run, no box, one true line.
//  - an analyser lost during a run (its connection closed, reset, or the analyser switched off for
//    8 s): the run's box says what is true as it shows (the analyser is being connected again), and
//    once it is back the log and the status bar say so, and when.

#include "analyzers/CInstrumentInfo.h"
#include "app/CConnectionThread.h"
#include "app/CMainFrame.h"
#include "app/controls/CMainStatusBar.h"
#include "app/panes/CViewTreeMenu.h"
#include "app/panes/CViewTreeWidget.h"
#include "app/projectwindows/CChildFrame.h"
#include "app/projectwindows/CHalvionDoc.h"
#include "app/projectwindows/CProjectDocumentKind.h"
#include "core/TypeIds.h"
#include "platform/log/InformationLog.h"
#include "project/nodes/QNodeMediator.h"
#include "project/nodes/QScanEngineLink.h"
#include "project/workspace/TfrmMainApp.h"
#include "protocol/QUIBBStateController.h"
#include "tests/app/support/ProgramUnderWindowManager.h"
#include "tests/app/support/TextOccurrences.h"
#include "tests/platform/support/RunsAsked.h"
#include "tests/sim/scpi/support/LoopbackRelay.h"
#include "tests/sim/scpi/support/ScpiSimulatorProcess.h"
#include "tests/views/support/SimulatedAnalyzerModels.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace orv {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Progress = CConnectionThread::Progress;
constexpr const char* kResource = "A";
// The start-ups of the first-moment Scan: five in the suite, ORV_CONNECTING_STARTUPS (up to 50) in a
// hand run that repeats the race of presses and identification.
int StartUps() {
    return test::RunsAsked("ORV_CONNECTING_STARTUPS", 5, 50);
}
constexpr const char* kRunsFirstLine = "Trying to run spectral scan once.";
// A press not seen by the program by then went to no window of it.
constexpr auto kPressLost = 2s;

using testing::Occurrences;

// Every box the program shows, as it showed: its text, the connection's progress and whether the
// log already said the analyser was back at that moment; each answered with the X server's Enter
// once the window manager made it active.
class BoxRecorder {
public:
    struct Seen {
        std::string text;
        // The log said the analyser was back (since the mark) when the box showed.
        bool backAlreadyTold;
    };
    BoxRecorder(const testing::StackingWindowManager& manager, testing::XTestKeys& keys)
        : m_manager(manager), m_keys(keys) {
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Look(); });
        m_timer.start();
    }
    const std::vector<Seen>& Boxes() const { return m_seen; }
    // The log's lines from here on tell whether the analyser is back.
    void SetMark(uint64_t mark) { m_mark = mark; }

private:
    void Look() {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || !box->isVisible()) {
            return;
        }
        if (box != m_noted) {
            m_noted = box;
            m_seen.push_back({box->text().toStdString(),
                              InformationLog::Instance()
                                  .FindLastLineSince(m_mark, "The connection to Spectrum Analyzer is back")
                                  .has_value()});
        }
        if (m_manager.Active() == static_cast<unsigned long>(box->winId()) && box != m_answered) {
            m_answered = box;
            m_keys.Press(XK_Return);
        }
    }

    const testing::StackingWindowManager& m_manager;
    testing::XTestKeys& m_keys;
    uint64_t m_mark = 0;
    std::vector<Seen> m_seen;
    QPointer<QMessageBox> m_noted;
    QPointer<QMessageBox> m_answered;
    QTimer m_timer;
};

class ProgramConnectingXvfb : public testing::ProgramUnderWindowManagerTest {
protected:
    void SetUp() override {
        ProgramUnderWindowManagerTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        const uint16_t port = m_sim.AddResource(kResource);
        m_sim.SetIdentity(kResource, testing::kFsvModel.identity);
        m_sim.SetCommandSet(kResource, testing::kFsvModel.commandSet);
        m_relay.emplace(port);
        // The shipped settings: an analyser that stops answering is looked for.
        const std::string ini = testing::ShippedIni();
        const std::string detecting = "Spectrum Analyzer Detecting=1";
        const size_t at = ini.find(detecting);
        ASSERT_NE(at, std::string::npos) << ini;
        m_driver.GetEnvironment().WriteIni(ini);
        m_driver.GetEnvironment().WriteMachineSettings(testing::MachineSettingsWith(testing::kFsvModel));
        m_projectPath = std::filesystem::path(m_driver.GetEnvironment().Root()) / "Board.ovp";
    }
    void TearDown() override {
        m_relay.reset();
        ProgramUnderWindowManagerTest::TearDown();
    }
    testing::ProgramEnvironment ThroughTheRelay() const {
        return {{"ORV_VISA_RESOURCES", m_relay->ResourceName() + ";"}};
    }

    // A project with one Spectral node, saved by the program (started without an analyser).
    bool SaveProjectWithASpectralNode() {
        return testing::SaveProjectWithASpectralNode(m_driver.Options(), m_projectPath);
    }

    // The Spectral node of the project the program opened, once its tree shows it.
    static QNodeMediator* SpectralNodeOf(CMainFrame& frame, CViewTreeWidget*& tree) {
        CChildFrame* project = frame.GetActiveChildFrame();
        if (project == nullptr || project->GetProjectPane() == nullptr ||
            project->GetProjectPane()->GetTree() == nullptr) {
            return nullptr;
        }
        tree = project->GetProjectPane()->GetTree();
        QNodeMediator* spectral = nullptr;
        tree->GetRecords().ForEach([&spectral](const CTreeItem& item) {
            if (item.m_kind == kTypeSpectralScanNode && spectral == nullptr) {
                spectral = item.m_mediator;
            }
        });
        return spectral;
    }

    // The user's click on the Spectral node, once the project shows it, so that F5 goes where the node
    // is chosen: at once the first time, and again wherever the keyboard is no longer in the tree (the
    // desktop gave it to another window as the program's windows came up), as anyone whose key did
    // nothing would. Counts the clicks made again.
    void KeyboardOnTheNode(CMainFrame& frame, QNodeMediator*& node, CViewTreeWidget*& tree, int& clicks) {
        if (node == nullptr && (node = SpectralNodeOf(frame, tree)) != nullptr) {
            tree->SelectTreeNode(tree->GetRecords().FindByMediator(node));
            tree->setFocus();
            return;
        }
        if (node != nullptr && !tree->hasFocus()) {
            if (CTreeItem* record = tree->GetRecords().FindByMediator(node); record != nullptr) {
                ++clicks;
                ClickAt(*tree->viewport(), tree->visualItemRect(record->m_item).center(),
                        [tree] { return tree->hasFocus(); });
            }
        }
    }

    test::ScpiSimulatorProcess m_sim;
    std::optional<test::LoopbackRelay> m_relay;
    std::filesystem::path m_projectPath;
};

// What one start-up with F5 pressed every 100 ms saw.
struct StartUp {
    int presses = 0;
    std::optional<Clock::time_point> firstPress;
    std::optional<Clock::time_point> identified;
    std::optional<Clock::time_point> runStarted;
    std::optional<Clock::time_point> runEnded;
    // Clicks on the node where the keyboard had gone elsewhere.
    int clicks = 0;
};

// When each F5 the X server delivered reached the program. A key that is a shortcut comes to the
// focus widget as its override question and no press; one that is none, as a press. Either may go on
// to the widget's parents: a press is told apart by the server's time of it.
class DeliveredPresses : public QObject {
public:
    DeliveredPresses() { QApplication::instance()->installEventFilter(this); }
    ~DeliveredPresses() override { QApplication::instance()->removeEventFilter(this); }
    DeliveredPresses(const DeliveredPresses&) = delete;
    DeliveredPresses& operator=(const DeliveredPresses&) = delete;

    const std::vector<Clock::time_point>& At() const { return m_at; }
    // The presses that reached the program after `moment`.
    size_t After(Clock::time_point moment) const {
        return static_cast<size_t>(
            std::count_if(m_at.begin(), m_at.end(), [moment](Clock::time_point at) { return at > moment; }));
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_F5 && !key->isAutoRepeat() &&
                (m_times.empty() || m_times.back() != key->timestamp())) {
                m_times.push_back(key->timestamp());
                m_at.push_back(Clock::now());
                // Where it was typed: the widget with the keyboard, in its window.
                (void)watched;
                const QWidget* focus = QApplication::focusWidget();
                const std::string where = focus == nullptr
                                              ? std::string("no widget")
                                              : std::string(focus->metaObject()->className()) + " in \"" +
                                                    focus->window()->windowTitle().toStdString() + "\"";
                if (std::find(m_where.begin(), m_where.end(), where) == m_where.end()) {
                    m_where.push_back(where);
                }
            }
        }
        return false;
    }

public:
    // Every place a press was typed in, once each, in the order first seen.
    const std::vector<std::string>& Where() const { return m_where; }

private:
    std::vector<Clock::time_point> m_at;
    std::vector<quint64> m_times;
    std::vector<std::string> m_where;
};

TEST_F(ProgramConnectingXvfb, AScanPressedFromTheFirstMomentRunsOnceTheAnalyserIsIdentified) {
    ASSERT_TRUE(SaveProjectWithASpectralNode());
    // The analyser answers who it is only once a press reached the program: the presses fall while
    // it is identified, however slowly a loaded machine brings the window up.
    int once = 0;
    const int startUps = StartUps();
    for (int attempt = 1; attempt <= startUps; ++attempt) {
        SCOPED_TRACE("start-up " + std::to_string(attempt));
        m_driver.GetEnvironment().ReadyForNextProgram();
        const testing::ScopedProgramEnvironment environment(ThroughTheRelay());
        CHalvionApp app(std::vector<std::string>{m_projectPath.string()}, WithRealBoxes());
        StartUp seen;
        const DeliveredPresses delivered;
        m_sim.HoldReply(kResource, "*IDN?");
        bool identityReleased = false;
        QNodeMediator* node = nullptr;
        CViewTreeWidget* tree = nullptr;
        QTimer presses;
        presses.setInterval(100);
        const uint64_t startMark = InformationLog::Instance().GetLineCount();
        // Presses that never reached the program within kPressLost: the desktop had the keyboard
        // elsewhere (a window of the program not yet made active), as a user's key that did nothing.
        int lost = 0;
        Clock::time_point lastPress;
        QObject::connect(&presses, &QTimer::timeout, [&] {
            CMainFrame* frame = app.GetMainFrame();
            // A press goes once the one before it reached the program, and none once the run's first
            // step is logged: no press is still on its way as the run starts, to come after the run
            // as the user's next Scan.
            if (frame == nullptr || !frame->isVisible() || seen.runStarted ||
                InformationLog::Instance().FindLastLineSince(startMark, kRunsFirstLine).has_value()) {
                return;
            }
            if (delivered.At().size() + static_cast<size_t>(lost) < static_cast<size_t>(seen.presses)) {
                if (Clock::now() - lastPress < kPressLost) {
                    return;
                }
                ++lost;
            }
            // Where the keyboard went elsewhere, the user clicks the node first.
            KeyboardOnTheNode(*frame, node, tree, seen.clicks);
            m_keys.Press(XK_F5);
            ++seen.presses;
            lastPress = Clock::now();
            if (!seen.firstPress) {
                seen.firstPress = lastPress;
            }
        });
        QTimer sample;
        sample.setInterval(5);
        QObject::connect(&sample, &QTimer::timeout, [&] {
            const auto now = Clock::now();
            if (!identityReleased && !delivered.At().empty()) {
                identityReleased = true;
                m_sim.ReleaseReplies(kResource);
            }
            if (!seen.identified &&
                GetInstrumentInfo().GetAnalyzerSetUp() == CInstrumentInfo::AnalyzerSetUp::DriverLoaded) {
                seen.identified = now;
            }
            CMainFrame* frame = app.GetMainFrame();
            QScanEngineLink* engine = frame != nullptr ? frame->GetScanEngineLink() : nullptr;
            if (!seen.runStarted && engine != nullptr &&
                QUIBBStateController::IsRunUsingNodes(engine->GetWorkflowState()) &&
                engine->GetWorkflowState() != QUIBBStateController::kDetectingScanner &&
                engine->GetWorkflowState() != QUIBBStateController::kDetectingEngineVersion) {
                seen.runStarted = now;
            }
            if (seen.runStarted && !seen.runEnded && engine != nullptr &&
                engine->GetWorkflowState() == QUIBBStateController::kReady) {
                seen.runEnded = now;
            }
        });
        presses.start();
        sample.start();
        ASSERT_TRUE(app.InitInstance());
        CMainFrame& frame = *app.GetMainFrame();
        BoxRecorder boxes(Manager(), m_keys);
        const bool completed = testing::ProcessEventsUntil([&] {
            return node != nullptr && node->GetScanDataCount() == 1 &&
                   frame.GetMainStatusBar()->GetPaneText(1) == "Scan ...... Completed";
        });
        presses.stop();
        // Nothing more comes of the presses.
        testing::ProcessEventsUntil([] { return false; }, 1s);
        sample.stop();
        if (attempt == 1) {
            std::cout << "screenshot: "
                      << testing::SaveScreen(ORV_SCREENSHOT_DIR, "program-connecting-scanned-once.png")
                      << "\n";
        }
        const std::string paneOne = frame.GetMainStatusBar()->GetPaneText(1).toStdString();
        const size_t scans = node != nullptr ? node->GetScanDataCount() : 0;
        std::vector<std::string> texts;
        for (const BoxRecorder::Seen& box : boxes.Boxes()) {
            texts.push_back(box.text);
        }
        if (CChildFrame* project = frame.GetActiveChildFrame()) {
            project->GetDocument().SetModifiedFlag(false);
        }
        const QMdiSubWindow* current = frame.GetMdiArea()->currentSubWindow();
        const std::string activeSubWindow =
            current != nullptr ? current->windowTitle().toStdString() : std::string("none");
        EXPECT_EQ(app.ExitInstance(), 0);
        // The program's log of this start (it starts one of its own each time), whole once it ended.
        const std::string log = m_driver.GetEnvironment().LogText();
        const size_t runs = Occurrences(log, kRunsFirstLine);
        const size_t pressesAfterTheRun = seen.runEnded ? delivered.After(*seen.runEnded) : 0;
        EXPECT_TRUE(completed) << paneOne << "\n" << log;
        EXPECT_EQ(pressesAfterTheRun, 0U) << "an F5 reached the program only after the run had ended";
        EXPECT_EQ(runs, 1U) << delivered.At().size() << " presses reached the program of " << seen.presses
                            << " sent, typed in " << ::testing::PrintToString(delivered.Where())
                            << "; the active sub-window \"" << activeSubWindow << "\"\n"
                            << log;
        EXPECT_EQ(scans, 1U);
        EXPECT_EQ(texts, std::vector<std::string>{}) << "no box, and none that says no analyser is there";
        ASSERT_TRUE(seen.firstPress && seen.identified && seen.runStarted);
        EXPECT_LT(*seen.firstPress, *seen.identified) << "F5 was pressed before the analyser was identified";
        EXPECT_LE(*seen.identified, *seen.runStarted) << "the run started once it was identified";
        const auto ms = [&](Clock::time_point at) {
            return std::chrono::duration_cast<std::chrono::milliseconds>(at - *seen.firstPress).count();
        };
        std::cout << "start-up " << attempt << ": " << seen.presses << " presses; identified "
                  << ms(*seen.identified) << " ms after the first, the run started " << ms(*seen.runStarted)
                  << " ms after it; " << runs << " run(s), " << texts.size() << " box(es), " << seen.clicks
                  << " click(s) on the node, " << lost << " press(es) that reached no window of it\n";
        once += completed && runs == 1 && texts.empty() && *seen.firstPress < *seen.identified ? 1 : 0;
    }
    std::cout << "exactly one run, after the identification, no box: " << once << " of " << startUps << "\n";
    EXPECT_EQ(once, startUps);
}

// The analyser refusing connections at start, F5 pressed every 100 ms from the moment the window
// shows until 3 s after the attempt failed: no run, no box, and the one line the program gives of the
// scan says truly why it did not start; the status bar says it too.
TEST_F(ProgramConnectingXvfb, WithTheAnalyserRefusingAScanPressedAtStartIsDroppedWithOneTrueLine) {
    ASSERT_TRUE(SaveProjectWithASpectralNode());
    m_relay->Cut();
    m_driver.GetEnvironment().ReadyForNextProgram();
    const testing::ScopedProgramEnvironment environment(ThroughTheRelay());
    CHalvionApp app(std::vector<std::string>{m_projectPath.string()}, WithRealBoxes());
    QNodeMediator* node = nullptr;
    CViewTreeWidget* tree = nullptr;
    int presses = 0;
    int clicks = 0;
    std::vector<std::string> paneZero;
    QTimer press;
    press.setInterval(100);
    QObject::connect(&press, &QTimer::timeout, [&] {
        CMainFrame* frame = app.GetMainFrame();
        if (frame == nullptr || !frame->isVisible()) {
            return;
        }
        KeyboardOnTheNode(*frame, node, tree, clicks);
        m_keys.Press(XK_F5);
        ++presses;
    });
    press.start();
    ASSERT_TRUE(app.InitInstance());
    CMainFrame& frame = *app.GetMainFrame();
    frame.GetMainStatusBar()->SetPaneTextWatcher([&](int pane, const QString& text) {
        if (pane == 0 && (paneZero.empty() || paneZero.back() != text.toStdString())) {
            paneZero.push_back(text.toStdString());
        }
    });
    BoxRecorder boxes(Manager(), m_keys);
    ASSERT_TRUE(testing::ProcessEventsUntil(
        [&] { return frame.GetConnectionProgress() == Progress::AnalyzerNotConnected; }));
    testing::ProcessEventsUntil([] { return false; }, 3s);
    press.stop();
    const std::string dropped = CChildFrame::RunDroppedLine("the spectrum analyzer could not be connected");
    std::cout << "screenshot: " << testing::SaveScreen(ORV_SCREENSHOT_DIR, "program-connecting-refused.png")
              << "\n";
    const size_t boxesShown = boxes.Boxes().size();
    ASSERT_NE(node, nullptr);
    const size_t scans = node->GetScanDataCount();
    frame.GetMainStatusBar()->SetPaneTextWatcher(nullptr);
    if (CChildFrame* project = frame.GetActiveChildFrame()) {
        project->GetDocument().SetModifiedFlag(false);
    }
    EXPECT_EQ(app.ExitInstance(), 0);
    const std::string log = m_driver.GetEnvironment().LogText();
    EXPECT_EQ(Occurrences(log, "Trying to run"), 0U) << log;
    EXPECT_EQ(boxesShown, 0U);
    EXPECT_EQ(scans, 0U);
    EXPECT_EQ(Occurrences(log, dropped), 1U) << log;
    EXPECT_NE(std::find(paneZero.begin(), paneZero.end(), dropped), paneZero.end())
        << ::testing::PrintToString(paneZero);
    std::cout << presses << " presses; the program said: " << dropped << "\n";
}

// An analyser lost while a scan waits for its sweep: its connection closed (FIN), reset (RST), or the
// analyser switched off for 8 s (its connections ended and refused). The run's box, as it shows,
// says the analyser is being connected again (and it is not back yet); the log and the status bar
// later say that it is back, and how long after the loss; the next scan runs.
TEST_F(ProgramConnectingXvfb, AnAnalyserLostDuringARunIsToldTrulyAndTheLogSaysWhenItIsBack) {
    struct Loss {
        const char* name;
        std::function<void(test::LoopbackRelay&)> lose;
        std::chrono::milliseconds off;
    };
    const Loss losses[] = {
        {"FIN", [](test::LoopbackRelay& relay) { relay.CloseConnections(); }, 0ms},
        {"RST", [](test::LoopbackRelay& relay) { relay.ResetConnections(); }, 0ms},
        {"switched off for 8 s", [](test::LoopbackRelay& relay) { relay.Cut(); }, 8000ms},
    };
    testing::ProgramRun program(WithRealBoxes(), testing::ProgramRun::Layout::AsOpened, {},
                                ThroughTheRelay());
    ASSERT_TRUE(program.IsUp());
    CMainFrame& frame = program.Frame();
    ASSERT_TRUE(
        testing::ProcessEventsUntil([&] { return frame.GetConnectionProgress() == Progress::Ready; }));
    CViewTreeWidget& tree = program.Tree();
    tree.SelectTreeNode(tree.GetRootItem());
    ASSERT_TRUE(frame.OnCommand(TreeCommand::kAddSpectral));
    QNodeMediator* node = tree.GetSelectedTreeNode()->m_mediator;
    ASSERT_NE(node, nullptr);
    std::vector<std::string> paneZero;
    frame.GetMainStatusBar()->SetPaneTextWatcher([&](int pane, const QString& text) {
        if (pane == 0 && (paneZero.empty() || paneZero.back() != text.toStdString())) {
            paneZero.push_back(text.toStdString());
        }
    });
    BoxRecorder boxes(Manager(), m_keys);
    int told = 0;
    for (const Loss& loss : losses) {
        SCOPED_TRACE(loss.name);
        ASSERT_TRUE(testing::ProcessEventsUntil([&] {
            return frame.GetConnectionProgress() == Progress::Ready &&
                   frame.GetCommandTable().IsEnabled(CMainFrame::kScanCommand);
        }));
        m_sim.SetOperationTime(kResource, test::ScpiSimulatorProcess::kNeverDoneMs);
        const size_t before = m_sim.Commands(kResource).size();
        const size_t boxesBefore = boxes.Boxes().size();
        const uint64_t mark = InformationLog::Instance().GetLineCount();
        boxes.SetMark(mark);
        tree.SelectTreeNode(tree.GetRecords().FindByMediator(node));
        frame.activateWindow();
        tree.setFocus();
        ASSERT_TRUE(MadeActive(frame));
        m_keys.Press(XK_F5);
        ASSERT_TRUE(testing::ProcessEventsUntil([&] {
            const std::vector<std::string> commands = m_sim.Commands(kResource);
            return std::find(commands.begin() + static_cast<std::ptrdiff_t>(before), commands.end(),
                             "*OPC?;") != commands.end();
        })) << "the scan's sweep was waited for";
        const auto lost = Clock::now();
        loss.lose(*m_relay);
        ASSERT_TRUE(testing::ProcessEventsUntil([&] { return boxes.Boxes().size() > boxesBefore; }));
        const BoxRecorder::Seen box = boxes.Boxes().back();
        // The analyser's own sweep ends; a switched-off one answers again after its time off.
        bool backWhileOff = false;
        m_sim.SetOperationTime(kResource, 0);
        m_sim.EndOperation(kResource);
        if (loss.off > 0ms) {
            testing::ProcessEventsUntil([&] { return Clock::now() - lost >= loss.off; }, loss.off + 5s);
            backWhileOff = InformationLog::Instance()
                               .FindLastLineSince(mark, "The connection to Spectrum Analyzer is back")
                               .has_value();
            m_relay->Restore();
        }
        const bool back = testing::ProcessEventsUntil([&] {
            return InformationLog::Instance()
                .FindLastLineSince(mark, "The connection to Spectrum Analyzer is back")
                .has_value();
        });
        const auto tookBack = Clock::now() - lost;
        const std::optional<std::string> backLine =
            InformationLog::Instance().FindLastLineSince(mark, "The connection to Spectrum Analyzer is back");
        std::cout << loss.name << ": the box said \"" << box.text << "\"; back after "
                  << std::chrono::duration_cast<std::chrono::milliseconds>(tookBack).count() << " ms: \""
                  << backLine.value_or("(never)") << "\"\n";
        EXPECT_NE(box.text.find("; it is being connected again."), std::string::npos) << box.text;
        EXPECT_EQ(box.text.find("it is connected again"), std::string::npos) << box.text;
        EXPECT_FALSE(box.backAlreadyTold) << "not back as the box showed";
        EXPECT_TRUE(back);
        ASSERT_TRUE(backLine.has_value());
        EXPECT_TRUE(testing::ProcessEventsUntil([&] {
            return std::find(paneZero.begin(), paneZero.end(), *backLine) != paneZero.end();
        })) << "the status bar says it too: "
            << ::testing::PrintToString(paneZero);
        // The time told runs from the moment the program found the loss, which a loaded machine puts
        // later than the cut: it can be no longer than the test saw, and an analyser switched off was
        // never told back while it was off.
        const double seconds =
            std::stod(backLine->substr(std::string("The connection to Spectrum Analyzer is back, ").size()));
        EXPECT_LE(seconds, std::chrono::duration<double>(tookBack).count() + 0.05) << *backLine;
        EXPECT_FALSE(backWhileOff) << "told back while the analyser was still off";
        told += box.text.find("; it is being connected again.") != std::string::npos &&
                        !box.backAlreadyTold && back
                    ? 1
                    : 0;
    }
    std::cout << "the box true as it showed and the log saying when the analyser was back: " << told << " of "
              << std::size(losses) << "\n";
    EXPECT_EQ(told, static_cast<int>(std::size(losses)));
    std::cout << "screenshot: " << testing::SaveScreen(ORV_SCREENSHOT_DIR, "program-connecting-back.png")
              << "\n";
    frame.GetMainStatusBar()->SetPaneTextWatcher(nullptr);
    EXPECT_EQ(program.Close(), 0);
}

} // namespace
} // namespace orv
