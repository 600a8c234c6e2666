// The real program on a real X server (Xvfb), driven as a user drives it (the placeholder analyser,
// the no-scanner head). A continuous run of a Spectral node with "Replace Data When Running
// Continuously" off adds a row to the scan-data list per sweep: a user who selected a row a hundred
// rows down keeps it selected and on show for ten seconds of sweeps, and Ctrl+End takes the list back
// to following the newest row. Through continuous runs replacing the node's scan and adding one per
// sweep, the status panes say the scan goes on and the view header dates the newest sweep; once
// stopped the pane says how the run ended, the header still dates the newest sweep and its peaks are
// circled. (A Spatial node, the other kind that runs continuously, cannot run with the placeholder
// analyser; Spectral/Spatial and hand-held nodes run once only.) A click on any column of the
// placeholder's drawn spike, found on the screen, marks the spike. The screen is written out as
// pictures.

#include "analyzers/drivers/none/CSpectrumAnalyzerNone.h"
#include "app/CConnectionLink.h"
#include "app/CMainFrame.h"
#include "app/QtConversions.h"
#include "app/controls/CMainStatusBar.h"
#include "app/controls/CProjectView.h"
#include "app/panes/CViewList.h"
#include "app/panes/CViewTreeMenu.h"
#include "app/panes/CViewTreeWidget.h"
#include "app/projectwindows/CChildFrame.h"
#include "core/QScanOptions.h"
#include "core/QSpectralDisplayOptions.h"
#include "core/TypeIds.h"
#include "engine/CDeviceManager.h"
#include "engine/CEngineObjects.h"
#include "engine/SetupScan.h"
#include "platform/CLocale.h"
#include "project/nodes/QNodeMediator.h"
#include "project/nodes/QScanDescription.h"
#include "scandata/display/CSpectralScanData.h"
#include "tests/app/support/AcceptanceDriver.h"
#include "tests/app/support/ProgramOnXServer.h"
#include "tests/app/support/ProgramScreens.h"
#include "tests/app/support/QtTestApplication.h"
#include "tests/app/support/XTestKeys.h"
#include "tests/app/support/XTestPointer.h"
#include "tests/platform/support/HangGuard.h"
#include "tests/views/support/ProgramMapWindow.h"
#include "tests/views/support/SeededSweeps.h"
#include "tests/views/support/SteppingScanClock.h"
#include "tests/views/support/TracePixels.h"
#include "views/spatial/CSpatialView.h"
#include "views/spectral/CSpectralDrawPoint.h"
#include "views/spectral/CSpectralView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSplitter>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace orv {
namespace {

using namespace std::chrono_literals;
using Driver = testing::AcceptanceDriver;

constexpr uint32_t kAddSpectral = TreeCommand::kAddSpectral;
constexpr uint32_t kScanContinuously = CMainFrame::kScanContinuouslyCommand;
constexpr uint32_t kStopScan = ProjectCommand::kStop;
constexpr uint32_t kSpikeSeed = 1;

class ProgramLiveListAndSpikeXvfb : public testing::ProgramOnXServerTest {
protected:
    static void Shot(const std::string& name) {
        testing::FlushEvents();
        std::cout << "screenshot: " << testing::SaveScreen(ORV_SCREENSHOT_DIR, name) << "\n";
    }
};

TEST_F(ProgramLiveListAndSpikeXvfb, AUserLookingAtAnOlderRowKeepsItUntilCtrlEnd) {
    testing::ProgramRun program(m_driver.Options());
    ASSERT_TRUE(program.IsUp());
    CChildFrame* project = program.Project();
    CMainFrame& frame = program.Frame();
    CViewTreeWidget& tree = program.Tree();
    CViewList& list = *project->GetProjectPane()->GetList();

    tree.SelectTreeNode(tree.GetRootItem());
    ASSERT_TRUE(frame.OnCommand(kAddSpectral));
    CTreeItem* node = tree.GetSelectedTreeNode();
    ASSERT_NE(node, nullptr);
    QNodeMediator& spectral = *node->m_mediator;
    // The switch of the node's Spectral Scan page: every sweep of the run is a scan of its own.
    ASSERT_NE(spectral.GetScanOptions(), nullptr);
    spectral.GetScanOptions()->SetReplaceDataContinuous(false);

    ASSERT_TRUE(
        testing::ProcessEventsUntil([&] { return frame.GetCommandTable().IsEnabled(kScanContinuously); }));
    ASSERT_TRUE(frame.OnCommand(kScanContinuously));
    ASSERT_TRUE(testing::ProcessEventsUntil([&] { return list.GetRowCount() >= 150; }, 120s))
        << list.GetRowCount() << " rows";

    // The user turns the wheel over the list until the scan a hundred rows below the newest is on
    // show, and clicks it. The scan is sought by its ID: the rows the sweeps add meanwhile move it
    // further down the list, however many come with a turn of the wheel.
    const int32_t wanted = list.GetRowId(100);
    const auto wantedRow = [&] {
        for (int at = 0; at < list.GetRowCount(); ++at) {
            if (list.GetRowId(at) == wanted) {
                return list.GetRowRect(at);
            }
        }
        return QRect();
    };
    QWidget& port = *list.viewport();
    const QPointF over(port.width() / 2.0, port.height() / 2.0);
    for (int turn = 0; turn < 200 && !port.rect().contains(wantedRow().center()); ++turn) {
        QWheelEvent wheel(over, port.mapToGlobal(over), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&port, &wheel);
        testing::FlushEvents();
    }
    const QRect row = wantedRow();
    ASSERT_TRUE(port.rect().contains(row.center()));
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, row.topLeft() + QPoint(10, row.height() / 2));
    testing::FlushEvents();
    const std::vector<int32_t> chosen = list.GetSelectedIds();
    ASSERT_EQ(chosen, std::vector<int32_t>{wanted});
    const int rowsThen = list.GetRowCount();
    Shot("live-list-1-row-chosen.png");

