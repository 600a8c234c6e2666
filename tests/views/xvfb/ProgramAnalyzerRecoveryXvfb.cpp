// The real program under a desktop's window manager (openbox), with a simulated LAN analyser (FSV,
// N9010A, DSA815) behind a relay the test resets, cuts or holds:
//  - an analyser that resets the connection at an identity query, or refuses for 10 s, at start-up or
//    after a loss, is connected and set up again with no user action; the status bar says nothing
//    untrue meanwhile;
//  - the FSV reset at the scan set-up's identity query (after its *RST) is connected again, and the
//    next Scan runs (by hand);
//  - a Scan held while the program connects, stopped by Shift+F5, the tool bar's Stop or Disconnect,
//    never runs, and one line says so;
//  - an identity answered late (8 s; by hand also 20 s) is waited for, and the held Scan runs;
//  - under a loss box left up (30 s by hand) the analyser is connected again, and the box's words
//    hold when it is answered.
// $ORV_ANALYZER_RECOVERY_RUNS=N (by hand) repeats each case N times on every model, with the longer
// cases; the suite's run takes a sample, the models taking turns.

#include "analyzers/CInstrumentInfo.h"
#include "app/CConnectionThread.h"
#include "app/CMainFrame.h"
#include "app/controls/CMainStatusBar.h"
#include "app/controls/CMainToolBar.h"
#include "app/panes/CViewTreeMenu.h"
#include "app/panes/CViewTreeWidget.h"
#include "app/panes/CWndMainNotification.h"
#include "app/projectwindows/CChildFrame.h"
#include "app/projectwindows/CHalvionDoc.h"
#include "core/TypeIds.h"
#include "platform/log/InformationLog.h"
#include "project/nodes/QNodeMediator.h"
#include "project/workspace/TfrmMainApp.h"
#include "tests/app/support/ProgramScreens.h"
#include "tests/app/support/ProgramUnderWindowManager.h"
#include "tests/app/support/TextOccurrences.h"
#include "tests/platform/support/RunsAsked.h"
#include "tests/sim/scpi/support/LoopbackRelay.h"
#include "tests/sim/scpi/support/ScpiSimulatorProcess.h"
#include "tests/views/support/SimulatedAnalyzerModels.h"

#include <QAction>
#include <QApplication>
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
using Progress = CConnectionThread::Progress;
using Clock = std::chrono::steady_clock;
constexpr const char* kResource = "A";

class ProgramAnalyzerRecoveryXvfb : public testing::ProgramUnderWindowManagerTest {
protected:
    void SetUp() override {
        ProgramUnderWindowManagerTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        m_port = m_sim.AddResource(kResource);
        m_relay.emplace(m_port);
    }
    void TearDown() override {
        m_relay.reset();
        ProgramUnderWindowManagerTest::TearDown();
    }
    void UseModel(const testing::SimulatedModel& model) {
        m_sim.SetIdentity(kResource, model.identity);
        m_sim.SetCommandSet(kResource, model.commandSet);
        m_driver.GetEnvironment().WriteIni(testing::ShippedIni());
        m_driver.GetEnvironment().WriteMachineSettings(testing::MachineSettingsWith(model));
    }
    testing::ProgramEnvironment ThroughTheRelay() const {
        return {{"ORV_VISA_RESOURCES", m_relay->ResourceName() + ";"}};
    }

    // A project with one Spectral node, saved by the program (started without an analyser).
    bool SaveProjectWithASpectralNode() {
        m_projectPath = std::filesystem::path(m_driver.GetEnvironment().Root()) / "Board.ovp";
        return testing::SaveProjectWithASpectralNode(m_driver.Options(), m_projectPath);
    }

    // The program started with the saved project, as a user starts it: it connects meanwhile. Its
    // Spectral node chosen in the tree, which has the keyboard.
    struct Opened {
        CMainFrame* frame = nullptr;
        CChildFrame* project = nullptr;
        CViewTreeWidget* tree = nullptr;
        QNodeMediator* node = nullptr;
    };
    Opened OpenTheProject(CHalvionApp& app) {
        Opened opened;
        if (!app.InitInstance()) {
            ADD_FAILURE() << "the program did not start";
            return opened;
        }
        CMainFrame& frame = *app.GetMainFrame();
        opened.frame = &frame;
        testing::ProcessEventsUntil([&] {
            CChildFrame* project = frame.GetActiveChildFrame();
            if (project == nullptr || project->GetProjectPane() == nullptr ||
                project->GetProjectPane()->GetTree() == nullptr) {
                return false;
            }
            opened.project = project;
            opened.tree = project->GetProjectPane()->GetTree();
            opened.tree->GetRecords().ForEach([&opened](const CTreeItem& item) {
                if (item.m_kind == kTypeSpectralScanNode && opened.node == nullptr) {
                    opened.node = item.m_mediator;
                }
            });
            return opened.node != nullptr;
        });
        if (opened.node == nullptr) {
            ADD_FAILURE() << "the project's node did not show";
            return opened;
        }
        opened.tree->SelectTreeNode(opened.tree->GetRecords().FindByMediator(opened.node));
        EXPECT_TRUE(BroughtForward(frame));
        opened.tree->setFocus();
        return opened;
    }

