// The real program on a real X server (Xvfb) of the screen size the run names (1680 x 1050 and
// 1280 x 800), in its default layout (the project window as it opens), driven as a user drives it:
// New Project, a Spectral node set up in its settings sheet and scanned, a Spectral/Spatial node
// scanned with the pointer over its map and its spectrum, its map's option pages, and the overlay
// editor. At every step each visible text is measured in its own font against the room its widget
// gives it, and every window must lie inside the screen or its MDI client. The screen is written out
// at each step; the Spectral/Spatial node's spectral pane shows its whole scan with its first and last
// frequency labels whole. A project saved, closed and opened again from the File menu's recent list lies
// inside the client as a new one does; a new or reopened window that comes maximised over a
// maximised one fills the client and goes back to its place inside it.

#include "app/CHalvionApp.h"
#include "app/CMainFrame.h"
#include "app/controls/CMainStatusBar.h"
#include "app/controls/CProjectView.h"
#include "app/controls/CTabCtrlEx.h"
#include "app/controls/CTabCtrlPropertySheet.h"
#include "app/panes/CViewTreeMenu.h"
#include "app/panes/CViewTreeWidget.h"
#include "app/projectwindows/CChildFrame.h"
#include "app/projectwindows/CFormViewFactory.h"
#include "app/projectwindows/CHalvionDoc.h"
#include "app/projectwindows/CProjectDocumentKind.h"
#include "app/projectwindows/CProjectWindows.h"
#include "core/TypeIds.h"
#include "dialogs/CNodeOptionsSheet.h"
#include "dialogs/CSettingsSheetMaker.h"
#include "platform/CLocale.h"
#include "project/nodes/QNodeMediator.h"
#include "scandata/display/CSpectralScanData.h"
#include "tests/app/support/AcceptanceDriver.h"
#include "tests/app/support/ProgramOnXServer.h"
#include "tests/app/support/ProgramScreens.h"
#include "tests/app/support/QtTestApplication.h"
#include "tests/app/support/TextFitCheck.h"
#include "tests/dialogs/support/SheetTestSupport.h"
#include "tests/platform/support/HangGuard.h"
#include "tests/views/support/ProgramMapWindow.h"
#include "tests/views/support/SidePanelsInstalled.h"
#include "views/spatial/CSpatialSidePanel.h"
#include "views/spatial/CSpatialView.h"
#include "views/spatial/CSpectralSpatialViewFrame.h"
#include "views/spatial/CViewFrameMaker.h"
#include "views/spectral/CSpectralSidePanel.h"
#include "views/spectral/CSpectralView.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace orv {
namespace {

using namespace std::chrono_literals;
using Driver = testing::AcceptanceDriver;

constexpr uint32_t kScan = 32893;

class ProgramTextFit : public testing::ProgramOnXServerTest {
protected:
    void SetUp() override {
        ProgramOnXServerTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        // As the program's start installs them (the view frames are the fixture's).
        CSettingsSheetMaker::Install();
        m_panels.emplace();
        const QSize screen = QGuiApplication::primaryScreen()->size();
        m_prefix = "text-fit-" + std::to_string(screen.width()) + "x" + std::to_string(screen.height());
        // A scaled screen's pictures apart from those of the screen of its logical size.
        const qreal scale = QGuiApplication::primaryScreen()->devicePixelRatio();
        if (scale != 1.0) {
            m_prefix += "-scale" + std::to_string(static_cast<int>(scale));
        }
    }
    void TearDown() override {
        m_panels.reset();
        CFormViewFactory::SetSettingsMaker({});
        ProgramOnXServerTest::TearDown();
    }

