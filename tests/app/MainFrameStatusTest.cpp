/*
 * Tests drive a CMainFrame's status displays without a connection thread: the scan-status pane,
 * the progress bar's position and colours, the status-text pane, the information window's
 * placement and the connection notices. Each frame gets an IdleLink as its connection link and a
 * RecordingStopFrame as its emergency-stop window, so showing or hiding that window is read back
 * from m_stopShown. Displays are reached either by direct calls or by posted messages; a posted
 * message only lands once the event loop runs, which is why ProcessEventsUntil or FlushEvents
 * follows each post. TearDown resets the process-wide instrument info that the tests change.
 */
#include "analyzers/CInstrumentInfo.h"
#include "app/CConnectionLink.h"
#include "app/CConnectionThread.h"
#include "app/CMainFrame.h"
#include "app/CStopScanFrame.h"
#include "app/controls/CMainStatusBar.h"
#include "app/controls/CProgressInStatus.h"
#include "app/panes/CInformationMessages.h"
#include "app/panes/CWndMainNotification.h"
#include "protocol/CMainFrameLink.h"
#include "protocol/QUIBBStateController.h"
#include "support/MainFrameTestEnvironment.h"
#include "support/QtTestApplication.h"

#include <gtest/gtest.h>

#include <QMdiArea>
#include <QThread>

#include <cmath>
#include <functional>
#include <limits>
#include <thread>
#include <vector>

namespace orv {
namespace {

using testing::MainFrameTestEnvironment;

// Connection link with no effects: it reports state 0, drops every queued command, always says its
// queue is empty and offers no scan engine link, so the frame can be created without any devices.
class IdleLink final : public CConnectionLink {
public:
    int32_t GetState() const override { return 0; }
    void SetState(int32_t) override {}
    bool CreateDriverConnection() override { return true; }
    void QueueCommand(uint16_t, uint8_t, uint32_t) override {}
    bool IsCommandQueueEmpty() const override { return true; }
    void SignalCommandEvent() override {}
    QScanEngineLink* GetScanEngineLink() override { return nullptr; }
};

// Records whether the emergency-stop window stands shown.
class RecordingStopFrame final : public CStopScanFrame {
public:
    // Keeps a reference to the caller's int, so that int must outlive this frame; the fixture's
    // m_stopShown does, because TearDown destroys the frame before the fixture's members go.
    explicit RecordingStopFrame(int& shown) : m_shown(shown) {}
    void EmergencyStop() override {}
    void ShowAtTopRight() override { m_shown = 1; }
    void Hide() override { m_shown = 0; }

private:
    int& m_shown;
};

class MainFrameStatusTest : public testing::QtWidgetTest {
protected:
    // Order matters here: the frame is shown and laid out before the first-layout timer is
    // handled, and the progress control is only checked after that handling.
    void SetUp() override {
        CMainFrame::Options options;
        options.pipePath = m_environment.PipePath();
        options.makeIcmpPing = false;
        // Every frame this fixture builds gets an IdleLink, whatever engine objects it is handed.
        options.makeConnectionLink = [](CEngineObjects&, CMainFrame&) {
            return std::make_unique<IdleLink>();
        };
        m_frame = std::make_unique<CMainFrame>(std::move(options));
        ASSERT_TRUE(m_frame->OnCreate());
        // No connection thread: the displays alone are under test.
        m_frame->SetConnectionDevices(nullptr);
        m_frame->resize(1000, 700);
        m_frame->show();
        testing::FlushEvents();
        // The first-layout timer is handled by a direct call instead of waiting for it to fire.
        m_frame->OnTimer(CMainFrame::kTimerFirstLayout);
        ASSERT_NE(m_frame->GetProgressControl(), nullptr);
        // Installed after layout, with m_stopShown still -1, so any show or hide seen later comes
        // from the code under test.
        m_frame->SetStopScanFrame(std::make_unique<RecordingStopFrame>(m_stopShown));
    }
    void TearDown() override {
        m_frame.reset();
        // GetInstrumentInfo() is shared by all tests, so the probe type, status text and selected
        // analyser are put back after each one.
        GetInstrumentInfo().SetProbeType(eProbeType::NoScanner);
        GetInstrumentInfo().SetStatusText({});
        GetInstrumentInfo().SetSelectedAnalyzerID(CInstrumentInfo::kNoAnalyzerSelected);
    }