    test::ScpiSimulatorProcess m_sim;
    std::filesystem::path m_projectPath;
    uint16_t m_port = 0;
    std::optional<test::LoopbackRelay> m_relay;
};

// What the status bar's first pane said, each text with whether the analyser was set up as it showed;
// and every notice that said it was connected, with the same.
class StatusTruth {
public:
    explicit StatusTruth(CMainFrame& frame) : m_frame(&frame) {
        frame.GetMainStatusBar()->SetPaneTextWatcher([this](int pane, const QString& text) {
            if (pane == 0 && (m_texts.empty() || m_texts.back().first != text.toStdString())) {
                m_texts.emplace_back(text.toStdString(), SetUp());
            }
        });
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { LookAtNotices(); });
        m_timer.start();
    }
    ~StatusTruth() {
        if (m_frame != nullptr) {
            m_frame->GetMainStatusBar()->SetPaneTextWatcher(nullptr);
        }
    }
    StatusTruth(const StatusTruth&) = delete;
    StatusTruth& operator=(const StatusTruth&) = delete;

    static bool SetUp() {
        return GetInstrumentInfo().IsAnalyzerConnected() &&
               GetInstrumentInfo().GetAnalyzerSetUp() == CInstrumentInfo::AnalyzerSetUp::DriverLoaded;
    }
    // The texts that were not true as they showed: a failure to connect the analyser told while it was
    // set up, or a notice that it is connected while it was not connected at all.
    std::vector<std::string> Untrue() const {
        std::vector<std::string> untrue;
        for (const auto& [text, setUp] : m_texts) {
            if (setUp && text.find("Failed in connecting to Spectrum Analyser") != std::string::npos) {
                untrue.push_back("status: " + text);
            }
        }
        for (const auto& [text, connected] : m_notices) {
            if (!connected) {
                untrue.push_back("notice: " + text);
            }
        }
        return untrue;
    }
    std::vector<std::string> Texts() const {
        std::vector<std::string> texts;
        for (const auto& entry : m_texts) {
            texts.push_back(entry.first);
        }
        return texts;
    }

private:
    void LookAtNotices() {
        CWndMainNotification* notices = m_frame != nullptr ? m_frame->GetNotificationWindow() : nullptr;
        if (notices == nullptr) {
            return;
        }
        for (const std::string& text : notices->GetNoticeTexts()) {
            if (text.find("Spectrum Analyzer") != std::string::npos &&
                std::find(m_seenNotices.begin(), m_seenNotices.end(), text) == m_seenNotices.end()) {
                m_seenNotices.push_back(text);
                m_notices.emplace_back(text, GetInstrumentInfo().IsAnalyzerConnected());
            }
        }
        // A notice that went may come again.
        const std::vector<std::string> now = notices->GetNoticeTexts();
        std::erase_if(m_seenNotices, [&now](const std::string& text) {
            return std::find(now.begin(), now.end(), text) == now.end();
        });
    }

    // The program may close before the watch ends.
    QPointer<CMainFrame> m_frame;
    std::vector<std::pair<std::string, bool>> m_texts;
    std::vector<std::pair<std::string, bool>> m_notices;
    std::vector<std::string> m_seenNotices;
    QTimer m_timer;
};

// Every box the program shows, left up until `answerWhen` holds; then answered with the X server's
// Enter once the desktop gave it the keyboard. A box waits in a loop of its own, so it is watched and
// answered from a timer, which that loop runs too.
class Boxes {
public:
    struct Seen {
        std::string text;
        // As it was answered: the analyser set up, and the status bar's first pane.
        bool setUpWhenAnswered = false;
        std::string statusWhenAnswered;
        Clock::time_point shownAt;
        std::optional<Clock::time_point> answeredAt;
    };
    Boxes(const testing::StackingWindowManager& manager, testing::XTestKeys& keys, CMainFrame& frame,
          std::function<bool()> answerWhen)
        : m_manager(manager), m_keys(keys), m_frame(&frame), m_answerWhen(std::move(answerWhen)) {
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Look(); });
        m_timer.start();
    }
    const std::vector<Seen>& Shown() const { return m_seen; }
    bool IsUp() const { return m_box != nullptr && m_box->isVisible(); }

private:
    void Look() {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box != nullptr && box->isVisible() && box != m_box) {
            m_box = box;
            m_seen.push_back({box->text().toStdString(), false, {}, Clock::now(), std::nullopt});
        }
        if (!IsUp() || m_frame == nullptr || m_seen.back().answeredAt || !m_answerWhen() ||
            m_manager.Active() != static_cast<unsigned long>(m_box->winId())) {
            return;
        }
        Seen& seen = m_seen.back();
        seen.answeredAt = Clock::now();
        seen.setUpWhenAnswered =
            GetInstrumentInfo().IsAnalyzerConnected() &&
            GetInstrumentInfo().GetAnalyzerSetUp() == CInstrumentInfo::AnalyzerSetUp::DriverLoaded;
        seen.statusWhenAnswered = m_frame->GetMainStatusBar()->GetPaneText(0).toStdString();
        m_keys.Press(XK_Return);
    }

    const testing::StackingWindowManager& m_manager;
    testing::XTestKeys& m_keys;
    QPointer<CMainFrame> m_frame;
    std::function<bool()> m_answerWhen;
    QPointer<QMessageBox> m_box;
    std::vector<Seen> m_seen;
    QTimer m_timer;
};

