/*
 * Checks how the main frame behaves when closing, during its delayed start-up layout and after
 * window moves, and how it builds menus, toolbars, status text, the pipe listener and the windows
 * dialog. Every test builds a CMainFrame from FrameOptions, which sends the pipe to the
 * environment's path, turns the ICMP ping off and gives the frame a StateLink, so a test can set
 * the connection state directly. Fake project windows added to the MDI area give scripted answers
 * to the save prompt and count how often they were asked. The environment records each message
 * text and caption the frame shows, and tests compare against those records.
 */
#include "app/CMainFrame.h"

#include "analyzers/CInstrumentInfo.h"
#include "app/AppResources.h"
#include "app/CAppProfile.h"
#include "app/CConnectionLink.h"
#include "app/CConnectionThread.h"
#include "app/CProjectDocument.h"
#include "app/CStopScanFrame.h"
#include "app/CWindowsDialog.h"
#include "app/controls/CMainStatusBar.h"
#include "app/controls/CMainToolBar.h"
#include "app/controls/CProgressInStatus.h"
#include "app/panes/CInformationMessages.h"
#include "app/panes/CWndCommunication.h"
#include "app/panes/CWndMainNotification.h"
#include "platform/clock/FakeClock.h"
#include "platform/log/InformationLog.h"
#include "platform/ui/WaitCursor.h"
#include "protocol/CMainFrameLink.h"
#include "protocol/pipe/CNamedPipeIncomingClient.h"
#include "protocol/pipe/CNamedPipeListenerManager.h"
#include "support/MainFrameTestEnvironment.h"
#include "support/QtTestApplication.h"
#include "tests/platform/support/HangGuard.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QListWidget>
#include <QMdiArea>
#include <QMenuBar>
#include <QMoveEvent>
#include <QPointer>

#include <condition_variable>
#include <filesystem>
#include <set>
#include <thread>

namespace orv {
namespace {

using namespace std::chrono_literals;
using testing::MainFrameTestEnvironment;

// Connection link whose state a test writes directly. Every other operation either reports success
// or does nothing, so no driver or scan engine is involved.
class StateLink final : public CConnectionLink {
public:
    int32_t GetState() const override { return m_state.load(); }
    // Writes arriving through the link are dropped while m_held is set. A test still changes the
    // state by assigning m_state itself, which goes around the hold.
    void SetState(int32_t state) override {
        if (!m_held) {
            m_state = state;
        }
    }
    // The driver connection always succeeds and the command queue always reports empty.
    bool CreateDriverConnection() override { return true; }
    void QueueCommand(uint16_t, uint8_t, uint32_t) override {}
    bool IsCommandQueueEmpty() const override { return true; }
    void SignalCommandEvent() override {}
    QScanEngineLink* GetScanEngineLink() override { return nullptr; }
    // Atomic because the test thread and the frame's connection thread both touch it.
    std::atomic<int32_t> m_state{0};
    // Set: the frame's connection thread, which runs while a test waits, leaves the state alone.
    std::atomic<bool> m_held{false};
};

// A project window: answers the save prompt as scripted.
class FakeProjectWindow final : public QMdiSubWindow, public CProjectDocumentWindow {
public:
    // path is what GetPathName reports. save is the scripted answer to every save prompt.
    FakeProjectWindow(std::string path, bool save) : m_path(std::move(path)), m_save(save) {}
    bool HasActiveDocument() const override { return true; }
    // Each prompt is counted in m_asked, so a test can tell whether a close ever reached the save
    // step.
    bool SaveModified() override {
        ++m_asked;
        return m_save;
    }
    // Records the flag so tests can see whether the frame cleared the unsaved mark.
    void SetModifiedFlag(bool modified) override { m_modified = modified; }
    std::string GetPathName() const override { return m_path; }
    uint32_t GetProjectId() const override { return 1; }
    std::string m_path;
    bool m_save;
    int m_asked = 0;
    // Starts true, so every fake window counts as having unsaved changes.
    bool m_modified = true;
};

// Stop frame that adds one to a counter owned by the test on each emergency stop. Showing and
// hiding do nothing.
class CountingStopFrame final : public CStopScanFrame {
public:
    explicit CountingStopFrame(int& stops) : m_stops(stops) {}
    void EmergencyStop() override { ++m_stops; }
    void ShowAtTopRight() override {}
    void Hide() override {}

private:
    int& m_stops;
};

// Frame that counts relayout requests instead of laying out the view frames.
class RelayCountingFrame final : public CMainFrame {
public:
    using CMainFrame::CMainFrame;
    int m_relays = 0;

protected:
    void RelayoutViewFrames() override { ++m_relays; }
};

class MainFrameTest : public testing::QtWidgetTest {
protected:
    // Each frame built from these options replaces m_link with its own new StateLink. m_link
    // therefore always points at the link of the frame created most recently, which is what the
    // loops that build one frame per case rely on. The frame owns the link; m_link does not.
    CMainFrame::Options FrameOptions() {
        CMainFrame::Options options;
        options.pipePath = m_environment.PipePath();
        options.makeIcmpPing = false;
        options.makeConnectionLink = [this](CEngineObjects&, CMainFrame&) {
            auto made = std::make_unique<StateLink>();
            m_link = made.get();
            return made;
        };
        return options;
    }