    // Pane 0 carries the status text and pane 1 the scan status, as the tests below read them.
    QString Pane(int pane) const { return m_frame->GetMainStatusBar()->GetPaneText(pane); }
    CProgressInStatus& Progress() const { return *m_frame->GetProgressControl(); }

    MainFrameTestEnvironment m_environment;
    std::unique_ptr<CMainFrame> m_frame;
    int m_stopShown = -1; // -1: never touched
};

TEST_F(MainFrameStatusTest, ScanStatusCodesShowTheirTextProgressColourAndStopWindow) {
    struct Case {
        int32_t code;
        const char* text;
        int32_t position;
        int stopShown; // with the robot arm; -1 unchanged
    };
    const Case cases[] = {
        {-100, " ", 0, -1},
        {-7, "Setting SA ...... Aborted", 0, -1},
        {-6, "Setting SA ...... Failed", 0, -1},
        {-5, "Setting the SA ......  ", 0, -1},
        {-4, "Scan ...... Terminated", 0, 0},
        {-3, "Scan ...... Aborted", 0, 0},
        {-2, "Scanning ...... ", 0, 1},
        {-1, "Scan ...... Completed", 0, 0},
        {0, "Scanning ......  00 %", 0, -1},
        {55, "Scanning ......  55 %", 55, -1},
        {100, "Scanning ......  100 %", 100, -1},
        {150, "Scanning ......  150 %", 150, -1},
    };
    // The whole table runs twice. With NoScanner the stop window must never be touched, so every
    // row expects -1 there.
    for (const eProbeType probe : {eProbeType::RobotArm, eProbeType::NoScanner}) {
        GetInstrumentInfo().SetProbeType(probe);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.code);
            m_stopShown = -1;
            // An unrelated colour is set first, so the check below proves that each code sets the
            // blue bar itself.
            Progress().SetBarColour(0x123456);
            m_frame->ShowScanStatus(c.code);
            EXPECT_EQ(Pane(1), c.text);
            // Negative codes put the bar at 0, while 0 to 150 are taken as the position itself:
            // for example 55 gives "55 %" and position 55.
            EXPECT_EQ(Progress().GetPos(), c.position);
            EXPECT_EQ(Progress().GetBarColour(), QColor(0, 0, 200));
            // With the robot arm, -2 shows the stop window; -1, -3 and -4 hide it; every other
            // code leaves it as it was.
            EXPECT_EQ(m_stopShown, probe == eProbeType::RobotArm ? c.stopShown : -1);
        }
    }
    // 100 fills the bar, a code beyond the range fills nothing.
    m_frame->ShowScanStatus(100);
    EXPECT_EQ(Progress().GetFilledWidth(), Progress().GetInnerRect().width());
    m_frame->ShowScanStatus(150);
    // At 150 the filled width comes out below zero.
    EXPECT_LT(Progress().GetFilledWidth(), 0);
}