const testing::SimulatedModel* const kModels[] = {&testing::kFsvModel, &testing::kN9010AModel,
                                                  &testing::kDsa815Model};

// $ORV_ANALYZER_RECOVERY_RUNS, by hand: each case that many times on every model. Unset (the suite):
// each case once, the models taking turns.
int RunsByHand() {
    return test::RunsAsked("ORV_ANALYZER_RECOVERY_RUNS", 0);
}

struct Trial {
    const testing::SimulatedModel* model;
    int run;
};

// The trials of case `index`: by hand every model `RunsByHand()` times; else one, its model by turn.
std::vector<Trial> TrialsOf(size_t index) {
    std::vector<Trial> trials;
    const int runs = RunsByHand();
    if (runs == 0) {
        trials.push_back({kModels[index % std::size(kModels)], 1});
        return trials;
    }
    for (const testing::SimulatedModel* model : kModels) {
        for (int run = 1; run <= runs; ++run) {
            trials.push_back({model, run});
        }
    }
    return trials;
}

// One line of a hand run's tally: "<what> <kept> of <tried>", then the least and most of the figures
// of the trials kept ("<prefix><least>-<most><suffix>"), where any were.
void PrintTally(const std::string& what, int kept, size_t tried, const std::vector<double>& figures,
                const std::string& prefix, const std::string& suffix) {
    std::cout << what << " " << kept << " of " << tried;
    if (!figures.empty()) {
        const auto [least, most] = std::minmax_element(figures.begin(), figures.end());
        std::cout << prefix << *least << "-" << *most << suffix;
    }
    std::cout << "\n";
}

double SecondsSince(Clock::time_point at) {
    return std::chrono::duration<double>(Clock::now() - at).count();
}