    MainFrameTestEnvironment m_environment;
    StateLink* m_link = nullptr;
};

// States 3, 12 and 13 refuse the close with exactly one warning. No project is asked to save,
// nothing waits, and the stored last document stays as it was.
TEST_F(MainFrameTest, WhileAScanRunsClosingIsRefusedAndNothingChanges) {
    CMainFrame frame(FrameOptions());
    ASSERT_TRUE(frame.OnCreate());
    CAppProfile::WriteString("Settings", "LastDocName", "/kept.ovp");
    auto* project = new FakeProjectWindow("/p.ovp", true);
    frame.GetMdiArea()->addSubWindow(project);
    // Set-up, scanning and a scan error: the user has to stop the scan first.
    for (const int32_t state : {3, 12, 13}) {
        SCOPED_TRACE(state);
        m_link->m_state = state;
        // The prompt count is taken before the close so each pass checks for exactly one new
        // message.
        const std::size_t prompts = m_environment.GetPrompt().Texts().size();
        QCloseEvent close;
        QApplication::sendEvent(&frame, &close);
        EXPECT_FALSE(close.isAccepted());
        ASSERT_EQ(m_environment.GetPrompt().Texts().size(), prompts + 1);
        EXPECT_EQ(m_environment.GetPrompt().Texts().back(), "The scan is in progress, stop the scan first!");
        EXPECT_EQ(m_environment.GetPrompt().Requests().back().caption, "Warning");
        EXPECT_EQ(project->m_asked, 0);
        EXPECT_FALSE(frame.IsClosing());
        EXPECT_FALSE(frame.IsCloseWaiting());
        EXPECT_EQ(CAppProfile::GetString("Settings", "LastDocName"), "/kept.ovp");
    }
    // Puts the link back in state 0 before the frame is destroyed at the end of the test.
    m_link->m_state = 0;
}

// A stop being completed (14) or a detection (7, 8) ends by itself: the close waits for it with the
// busy cursor, asks nothing meanwhile, and goes through once the run has settled.
TEST_F(MainFrameTest, AStopOrDetectionUnderWayIsWaitedForAndTheCloseThenGoesThrough) {
    // A fresh frame for each state, because the previous frame's close went through.
    for (const int32_t state : {14, 7, 8}) {
        SCOPED_TRACE(state);
        CMainFrame frame(FrameOptions());
        ASSERT_TRUE(frame.OnCreate());
        auto* project = new FakeProjectWindow("/p.ovp", true);
        frame.GetMdiArea()->addSubWindow(project);
        // Holding the link stops the connection thread from overwriting the state the test set
        // while the close waits.
        m_link->m_held = true;
        m_link->m_state = state;
        QCloseEvent close;
        QApplication::sendEvent(&frame, &close);
        EXPECT_FALSE(close.isAccepted());
        EXPECT_TRUE(frame.IsCloseWaiting());
        // The waiting close shows exactly one busy cursor.
        EXPECT_EQ(GetWaitCursorCount(), 1U);
        EXPECT_EQ(project->m_asked, 0);
        // A second close meanwhile changes nothing.
        QCloseEvent again;
        QApplication::sendEvent(&frame, &again);
        EXPECT_FALSE(again.isAccepted());
        // The test moves the state out of 14, 7 and 8 by writing it directly, which goes around
        // the hold. The pending close then finishes on its own.
        m_link->m_state = 2;
        // Events have to be pumped here so the frame's wait can see the new state.
        ASSERT_TRUE(
            testing::ProcessEventsUntil([&] { return frame.IsCloseAccepted(); }, orv::test::kHangGuard));
        EXPECT_TRUE(m_environment.GetPrompt().Texts().empty());
        // After the wait, the one project is asked once, the busy cursor is gone, and its path is
        // stored as the last document.
        EXPECT_EQ(project->m_asked, 1);
        EXPECT_EQ(GetWaitCursorCount(), 0U);
        EXPECT_EQ(CAppProfile::GetString("Settings", "LastDocName"), "/p.ovp");
    }
}

// Never "in progress" once the stop was taken (the status already says the scan ended): a stop
// that outlasts the wait is said to be stopping and the frame stays; a detection that outlasts it
// is ended by the teardown and the close goes through.
TEST_F(MainFrameTest, WhatOutlastsTheCloseWaitIsNeverCalledAScanInProgress) {
    // closes is whether the frame is expected to accept the close once the settle bound runs out
    // with the state still held.
    struct Case {
        int32_t state;
        bool closes;
    };
    for (const Case& c : {Case{14, false}, Case{7, true}, Case{8, true}}) {
        SCOPED_TRACE(c.state);
        // Earlier frames may have left prompt texts behind. This snapshot is erased from the new
        // list so only texts from this case are compared.
        const std::vector<std::string> before = m_environment.GetPrompt().Texts();
        CMainFrame frame(FrameOptions());
        ASSERT_TRUE(frame.OnCreate());
        // A 100 ms bound makes the wait give up quickly, since the held state never settles on its
        // own.
        frame.SetCloseSettleBound(100ms);
        m_link->m_held = true;
        m_link->m_state = c.state;
        QCloseEvent close;
        QApplication::sendEvent(&frame, &close);
        ASSERT_TRUE(
            testing::ProcessEventsUntil([&] { return !frame.IsCloseWaiting(); }, orv::test::kHangGuard));
        EXPECT_EQ(frame.IsCloseAccepted(), c.closes);
        EXPECT_EQ(GetWaitCursorCount(), 0U);
        std::vector<std::string> shown = m_environment.GetPrompt().Texts();
        shown.erase(shown.begin(), shown.begin() + static_cast<std::ptrdiff_t>(before.size()));
        if (c.closes) {
            EXPECT_TRUE(shown.empty());
        } else {
            EXPECT_EQ(shown, std::vector<std::string>{
                                 "The scan is stopping; please close again once it has ended."});
            EXPECT_FALSE(frame.IsClosing());
        }
        m_link->m_state = 0;
    }
}

// The first window agrees to save and the second refuses, so the close stops after both were
// asked.
TEST_F(MainFrameTest, CancelInASavePromptKeepsTheFrameAndTheLog) {
    CMainFrame frame(FrameOptions());
    ASSERT_TRUE(frame.OnCreate());
    CAppProfile::WriteString("Settings", "LastDocName", "/kept.ovp");
    auto* first = new FakeProjectWindow("/first.ovp", true);
    auto* second = new FakeProjectWindow("/second.ovp", false);
    frame.GetMdiArea()->addSubWindow(first);
    frame.GetMdiArea()->addSubWindow(second);

    QCloseEvent close;
    QApplication::sendEvent(&frame, &close);
    EXPECT_FALSE(close.isAccepted());
    EXPECT_EQ(first->m_asked, 1);
    EXPECT_EQ(second->m_asked, 1);
    // The first project's answer let its changes go, but the program stays open: they are still
    // unsaved, and its window keeps the mark.
    EXPECT_TRUE(first->m_modified);
    EXPECT_FALSE(frame.IsClosing());
    EXPECT_FALSE(InformationLog::Instance().IsClosing());
    EXPECT_EQ(CAppProfile::GetString("Settings", "LastDocName"), "/kept.ovp");

    // Once the second window also agrees, a direct OnClose goes through and clears both marks. The
    // value stored is /second.ovp, the path of the window added last.
    second->m_save = true;
    EXPECT_TRUE(frame.OnClose());
    EXPECT_FALSE(first->m_modified);
    EXPECT_FALSE(second->m_modified);
    EXPECT_EQ(CAppProfile::GetString("Settings", "LastDocName"), "/second.ovp");
}

// With no project window, LastDocName is stored as an empty value. The "missing" default shows the
// key is present rather than absent.
TEST_F(MainFrameTest, WithNoProjectTheLastDocumentIsWrittenEmpty) {
    CMainFrame frame(FrameOptions());
    ASSERT_TRUE(frame.OnCreate());
    CAppProfile::WriteString("Settings", "LastDocName", "/old.ovp");
    EXPECT_TRUE(frame.OnClose());
    EXPECT_TRUE(frame.IsClosing());
    EXPECT_EQ(CAppProfile::GetString("Settings", "LastDocName", "missing"), "");
}

// The information window is an MDI child too, yet the walk returns only the two project windows,
// in the order they were added, and then null.
TEST_F(MainFrameTest, TheChildWalkSkipsTheInformationWindow) {
    CMainFrame frame(FrameOptions());
    ASSERT_TRUE(frame.OnCreate());
    auto* first = new FakeProjectWindow("/a.ovp", true);
    auto* second = new FakeProjectWindow("/b.ovp", true);
    frame.GetMdiArea()->addSubWindow(first);
    frame.GetMdiArea()->addSubWindow(second);
    // The walk keeps its position between calls, so it has to be reset first.
    frame.ResetMDIChildWalk();
    EXPECT_EQ(frame.GetNextMDIChild(), first);
    EXPECT_EQ(frame.GetNextMDIChild(), second);
    EXPECT_EQ(frame.GetNextMDIChild(), nullptr);
}

// Runs without OnCreate. Of eight key presses (Ctrl+Enter and plain Enter for each of four probe
// types), exactly one triggers the emergency stop.
TEST_F(MainFrameTest, CtrlEnterStopsTheArmOnlyForProbeTypeTwo) {
    CMainFrame frame(FrameOptions());
    int stops = 0;
    frame.SetStopScanFrame(std::make_unique<CountingStopFrame>(stops));
    for (const eProbeType type : {eProbeType::NoScanner, eProbeType::UsbScannerBoard, eProbeType::RobotArm,
                                  eProbeType::ExternalAdapter}) {
        GetInstrumentInfo().SetProbeType(type);
        QKeyEvent ctrlEnter(QEvent::KeyPress, Qt::Key_Return, Qt::ControlModifier);
        QApplication::sendEvent(&frame, &ctrlEnter);
        QKeyEvent plainEnter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(&frame, &plainEnter);
    }
    EXPECT_EQ(stops, 1);
    // Puts the instrument's probe type back so later tests start from NoScanner.
    GetInstrumentInfo().SetProbeType(eProbeType::NoScanner);
}

TEST_F(MainFrameTest, TheFirstLayoutWaitsForTheWindowsFirstPaint) {
    CMainFrame frame(FrameOptions());
    ASSERT_TRUE(frame.OnCreate());
    frame.resize(1000, 700);
    // Whether the first layout had run (its progress control made) when each paint of the frame's
    // widgets ended.
    std::vector<bool> laidOutAtPaint;
    // Event filter that notes, on each paint of any widget in the frame's window, whether the
    // progress control exists yet. It returns false so painting goes on as usual.
    struct PaintRecorder : QObject {
        CMainFrame* frame = nullptr;
        std::vector<bool>* laidOut = nullptr;
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (event->type() == QEvent::Paint && watched->isWidgetType() &&
                static_cast<QWidget*>(watched)->window() == frame) {
                laidOut->push_back(frame->GetProgressControl() != nullptr);
            }
            return false;
        }
    } recorder;
    recorder.frame = &frame;
    recorder.laidOut = &laidOutAtPaint;
    // Installed on the whole application because child widgets receive their own paint events.
    QApplication::instance()->installEventFilter(&recorder);
    frame.show();
    // The first layout's look comes before the paint, as on a machine slower than its interval.
    frame.OnTimer(CMainFrame::kTimerFirstLayout);
    EXPECT_EQ(frame.GetProgressControl(), nullptr);
    EXPECT_EQ(frame.GetConnectionThread(), nullptr);
    // Pumping events lets the paint happen, and the layout follows it.
    ASSERT_TRUE(testing::ProcessEventsUntil([&] { return frame.GetProgressControl() != nullptr; }));
    QApplication::instance()->removeEventFilter(&recorder);
    ASSERT_FALSE(laidOutAtPaint.empty());
    // The first recorded paint happened before the layout.
    EXPECT_FALSE(laidOutAtPaint.front());
    EXPECT_NE(frame.GetConnectionThread(), nullptr);
}

TEST_F(MainFrameTest, TheFirstLayoutPlacesTheProgressBehindTheMeasuredTextAndStartsTheThreadOnce) {
    FakeClock clock;
    ScopedClockInstall install(clock);
    CMainFrame frame(FrameOptions());
    ASSERT_TRUE(frame.OnCreate());
    frame.resize(1000, 700);
    frame.show();
    // Flushing lets the first paint happen, so the timer below lays out at once.
    testing::FlushEvents();
    frame.OnTimer(CMainFrame::kTimerFirstLayout);
    CConnectionThread* thread = frame.GetConnectionThread();
    ASSERT_NE(thread, nullptr);
    // Firing the timer a second time keeps the same thread. The timer has stopped by then.
    frame.OnTimer(CMainFrame::kTimerFirstLayout);
    EXPECT_EQ(frame.GetConnectionThread(), thread);
    EXPECT_FALSE(frame.IsTimerActive(CMainFrame::kTimerFirstLayout));

    CProgressInStatus* progress = frame.GetProgressControl();
    ASSERT_NE(progress, nullptr);
    EXPECT_EQ(progress->GetLower(), 0);
    EXPECT_EQ(progress->GetUpper(), 100);
    EXPECT_EQ(progress->GetBarColour(), QColor(0, 0, 200));
    // The progress bar starts 2 pixels after the width of this 22-character sample in the status
    // bar's font, measured from the left edge of pane 1.
    const int width =
        QFontMetrics(frame.GetMainStatusBar()->font()).horizontalAdvance("1122334455667788991122");
    const auto offset = [&] {
        return progress->geometry().left() -
               frame.GetMainStatusBar()->GetPane(1)->mapTo(frame.GetMainStatusBar(), QPoint(0, 0)).x();
    };
    EXPECT_EQ(offset(), width + 2);
    // Pane 1 holds a single space.
    EXPECT_EQ(frame.GetMainStatusBar()->GetPaneText(1), " ");
    ASSERT_NE(frame.GetNotificationWindow(), nullptr);
    ASSERT_NE(frame.GetCommunicationWindow(), nullptr);
    EXPECT_EQ(frame.GetCommunicationWindow()->windowTitle(), "Orvilant_Communication_Window");

    // After a resize the offset stays at width + 2.
    frame.resize(1300, 800);
    testing::FlushEvents();
    EXPECT_EQ(offset(), width + 2);
    // Teardown stops the connection thread along with every other thread the frame started.
    frame.Teardown();
    EXPECT_TRUE(frame.AllThreadsEnded());
}

// Each tick moves the fake clock forward and then fires the relayout timer, so elapsed time comes
// from the clock only.
TEST_F(MainFrameTest, MovesRelayTheViewFramesOnce800MsAfterTheLastMoveOnlyAfterStartUpSettled) {
    FakeClock clock;
    ScopedClockInstall install(clock);
    RelayCountingFrame frame(FrameOptions());
    ASSERT_TRUE(frame.OnCreate());
    const auto move = [&] {
        QMoveEvent event(QPoint(10, 10), QPoint(0, 0));
        QApplication::sendEvent(&frame, &event);
    };
    const auto tick = [&](std::chrono::milliseconds elapsed) {
        clock.Advance(elapsed);
        frame.OnTimer(CMainFrame::kTimerRelayout);
    };
    // 30 ticks of 100 ms is 3 s after a move, yet nothing is relaid out before start-up has
    // settled.
    move();
    for (int i = 0; i < 30; ++i) {
        tick(100ms);
    }
    EXPECT_EQ(frame.m_relays, 0);
    frame.OnTimer(CMainFrame::kTimerSettled);
    EXPECT_TRUE(frame.IsStartupSettled());
    // Moves at 0 ms and 500 ms. The tick 700 ms after the second move stays under 800 ms, so
    // nothing runs yet. The next tick brings it to 900 ms, and exactly one relayout follows.
    move();
    tick(500ms);
    move();
    tick(700ms);
    EXPECT_EQ(frame.m_relays, 0);
    tick(200ms);
    EXPECT_EQ(frame.m_relays, 1);
    // A further 2 s of ticks brings no second relayout: a burst of moves leads to one relayout.
    for (int i = 0; i < 20; ++i) {
        tick(100ms);
    }
    EXPECT_EQ(frame.m_relays, 1);
}

} // namespace
} // namespace orv