    // Every window on the screen whole and in place; the screen written out as `step`.
    void ExpectAllWhole(const std::string& step) {
        testing::FlushEvents();
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top->isVisible()) {
                const std::vector<testing::CutText> cuts = testing::FindCutTexts(*top);
                EXPECT_TRUE(cuts.empty()) << step << ", " << testing::Describe(*top) << ":\n"
                                          << testing::Report(cuts);
            }
        }
        EXPECT_EQ(testing::FindWindowsOutside(), std::vector<std::string>{}) << step;
        std::cout << "screenshot: " << testing::SaveScreen(ORV_SCREENSHOT_DIR, m_prefix + "-" + step + ".png")
                  << "\n";
    }

    // The project window where the user sees all of it: a maximised one fills its MDI client, any
    // other lies inside the client's visible part, title bar and all.
    static void ExpectProjectWindowInside(CChildFrame& project, const std::string& step) {
        auto* window = qobject_cast<QMdiSubWindow*>(project.parentWidget());
        ASSERT_NE(window, nullptr) << step;
        QMdiArea* area = window->mdiArea();
        ASSERT_NE(area, nullptr) << step;
        QWidget* client = area->viewport();
        const QRect placed = window->frameGeometry();
        const std::string where = step + ": window at " + std::to_string(placed.x()) + "," +
                                  std::to_string(placed.y()) + " " + std::to_string(placed.width()) + "x" +
                                  std::to_string(placed.height()) + " in a client of " +
                                  std::to_string(client->width()) + "x" + std::to_string(client->height());
        if (window->isMaximized()) {
            EXPECT_EQ(placed, client->rect()) << where;
            return;
        }
        EXPECT_TRUE(client->rect().contains(placed)) << where;
        const QRect shown = client->visibleRegion().boundingRect();
        EXPECT_TRUE(shown.contains(window->mapTo(client, QPoint(0, 0)))) << where;
        EXPECT_TRUE(shown.contains(window->mapTo(client, window->rect().bottomRight()))) << where;
    }

    // The window of `project` maximised, then back to normal: it goes back to four fifths of the
    // client inside it.
    void ExpectMaximisedThenPlaced(CChildFrame& project, const std::string& step) {
        auto* window = qobject_cast<QMdiSubWindow*>(project.parentWidget());
        ASSERT_NE(window, nullptr) << step;
        EXPECT_TRUE(window->isMaximized()) << step;
        ExpectProjectWindowInside(project, step + " maximised");
        ExpectAllWhole(step + "-maximised");
        window->showNormal();
        testing::FlushEvents();
        const QSize client = window->mdiArea()->viewport()->size();
        EXPECT_EQ(window->size(), QSize(4 * (client.width() / 5), 4 * (client.height() / 5))) << step;
        ExpectProjectWindowInside(project, step + " back to normal");
        ExpectAllWhole(step + "-normal");
    }

    // Adds a node of the command's kind, looks over its settings sheet as it opens and closes it with
    // OK; the node is selected afterwards.
    QNodeMediator* AddWithSheet(CMainFrame& frame, CViewTreeWidget& tree, uint32_t command, uint16_t kind,
                                const std::string& step,
                                const std::function<void(CNodeOptionsSheet&)>& lookOver = {}) {
        tree.SelectTreeNode(tree.GetRootItem());
        const bool shown = testing::WithModalSheet(
            [&] { EXPECT_TRUE(frame.OnCommand(command)); },
            [&](CNodeOptionsSheet& sheet) {
                EXPECT_TRUE(
                    testing::ProcessEventsUntil([&] { return sheet.isVisible() && sheet.isActiveWindow(); }));
                ExpectAllWhole(step);
                if (lookOver) {
                    lookOver(sheet);
                }
                QTest::mouseClick(sheet.GetButton(CNodeOptionsSheet::kOkId), Qt::LeftButton);
            });
        EXPECT_TRUE(shown) << step;
        CTreeItem* node = tree.GetSelectedTreeNode();
        if (node == nullptr || node->m_kind != kind) {
            ADD_FAILURE() << "no node of kind " << kind;
            return nullptr;
        }
        return node->m_mediator;
    }

    void Scan(CMainFrame& frame, QNodeMediator& node) {
        EXPECT_TRUE(testing::ProcessEventsUntil([&] { return frame.GetCommandTable().IsEnabled(kScan); }));
        EXPECT_TRUE(frame.OnCommand(kScan));
        Driver::WatchPaneOne(frame, [&] {
            return frame.GetMainStatusBar()->GetPaneText(1) == "Scan ...... Completed" &&
                   node.GetScanDataCount() == 1;
        });
        EXPECT_EQ(node.GetScanDataCount(), 1U);
    }

    // The node's spectral pane, not zoomed, shows its whole scan without a scroll bar, and its
    // frequency axis's first and last labels, the scan's first and last frequencies, whole inside
    // the pane.
    static void ExpectWholeScanWithWholeLabels(QNodeMediator& node) {
        auto* frame = dynamic_cast<CSpectralSpatialViewFrame*>(node.GetFrame(QFrameClass::SpectralSpatial));
        ASSERT_NE(frame, nullptr);
        CSpectralView& pane = *frame->GetSpectralPane();
        ASSERT_FALSE(pane.IsZoomed());
        ASSERT_FALSE(pane.GetPoints().empty());
        EXPECT_EQ(pane.horizontalScrollBar()->maximum(), 0) << "pane " << pane.viewport()->width() << " wide";
        EXPECT_EQ(pane.GetFirstVisible(), 0);
        EXPECT_EQ(pane.GetLastVisible() + 1, static_cast<int>(pane.GetPoints().size()));
        const std::vector<CSpectralView::AxisLabel>& labels = pane.GetFrequencyLabels();
        ASSERT_GE(labels.size(), 2U);
        const auto trimmed = [](const std::string& text) { return text.substr(text.find_first_not_of(' ')); };
        EXPECT_EQ(trimmed(labels.front().text),
                  FormatC("%.2f", static_cast<double>(pane.GetPoints().front().m_Frequency)));
        EXPECT_EQ(trimmed(labels.back().text),
                  FormatC("%.2f", static_cast<double>(pane.GetPoints().back().m_Frequency)));
        const QRect shown(pane.horizontalScrollBar()->value(), 0, pane.viewport()->width(),
                          pane.GetPlotImage().height());
        for (const CSpectralView::AxisLabel* label : {&labels.front(), &labels.back()}) {
            EXPECT_TRUE(shown.contains(label->box))
                << label->text << " at " << label->box.x() << ".." << label->box.right() << " in a pane of "
                << shown.width();
        }
    }

    std::string m_prefix;
    std::optional<testing::SidePanelsInstalled> m_panels;
};