// An analyser that fails as it is connected, at start-up or after it was lost: the relay resets the
// connection at the first identity query of the connection (the connection's own), at the second (the
// engine's), at the third (its driver's check as it is set up), or refuses connections for 10 s. The
// program connects and sets it up again with no user action (a loss box is left unanswered meanwhile),
// and its status bar says nothing untrue on the way.
TEST_F(ProgramAnalyzerRecoveryXvfb, AnAnalyserFailingAsItIsConnectedIsConnectedAgainByItself) {
    struct Row {
        const char* what;
        int resetAtIdentity;
        bool refusedFor10s;
        bool afterALoss;
    };
    const Row rows[] = {
        {"reset at the first *IDN? at start-up", 1, false, false},
        {"reset at the second *IDN? after a loss", 2, false, true},
        {"reset at the driver's *IDN? at start-up", 3, false, false},
        {"refused for 10 s after a loss", 0, true, true},
        {"reset at the second *IDN? at start-up", 2, false, false},
        {"reset at the first *IDN? after a loss", 1, false, true},
        {"reset at the driver's *IDN? after a loss", 3, false, true},
        {"refused for 10 s at start-up", 0, true, false},
    };
    ASSERT_TRUE(SaveProjectWithASpectralNode());
    const bool byHand = RunsByHand() > 0;
    // The suite's run: the first two (the offscreen table has every failure at start-up).
    const size_t rowCount = byHand ? std::size(rows) : 2;
    for (size_t index = 0; index < rowCount; ++index) {
        const Row& row = rows[index];
        int back = 0;
        std::vector<double> seconds;
        const std::vector<Trial> trials = TrialsOf(index);
        for (const Trial& trial : trials) {
            SCOPED_TRACE(std::string(row.what) + ", " + trial.model->name + ", run " +
                         std::to_string(trial.run));
            UseModel(*trial.model);
            m_relay->Restore();
            m_driver.GetEnvironment().ReadyForNextProgram();
            const auto arm = [&] {
                if (row.resetAtIdentity > 0) {
                    m_relay->ResetAt("*IDN?", row.resetAtIdentity);
                } else {
                    m_relay->Cut();
                }
            };
            const int endsBefore = m_relay->EndsMade();
            if (!row.afterALoss) {
                arm();
            }
            const auto started = Clock::now();
            const testing::ScopedProgramEnvironment environment(ThroughTheRelay());
            // Started with the project, as a user starts it: a start-up that fails to connect holds no step.
            CHalvionApp app(std::vector<std::string>{m_projectPath.string()}, WithRealBoxes());
            const Opened opened = OpenTheProject(app);
            ASSERT_NE(opened.node, nullptr);
            CMainFrame& frame = *opened.frame;
            const StatusTruth status(frame);
            // The loss box is left up until the analyser is set up again.
            std::optional<Clock::time_point> setUpAt;
            Boxes boxes(Manager(), m_keys, frame,
                        [&] { return setUpAt.has_value() || SecondsSince(started) > 80.0; });
            // Driven from a timer, which the loss box's own loop runs too: the relay is restored while
            // the box is up.
            auto failedAt = started;
            bool failed = !row.afterALoss;
            bool lossSeen = !row.afterALoss;
            bool restored = !row.refusedFor10s;
            QTimer step;
            step.setInterval(10);
            QObject::connect(&step, &QTimer::timeout, [&] {
                const bool setUp = frame.GetConnectionProgress() == Progress::Ready && StatusTruth::SetUp();
                if (!failed && setUp) {
                    arm();
                    failedAt = Clock::now();
                    m_relay->ResetConnections();
                    failed = true;
                    return;
                }
                if (failed && !lossSeen && !StatusTruth::SetUp()) {
                    // Set up again only once the loss had its effect.
                    lossSeen = true;
                }
                if (failed && !restored && SecondsSince(failedAt) >= 10.0) {
                    m_relay->Restore();
                    restored = true;
                }
                if (lossSeen && restored && !setUpAt && setUp) {
                    setUpAt = Clock::now();
                }
            });
            step.start();
            const bool connected =
                testing::ProcessEventsUntil([&] { return setUpAt.has_value() && !boxes.IsUp(); }, 90s);
            step.stop();
            if (!row.refusedFor10s) {
                EXPECT_GT(m_relay->EndsMade(), endsBefore)
                    << "the relay reset the connection at the identity query";
            }
            const double took = setUpAt ? std::chrono::duration<double>(*setUpAt - failedAt).count() : -1.0;
            // Stays set up: nothing of the failure comes after (a bound for what must not happen: load can
            // only make it pass).
            testing::ProcessEventsUntil([] { return false; }, 500ms);
            const bool stillSetUp = StatusTruth::SetUp() && frame.GetConnectionProgress() == Progress::Ready;
            const std::string lastText = frame.GetMainStatusBar()->GetPaneText(0).toStdString();
            const std::vector<std::string> untrue = status.Untrue();
            std::vector<std::string> boxTexts;
            bool boxUpWhenSetUp = true;
            for (const Boxes::Seen& box : boxes.Shown()) {
                boxTexts.push_back(box.text);
                boxUpWhenSetUp = boxUpWhenSetUp && box.setUpWhenAnswered;
            }
            if (index == 0 && &trial == &trials.front()) {
                std::cout << "screenshot: "
                          << testing::SaveScreen(ORV_SCREENSHOT_DIR, "program-analyser-recovered.png")
                          << "\n";
            }
            EXPECT_TRUE(connected) << ::testing::PrintToString(status.Texts()) << "\n"
                                   << m_driver.GetEnvironment().LogText();
            EXPECT_TRUE(stillSetUp);
            EXPECT_EQ(untrue, std::vector<std::string>{}) << ::testing::PrintToString(status.Texts());
            EXPECT_EQ(lastText.find("Failed"), std::string::npos) << lastText;
            // After a loss, its one box; none at start-up.
            EXPECT_EQ(boxTexts.size(), row.afterALoss ? 1U : 0U) << ::testing::PrintToString(boxTexts);
            EXPECT_TRUE(boxUpWhenSetUp) << "set up again under the loss box";
            opened.project->GetDocument().SetModifiedFlag(false);
            EXPECT_EQ(app.ExitInstance(), 0);
            std::cout << row.what << ", " << trial.model->name << ": "
                      << (connected ? "set up again " : "NOT set up ") << took << " s after the failure; "
                      << boxTexts.size() << " box(es); last status \"" << lastText << "\"\n";
            if (connected && stillSetUp && untrue.empty()) {
                ++back;
                seconds.push_back(took);
            }
        }
        PrintTally(std::string(row.what) + ": set up again by itself", back, trials.size(), seconds, ", ",
                   " s after the failure");
    }
}