TEST_F(MainFrameStatusTest, SetUpPeakDetectionAndFractionProgress) {
    ASSERT_TRUE(m_frame->Post(CMainFrameLink::kMsgAnalyzerSetupProgress, 0, 40));
    // Posted values only reach the bar once the event loop runs, so the test waits for the
    // position instead of reading it at once.
    ASSERT_TRUE(testing::ProcessEventsUntil([&] { return Progress().GetPos() == 40; }));
    EXPECT_EQ(Pane(1), "Setting the SA ......  40 %");
    EXPECT_EQ(Progress().GetBarColour(), QColor(245, 128, 37));
    ASSERT_TRUE(m_frame->Post(CMainFrameLink::kMsgAnalyzerSetupProgress, 0, 100));
    ASSERT_TRUE(testing::ProcessEventsUntil([&] { return Progress().GetPos() == 100; }));
    // At 100 the bar turns pale green, but the pane still shows the last text, "40 %".
    EXPECT_EQ(Progress().GetBarColour(), QColor(225, 255, 225));
    EXPECT_EQ(Pane(1), "Setting the SA ......  40 %");

    GetInstrumentInfo().SetProbeType(eProbeType::RobotArm);
    m_frame->ShowPeakDetectionProgress(40);
    EXPECT_EQ(Pane(1), "Detecting Peaks...... 40 %");
    EXPECT_EQ(Progress().GetPos(), 40);
    EXPECT_EQ(Progress().GetBarColour(), QColor(160, 160, 0));
    // Peak detection never touches the stop window, not even with the robot arm.
    EXPECT_EQ(m_stopShown, -1);
    // The peaks found are not the run's end: the pane says so only with the run's end status.
    m_frame->ShowPeakDetectionProgress(100);
    EXPECT_EQ(Pane(1), "Detecting Peaks...... 100 %");
    EXPECT_EQ(Progress().GetPos(), 100);
    EXPECT_EQ(m_stopShown, -1);
    m_frame->ShowScanStatus(QUIBBStateController::kStatusScanCompleted);
    EXPECT_EQ(Pane(1), "Scan ...... Completed");
    // The completed status puts the bar back to 0.
    EXPECT_EQ(Progress().GetPos(), 0);

    m_frame->ShowScanningProgressFraction(37.5);
    EXPECT_EQ(Pane(1), "Scanning ......  37.50 %");
    // The fraction is shown with two decimals, while the bar position drops them: 37.5 gives 37.
    EXPECT_EQ(Progress().GetPos(), 37);
    EXPECT_EQ(Progress().GetBarColour(), QColor(0, 0, 200));
    // NaN shows as 0.00, with a second space before the percent sign, and puts the bar at 0.
    m_frame->ShowScanningProgressFraction(std::nan(""));
    EXPECT_EQ(Pane(1), "Scanning ......  0.00  %");
    EXPECT_EQ(Progress().GetPos(), 0);
    m_frame->ShowScanningProgressFraction(1e300);
    // A value too large for an int32 is clamped to int32 max rather than overflowing.
    EXPECT_EQ(Progress().GetPos(), std::numeric_limits<int32_t>::max());

    m_frame->ShowScanningProgress(7);
    EXPECT_EQ(Pane(1), "Scanning  ......  07 %");
    EXPECT_EQ(Progress().GetPos(), 7);
    m_frame->ShowScanningProgress(120);
    EXPECT_EQ(Pane(1), "Scanning  ......  120 %");
    // Unlike ShowScanStatus, this call clamps the bar at 100 but still shows 120 in the text. Its
    // text also has two spaces after "Scanning".
    EXPECT_EQ(Progress().GetPos(), 100);
}

// A continuous run's sweeps each end with their peaks found: the scan pane keeps saying the scan
// goes on (and the arm's stop window stays) until the run ends; a single run's end says Completed.
TEST_F(MainFrameStatusTest, ASweepOfAContinuousRunIsNotTheRunsEnd) {
    GetInstrumentInfo().SetProbeType(eProbeType::RobotArm);
    // The continuous-run flag lives on the frame link, not on the frame.
    m_frame->GetFrameLink().SetContinuousRun(true);
    m_frame->ShowScanStatus(QUIBBStateController::kStatusScanStarted);
    EXPECT_EQ(m_stopShown, 1);
    for (int sweep = 0; sweep < 3; ++sweep) {
        m_frame->ShowScanningProgress(50);
        m_frame->ShowPeakDetectionProgress(100);
        // The pane keeps the started text of code -2 through each sweep's peak detection.
        EXPECT_EQ(Pane(1), "Scanning ...... ") << sweep;
        EXPECT_EQ(m_stopShown, 1) << sweep;
    }
    m_frame->ShowScanStatus(QUIBBStateController::kStatusScanTerminated);
    EXPECT_EQ(Pane(1), "Scan ...... Terminated");
    EXPECT_EQ(m_stopShown, 0);

    // With the flag cleared, peak detection at 100 shows its own text, and only the completed
    // status ends the run.
    m_frame->GetFrameLink().SetContinuousRun(false);
    m_frame->ShowScanStatus(QUIBBStateController::kStatusScanStarted);
    m_frame->ShowPeakDetectionProgress(100);
    EXPECT_EQ(Pane(1), "Detecting Peaks...... 100 %") << "the run has not ended yet";
    EXPECT_EQ(m_stopShown, 1);
    m_frame->ShowScanStatus(QUIBBStateController::kStatusScanCompleted);
    EXPECT_EQ(Pane(1), "Scan ...... Completed");
    EXPECT_EQ(m_stopShown, 0);
}