TEST_F(ProgramTextFit, EveryTextIsWholeAndEveryWindowInsideInTheDefaultLayout) {
    testing::ProgramRun program(m_driver.Options(), testing::ProgramRun::Layout::AsOpened);
    ASSERT_TRUE(program.IsUp());
    CMainFrame& frame = program.Frame();
    CViewTreeWidget& tree = program.Tree();
    ExpectAllWhole("1-new-project");

    QNodeMediator* spectral =
        AddWithSheet(frame, tree, TreeCommand::kAddSpectral, kTypeSpectralScanNode, "2-spectral-settings");
    ASSERT_NE(spectral, nullptr);
    Scan(frame, *spectral);
    CSpectralView* plot = nullptr;
    ASSERT_TRUE(testing::ProcessEventsUntil([&] {
        plot = dynamic_cast<CSpectralView*>(spectral->GetSpectralView());
        return plot != nullptr && plot->isVisible() && plot->GetRenderCount() > 0;
    }));
    // The pointer over the middle of the spectrum: the read-out lies inside the plot's pane.
    QTest::mouseMove(plot->viewport(), plot->GetPlotRect().center());
    testing::FlushEvents();
    if (plot->GetReadout().shown) {
        EXPECT_TRUE(plot->viewport()->rect().contains(plot->GetReadout().box));
        // It names the probe cell that gave the point its level: one of the cells the scan measured.
        int row = -1;
        int column = -1;
        ASSERT_EQ(std::sscanf(plot->GetReadout().text.c_str(), "Row:%d Col:%d", &row, &column), 2)
            << plot->GetReadout().text;
        const CSpectralScanData* scan = spectral->GetCurrentSpectralScanData();
        ASSERT_NE(scan, nullptr);
        const std::pair<uint16_t, uint16_t> cell(static_cast<uint16_t>(row), static_cast<uint16_t>(column));
        EXPECT_NE(std::find(scan->m_ProbeCells.begin(), scan->m_ProbeCells.end(), cell),
                  scan->m_ProbeCells.end())
            << plot->GetReadout().text;
    }
    ExpectAllWhole("3-spectral-scan");

    QNodeMediator* composite = AddWithSheet(frame, tree, TreeCommand::kAddSpectralSpatial,
                                            kTypeSpectralSpatialScanNode, "4-spectral-spatial-settings");
    ASSERT_NE(composite, nullptr);
    Scan(frame, *composite);
    CSpatialView* map = testing::WaitForShownSpectralSpatialMap(*composite);
    ASSERT_NE(map, nullptr);
    // The pointer over the map's first and last cells: the read-out whole inside the map's pane.
    for (const QPoint at :
         {map->GetMapRect().topLeft() + QPoint(3, 3), map->GetMapRect().bottomRight() - QPoint(3, 3)}) {
        QTest::mouseMove(map, at);
        testing::FlushEvents();
        const QRect readout = map->GetReadout().rect;
        if (map->GetReadout().shown) {
            EXPECT_TRUE(map->rect().contains(readout))
                << readout.x() << "," << readout.y() << " " << readout.width() << "x" << readout.height();
        }
    }
    ExpectAllWhole("5-spectral-spatial-scan");
    ExpectWholeScanWithWholeLabels(*composite);

    // The map's option pages, each laid out on the panel.
    auto* panel = dynamic_cast<CSpatialSidePanel*>(map->GetFormView());
    ASSERT_NE(panel, nullptr);
    panel->ShowPage(CSpatialSidePanel::kPageScale);
    ExpectAllWhole("6-scale-options");
    panel->ShowPage(CSpatialSidePanel::kPageOverlay);
    ExpectAllWhole("7-overlay-options");
    panel->ShowPage(CSpatialSidePanel::kPageView);

    // The overlay editor, as "Edit Overlay" opens it.
    map->OpenOverlayEditor();
    ASSERT_TRUE(testing::ProcessEventsUntil([] { return QApplication::activeWindow() != nullptr; },
                                            orv::test::kHangGuard));
    ExpectAllWhole("8-overlay-editor");
}