// The FSV asks who it is again as a scan sets it up, after its reset (*RST): an analyser that drops
// the connection there (one rebooting at its reset) ends that run with one box, is connected again by
// itself, and the next Scan runs; nothing says it is connected while it is not.
TEST_F(ProgramAnalyzerRecoveryXvfb,
       AnAnalyserResetAtTheScanSetUpsIdentityIsConnectedAgainAndTheNextScanRuns) {
    if (RunsByHand() == 0) {
        GTEST_SKIP() << "by hand: ORV_ANALYZER_RECOVERY_RUNS";
    }
    UseModel(testing::kFsvModel);
    testing::ProgramRun program(WithRealBoxes(), testing::ProgramRun::Layout::AsOpened, {},
                                ThroughTheRelay());
    ASSERT_TRUE(program.IsUp());
    CMainFrame& frame = program.Frame();
    ASSERT_TRUE(testing::ProcessEventsUntil(
        [&] { return frame.GetConnectionProgress() == Progress::Ready && StatusTruth::SetUp(); }));
    CViewTreeWidget& tree = program.Tree();
    tree.SelectTreeNode(tree.GetRootItem());
    ASSERT_TRUE(frame.OnCommand(TreeCommand::kAddSpectral));
    QNodeMediator* node = tree.GetSelectedTreeNode()->m_mediator;
    const StatusTruth status(frame);
    std::optional<Clock::time_point> failedAt;
    std::optional<Clock::time_point> setUpAt;
    bool lost = false;
    Boxes boxes(Manager(), m_keys, frame, [&] { return true; });
    QTimer sample;
    sample.setInterval(10);
    QObject::connect(&sample, &QTimer::timeout, [&] {
        if (failedAt && !lost && !StatusTruth::SetUp()) {
            lost = true;
        }
        if (lost && !setUpAt && frame.GetConnectionProgress() == Progress::Ready && StatusTruth::SetUp()) {
            setUpAt = Clock::now();
        }
    });
    sample.start();
    const int endsBefore = m_relay->EndsMade();
    m_relay->ResetAt("*IDN?", 1);
    failedAt = Clock::now();
    ASSERT_TRUE(frame.OnCommand(CMainFrame::kScanCommand));
    const bool back = testing::ProcessEventsUntil([&] { return setUpAt.has_value() && !boxes.IsUp(); });
    EXPECT_GT(m_relay->EndsMade(), endsBefore);
    std::vector<std::string> texts;
    for (const Boxes::Seen& box : boxes.Shown()) {
        texts.push_back(box.text);
    }
    std::cout << "boxes: " << ::testing::PrintToString(texts)
              << "\nstatus: " << ::testing::PrintToString(status.Texts()) << "\n";
    EXPECT_TRUE(back) << m_driver.GetEnvironment().LogText();
    EXPECT_EQ(status.Untrue(), std::vector<std::string>{});
    if (back) {
        std::cout << "set up again " << std::chrono::duration<double>(*setUpAt - *failedAt).count()
                  << " s after the Scan\n";
    }
    ASSERT_TRUE(testing::ProcessEventsUntil(
        [&] { return frame.GetCommandTable().IsEnabled(CMainFrame::kScanCommand); }));
    ASSERT_TRUE(frame.OnCommand(CMainFrame::kScanCommand));
    EXPECT_TRUE(testing::ProcessEventsUntil([&] {
        return node->GetScanDataCount() == 1 &&
               frame.GetMainStatusBar()->GetPaneText(1) == "Scan ...... Completed";
    })) << m_driver.GetEnvironment().LogText();
    sample.stop();
    EXPECT_EQ(program.Close(), 0);
}

// F5 while the program connects holds the Scan; the user then stops it with Shift+F5, the project
// tool bar's Stop, or its Disconnect. The held Scan is dropped at once with one line that says so,
// and nothing runs once the analyser is identified.
TEST_F(ProgramAnalyzerRecoveryXvfb, AScanHeldWhileConnectingThatTheUserStopsNeverRuns) {
    const std::string stopped = CChildFrame::RunDroppedLine(CChildFrame::kRunStoppedWhy);
    const std::string disconnected = CChildFrame::RunDroppedLine(CChildFrame::kRunDisconnectedWhy);
    struct Way {
        const char* name;
        uint32_t toolBarCommand;
        const std::string* line;
    };
    const Way ways[] = {{"Shift+F5", 0, &stopped},
                        {"the tool bar's Stop", ProjectCommand::kStop, &stopped},
                        {"the tool bar's Disconnect", ProjectCommand::kDisconnect, &disconnected}};
    ASSERT_TRUE(SaveProjectWithASpectralNode());
    for (size_t index = 0; index < std::size(ways); ++index) {
        const Way& way = ways[index];
        int kept = 0;
        std::vector<double> dropMs;
        const std::vector<Trial> trials = TrialsOf(index);
        for (const Trial& trial : trials) {
            SCOPED_TRACE(std::string(way.name) + ", " + trial.model->name + ", run " +
                         std::to_string(trial.run));
            UseModel(*trial.model);
            // The analyser's identity waits in the relay until the user has stopped the Scan.
            m_relay->HoldRepliesAfter("*IDN?");
            m_driver.GetEnvironment().ReadyForNextProgram();
            std::optional<std::string> log;
            size_t scans = 0;
            bool held = false;
            bool dropped = false;
            bool identified = false;
            double ms = 0;
            {
                const testing::ScopedProgramEnvironment environment(ThroughTheRelay());
                CHalvionApp app(std::vector<std::string>{m_projectPath.string()}, WithRealBoxes());
                const Opened opened = OpenTheProject(app);
                ASSERT_NE(opened.node, nullptr);
                CMainFrame& frame = *opened.frame;
                CChildFrame& project = *opened.project;
                ASSERT_NE(frame.GetConnectionProgress(), Progress::Ready) << "connected before the press";
                m_keys.Press(XK_F5);
                held = testing::ProcessEventsUntil([&] { return project.HasRunWaitingForConnect(); });
                ASSERT_TRUE(held) << "the Scan was held while the program connects";
                const auto pressed = Clock::now();
                if (way.toolBarCommand == 0) {
                    m_keys.Chord({XK_Shift_L, XK_F5});
                } else {
                    project.GetToolBar()->UpdateCommandUI();
                    QAction* button = project.GetToolBar()->FindCommandButton(way.toolBarCommand);
                    ASSERT_NE(button, nullptr);
                    ASSERT_TRUE(button->isEnabled()) << "offered while the Scan is held";
                    QWidget* widget = project.GetToolBar()->widgetForAction(button);
                    ASSERT_NE(widget, nullptr);
                    ClickAt(*widget, widget->rect().center(),
                            [&] { return !project.HasRunWaitingForConnect(); });
                }
                dropped = testing::ProcessEventsUntil([&] { return !project.HasRunWaitingForConnect(); });
                ms = std::chrono::duration<double, std::milli>(Clock::now() - pressed).count();
                m_relay->ReleaseReplies();
                identified = testing::ProcessEventsUntil([&] {
                    return GetInstrumentInfo().GetAnalyzerSetUp() ==
                           CInstrumentInfo::AnalyzerSetUp::DriverLoaded;
                });
                // Time for a held Scan to have started, were it still there (a bound for what must not
                // happen: load can only make it pass).
                testing::ProcessEventsUntil([] { return false; }, 3s);
                scans = opened.node->GetScanDataCount();
                if (index == 0 && &trial == &trials.front()) {
                    std::cout << "screenshot: "
                              << testing::SaveScreen(ORV_SCREENSHOT_DIR, "program-held-scan-stopped.png")
                              << "\n";
                }
                project.GetDocument().SetModifiedFlag(false);
                EXPECT_EQ(app.ExitInstance(), 0);
            }
            log = m_driver.GetEnvironment().LogText();
            const size_t runs = testing::Occurrences(*log, "Trying to run");
            const size_t lines = testing::Occurrences(*log, *way.line);
            const size_t anyDrop = testing::Occurrences(*log, CChildFrame::kRunDroppedText);
            EXPECT_TRUE(dropped);
            EXPECT_TRUE(identified);
            EXPECT_EQ(runs, 0U) << *log;
            EXPECT_EQ(scans, 0U);
            EXPECT_EQ(lines, 1U) << *log;
            EXPECT_EQ(anyDrop, 1U) << *log;
            std::cout << way.name << ", " << trial.model->name << ": dropped " << ms
                      << " ms after the press; " << runs << " run(s) once identified; " << lines
                      << " line(s)\n";
            if (dropped && identified && runs == 0 && scans == 0 && lines == 1 && anyDrop == 1) {
                ++kept;
                dropMs.push_back(ms);
            }
        }
        PrintTally(std::string(way.name) + ": nothing ran and one line said so", kept, trials.size(), dropMs,
                   ", dropped ", " ms after the press");
    }
}