TEST_F(MainFrameStatusTest, PostedScanStatusAndStatusTextReachTheirPanes) {
    // -4 is the code for Terminated in the table above.
    ASSERT_TRUE(m_frame->Post(CMainFrameLink::kMsgScanStatus, 0, -4));
    ASSERT_TRUE(testing::ProcessEventsUntil([&] { return Pane(1) == "Scan ...... Terminated"; }));

    // The frame as the controller reaches it posts the text through the instrument state.
    m_frame->GetFrameLink().PostStatusText("Scanner found");
    ASSERT_TRUE(testing::ProcessEventsUntil([&] { return Pane(0) == "Scanner found"; }));
    // The stored status message matches what the pane shows.
    EXPECT_EQ(m_frame->GetStatusMessage(), "Scanner found");
    ASSERT_TRUE(m_frame->Post(CMainFrameLink::kMsgScanStatus, 0, -1));
    ASSERT_TRUE(testing::ProcessEventsUntil([&] { return Pane(1) == "Scan ...... Completed"; }));
}

// The link's own threads (a reply's handler) call the displays too: each reaches the pane on the
// window thread, after what the frame was posted before it (a set-up's progress posted before a run's
// end never shows after it).
TEST_F(MainFrameStatusTest, DisplaysMadeOffTheWindowThreadLandThereInTheirOrder) {
    struct Row {
        const char* name;
        std::function<void(CMainFrameLink&)> display;
        const char* shown;
    };
    const std::vector<Row> rows = {
        {"scan status", [](CMainFrameLink& link) { link.ShowScanStatus(-7); }, "Setting SA ...... Aborted"},
        {"scanning progress", [](CMainFrameLink& link) { link.ShowScanningProgress(37); },
         "Scanning  ......  37 %"},
        {"fraction", [](CMainFrameLink& link) { link.ShowScanningProgressFraction(12.5); },
         "Scanning ......  12.50 %"},
        {"peak detection", [](CMainFrameLink& link) { link.ShowPeakDetectionProgress(40); },
         "Detecting Peaks...... 40 %"},
    };
    // Set if any pane text is ever written off the UI thread.
    bool offWindowThread = false;
    m_frame->GetMainStatusBar()->SetPaneTextWatcher([&](int, const QString&) {
        offWindowThread = offWindowThread || QThread::currentThread() != qApp->thread();
    });
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // -100 first sets the pane to a single space, so each row's text shows up as a change.
        ASSERT_TRUE(m_frame->Post(CMainFrameLink::kMsgScanStatus, 0, -100));
        testing::FlushEvents();
        const QString before = Pane(1);
        std::thread link([&] {
            // The setup progress is posted before the display is called, on the same thread.
            // Because the window thread takes them in that order, the display's text is the one
            // left in the pane.
            m_frame->GetFrameLink().GetMessageTarget().Post(CMainFrameLink::kMsgAnalyzerSetupProgress, 0, 9);
            row.display(m_frame->GetFrameLink());
        });
        // Joining first ensures that both calls were made before the pane is read.
        link.join();
        EXPECT_EQ(Pane(1), before) << "nothing is shown before the window thread takes it";
        testing::FlushEvents();
        EXPECT_EQ(Pane(1), row.shown);
    }
    m_frame->GetMainStatusBar()->SetPaneTextWatcher(nullptr);
    // The watcher was called for every pane write in the loop, so this covers all four displays.
    EXPECT_FALSE(offWindowThread);
}

TEST_F(MainFrameStatusTest, AStatusTextClearedWithoutAProjectReplacesTheIdentityQuery) {
    // The identity-query text is set straight on the instrument info; the posted message only
    // tells the frame to show it.
    GetInstrumentInfo().SetStatusText(CConnectionThread::kQueryingIdText);
    ASSERT_TRUE(m_frame->Post(CMainFrameLink::kMsgStatusTextChanged));
    ASSERT_TRUE(testing::ProcessEventsUntil([&] { return Pane(0) == CConnectionThread::kQueryingIdText; }));

    // Cleared before any analyser is selected: the program is ready.
    GetInstrumentInfo().SetStatusText({});
    ASSERT_TRUE(m_frame->Post(CMainFrameLink::kMsgStatusTextChanged));
    ASSERT_TRUE(testing::ProcessEventsUntil([&] { return Pane(0) == CMainFrame::kReadyText; }));

    // The engine link selects the analyser on its own thread, after the text was cleared: the next
    // idle names it.
    const _SupportedAnalyzerInfo row = GetInstrumentInfo().GetSupportedAnalyzers().front();
    // The analyser is selected on the instrument info without any post. ShowStatusMessage is then
    // called by hand as the idle pass would call it, and the pane names the analyser after two
    // leading spaces.
    GetInstrumentInfo().SetSelectedAnalyzerID(row.m_AnalyzerID);
    m_frame->ShowStatusMessage();
    EXPECT_EQ(Pane(0).toStdString(), "  Selected Analyzer:  " + row.m_DisplayName);

    // A text of the devices again replaces it, and is kept at idle.
    m_frame->GetFrameLink().PostStatusText(CConnectionThread::kQueryingIdText);
    ASSERT_TRUE(testing::ProcessEventsUntil([&] { return Pane(0) == CConnectionThread::kQueryingIdText; }));
    m_frame->ShowStatusMessage();
    // At idle, a devices text is kept in place of the selected analyser.
    EXPECT_EQ(Pane(0), CConnectionThread::kQueryingIdText);
}