namespace orv {
namespace {

// Matches the menu bar item's text exactly, '&' included. Returns null when no item matches.
QMenu* FindMenu(QMainWindow& window, const QString& title) {
    for (QAction* action : window.menuBar()->actions()) {
        if (action->text() == title) {
            return action->menu();
        }
    }
    return nullptr;
}

// Returns the first item whose data, read as an unsigned number, equals the command id, or null.
QAction* FindItem(QMenu& menu, uint32_t id) {
    for (QAction* action : menu.actions()) {
        if (action->data().toUInt() == id) {
            return action;
        }
    }
    return nullptr;
}

TEST_F(MainFrameTest, MenusComeFromTheCommandTable) {
    CMainFrame frame(FrameOptions());
    ASSERT_TRUE(frame.OnCreate());
    // The list is newest first. Removing a listed file drops it, and removing a file that was
    // never listed changes nothing.
    CAppProfile::AddToRecentFileList("/older.ovp");
    CAppProfile::AddToRecentFileList("/refused.ovp");
    CAppProfile::AddToRecentFileList("/newer.ovp");
    CAppProfile::RemoveFromRecentFileList("/refused.ovp");
    CAppProfile::RemoveFromRecentFileList("/never-listed.ovp");
    EXPECT_EQ(CAppProfile::GetRecentFiles(), (std::vector<std::string>{"/newer.ovp", "/older.ovp"}));
    bool opened = false;
    frame.GetCommandTable().SetHandler(CMainFrame::kFirstRecentFileCommand, [&] { opened = true; });

    QMenu* file = FindMenu(frame, "&File");
    ASSERT_NE(file, nullptr);
    // Emitting aboutToShow runs the menu's update, which fills in the recent-file items.
    emit file->aboutToShow();
    QAction* first = FindItem(*file, CMainFrame::kFirstRecentFileCommand);
    ASSERT_NE(first, nullptr);
    // The first recent item has the prefix "&1 " and shows the newest path.
    EXPECT_EQ(first->text(), "&1 /newer.ovp");
    ASSERT_NE(FindItem(*file, CMainFrame::kFirstRecentFileCommand + 1), nullptr);
    first->trigger();
    EXPECT_TRUE(opened);
    // Showing the menu again does not repeat the list.
    emit file->aboutToShow();
    size_t recent = 0;
    for (QAction* action : file->actions()) {
        recent += action->data().toUInt() >= CMainFrame::kFirstRecentFileCommand &&
                  action->data().toUInt() < CMainFrame::kFirstRecentFileCommand + 16;
    }
    EXPECT_EQ(recent, 2U);

    QMenu* help = FindMenu(frame, "&Help");
    ASSERT_NE(help, nullptr);
    // The item is there before the menu is shown and gone after.
    ASSERT_NE(FindItem(*help, 32913), nullptr);
    emit help->aboutToShow();
    // The manual's rule takes its item away; Find Scanner stays grey, as it always was.
    EXPECT_EQ(FindItem(*help, 32913), nullptr);
    ASSERT_NE(FindItem(*help, 57664), nullptr);
    EXPECT_TRUE(FindItem(*help, 57664)->isEnabled());
    ASSERT_NE(FindItem(*help, 32944), nullptr);
    EXPECT_FALSE(FindItem(*help, 32944)->isEnabled());
    QMenu* window = FindMenu(frame, "&Window");
    ASSERT_NE(window, nullptr);
    emit window->aboutToShow();
    EXPECT_TRUE(FindItem(*window, 131)->isEnabled());
}

TEST_F(MainFrameTest, EveryToolBarButtonIsAPictureWithATipAndAllFitAt1120Pixels) {
    CMainFrame frame(FrameOptions());
    ASSERT_TRUE(frame.OnCreate());
    frame.resize(1120, 700);
    frame.show();
    testing::FlushEvents();
    std::set<size_t> pictures;
    std::vector<uint32_t> commands;
    // Each action must have a 16x16 picture with more than 30 of its 256 pixels at alpha above
    // 128. Its tip must equal the command's caption with '&' removed, and the tip must not be
    // empty.
    for (CMainToolBar* bar : frame.GetToolBars()) {
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->toolButtonStyle(), Qt::ToolButtonIconOnly);
        for (QAction* action : bar->actions()) {
            const uint32_t id = action->data().value<uint32_t>();
            commands.push_back(id);
            const QImage picture = action->icon().pixmap(16, 16).toImage();
            ASSERT_EQ(picture.size(), QSize(16, 16)) << id;
            int painted = 0;
            for (int y = 0; y < 16; ++y) {
                for (int x = 0; x < 16; ++x) {
                    painted += qAlpha(picture.pixel(x, y)) > 128 ? 1 : 0;
                }
            }
            EXPECT_GT(painted, 30) << id;
            // A hash of each picture's pixels, so identical pictures count only once.
            pictures.insert(qHashBits(picture.constBits(), static_cast<size_t>(picture.sizeInBytes())));
            EXPECT_EQ(action->toolTip(), frame.GetCommandTable().GetCaption(id).remove('&')) << id;
            EXPECT_FALSE(action->toolTip().isEmpty()) << id;
            // Shown on the bar, not folded behind its overflow button.
            QWidget* button = bar->widgetForAction(action);
            ASSERT_NE(button, nullptr) << id;
            // At a width of 1120 every button is visible on the bar itself.
            EXPECT_TRUE(button->isVisible()) << id;
        }
    }
    // The toolbar commands, in the order the bars present them.
    EXPECT_EQ(commands, (std::vector<uint32_t>{57648, 57601, 57603, 32893, 32890, 1011, 32892, 32809, 32810,
                                               32811, 32778, 32899, 32908, 32818, 32906, 32943}));
    // A picture of its own for every command.
    EXPECT_EQ(pictures.size(), commands.size());
    // The menu items show the same pictures.
    QMenu* file = FindMenu(frame, "&File");
    ASSERT_NE(file, nullptr);
    EXPECT_FALSE(FindItem(*file, 57601)->icon().isNull());
    // The information window shows the program's icon.
    const QImage icon = ProgramIcon().pixmap(32, 32).toImage();
    EXPECT_EQ(frame.GetInformationWindow()->windowIcon().pixmap(32, 32).toImage(), icon);
    // Read once for every window that shows it, with all its sizes.
    EXPECT_EQ(ProgramIcon().cacheKey(), ProgramIcon().cacheKey());
    EXPECT_EQ(ProgramIcon().availableSizes(), (QList<QSize>{{16, 16}, {32, 32}, {48, 48}, {64, 64}}));
}

TEST_F(MainFrameTest, TheStatusTextMessageShowsANonEmptyTextInPaneZero) {
    CMainFrame frame(FrameOptions());
    ASSERT_TRUE(frame.OnCreate());
    GetInstrumentInfo().SetStatusText("Detecting, connecting to Scanner Board and Spectrum Analyzer......");
    // Post queues the message, so events are flushed before the pane is read.
    frame.Post(CMainFrameLink::kMsgStatusTextChanged);
    testing::FlushEvents();
    EXPECT_EQ(frame.GetMainStatusBar()->GetPaneText(0),
              "Detecting, connecting to Scanner Board and Spectrum Analyzer......");
    // An unregistered number answers 0.
    EXPECT_EQ(frame.Send(12345), std::optional<int64_t>(0));
}

TEST_F(MainFrameTest, ThePipeListenerRunsFromCreationToTeardown) {
    CMainFrame frame(FrameOptions());
    ASSERT_TRUE(frame.OnCreate());
    CNamedPipeListenerManager* listener = frame.GetPipeListener();
    ASSERT_NE(listener, nullptr);
    // The hang guard limits how long the wait can take if the listener never settles.
    EXPECT_EQ(listener->WaitUntilSettled(orv::test::kHangGuard), CNamedPipeListenerManager::State::Listening);
    EXPECT_EQ(listener->GetPath(), m_environment.PipePath());
    EXPECT_EQ(frame.GetPipeMode(), 0);
    // The pipe client message sets the pipe mode to the value it carries, 1 and then back to 0.
    frame.Send(kPipeClientConnectionMessage, 1);
    EXPECT_EQ(frame.GetPipeMode(), 1);
    frame.Send(kPipeClientConnectionMessage, 0);
    EXPECT_EQ(frame.GetPipeMode(), 0);
    frame.Teardown();
    // Teardown removes the listener, ends every thread and deletes the pipe file at the
    // environment's path.
    EXPECT_EQ(frame.GetPipeListener(), nullptr);
    EXPECT_TRUE(frame.AllThreadsEnded());
    EXPECT_FALSE(std::filesystem::exists(m_environment.PipePath()));
}

TEST_F(MainFrameTest, TheWindowsDialogListsTheSubWindowsToActivateOrClose) {
    CMainFrame frame(FrameOptions());
    ASSERT_TRUE(frame.OnCreate());
    auto* first = new FakeProjectWindow("/a.ovp", true);
    first->setWindowTitle("Project - 1");
    auto* second = new FakeProjectWindow("/b.ovp", true);
    second->setWindowTitle("Project - 2");
    frame.GetMdiArea()->addSubWindow(first);
    frame.GetMdiArea()->addSubWindow(second);
    frame.show();
    first->show();
    second->show();
    CWindowsDialog dialog(frame.GetMdiArea(), &frame);
    // The information window is listed first, then the projects in the order they were added:
    // three rows.
    ASSERT_EQ(dialog.GetList()->count(), 3);
    EXPECT_EQ(dialog.GetList()->item(0)->text(), "Information Messages");
    EXPECT_EQ(dialog.GetList()->item(1)->text(), "Project - 1");
    dialog.GetList()->setCurrentRow(1);
    dialog.ActivateSelected();
    EXPECT_EQ(frame.GetMdiArea()->activeSubWindow(), first);
    QPointer<QMdiSubWindow> closed(second);
    // With delete-on-close set, closing destroys the window, and the QPointer can detect that.
    second->setAttribute(Qt::WA_DeleteOnClose);
    dialog.GetList()->setCurrentRow(2);
    dialog.CloseSelected();
    // Qt deletes a window closed with delete-on-close later, from the event loop, so events are
    // flushed before the check.
    testing::FlushEvents();
    EXPECT_TRUE(closed.isNull());
    // Afterwards the dialog lists the remaining two windows.
    EXPECT_EQ(dialog.GetList()->count(), 2);
}

} // namespace
} // namespace orv