// Dark pixels (a glyph's ink) of the image in the columns [left, right] and rows [top, bottom].
int InkIn(const QImage& image, int left, int right, int top, int bottom) {
    int count = 0;
    for (int y = std::max(top, 0); y <= std::min(bottom, image.height() - 1); ++y) {
        for (int x = std::max(left, 0); x <= std::min(right, image.width() - 1); ++x) {
            count += qGray(image.pixel(x, y)) < 160 ? 1 : 0;
        }
    }
    return count;
}

// The Spectral/Spatial node's spectral pane as the screen shows it (at the scale the run names): each
// amplitude label's ink lies in its band, clear of the upright caption on its left and of the tick
// marks and the plot's frame on its right.
TEST_F(ProgramTextFit, TheSpectralPanesAxisLabelsAreWhole) {
    testing::ProgramRun program(m_driver.Options(), testing::ProgramRun::Layout::AsOpened);
    ASSERT_TRUE(program.IsUp());
    CMainFrame& frame = program.Frame();
    CViewTreeWidget& tree = program.Tree();
    QNodeMediator* composite = AddWithSheet(frame, tree, TreeCommand::kAddSpectralSpatial,
                                            kTypeSpectralSpatialScanNode, "axes-1-spectral-spatial-settings");
    ASSERT_NE(composite, nullptr);
    Scan(frame, *composite);
    ASSERT_NE(testing::WaitForShownSpectralSpatialMap(*composite), nullptr);
    auto* viewFrame =
        dynamic_cast<CSpectralSpatialViewFrame*>(composite->GetFrame(QFrameClass::SpectralSpatial));
    ASSERT_NE(viewFrame, nullptr);
    CSpectralView& pane = *viewFrame->GetSpectralPane();
    ExpectAllWhole("axes-2-spectral-spatial-scan");

    const QImage& plot = pane.GetPlotImage();
    const std::vector<CSpectralView::AxisLabel>& labels = pane.GetAmplitudeLabels();
    ASSERT_GE(labels.size(), 2U);
    const int axisLeft = pane.GetPlotRect().left();
    for (const CSpectralView::AxisLabel& label : labels) {
        SCOPED_TRACE(label.text);
        const QRect band = label.box;
        EXPECT_GT(InkIn(plot, band.left(), band.right(), band.top(), band.bottom()), 0);
        // Nothing of it left of its band (under the caption) nor between the band and the ticks.
        EXPECT_EQ(InkIn(plot, band.left() - 1, band.left(), band.top(), band.bottom()), 0);
        EXPECT_EQ(InkIn(plot, band.right() + 1, axisLeft - 8, band.top(), band.bottom()), 0);
        EXPECT_GE(band.left(), CSpectralView::AmplitudeCaptionRight());
    }
}