// The analyser answers its first identity query late (an instrument still booting): after 8 s, or
// 20 s. F5 pressed meanwhile is held; the program connects it and the run starts.
TEST_F(ProgramAnalyzerRecoveryXvfb, AnIdentityAnsweredLateIsWaitedForAndTheHeldScanRuns) {
    const bool byHand = RunsByHand() > 0;
    const std::chrono::milliseconds lates[] = {8000ms, 20000ms};
    ASSERT_TRUE(SaveProjectWithASpectralNode());
    for (size_t index = 0; index < (byHand ? std::size(lates) : 1); ++index) {
        const auto late = lates[index];
        int ran = 0;
        std::vector<double> seconds;
        const std::vector<Trial> trials = TrialsOf(index + 1);
        for (const Trial& trial : trials) {
            SCOPED_TRACE(std::to_string(late.count()) + " ms, " + trial.model->name + ", run " +
                         std::to_string(trial.run));
            UseModel(*trial.model);
            m_driver.GetEnvironment().ReadyForNextProgram();
            m_relay->HoldRepliesAfter("*IDN?");
            std::optional<Clock::time_point> heldAt;
            std::optional<Clock::time_point> runAt;
            const testing::ScopedProgramEnvironment environment(ThroughTheRelay());
            CHalvionApp app(std::vector<std::string>{m_projectPath.string()}, WithRealBoxes());
            const uint64_t mark = InformationLog::Instance().GetLineCount();
            QTimer step;
            step.setInterval(10);
            QObject::connect(&step, &QTimer::timeout, [&] {
                if (!heldAt && m_relay->IsHolding()) {
                    heldAt = Clock::now();
                }
                if (heldAt && m_relay->IsHolding() && Clock::now() - *heldAt >= late) {
                    m_relay->ReleaseReplies();
                }
                if (!runAt &&
                    InformationLog::Instance().FindLastLineSince(mark, "Trying to run").has_value()) {
                    runAt = Clock::now();
                }
            });
            step.start();
            const Opened opened = OpenTheProject(app);
            ASSERT_NE(opened.node, nullptr);
            CMainFrame& frame = *opened.frame;
            Boxes boxes(Manager(), m_keys, frame, [] { return true; });
            ASSERT_TRUE(testing::ProcessEventsUntil([&] { return heldAt.has_value(); }));
            m_keys.Press(XK_F5);
            EXPECT_TRUE(
                testing::ProcessEventsUntil([&] { return opened.project->HasRunWaitingForConnect(); }));
            const bool completed = testing::ProcessEventsUntil([&] {
                return opened.node->GetScanDataCount() == 1 &&
                       frame.GetMainStatusBar()->GetPaneText(1) == "Scan ...... Completed";
            });
            step.stop();
            std::vector<std::string> texts;
            for (const Boxes::Seen& box : boxes.Shown()) {
                texts.push_back(box.text);
            }
            EXPECT_TRUE(completed);
            EXPECT_EQ(texts, std::vector<std::string>{});
            const double took =
                runAt && heldAt ? std::chrono::duration<double>(*runAt - *heldAt).count() : -1.0;
            opened.project->GetDocument().SetModifiedFlag(false);
            EXPECT_EQ(app.ExitInstance(), 0);
            std::cout << late.count() << " ms late, " << trial.model->name << ": the run started " << took
                      << " s after the identity was asked; " << texts.size() << " box(es)\n";
            if (completed && texts.empty()) {
                ++ran;
                seconds.push_back(took);
            }
        }
        PrintTally(std::to_string(late.count()) + " ms late: connected and the held run ran", ran,
                   trials.size(), seconds, ", ", " s after the identity was asked");
    }
}