    // Ten seconds of the run's sweeps.
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(testing::ProcessEventsUntil([&] {
        return clock.elapsed() >= 10000 && list.GetRowCount() >= rowsThen + 100;
    })) << list.GetRowCount() - rowsThen
        << " rows added";
    EXPECT_EQ(list.GetSelectedIds(), chosen);
    const int selected = list.GetSelectedRow();
    ASSERT_GE(selected, 0);
    EXPECT_EQ(list.GetRowId(selected), chosen.front());
    EXPECT_TRUE(list.viewport()->rect().contains(list.GetRowRect(selected).center()))
        << "the chosen row is off the list's view";
    Shot("live-list-2-after-ten-seconds.png");

    // Ctrl+End: the newest row, and the rows that come after it, selected and on show.
    list.setFocus();
    QTest::keyClick(&list, Qt::Key_End, Qt::ControlModifier);
    testing::FlushEvents();
    const int rowsAtEnd = list.GetRowCount();
    ASSERT_TRUE(testing::ProcessEventsUntil([&] { return list.GetRowCount() >= rowsAtEnd + 20; }));
    EXPECT_TRUE(list.IsFollowingNewest());
    EXPECT_EQ(list.GetSelectedIds(), std::vector<int32_t>{list.GetRowId(0)});
    EXPECT_EQ(list.rowAt(0), 0);
    Shot("live-list-3-following-again.png");

    ASSERT_TRUE(frame.OnCommand(kStopScan));
    Driver::WatchPaneOne(
        frame, [&] { return frame.GetMainStatusBar()->GetPaneText(1) == "Scan ...... Terminated"; });
    EXPECT_EQ(program.Close(), 0);
}

// The row under each press the list gets, read before the list handles it: what the hand pressed,
// whatever sweeps were listed between the pointer's move and the press reaching the program.
class PressWatch : public QObject {
public:
    // (A filter that goes first leaves the list's viewport; the viewport may go first with the program.)
    explicit PressWatch(CViewList& list) : m_list(list) { list.viewport()->installEventFilter(this); }
    ~PressWatch() override = default;
    PressWatch(const PressWatch&) = delete;
    PressWatch& operator=(const PressWatch&) = delete;

    int32_t pressedId = -1;
    int rowsAtPress = 0;

protected:
    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonPress) {
            const auto* press = static_cast<QMouseEvent*>(event);
            pressedId = m_list.GetRowId(m_list.indexAt(press->position().toPoint()).row());
            rowsAtPress = m_list.GetRowCount();
        }
        return false;
    }

private:
    CViewList& m_list;
};