// The columns and rows of the screen's `area` (device pixels) that hold a caption's ink (darker than
// the tabs' outlines); all -1 when none.
struct InkBounds {
    int left = -1;
    int right = -1;
    int top = -1;
    int bottom = -1;
};

InkBounds CaptionInk(const QImage& screen, const QRect& area) {
    InkBounds ink;
    for (int y = std::max(area.top(), 0); y <= std::min(area.bottom(), screen.height() - 1); ++y) {
        for (int x = std::max(area.left(), 0); x <= std::min(area.right(), screen.width() - 1); ++x) {
            if (qGray(screen.pixel(x, y)) >= 110) {
                continue;
            }
            ink.left = ink.left < 0 ? x : std::min(ink.left, x);
            ink.right = std::max(ink.right, x);
            ink.top = ink.top < 0 ? y : ink.top;
            ink.bottom = y;
        }
    }
    return ink;
}

// Every tab of `strip`, brought in with its arrows as a user does, as the screen shows it: each tab
// drawn lies whole in the part the arrows leave; its caption's ink lies inside its outline, clear of
// the next caption, as wide as the caption at the strip's own size and as tall as an 11-pixel caption's
// capitals (a squeezed font is narrower and shorter); nothing of a cut tab shows beside the whole ones.
void ExpectCaptionsWhole(CTabStrip& strip, const std::string& name, const std::string& prefix) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(strip.isVisible());
    const qreal scale = QGuiApplication::primaryScreen()->devicePixelRatio();
    const auto onScreen = [&](const QRect& rect) {
        const QPoint at = strip.mapToGlobal(rect.topLeft());
        return QRect(qRound(at.x() * scale), qRound(at.y() * scale), qRound(rect.width() * scale),
                     qRound(rect.height() * scale));
    };
    // The view tabs' captions stand below the selected tab's raise; the sheet's fill their tabs.
    const int raise = dynamic_cast<CTabCtrlEx*>(&strip) != nullptr ? CTabCtrlEx::kRaise : 0;
    EXPECT_GE(QFontInfo(strip.font()).pixelSize(), CTabCtrlEx::kCaptionPixels);
    const QFontMetrics metrics(strip.font());
    const int band = strip.height() - raise - 2;
    std::cout << name << ": strip " << strip.width() << " px wide, arrows "
              << (strip.IsScrolling() ? "on" : "off") << "\n";
    for (int wanted = 0; wanted < strip.count(); ++wanted) {
        SCOPED_TRACE(wanted);
        const auto* right = strip.findChild<QToolButton*>(QStringLiteral("ScrollRightButton"));
        const auto* left = strip.findChild<QToolButton*>(QStringLiteral("ScrollLeftButton"));
        for (int click = 0; !strip.IsTabShownWhole(wanted) && click < strip.count(); ++click) {
            const bool onwards = strip.tabRect(wanted).left() > 0;
            const QToolButton* arrow = onwards ? right : left;
            ASSERT_NE(arrow, nullptr);
            ASSERT_TRUE(arrow->isVisible());
            QTest::mouseClick(const_cast<QToolButton*>(arrow), Qt::LeftButton);
            testing::FlushEvents();
        }
        ASSERT_TRUE(strip.IsTabShownWhole(wanted));
        strip.repaint();
        testing::FlushEvents();
        const QImage screen = testing::GrabScreen();
        std::vector<int> drawn = strip.GetDrawOrder();
        std::sort(drawn.begin(), drawn.end());
        ASSERT_NE(std::find(drawn.begin(), drawn.end(), wanted), drawn.end());
        QRect shown;
        int previousInk = -1;
        for (const int index : drawn) {
            const std::string caption = strip.tabText(index).toStdString();
            SCOPED_TRACE(caption);
            const QRect tab = strip.tabRect(index);
            ASSERT_TRUE(strip.IsTabShownWhole(index));
            shown |= tab;
            const QRect inside = onScreen(QRect(tab.left() + 1, raise + 1, tab.width() - 2, band));
            const InkBounds ink = CaptionInk(screen, inside);
            ASSERT_GE(ink.left, 0) << "no caption";
            EXPECT_GT(ink.left, inside.left());
            EXPECT_LT(ink.right, inside.right());
            EXPECT_GT(ink.left, previousInk);
            previousInk = ink.right;
            EXPECT_GE(ink.right - ink.left + 1,
                      qRound((metrics.horizontalAdvance(strip.tabText(index)) - 3) * scale))
                << "ink " << ink.right - ink.left + 1 << " px wide";
            EXPECT_GE(ink.bottom - ink.top + 1, qRound(7 * scale))
                << "ink " << ink.bottom - ink.top + 1 << " px tall";
        }
        const QRect area = strip.GetTabArea();
        for (const QRect& rest :
             {QRect(area.left(), 0, shown.left() - area.left(), strip.height()),
              QRect(shown.right() + 1, 0, area.right() - shown.right(), strip.height())}) {
            if (rest.width() > 0) {
                EXPECT_EQ(CaptionInk(screen, onScreen(rest.adjusted(0, raise + 1, 0, -2))).left, -1);
            }
        }
        const QString file =
            QString::fromStdString(prefix + "-tabs-" + name + "-" + std::to_string(wanted) + ".png");
        const QImage picture = screen.copy(onScreen(strip.rect()));
        picture.scaled(picture.size() * 3)
            .save(QString::fromLatin1(ORV_SCREENSHOT_DIR) + QLatin1Char('/') + file);
        std::cout << "screenshot: " << ORV_SCREENSHOT_DIR << "/" << file.toStdString() << "\n";
    }
}