// The analyser's connection reset while it is idle, and the analyser back at once; the loss box is
// left up (by hand for 30 s; in the suite until the status bar says the analyser is back). It is
// connected again under the box, and the status bar says it is back while the box is still up, so
// that when the box is answered its words hold: the analyser was being connected again, and the
// status bar, which the box points to, says it is back.
TEST_F(ProgramAnalyzerRecoveryXvfb, UnderALossBoxLeftUpTheAnalyserIsConnectedAgain) {
    const bool byHand = RunsByHand() > 0;
    const auto left = byHand ? Clock::duration(30s) : Clock::duration(1s);
    int kept = 0;
    std::vector<double> seconds;
    const std::vector<Trial> trials = byHand ? TrialsOf(0) : std::vector<Trial>{{&testing::kN9010AModel, 1}};
    for (const Trial& trial : trials) {
        SCOPED_TRACE(std::string(trial.model->name) + ", run " + std::to_string(trial.run));
        UseModel(*trial.model);
        m_driver.GetEnvironment().ReadyForNextProgram();
        testing::ProgramRun program(WithRealBoxes(), testing::ProgramRun::Layout::AsOpened, {},
                                    ThroughTheRelay());
        ASSERT_TRUE(program.IsUp());
        CMainFrame& frame = program.Frame();
        ASSERT_TRUE(testing::ProcessEventsUntil(
            [&] { return frame.GetConnectionProgress() == Progress::Ready && StatusTruth::SetUp(); }));
        const StatusTruth status(frame);
        std::optional<Clock::time_point> lostAt;
        std::optional<Clock::time_point> setUpAt;
        const auto reset = Clock::now();
        QTimer sample;
        sample.setInterval(10);
        QObject::connect(&sample, &QTimer::timeout, [&] {
            if (!lostAt && !StatusTruth::SetUp()) {
                lostAt = Clock::now();
            }
            if (lostAt && !setUpAt && StatusTruth::SetUp() &&
                frame.GetConnectionProgress() == Progress::Ready) {
                setUpAt = Clock::now();
            }
        });
        sample.start();
        const auto isBack = [](const std::string& text) {
            return text.rfind("The connection to Spectrum Analyzer is back", 0) == 0;
        };
        // Answered once the status bar says it is back (the order checked below), or, when that never
        // comes under the box, long after the analyser answers again.
        Boxes boxes(Manager(), m_keys, frame, [&] {
            const std::vector<std::string> texts = status.Texts();
            return !boxes.Shown().empty() && Clock::now() - boxes.Shown().back().shownAt >= left &&
                   (std::any_of(texts.begin(), texts.end(), isBack) || Clock::now() - reset > 80s);
        });
        m_relay->ResetConnections();
        const bool answered = testing::ProcessEventsUntil(
            [&] {
                return !boxes.Shown().empty() && boxes.Shown().back().answeredAt.has_value() && !boxes.IsUp();
            },
            100s);
        sample.stop();
        ASSERT_TRUE(answered);
        const std::vector<std::string> textsAtAnswer = status.Texts();
        const bool backBeforeTheAnswer = std::any_of(textsAtAnswer.begin(), textsAtAnswer.end(), isBack);
        // The status bar says that it is back, as the box said it would.
        const bool backTold = testing::ProcessEventsUntil([&] {
            const std::vector<std::string> texts = status.Texts();
            return std::any_of(texts.begin(), texts.end(), isBack);
        });
        const Boxes::Seen box = boxes.Shown().front();
        const double back = setUpAt ? std::chrono::duration<double>(*setUpAt - reset).count() : -1.0;
        const double up = std::chrono::duration<double>(*box.answeredAt - box.shownAt).count();
        EXPECT_EQ(boxes.Shown().size(), 1U);
        EXPECT_NE(box.text.find(CConnectionThread::kReconnectingUnderBoxText), std::string::npos) << box.text;
        EXPECT_NE(box.text.find("the connection was reset"), std::string::npos) << box.text;
        EXPECT_TRUE(box.setUpWhenAnswered) << "connected again under the box";
        ASSERT_TRUE(setUpAt.has_value());
        EXPECT_LT(*setUpAt, *box.answeredAt);
        EXPECT_TRUE(backTold) << ::testing::PrintToString(status.Texts());
        EXPECT_TRUE(backBeforeTheAnswer) << "the status bar said it is back only after the box was answered";
        EXPECT_TRUE(isBack(box.statusWhenAnswered)) << box.statusWhenAnswered;
        EXPECT_EQ(status.Untrue(), std::vector<std::string>{});
        if (&trial == &trials.front()) {
            std::cout << "screenshot: "
                      << testing::SaveScreen(ORV_SCREENSHOT_DIR, "program-loss-box-answered.png") << "\n";
        }
        EXPECT_EQ(program.Close(), 0);
        std::cout << trial.model->name << ": set up again " << back << " s after the reset, under the box up "
                  << up << " s; the status bar said \"" << box.statusWhenAnswered
                  << "\" as it was answered; it said that it is back "
                  << (backBeforeTheAnswer ? "before" : "only after") << " the answer\n";
        if (box.setUpWhenAnswered && boxes.Shown().size() == 1U && backBeforeTheAnswer &&
            isBack(box.statusWhenAnswered)) {
            ++kept;
            seconds.push_back(back);
        }
    }
    PrintTally("connected again under the loss box", kept, trials.size(), seconds, ", ",
               " s after the reset");
}