// The user clicks rows 3 to 20 rows below the newest with the real pointer while the list follows a
// continuous run, each press held until a sweep was listed under it: every click's row is the one
// selected, on show and drawn once the button is up. Before each click Ctrl+End, pressed on the real
// keyboard with the spectral view focused, takes the list and the view back to the newest sweep.
TEST_F(ProgramLiveListAndSpikeXvfb, EveryClickDuringTheSweepsIsThePickShownAndCtrlEndInTheViewFollowsAgain) {
    testing::XTestPointer pointer;
    testing::XTestKeys keys;
    ASSERT_TRUE(pointer.IsAvailable() && keys.IsAvailable()) << "no XTest on this X server";
    testing::ProgramRun program(m_driver.Options());
    ASSERT_TRUE(program.IsUp());
    CMainFrame& frame = program.Frame();
    CViewTreeWidget& tree = program.Tree();
    CViewList& list = *program.Project()->GetProjectPane()->GetList();
    tree.SelectTreeNode(tree.GetRootItem());
    ASSERT_TRUE(frame.OnCommand(kAddSpectral));
    CTreeItem* item = tree.GetSelectedTreeNode();
    ASSERT_NE(item, nullptr);
    QNodeMediator& node = *item->m_mediator;
    ASSERT_NE(node.GetScanOptions(), nullptr);
    node.GetScanOptions()->SetReplaceDataContinuous(false);
    ASSERT_TRUE(
        testing::ProcessEventsUntil([&] { return frame.GetCommandTable().IsEnabled(kScanContinuously); }));
    ASSERT_TRUE(frame.OnCommand(kScanContinuously));
    ASSERT_TRUE(testing::ProcessEventsUntil([&] { return list.GetRowCount() >= 30; }, 120s));
    auto* view = dynamic_cast<CSpectralView*>(node.GetSpectralView());
    ASSERT_NE(view, nullptr);
    frame.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
    // The pane's splitter moved up, as the user drags it, for the list to show 21 rows and more.
    QSplitter& splitter = *program.Project()->GetProjectPane()->GetSplitter();
    const int room = splitter.sizes().value(0) + splitter.sizes().value(1);
    splitter.setSizes({room / 5, room - room / 5});
    testing::FlushEvents();
    ASSERT_TRUE(list.viewport()->rect().contains(list.GetRowRect(20).center()))
        << "row 20 is off the list's view";

    const auto following = [&] {
        return list.IsFollowingNewest() && list.GetSelectedIds() == std::vector<int32_t>{list.GetRowId(0)} &&
               node.GetDisplayedScanID() == list.GetRowId(0) && list.rowAt(0) == 0;
    };
    const auto drawnId = [&] {
        const CScanData* drawn = view->GetShownScanData();
        return drawn != nullptr ? static_cast<int32_t>(drawn->m_ScanId) : -1;
    };
    const auto rowOf = [&](int32_t id) {
        for (int row = 0; row < list.GetRowCount(); ++row) {
            if (list.GetRowId(row) == id) {
                return row;
            }
        }
        return -1;
    };
    const auto ctrlEndInTheView = [&] {
        view->setFocus();
        testing::FlushEvents();
        EXPECT_TRUE(view->hasFocus());
        keys.Chord({XK_Control_L, XK_End});
        return testing::ProcessEventsUntil(following);
    };

    PressWatch watch(list);
    constexpr int kClicks = 20;
    int shown = 0;
    int sweepsUnderPresses = 0;
    for (int click = 0; click < kClicks; ++click) {
        ASSERT_TRUE(ctrlEndInTheView()) << "click " << click << ": Ctrl+End in the view";
        // Every row from 3 to 20 down, never the same twice running (that would be a double click).
        const int down = 3 + (click * 7) % 18;
        const QPoint at = list.viewport()->mapToGlobal(list.GetRowRect(down).topLeft() + QPoint(12, 6));
        pointer.MoveTo(at.x(), at.y());
        watch.pressedId = -1;
        QElapsedTimer held;
        held.start();
        pointer.Press();
        // A click of a hand: the button held 80 ms at least, and here until a sweep was listed.
        ASSERT_TRUE(testing::ProcessEventsUntil(
            [&] {
                return watch.pressedId >= 0 && held.elapsed() >= 80 && list.GetRowCount() > watch.rowsAtPress;
            },
            orv::test::kHangGuard));
        const int32_t wanted = watch.pressedId;
        sweepsUnderPresses += list.GetRowCount() > watch.rowsAtPress ? 1 : 0;
        pointer.Release();
        ASSERT_TRUE(testing::ProcessEventsUntil(
            [] { return QGuiApplication::mouseButtons() == Qt::NoButton; }, orv::test::kHangGuard));
        testing::FlushEvents();
        const int row = rowOf(wanted);
        const bool picked = list.GetSelectedIds() == std::vector<int32_t>{wanted} &&
                            node.GetDisplayedScanID() == wanted && drawnId() == wanted &&
                            !list.IsFollowingNewest() && row >= 0 &&
                            list.viewport()->rect().contains(list.GetRowRect(row).center());
        EXPECT_TRUE(picked) << "click " << click << " on row " << down << " (scan " << wanted
                            << "): selected " << ::testing::PrintToString(list.GetSelectedIds()) << ", shown "
                            << node.GetDisplayedScanID() << ", drawn " << drawnId();
        shown += picked ? 1 : 0;
        if (click == 0 || click == kClicks / 2 || click == kClicks - 1) {
            Shot("live-pick-click-" + std::to_string(click + 1) + "-row-" + std::to_string(down) + "-scan-" +
                 std::to_string(wanted) + ".png");
        }
    }
    std::cout << shown << " of " << kClicks << " picks shown, " << sweepsUnderPresses
              << " with a sweep listed while the button was down\n";
    EXPECT_EQ(shown, kClicks);
    EXPECT_EQ(sweepsUnderPresses, kClicks);

    // The last pick stays through further sweeps; Ctrl+End in the view follows the live sweep again.
    const int32_t last = list.GetSelectedIds().empty() ? -1 : list.GetSelectedIds().front();
    const int rowsThen = list.GetRowCount();
    ASSERT_TRUE(testing::ProcessEventsUntil([&] { return list.GetRowCount() >= rowsThen + 5; }));
    EXPECT_EQ(list.GetSelectedIds(), std::vector<int32_t>{last});
    EXPECT_EQ(drawnId(), last);
    ASSERT_TRUE(ctrlEndInTheView());
    const int rowsAtEnd = list.GetRowCount();
    ASSERT_TRUE(testing::ProcessEventsUntil([&] { return list.GetRowCount() >= rowsAtEnd + 5; }));
    EXPECT_TRUE(testing::ProcessEventsUntil([&] { return following() && drawnId() == list.GetRowId(0); },
                                            orv::test::kHangGuard));
    Shot("live-pick-ctrl-end-in-the-view.png");

    ASSERT_TRUE(frame.OnCommand(kStopScan));
    Driver::WatchPaneOne(
        frame, [&] { return frame.GetMainStatusBar()->GetPaneText(1) == "Scan ...... Terminated"; });
    EXPECT_EQ(program.Close(), 0);
}