// The Spectral/Spatial node's tab strips, its settings sheet's, the spectral pane's and the map's, on
// the screen the run names (and at its scale): every caption whole and readable.
TEST_F(ProgramTextFit, TheSpectralPanesTabCaptionsAreWhole) {
    testing::ProgramRun program(m_driver.Options(), testing::ProgramRun::Layout::AsOpened);
    ASSERT_TRUE(program.IsUp());
    CMainFrame& frame = program.Frame();
    CViewTreeWidget& tree = program.Tree();
    QNodeMediator* composite =
        AddWithSheet(frame, tree, TreeCommand::kAddSpectralSpatial, kTypeSpectralSpatialScanNode,
                     "tabs-1-spectral-spatial-settings", [this](CNodeOptionsSheet& sheet) {
                         ExpectCaptionsWhole(sheet.GetTabCtrl(), "settings", m_prefix);
                         sheet.GetTabCtrl().setCurrentIndex(0);
                         testing::FlushEvents();
                     });
    ASSERT_NE(composite, nullptr);
    Scan(frame, *composite);
    CSpatialView* map = testing::WaitForShownSpectralSpatialMap(*composite);
    ASSERT_NE(map, nullptr);
    auto* viewFrame =
        dynamic_cast<CSpectralSpatialViewFrame*>(composite->GetFrame(QFrameClass::SpectralSpatial));
    ASSERT_NE(viewFrame, nullptr);
    CTabCtrlEx* spectral = viewFrame->GetSpectralPane()->GetTabStrip(CSpectralView::TabStrip::Composite);
    CTabCtrlEx* spatial = map->GetTabStrip(CSpatialView::TabStrip::SpectralSpatial);
    ASSERT_NE(spectral, nullptr);
    ASSERT_NE(spatial, nullptr);
    ExpectAllWhole("tabs-2-spectral-spatial-scan");
    ExpectCaptionsWhole(*spectral, "spectral", m_prefix);
    ExpectCaptionsWhole(*spatial, "spatial", m_prefix);
    ExpectAllWhole("tabs-3-walked");
}