TEST_F(MainFrameStatusTest, TheInformationWindowLiesInTheLaidOutClientAlsoAfterTheToggle) {
    // The frame was made before it was shown and laid out (a client of a few pixels then).
    CInformationMessages* information = m_frame->GetInformationWindow();
    ASSERT_NE(information, nullptr);
    const QRect client = m_frame->GetMdiArea()->viewport()->rect();
    ASSERT_GT(client.height(), 400);
    // The window must be visible, lie inside the viewport, be at least a quarter of its height and
    // half its width high and wide, and start 50 pixels above two thirds of the height. For a
    // 600-pixel client, that top is 350.
    auto expectInside = [&](const char* when) {
        const QRect placed = information->geometry();
        EXPECT_TRUE(information->isVisible()) << when;
        EXPECT_TRUE(client.contains(placed)) << when;
        EXPECT_GE(placed.height(), client.height() / 4) << when;
        EXPECT_GE(placed.width(), client.width() / 2) << when;
        // The lower third, 50 pixels up.
        EXPECT_EQ(placed.top(), 2 * (client.height() / 3) - 50) << when;
    };
    expectInside("at the first show");

    // View, Information Window: off, then on again after the user had moved it away.
    ASSERT_TRUE(m_frame->OnCommand(CMainFrame::kInformationWindowCommand));
    EXPECT_FALSE(information->isVisible());
    // The window is moved well outside the client, so the check after the toggle proves it was
    // placed again.
    information->move(-500, -500);
    ASSERT_TRUE(m_frame->OnCommand(CMainFrame::kInformationWindowCommand));
    expectInside("after the toggle");
    EXPECT_EQ(m_frame->IsCommandChecked(CMainFrame::kInformationWindowCommand), std::optional<bool>(true));

    // A window the user moved stays where the user put it when the client changes.
    information->move(7, 11);
    // The frame is resized after the user's move to check that the resize does not place the
    // window again.
    m_frame->resize(1100, 760);
    testing::FlushEvents();
    EXPECT_EQ(information->pos(), QPoint(7, 11));
}

TEST_F(MainFrameStatusTest, DevicesConnectedSetsTheBackgroundAndNotifiesByProbeType) {
    struct Case {
        eProbeType probe;
        const char* notice;
    };
    const Case cases[] = {{eProbeType::NoScanner, "Connected to Spectrum Analyzer. (Handheld mode only)"},
                          {eProbeType::RobotArm, "Connected to Scanner and Spectrum Analyzer."}};
    CWndMainNotification* notices = m_frame->GetNotificationWindow();
    ASSERT_NE(notices, nullptr);
    // Each post must add exactly one notice, so the wait is on the running count.
    size_t count = 0;
    for (const Case& c : cases) {
        GetInstrumentInfo().SetProbeType(c.probe);
        ASSERT_TRUE(m_frame->Post(CMainFrameLink::kMsgAnalyzerConnected));
        ++count;
        ASSERT_TRUE(testing::ProcessEventsUntil([&] { return notices->GetNoticeCount() == count; }));
        EXPECT_EQ(notices->GetNoticeTexts().back(), c.notice);
    }
    // After the connection notices, the bar's background is the same pale green the bar takes when
    // set-up progress reaches 100.
    EXPECT_EQ(Progress().GetBackgroundColour(), QColor(225, 255, 225));
}

} // namespace
} // namespace orv