// By hand: the analyser never answers its identity query (its replies held in the relay). That is
// told once, in one box saying it did not answer at its address; a Scan pressed meanwhile is dropped
// in one line for that reason; once the analyser answers again, the next Scan runs.
TEST_F(ProgramAnalyzerRecoveryXvfb, AnIdentityNeverAnsweredIsToldOnceAndTheNextScanRunsOnceItAnswers) {
    if (RunsByHand() == 0) {
        GTEST_SKIP() << "by hand: ORV_ANALYZER_RECOVERY_RUNS";
    }
    ASSERT_TRUE(SaveProjectWithASpectralNode());
    for (const Trial& trial : TrialsOf(0)) {
        SCOPED_TRACE(std::string(trial.model->name) + ", run " + std::to_string(trial.run));
        UseModel(*trial.model);
        m_driver.GetEnvironment().ReadyForNextProgram();
        m_relay->HoldRepliesAfter("*IDN?");
        const testing::ScopedProgramEnvironment environment(ThroughTheRelay());
        CHalvionApp app(std::vector<std::string>{m_projectPath.string()}, WithRealBoxes());
        const auto started = Clock::now();
        const Opened opened = OpenTheProject(app);
        ASSERT_NE(opened.node, nullptr);
        CMainFrame& frame = *opened.frame;
        Boxes boxes(Manager(), m_keys, frame, [] { return true; });
        m_keys.Press(XK_F5);
        EXPECT_TRUE(testing::ProcessEventsUntil([&] { return opened.project->HasRunWaitingForConnect(); }));
        // The held Scan ends (its bound, or the identification's), with what the program says of it.
        const bool ended =
            testing::ProcessEventsUntil([&] { return !opened.project->HasRunWaitingForConnect(); }, 120s);
        const double endedAfter = SecondsSince(started);
        // Time for a box or a scan the ended Scan must not bring (a bound for what must not happen: load can
        // only make it pass).
        testing::ProcessEventsUntil([] { return false; }, 2s);
        std::vector<std::string> texts;
        for (const Boxes::Seen& box : boxes.Shown()) {
            texts.push_back(box.text);
        }
        const std::string paneZero = frame.GetMainStatusBar()->GetPaneText(0).toStdString();
        // The analyser answers again.
        m_relay->ReleaseReplies();
        const bool ready = testing::ProcessEventsUntil(
            [&] {
                return frame.GetConnectionProgress() == Progress::Ready && StatusTruth::SetUp() &&
                       frame.GetCommandTable().IsEnabled(CMainFrame::kScanCommand);
            },
            90s);
        const double readyAfter = SecondsSince(started);
        EXPECT_TRUE(ended);
        EXPECT_TRUE(ready);
        ASSERT_TRUE(BroughtForward(frame));
        opened.tree->setFocus();
        m_keys.Press(XK_F5);
        const bool completed = testing::ProcessEventsUntil([&] {
            return opened.node->GetScanDataCount() == 1 &&
                   frame.GetMainStatusBar()->GetPaneText(1) == "Scan ...... Completed";
        });
        EXPECT_TRUE(completed);
        // Told once, in one box that says it did not answer where it was reached, never that it is not
        // supported; the held Scan's line gives that reason.
        ASSERT_EQ(texts.size(), 1U) << ::testing::PrintToString(texts);
        EXPECT_NE(texts[0].find("The spectrum analyzer at " + m_relay->ResourceName() +
                                " did not answer its identity query"),
                  std::string::npos)
            << texts[0];
        EXPECT_EQ(texts[0].find("Not supported"), std::string::npos) << texts[0];
        EXPECT_EQ(paneZero.rfind(CChildFrame::kRunDroppedText, 0), 0U) << paneZero;
        EXPECT_NE(paneZero.find(CConnectionThread::WhyNotConnected(Progress::AnalyzerDidNotAnswer)),
                  std::string::npos)
            << paneZero;
        std::cout << trial.model->name << ": the held Scan ended " << endedAfter
                  << " s after the start; boxes " << ::testing::PrintToString(texts) << "; status \""
                  << paneZero << "\"; set up again " << readyAfter << " s after the start; the next Scan "
                  << (completed ? "ran" : "did NOT run") << "\n";
        opened.project->GetDocument().SetModifiedFlag(false);
        EXPECT_EQ(app.ExitInstance(), 0);
    }
}

} // namespace
} // namespace orv