TEST_F(ProgramTextFit, AProjectSavedClosedAndReopenedLiesInsideTheClient) {
    testing::ProgramRun program(m_driver.Options(), testing::ProgramRun::Layout::AsOpened);
    ASSERT_TRUE(program.IsUp());
    CChildFrame* project = program.Project();
    CMainFrame& frame = program.Frame();
    auto& kind = static_cast<CProjectDocumentKind&>(*frame.GetDocumentFactory());
    CViewTreeWidget& tree = program.Tree();
    ExpectProjectWindowInside(*project, "new project");

    // A project with a scanned node in it, saved under a name of its own and closed.
    QNodeMediator* spectral = AddWithSheet(frame, tree, TreeCommand::kAddSpectral, kTypeSpectralScanNode,
                                           "reopen-1-spectral-settings");
    ASSERT_NE(spectral, nullptr);
    Scan(frame, *spectral);
    const std::string path = m_driver.GetRepository() + "/Placed.ovp";
    kind.GetWindows().SetSaveAsChooser(
        [path](QWidget*, const std::string&) { return std::optional<std::string>(path); });
    ASSERT_TRUE(Driver::TriggerMenuItem(frame, 57604));
    ASSERT_TRUE(std::filesystem::exists(path));
    auto closeAndWait = [&](CChildFrame* closed) {
        ASSERT_TRUE(testing::ProcessEventsUntil([&] { return frame.GetCommandTable().IsEnabled(kScan); }));
        ASSERT_TRUE(qobject_cast<QMdiSubWindow*>(closed->parentWidget())->close());
        ASSERT_TRUE(testing::ProcessEventsUntil([&] {
            testing::FlushEvents();
            const std::vector<CChildFrame*> frames = kind.GetWindows().GetFrames();
            return std::find(frames.begin(), frames.end(), closed) == frames.end();
        }));
    };
    closeAndWait(project);
    ExpectAllWhole("reopen-2-closed");

    // Opened again from the File menu's recent list (as File > Open and the command line open it).
    auto reopen = [&]() -> CChildFrame* {
        const std::vector<CChildFrame*> before = kind.GetWindows().GetFrames();
        EXPECT_TRUE(Driver::TriggerMenuItem(frame, CMainFrame::kFirstRecentFileCommand));
        CChildFrame* reopened = Driver::WaitForBuiltProject(kind, before);
        EXPECT_TRUE(reopened == nullptr || reopened->GetDocument().GetPathName() == path);
        testing::FlushEvents();
        return reopened;
    };
    CChildFrame* reopened = reopen();
    ASSERT_NE(reopened, nullptr);
    ExpectProjectWindowInside(*reopened, "reopened project");
    ExpectAllWhole("reopen-3-reopened");

    // With the active project window maximised, a new window comes maximised: whole over the
    // client, and back inside it as a normal window.
    qobject_cast<QMdiSubWindow*>(reopened->parentWidget())->showMaximized();
    CChildFrame* added = Driver::MakeProject(frame);
    ASSERT_NE(added, nullptr);
    testing::FlushEvents();
    ExpectMaximisedThenPlaced(*added, "reopen-4-new-over-maximised");

    // The same for the saved project opened again over a maximised window.
    closeAndWait(reopened);
    qobject_cast<QMdiSubWindow*>(added->parentWidget())->showMaximized();
    reopened = reopen();
    ASSERT_NE(reopened, nullptr);
    ExpectMaximisedThenPlaced(*reopened, "reopen-5-reopened-over-maximised");
}

} // namespace
} // namespace orv
