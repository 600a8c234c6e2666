// The real program on a real X server (Xvfb), driven as a user drives it (the placeholder analyser,
// the no-scanner head): continuous runs of a Spectral node, its sweeps replacing the node's scan and
// then each added as a new one. (A Spatial node, the other kind that runs continuously, cannot run
// with the placeholder analyser; Spectral/Spatial and hand-held nodes run once only.) While a run goes
// on, the scan pane says the scan goes on and the text pane that it is in progress, and every header of the
// node's frame dates the newest sweep; once stopped, the scan pane says how the run ended and the headers
// still date the newest sweep. The screen is written out as pictures.

#include "app/CHalvionApp.h"
#include "app/CMainFrame.h"
#include "app/controls/CMainStatusBar.h"
#include "app/controls/CProjectView.h"
#include "app/panes/CViewTreeWidget.h"
#include "app/project/CChildFrame.h"
#include "app/project/CHalvionDoc.h"
#include "core/QScanOptions.h"
#include "core/QSpectralDisplayOptions.h"
#include "core/TypeIds.h"
#include "project/QNodeMediator.h"
#include "project/QScanDescription.h"
#include "scandata/CSpectralScanData.h"
#include "tests/app/support/AcceptanceDriver.h"
#include "tests/app/support/ProgramScreens.h"
#include "tests/app/support/QtTestApplication.h"
#include "tests/views/support/ProgramMapWindow.h"
#include "tests/views/support/SteppingScanClock.h"
#include "views/spatial/CSpatialView.h"
#include "views/spectral/CSpectralDrawPoint.h"
#include "views/spectral/CSpectralView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

namespace orv {
namespace {

using namespace std::chrono_literals;
using Driver = testing::AcceptanceDriver;

constexpr uint32_t kAddSpectral = 32809;
constexpr uint32_t kScanContinuously = 32890;
constexpr uint32_t kStopScan = 1011;

class ProgramContinuousRunStatusXvfb : public testing::ProgramOnXServerTest {
protected:
    static void Shot(const std::string& name) {
        testing::FlushEvents();
        std::cout << "screenshot: " << testing::SaveScreen(ORV_SCREENSHOT_DIR, name) << "\n";
    }
};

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

TEST_F(ProgramContinuousRunStatusXvfb, StatusPanesAndHeadersFollowTheNewestSweep) {
    testing::SteppingScanClock clock;
    const ScopedScanDescriptionSourceInstall install(clock);
    CHalvionApp app({"-NoSA"}, m_driver.Options());
    CChildFrame* project = testing::StartWithMaximisedProject(app);
    ASSERT_NE(project, nullptr);
    CMainFrame& frame = *app.GetMainFrame();
    CMainStatusBar& bar = *frame.GetMainStatusBar();
    CViewTreeWidget& tree = *project->GetProjectPane()->GetTree();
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
            [&] { return frame.GetCommandTable().IsEnabled(kScanContinuously); }, 60s));
        ASSERT_TRUE(frame.OnCommand(kScanContinuously));

        std::string first;
        const std::vector<std::string> running = Driver::WatchPaneOne(frame, [&] {
            if (first.empty()) {
                first = ShownDate(node);
            }
            return node.GetScansThisRun() >= 3 && ShownDate(node) != first &&
                   AllDate(HeaderDates(node), ShownDate(node));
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
        EXPECT_TRUE(
            testing::ProcessEventsUntil([&] { return AllDate(HeaderDates(node), ShownDate(node)); }, 30s))
            << ShownDate(node) << " in " << ::testing::PrintToString(HeaderDates(node));
        // Show Peaks is ticked: the newest sweep's peaks are circled, as after a single run.
        auto* view = dynamic_cast<CSpectralView*>(node.GetSpectralView());
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(node.GetSpectralDisplayOptions()->MarksPeaks());
        EXPECT_TRUE(testing::ProcessEventsUntil(
            [&] {
                const CSpectralDrawPoint* trace = view->GetTrace();
                return trace != nullptr && std::count(trace->m_PeakFlags.begin(),
                                                      trace->m_PeakFlags.begin() + trace->m_Count, 1) > 0;
            },
            30s))
            << "no peak circle after the run";
        Shot(std::string("continuous-") + row.what + "-stopped.png");
    }
    project->GetDocument().SetModifiedFlag(false);
    EXPECT_EQ(app.ExitInstance(), 0);
}

} // namespace
} // namespace orv