// The date line of every header the node's frame shows: its spectral view's or its map's.
std::vector<std::string> HeaderDates(QNodeMediator& node) {
    std::vector<std::string> dates;
    if (auto* spectral = dynamic_cast<CSpectralView*>(node.GetSpectralView())) {
        const std::vector<std::string> lines = spectral->BuildHeaderLines();
        dates.push_back(lines.empty() ? std::string() : lines.back());
    }
    if (auto* map = dynamic_cast<CSpatialView*>(node.GetSpatialView())) {
        const std::vector<CSpatialView::DrawnText>& texts = map->GetLegendTexts();
        dates.push_back(texts.empty() ? std::string() : texts.back().text);
    }
    return dates;
}

// The newest sweep's date as the node shows it.
std::string ShownDate(QNodeMediator& node) {
    const CScanData* scan = node.GetCurrentSpectralScanData();
    return scan != nullptr ? scan->m_DateText : std::string();
}

// Every header names `date`.
bool AllDate(const std::vector<std::string>& headers, const std::string& date) {
    return !headers.empty() && !date.empty() &&
           std::all_of(headers.begin(), headers.end(), [&](const std::string& line) {
               return line.find("Date: " + date) != std::string::npos;
           });
}

TEST_F(ProgramLiveListAndSpikeXvfb, StatusPanesAndHeadersFollowTheNewestSweep) {
    testing::SteppingScanClock clock;
    const ScopedScanDescriptionSourceInstall install(clock);
    testing::ProgramRun program(m_driver.Options());
    ASSERT_TRUE(program.IsUp());
    CMainFrame& frame = program.Frame();
    CMainStatusBar& bar = *frame.GetMainStatusBar();
    CViewTreeWidget& tree = program.Tree();
    struct Row {
        const char* what;
        bool replace;
    };
    const Row rows[] = {{"spectral-replacing", true}, {"spectral-adding", false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        tree.SelectTreeNode(tree.GetRootItem());
        ASSERT_TRUE(frame.OnCommand(kAddSpectral));
        CTreeItem* item = tree.GetSelectedTreeNode();
        ASSERT_NE(item, nullptr);
        ASSERT_EQ(item->m_kind, kTypeSpectralScanNode);
        QNodeMediator& node = *item->m_mediator;
        ASSERT_NE(node.GetScanOptions(), nullptr);
        node.GetScanOptions()->SetReplaceDataContinuous(row.replace);
        ASSERT_TRUE(testing::ProcessEventsUntil(
            [&] { return frame.GetCommandTable().IsEnabled(kScanContinuously); }));
        ASSERT_TRUE(frame.OnCommand(kScanContinuously));

        // Between sweeps pane 1 counts the peaks detected, and the sweep listed last may have come in
        // before or after that count: the panes are awaited with the newest sweep's date.
        std::string first;
        const std::vector<std::string> running = Driver::WatchPaneOne(frame, [&] {
            if (first.empty()) {
                first = ShownDate(node);
            }
            return node.GetScansThisRun() >= 3 && ShownDate(node) != first &&
                   AllDate(HeaderDates(node), ShownDate(node)) &&
                   bar.GetPaneText(1).startsWith("Scanning ......") &&
                   bar.GetPaneText(0) == "Scan is in progress";
        });
        EXPECT_GE(node.GetScansThisRun(), 3U);
        EXPECT_NE(ShownDate(node), first) << "the first sweep's date is still shown";
        EXPECT_TRUE(AllDate(HeaderDates(node), ShownDate(node)))
            << ShownDate(node) << " in " << ::testing::PrintToString(HeaderDates(node));
        // Through the sweeps the scan pane never said the scan was over.
        EXPECT_TRUE(std::none_of(running.begin(), running.end(), [](const std::string& text) {
            return text.starts_with("Scan ......");
        })) << ::testing::PrintToString(running);
        EXPECT_TRUE(bar.GetPaneText(1).startsWith("Scanning ......")) << bar.GetPaneText(1).toStdString();
        EXPECT_EQ(bar.GetPaneText(0).toStdString(), "Scan is in progress");
        Shot(std::string("continuous-") + row.what + "-running.png");

        ASSERT_TRUE(frame.OnCommand(kStopScan));
        const std::vector<std::string> ending =
            Driver::WatchPaneOne(frame, [&] { return bar.GetPaneText(1) == "Scan ...... Terminated"; });
        ASSERT_EQ(bar.GetPaneText(1).toStdString(), "Scan ...... Terminated")
            << ::testing::PrintToString(ending);
        testing::FlushEvents();
        EXPECT_NE(bar.GetPaneText(0).toStdString(), "Scan is in progress");
        if (row.replace) {
            EXPECT_EQ(node.GetScanDataCount(), 1U);
        } else {
            EXPECT_GE(node.GetScanDataCount(), 3U);
        }
        EXPECT_TRUE(testing::ProcessEventsUntil([&] { return AllDate(HeaderDates(node), ShownDate(node)); },
                                                orv::test::kHangGuard))
            << ShownDate(node) << " in " << ::testing::PrintToString(HeaderDates(node));
        // Show Peaks is ticked: the newest sweep's peaks are circled, as after a single run.
        auto* view = dynamic_cast<CSpectralView*>(node.GetSpectralView());
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(node.GetSpectralDisplayOptions()->MarksPeaks());
        EXPECT_TRUE(testing::ProcessEventsUntil([&] {
            const CSpectralDrawPoint* trace = view->GetTrace();
            return trace != nullptr &&
                   std::count(trace->m_PeakFlags.begin(), trace->m_PeakFlags.begin() + trace->m_Count, 1) > 0;
        })) << "no peak circle after the run";
        Shot(std::string("continuous-") + row.what + "-stopped.png");
    }
    EXPECT_EQ(program.Close(), 0);
}

TEST_F(ProgramLiveListAndSpikeXvfb, AClickOnAnyColumnOfTheDrawnSpikeMarksTheSpike) {
    // Seeded sweeps, whose spikes stand apart: random ones now and then put two spikes in
    // neighbouring columns, which the columns read from the screen take for one spike with one top.
    testing::ProgramRun program(testing::WithSeededSweeps(m_driver.Options(), kSpikeSeed));
    ASSERT_TRUE(program.IsUp());
    QNodeMediator* spectral = program.AddNodeAndScan(kAddSpectral, kTypeSpectralScanNode);
    ASSERT_NE(spectral, nullptr);
    CSpectralView* view = testing::WaitForRenderedSpectralView(*spectral);
    ASSERT_NE(view, nullptr);
    // The peak circles, drawn in the trace's colour, off: the screen shows the trace alone.
    ASSERT_NE(spectral->GetSpectralDisplayOptions(), nullptr);
    spectral->GetSpectralDisplayOptions()->SetMarksPeaks(false);
    spectral->RefreshSpectralView();
    testing::FlushEvents();
    view->SetClickSetsDelta(true);

    // The highest pixel of the trace in each column of the plot, as the screen shows it.
    const QImage screen = testing::GrabScreen();
    // The axis box in the view's client area.
    const QRect box = view->GetPlotRect().translated(-view->horizontalScrollBar()->value(),
                                                     -view->verticalScrollBar()->value());
    const QPoint origin = view->viewport()->mapToGlobal(QPoint(0, 0));
    const testing::TraceTops trace =
        testing::FindTraceTops(screen, QRect(origin + box.topLeft() + QPoint(1, 0), box.size() - QSize(2, 1)),
                               ColorRefToQColor(CSpectralView::kTraceColour).rgb());
    // Each spike: its neighbouring columns standing above the baseline, and its top.
    std::vector<std::pair<std::vector<int>, int>> spikes;
    for (const int at : trace.ColumnsAbove(20)) {
        const int x = at - origin.x();
        const int top = trace.tops.at(at) - origin.y();
        if (spikes.empty() || spikes.back().first.back() != x - 1) {
            spikes.push_back({{}, top});
        }
        spikes.back().first.push_back(x);
        spikes.back().second = std::min(spikes.back().second, top);
    }
    ASSERT_FALSE(spikes.empty()) << "no spike on the screen";
    // A level's pixel row, as the plot places it.
    const double perPixel = static_cast<double>(view->GetAmpAxisMax() - view->GetAmpAxisMin()) /
                            static_cast<double>(view->GetAxisBox().height());
    const auto levelAt = [&](int y) { return view->GetAmpAxisMax() - (y - box.top()) * perPixel; };
    int clicks = 0;
    for (const auto& [columns, top] : spikes) {
        for (int x : columns) {
            CScanData* shown = spectral->GetCurrentSpectralScanData();
            shown->m_DeltaMarkerActive = 0;
            shown->m_DeltaMarkerFrequency = -1.0F;
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(x, box.center().y()));
            testing::FlushEvents();
            ++clicks;
            EXPECT_EQ(shown->m_DeltaMarkerActive, 1) << "column " << x;
            EXPECT_NEAR(shown->m_DeltaMarkerAmplitude, levelAt(top), 2.0 * perPixel)
                << "column " << x << " of the spike drawn up to row " << top;
        }
    }
    std::cout << clicks << " clicks on " << spikes.size() << " spikes\n";
    // The pointer on the first spike's first column: the read-out names the spike.
    const auto& [firstColumns, firstTop] = spikes.front();
    // From outside the plot first: the pointer's moves reach the window through the X server.
    // The X server may hand the two moves over as one, and a pointer that already rested on the spot
    // (a repeated test's spikes stand where they stood) then moves nothing: the hand moves on to the
    // next pixel row of the same column until the read-out shows.
    QTest::mouseMove(view->viewport(), QPoint(2, 2));
    int row = box.center().y();
    QTest::mouseMove(view->viewport(), QPoint(firstColumns.front(), row));
    EXPECT_TRUE(testing::ProcessEventsUntil([&] {
        if (!view->GetReadout().shown) {
            row = row == box.center().y() ? row + 1 : box.center().y();
            QTest::mouseMove(view->viewport(), QPoint(firstColumns.front(), row));
        }
        return view->GetReadout().shown;
    }));
    Shot("spike-click-marks-the-spike.png");
    const std::string& text = view->GetReadout().text;
    const size_t amp = text.find("Amp:");
    ASSERT_NE(amp, std::string::npos) << text;
    EXPECT_NEAR(std::stod(text.substr(amp + 4)), levelAt(firstTop), 2.0 * perPixel) << text;
    EXPECT_EQ(program.Close(), 0);
}

} // namespace
} // namespace orv
