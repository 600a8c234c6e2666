// The scan-data list of a real project window with real nodes and views: following the selection,
// opening, the fixed rows of the two-scan nodes, the tool-tip, the menu and its commands, deleting,
// and the drag of a row (its runner replaced; the real drag runs under Xvfb).

#include "app/CDlgScanDataDescription.h"
#include "app/CStitchDialogMaker.h"
#include "app/UiMessagePump.h"
#include "app/controls/CProjectView.h"
#include "app/controls/ClipboardFormats.h"
#include "app/panes/CScanListModel.h"
#include "app/panes/CViewList.h"
#include "app/panes/CViewTreeMenu.h"
#include "app/panes/CViewTreeWidget.h"
#include "app/projectwindows/CChildFrame.h"
#include "app/projectwindows/CFormViewFactory.h"
#include "app/projectwindows/CHalvionDoc.h"
#include "app/projectwindows/CHalvionView.h"
#include "app/projectwindows/CProjectArray.h"
#include "app/projectwindows/CProjectWindows.h"
#include "core/QScanOptions.h"
#include "core/TypeIds.h"
#include "platform/CLocale.h"
#include "project/export/QExportFileChooser.h"
#include "project/nodes/QNodeMediator.h"
#include "project/windowinterfaces/NodeMessages.h"
#include "project/windowinterfaces/QViewFrame.h"
#include "project/workspace/TfrmMainApp.h"
#include "project/workspace/TfrmProjectView.h"
#include "scandata/display/CSpatialScanData.h"
#include "scandata/display/CSpectralScanData.h"
#include "tests/app/support/ProjectWindowSupport.h"
#include "tests/app/support/QtTestApplication.h"
#include "tests/views/support/MenuItems.h"
#include "tests/views/support/ProjectViewsFixture.h"
#include "tests/views/support/SpatialViewFixture.h"
#include "tests/views/support/SpectralViewFixture.h"
#include "views/spatial/CSpatialView.h"
#include "views/spatial/CViewFrame.h"
#include "views/spatial/CViewFrameMaker.h"
#include "views/spectral/CSpectralView.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace orv {
namespace {

using namespace ScanListCommand;

// Chooses the file it was given and notes the all-peaks switch while it is asked.
class FileChooser : public QExportFileChooser {
public:
    FileChooser(QNodeMediator& mediator, std::string path) : m_mediator(mediator), m_path(std::move(path)) {}
    std::optional<std::string> ChooseSaveFile(const QExportFileRequest& /*request*/) override {
        allPeaksWhileChoosing.push_back(m_mediator.GetScanOptions()->IsExportAllPeaks());
        return m_path;
    }
    std::vector<bool> allPeaksWhileChoosing;

private:
    QNodeMediator& m_mediator;
    std::string m_path;
};

class RecordingDescription : public CDlgScanDataDescription {
public:
    bool DoModal() override { return true; }
};

class ScanDataListTest : public testing::ProjectViewsFixture {
protected:
    ScanDataListTest() { OpenMaximisedProject(); }
    ~ScanDataListTest() override {
        CViewFrame::SetDropTargetHook({});
        CDlgScanDataDescription::InstallMaker({});
        CStitchDialogMaker::Install({});
        InstallExportFileChooser(nullptr);
        InstallDragRunner({});
    }

    CViewTreeWidget& Tree() { return *m_project->GetProjectPane()->GetTree(); }
    CViewList& List() { return *m_project->GetProjectPane()->GetList(); }
    TfrmMainApp& Project() { return *m_projects.FindProjectById(m_project->GetProjectId()); }
    ScriptedPrompt& Prompt() { return m_sandbox.Prompt(); }
    QNodeMediator& AddNode(uint16_t kind, CTreeItem* parent = nullptr) {
        QNodeMediator* mediator = Project().GetOpenProject()->AddNode(
            parent != nullptr ? parent : Tree().GetRootItem(), CViewTree::kLast, kind);
        EXPECT_NE(mediator, nullptr) << kind;
        return *mediator;
    }
    void OpenView(QNodeMediator& mediator) {
        bool created = false;
        mediator.OpenView(mediator.GetKind(), created, true);
        testing::FlushEvents();
    }
    // A Spectral node with scans 1 .. count of three points each, one of them a measured peak unless
    // `peaks` is false, listed (the newest at the top).
    QNodeMediator& Spectral(int32_t count, bool view = true, bool peaks = true) {
        QNodeMediator& node = AddNode(kTypeSpectralScanNode);
        for (int32_t id = 1; id <= count; ++id) {
            QSpectralScanAddition addition = test::MirtSpectrum(id, {400, 600, 500});
            if (peaks) {
                addition.m_MeasuredFrequencies = {{1, 150.0F}};
            }
            EXPECT_TRUE(node.AddSpectralScanData(std::move(addition), false, false));
            node.GetSpectralScanData(id)->m_UserText = "scan " + std::to_string(id);
        }
        if (view) {
            OpenView(node);
        }
        List(node);
        return node;
    }
    void List(QNodeMediator& node) {
        Tree().SelectTreeNode(Tree().GetRecords().FindByMediator(&node));
        node.FillScanDataList(node.GetKind());
        testing::FlushEvents();
    }
    QPoint RowPoint(int row) { return List().GetRowRect(row).topLeft() + QPoint(10, 4); }
    void Click(int row, Qt::KeyboardModifiers modifiers = {}) {
        QTest::mouseClick(List().viewport(), Qt::LeftButton, modifiers, RowPoint(row));
        testing::FlushEvents();
    }
    void Select(std::initializer_list<int> rows) {
        List().clearSelection();
        for (int row : rows) {
            List().AddRowToSelection(row);
        }
    }
    // Right-clicks the first selected row and chooses the command (0: none); answers the menu as
    // it was offered.
    std::vector<std::string> RightClick(uint32_t command) {
        std::vector<std::string> offered;
        List().SetMenuRunner([&](QMenu& menu, const QPoint&) -> QAction* {
            offered = testing::MenuItems(menu);
            return command != 0 ? CViewTreeMenu::FindCommand(menu, command) : nullptr;
        });
        int row = 0;
        while (!List().IsRowSelected(row)) {
            ++row;
        }
        // The press selects as it would; the menu comes with the context-menu event.
        QWidget& port = *List().viewport();
        testing::SendMouse(port, QEvent::MouseButtonPress, RowPoint(row), Qt::RightButton, Qt::RightButton);
        testing::SendMouse(port, QEvent::MouseButtonRelease, RowPoint(row), Qt::RightButton, Qt::NoButton);
        QContextMenuEvent menu(QContextMenuEvent::Mouse, RowPoint(row), port.mapToGlobal(RowPoint(row)));
        QApplication::sendEvent(&port, &menu);
        testing::FlushEvents();
        return offered;
    }
    std::vector<int32_t> Ids(QNodeMediator& node) { return node.GetScanIDs(node.GetKind()); }
    std::vector<std::string> Rows() {
        std::vector<std::string> rows;
        for (int i = 0; i < List().GetRowCount(); ++i) {
            rows.push_back(List().GetRowText(i, 0));
        }
        return rows;
    }
};

// --- Following the selection, opening ---

TEST_F(ScanDataListTest, AClickAndAKeyReleaseShowAChangedSelectionOnceAndADoubleClickOpens) {
    QNodeMediator& node = Spectral(3);
    ASSERT_EQ(Rows(), (std::vector<std::string>{"3", "2", "1"}));
    Click(1);
    EXPECT_EQ(node.GetDisplayedSpectralScanID(), 2);
    EXPECT_EQ(List().GetSelectedRow(), 1);
    // The view moves on elsewhere; the same row clicked again or a key let go shows nothing anew.
    node.ShowSpectralScanData(1);
    Click(1);
    QTest::keyClick(&List(), Qt::Key_Shift);
    EXPECT_EQ(node.GetDisplayedSpectralScanID(), 1);
    // The arrow key moves the selection: its release shows the scan.
    QTest::keyClick(&List(), Qt::Key_Up);
    EXPECT_EQ(node.GetDisplayedSpectralScanID(), 3);
    EXPECT_EQ(List().GetSelectedRow(), 0);

    // A double click opens the node's view on that scan; the tree's current node is this one.
    QNodeMediator& closed = Spectral(3, false);
    ASSERT_EQ(closed.GetSpectralView(), nullptr);
    QTest::mouseDClick(List().viewport(), Qt::LeftButton, {}, RowPoint(2));
    testing::FlushEvents();
    ASSERT_NE(closed.GetSpectralView(), nullptr);
    EXPECT_EQ(closed.GetDisplayedSpectralScanID(), 1);
    EXPECT_EQ(Tree().GetCurrentNode(), &closed);
    // Scrolling the list leaves the current node.
    List().verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(Tree().GetCurrentNode(), nullptr);
}

// End and Home go to the last and first rows, the id column kept in sight however narrow the list,
// and show their scans as any key that moves the selection does.
TEST_F(ScanDataListTest, EndAndHomeGoToTheLastAndFirstRows) {
    QNodeMediator& node = Spectral(60);
    CViewList& list = List();
    list.resize(120, list.height());
    testing::FlushEvents();
    ASSERT_GT(list.horizontalScrollBar()->maximum(), 0) << "the columns are wider than the list";
    Click(3);
    for (const auto& [key, row, id] : {std::tuple{Qt::Key_End, 59, 1}, std::tuple{Qt::Key_Home, 0, 60}}) {
        SCOPED_TRACE(key == Qt::Key_End ? "End" : "Home");
        QTest::keyClick(&list, key);
        testing::FlushEvents();
        EXPECT_EQ(list.GetSelectedIds(), std::vector<int32_t>{id});
        EXPECT_EQ(list.GetSelectedRow(), row);
        EXPECT_EQ(node.GetDisplayedSpectralScanID(), id);
        EXPECT_EQ(list.horizontalScrollBar()->value(), 0);
        EXPECT_TRUE(list.viewport()->rect().intersects(list.GetRowRect(row)));
    }
}

// While the user is at the newest row a running scan's rows are selected and shown as they come; a
// user who clicked a row further down, turned the wheel or dragged the thumb keeps the same row
// selected and the same rows on show while rows are added, until Ctrl+End takes them back.
TEST_F(ScanDataListTest, TheListFollowsNewRowsOnlyWhileTheUserIsAtTheNewest) {
    struct Row {
        const char* name;
        std::function<void(CViewList&)> moveAway;
    };
    const Row rows[] = {
        {"a click on a row further down",
         [&](CViewList& list) {
             list.scrollTo(list.model()->index(100, 0), QAbstractItemView::PositionAtCenter);
             Click(100);
         }},
        {"the wheel",
         [](CViewList& list) {
             QWheelEvent wheel(QPointF(20, 20), list.viewport()->mapToGlobal(QPointF(20, 20)), QPoint(),
                               QPoint(0, -120 * 10), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
             QApplication::sendEvent(list.viewport(), &wheel);
         }},
        {"the thumb dragged",
         [](CViewList& list) {
             QScrollBar& bar = *list.verticalScrollBar();
             bar.setSliderDown(true);
             bar.setSliderPosition(bar.maximum() / 2);
             bar.setSliderDown(false);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QNodeMediator& node = Spectral(150);
        CViewList& list = List();
        int32_t nextId = 151;
        const auto sweep = [&] {
            ASSERT_TRUE(node.AddSpectralScanData(test::MirtSpectrum(nextId++, {400, 600, 500}), true, false));
            testing::FlushEvents();
        };
        const auto topShownId = [&] { return list.GetRowId(list.rowAt(0)); };
        // At the newest row: each new row is selected and on show at the top.
        sweep();
        ASSERT_TRUE(list.IsFollowingNewest());
        EXPECT_EQ(list.GetSelectedIds(), std::vector<int32_t>{151});
        EXPECT_EQ(topShownId(), 151);

        row.moveAway(list);
        testing::FlushEvents();
        EXPECT_FALSE(list.IsFollowingNewest());
        const std::vector<int32_t> selected = list.GetSelectedIds();
        const int32_t shown = topShownId();
        ASSERT_NE(shown, 151);
        const auto selectionOnShow = [&] {
            return list.viewport()->rect().intersects(list.GetRowRect(list.GetSelectedRow()));
        };
        const bool selectionWasOnShow = selectionOnShow();
        for (int i = 0; i < 20; ++i) {
            sweep();
        }
        EXPECT_EQ(list.GetSelectedIds(), selected);
        EXPECT_EQ(topShownId(), shown);
        EXPECT_EQ(selectionOnShow(), selectionWasOnShow);

        QTest::keyClick(&list, Qt::Key_End, Qt::ControlModifier);
        testing::FlushEvents();
        EXPECT_TRUE(list.IsFollowingNewest());
        EXPECT_EQ(list.GetSelectedIds(), std::vector<int32_t>{nextId - 1});
        EXPECT_EQ(node.GetDisplayedSpectralScanID(), nextId - 1);
        sweep();
        EXPECT_EQ(list.GetSelectedIds(), std::vector<int32_t>{nextId - 1});
        EXPECT_EQ(topShownId(), nextId - 1);

        // The view's showing of a sweep comes after newer sweeps were listed: the newest row stays
        // the only one selected.
        const int32_t older = nextId - 1;
        sweep();
        sweep();
        list.SelectNewRow(std::to_string(older));
        list.SelectNewRow(std::to_string(nextId - 1));
        EXPECT_EQ(list.GetSelectedIds(), std::vector<int32_t>{nextId - 1});
    }
}

// What the node's views show during a run follows one rule: while the list follows the newest row
// each sweep is shown; a row the user picks (a click, the keys, a double click; or the scan on show
// when they scroll away) is what the views show, titled and drawn, while sweeps come; Ctrl+End or a
// pick of the newest row shows each sweep again. Activating a view never adds a second selected row.
// For Spectral and Spatial nodes, the two kinds that run continuously.
TEST_F(ScanDataListTest, TheViewsShowThePickedScanWhileSweepsComeUntilTheNewestIsPickedAgain) {
    struct Pick {
        const char* name;
        // Picks, answering the scan-data id the views are to show.
        std::function<int32_t(CViewList&)> pick;
    };
    const Pick picks[] = {
        {"a click",
         [this](CViewList& list) {
             list.scrollTo(list.model()->index(100, 0), QAbstractItemView::PositionAtCenter);
             Click(100);
             return list.GetRowId(100);
         }},
        {"the down key",
         [](CViewList& list) {
             QTest::keyClick(&list, Qt::Key_Down);
             testing::FlushEvents();
             return list.GetRowId(1);
         }},
        {"a double click after a scroll",
         [this](CViewList& list) {
             list.scrollTo(list.model()->index(100, 0), QAbstractItemView::PositionAtCenter);
             // A scroll by the user leaves the tree's current node: the double click makes it current
             // again, which lists the node's scans afresh.
             list.verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
             QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, RowPoint(100));
             testing::FlushEvents();
             return list.GetRowId(100);
         }},
        {"the wheel",
         [](CViewList& list) {
             const int32_t shown = list.GetRowId(0);
             QWheelEvent wheel(QPointF(20, 20), list.viewport()->mapToGlobal(QPointF(20, 20)), QPoint(),
                               QPoint(0, -120 * 10), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
             QApplication::sendEvent(list.viewport(), &wheel);
             testing::FlushEvents();
             return shown;
         }},
    };
    for (const uint16_t kind : {kTypeSpectralScanNode, kTypeSpatialScanNode}) {
        for (const Pick& pick : picks) {
            SCOPED_TRACE(std::string(pick.name) +
                         (kind == kTypeSpectralScanNode ? ", spectral" : ", spatial"));
            const bool spectral = kind == kTypeSpectralScanNode;
            QNodeMediator& node = AddNode(kind);
            const auto add = [&](int32_t id, bool live) {
                const bool added =
                    spectral ? node.AddSpectralScanData(test::MirtSpectrum(id, {400, 600, 500}), live, false)
                             : node.AddSpatialScanData(test::SpatialGrid(id, 2, 2, {400, 450, 500, 550}),
                                                       live, false);
                ASSERT_TRUE(added);
            };
            for (int32_t id = 1; id <= 150; ++id) {
                add(id, false);
            }
            OpenView(node);
            List(node);
            // The node's continuous run is under way.
            node.PrepareScanRun(true);
            node.SetScanInProgress(true);
            CViewList& list = List();
            QViewFrame& frame = *node.GetFrame(spectral ? QFrameClass::Spectral : QFrameClass::Spatial);
            int32_t nextId = 151;
            const auto sweep = [&] {
                add(nextId++, true);
                testing::FlushEvents();
            };
            const auto activate = [&] {
                if (spectral) {
                    dynamic_cast<CSpectralView&>(*node.GetSpectralView()).ActivateView();
                } else {
                    dynamic_cast<CSpatialView&>(*node.GetSpatialView()).SelectOwnNodeInProjectPane();
                }
                testing::FlushEvents();
            };
            // Shown: by the mediator, in the frame's title and by the scan the view draws.
            const auto expectShown = [&](int32_t id) {
                EXPECT_EQ(node.GetDisplayedScanID(), id);
                EXPECT_EQ(frame.GetTitle(), FormatC("%s --- Scan ID: %-4d", node.GetName().c_str(), id));
                const CScanData* drawn =
                    spectral ? dynamic_cast<CSpectralView&>(*node.GetSpectralView()).GetShownScanData()
                             : node.GetCurrentSpatialScanData();
                ASSERT_NE(drawn, nullptr);
                EXPECT_EQ(static_cast<int32_t>(drawn->m_ScanId), id);
            };

            sweep();
            ASSERT_TRUE(node.FollowsNewestScan());
            expectShown(151);
            const int32_t picked = pick.pick(list);
            EXPECT_FALSE(node.FollowsNewestScan());
            EXPECT_FALSE(list.IsFollowingNewest());
            for (int i = 0; i < 20; ++i) {
                sweep();
            }
            EXPECT_EQ(list.GetSelectedIds(), std::vector<int32_t>{picked});
            expectShown(picked);
            activate();
            EXPECT_EQ(list.GetSelectedIds(), std::vector<int32_t>{picked});
            expectShown(picked);

            // Ctrl+End: the newest sweep and each one after it.
            QTest::keyClick(&list, Qt::Key_End, Qt::ControlModifier);
            testing::FlushEvents();
            EXPECT_TRUE(node.FollowsNewestScan());
            expectShown(nextId - 1);
            sweep();
            expectShown(nextId - 1);
            activate();
            EXPECT_EQ(list.GetSelectedIds(), std::vector<int32_t>{nextId - 1});

            // Picking an older row and then the newest one follows again as well.
            list.scrollTo(list.model()->index(5, 0));
            Click(5);
            sweep();
            expectShown(list.GetRowId(6));
            list.scrollToTop();
            Click(0);
            EXPECT_TRUE(node.FollowsNewestScan());
            sweep();
            expectShown(nextId - 1);
            EXPECT_EQ(list.GetSelectedIds(), std::vector<int32_t>{nextId - 1});
            node.SetScanInProgress(false);
        }
    }
}

// A sweep comes while the user's button or key is still down, and the view's showing of the sweep
// before it comes only then: the row pressed (or reached with Down) is the pick from the press on,
// selected and shown through that sweep, the release and the sweeps after it; a drag started after a
// sweep carries the row grabbed, also the newest one, whose place the sweep gave to a newer row.
TEST_F(ScanDataListTest, APickIsTakenAtThePressAndASweepBeforeTheReleaseLeavesIt) {
    struct Hold {
        const char* name;
        int row;
        std::function<void(CViewList&)> press;
        std::function<void(CViewList&)> release;
    };
    QPoint at;
    const Hold holds[] = {
        {"a press on row 5", 5,
         [&](CViewList& list) {
             at = RowPoint(5);
             testing::SendMouse(*list.viewport(), QEvent::MouseButtonPress, at, Qt::LeftButton,
                                Qt::LeftButton);
         },
         [&](CViewList& list) {
             testing::SendMouse(*list.viewport(), QEvent::MouseButtonRelease, at, Qt::LeftButton,
                                Qt::NoButton);
         }},
        {"Down", 1, [](CViewList& list) { QTest::keyPress(&list, Qt::Key_Down); },
         [](CViewList& list) { QTest::keyRelease(&list, Qt::Key_Down); }},
        // The current row moved away from the selected newest row: the user is there, the newest
        // row of then stays the one selected.
        {"Ctrl+Down", 0, [](CViewList& list) { QTest::keyPress(&list, Qt::Key_Down, Qt::ControlModifier); },
         [](CViewList& list) { QTest::keyRelease(&list, Qt::Key_Down, Qt::ControlModifier); }},
    };
    for (const Hold& hold : holds) {
        SCOPED_TRACE(hold.name);
        QNodeMediator& node = Spectral(40);
        CViewList& list = List();
        list.setFocus();
        node.PrepareScanRun(true);
        node.SetScanInProgress(true);
        int32_t nextId = 41;
        const auto sweep = [&] {
            ASSERT_TRUE(node.AddSpectralScanData(test::MirtSpectrum(nextId++, {400, 600, 500}), true, false));
            testing::FlushEvents();
        };
        const auto rowOf = [&](int32_t id) {
            for (int row = 0; row < list.GetRowCount(); ++row) {
                if (list.GetRowId(row) == id) {
                    return row;
                }
            }
            return -1;
        };
        const auto expectPicked = [&](int32_t id) {
            EXPECT_EQ(list.GetSelectedIds(), std::vector<int32_t>{id});
            EXPECT_EQ(node.GetDisplayedScanID(), id);
            const CScanData* drawn = dynamic_cast<CSpectralView&>(*node.GetSpectralView()).GetShownScanData();
            ASSERT_NE(drawn, nullptr);
            EXPECT_EQ(static_cast<int32_t>(drawn->m_ScanId), id);
            EXPECT_TRUE(list.viewport()->rect().intersects(list.GetRowRect(rowOf(id))));
            EXPECT_FALSE(node.FollowsNewestScan());
        };
        sweep();
        ASSERT_TRUE(node.FollowsNewestScan());
        ASSERT_EQ(list.GetSelectedIds(), std::vector<int32_t>{41});
        // A sweep listed and shown as the press comes, the view's message to show it still on its way.
        ASSERT_TRUE(node.AddSpectralScanData(test::MirtSpectrum(nextId++, {400, 600, 500}), true, false));
        node.ShowNewestScan(kTypeSpectralScanNode);
        const int32_t picked = list.GetRowId(hold.row);

        hold.press(list);
        sweep();
        hold.release(list);
        testing::FlushEvents();
        expectPicked(picked);
        for (int i = 0; i < 5; ++i) {
            sweep();
        }
        expectPicked(picked);

        // Dragged out: the runner stands for the drop onto another window.
        std::vector<int32_t> dragged;
        InstallDragRunner([&](QObject&, QMimeData* data, Qt::DropActions) {
            delete data;
            QNodeMediator* mediator = nullptr;
            int32_t id = -1;
            EXPECT_TRUE(list.GetDraggedScanData(mediator, id));
            dragged.push_back(id);
            return Qt::IgnoreAction;
        });
        const auto grabSweepAndDrag = [&](int32_t id) {
            const QPoint start = list.GetRowRect(rowOf(id)).topLeft() + QPoint(10, 4);
            testing::SendMouse(*list.viewport(), QEvent::MouseButtonPress, start, Qt::LeftButton,
                               Qt::LeftButton);
            sweep();
            for (int step = 1; step <= 4; ++step) {
                testing::SendMouse(*list.viewport(), QEvent::MouseMove, start + QPoint(0, step * 10),
                                   Qt::NoButton, Qt::LeftButton);
            }
            testing::SendMouse(*list.viewport(), QEvent::MouseButtonRelease, start + QPoint(0, 40),
                               Qt::LeftButton, Qt::NoButton);
            testing::FlushEvents();
        };
        grabSweepAndDrag(picked);
        // The newest row, while the list follows again: the sweep during the hold takes its place.
        QTest::keyClick(&list, Qt::Key_End, Qt::ControlModifier);
        ASSERT_TRUE(node.FollowsNewestScan());
        const int32_t newest = list.GetRowId(0);
        grabSweepAndDrag(newest);
        EXPECT_EQ(dragged, (std::vector<int32_t>{picked, newest}));
        InstallDragRunner({});
        node.SetScanInProgress(false);
    }
}

// Ctrl+End and Ctrl+Home with the keys in any view of the node's frames do what they do in the list:
// the newest scan selected, on show and shown, and the node following again; a node whose scans the
// list does not show follows again and shows its newest scan as well.
TEST_F(ScanDataListTest, CtrlEndAndCtrlHomeInEveryViewOfTheNodesFramesReturnToTheNewestScan) {
    const uint16_t kinds[] = {kTypeSpectralScanNode, kTypeSpatialScanNode, kTypeSpectralSpatialScanNode};
    for (const uint16_t kind : kinds) {
        QNodeMediator& node = AddNode(kind);
        for (int32_t id = 1; id <= 12; ++id) {
            bool added = false;
            if (kind == kTypeSpectralScanNode) {
                added = node.AddSpectralScanData(test::MirtSpectrum(id, {400, 600, 500}), false, false);
            } else if (kind == kTypeSpatialScanNode) {
                added =
                    node.AddSpatialScanData(test::SpatialGrid(id, 2, 2, {400, 450, 500, 550}), false, false);
            } else {
                added = node.AddSpectralSpatialScanData(test::SpectralSpatialCell(id, 1, 1, 0, 0, {400, 500}),
                                                        false);
            }
            ASSERT_TRUE(added) << kind;
        }
        OpenView(node);
        // Every widget of the node's frames that takes the keys, text fields aside (they keep the
        // keys for their own text).
        std::vector<QWidget*> views;
        for (QFrameClass frameClass :
             {QFrameClass::Spectral, QFrameClass::Spatial, QFrameClass::SpectralSpatial}) {
            auto* frame = dynamic_cast<CViewFrame*>(node.GetFrame(frameClass));
            if (frame == nullptr || frame->GetWindow() == nullptr) {
                continue;
            }
            for (QWidget* widget : frame->GetWindow()->findChildren<QWidget*>()) {
                const bool textField = widget->inherits("QLineEdit") ||
                                       widget->inherits("QAbstractSpinBox") ||
                                       widget->inherits("QComboBox") || widget->inherits("QTextEdit") ||
                                       widget->inherits("QPlainTextEdit");
                if (widget->focusPolicy() != Qt::NoFocus && widget->isVisible() && !textField) {
                    views.push_back(widget);
                }
            }
        }
        ASSERT_FALSE(views.empty()) << kind;
        for (QWidget* view : views) {
            for (const Qt::Key key : {Qt::Key_End, Qt::Key_Home}) {
                for (const bool listed : {true, false}) {
                    SCOPED_TRACE(::testing::Message()
                                 << "node kind " << kind << ", " << view->metaObject()->className()
                                 << (key == Qt::Key_End ? ", Ctrl+End" : ", Ctrl+Home")
                                 << (listed ? "" : ", another node listed"));
                    List(node);
                    List().scrollTo(List().model()->index(7, 0));
                    Click(7);
                    ASSERT_FALSE(node.FollowsNewestScan());
                    ASSERT_EQ(node.GetDisplayedScanID(), 5);
                    if (!listed) {
                        List(Spectral(2, false));
                    }
                    // The keys go to the window the user is in.
                    m_area.activateWindow();
                    ASSERT_TRUE(QTest::qWaitForWindowActive(&m_area));
                    view->setFocus();
                    testing::FlushEvents();
                    ASSERT_EQ(QApplication::focusWidget(), view);
                    QTest::keyClick(view, key, Qt::ControlModifier);
                    testing::FlushEvents();
                    EXPECT_TRUE(node.FollowsNewestScan());
                    EXPECT_EQ(node.GetDisplayedScanID(), 12);
                    if (listed) {
                        EXPECT_EQ(List().GetSelectedIds(), std::vector<int32_t>{12});
                        EXPECT_EQ(List().rowAt(0), 0);
                    }
                }
            }
        }
    }
}

// The user holds the list's thumb and moves it while a burst of sweeps comes: the rows on show stay
// where they were while it is held, and the next move of a pixel moves the list by a pixel's worth of
// rows from there, not back by the rows the burst added.
TEST_F(ScanDataListTest, AThumbHeldThroughABurstOfSweepsMovesOnFromTheRowsOnShow) {
    QNodeMediator& node = Spectral(400);
    CViewList& list = List();
    QScrollBar& bar = *list.verticalScrollBar();
    ASSERT_TRUE(bar.isVisible());
    const auto thumb = [&] {
        QStyleOptionSlider option;
        option.initFrom(&bar);
        option.orientation = Qt::Vertical;
        option.minimum = bar.minimum();
        option.maximum = bar.maximum();
        option.sliderPosition = bar.sliderPosition();
        option.sliderValue = bar.value();
        option.singleStep = bar.singleStep();
        option.pageStep = bar.pageStep();
        return bar.style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, &bar);
    };
    const auto topShownId = [&] { return list.GetRowId(list.rowAt(0)); };
    const auto onShow = [&](int32_t id) {
        for (int row = 0; row < list.GetRowCount(); ++row) {
            if (list.GetRowId(row) == id) {
                return list.viewport()->rect().intersects(list.GetRowRect(row));
            }
        }
        return false;
    };
    QPoint pointer = thumb().center();
    testing::SendMouse(bar, QEvent::MouseButtonPress, pointer, Qt::LeftButton, Qt::LeftButton);
    ASSERT_TRUE(bar.isSliderDown());
    // Down into the middle of the list.
    for (int i = 0; i < 8; ++i) {
        pointer += QPoint(0, 10);
        testing::SendMouse(bar, QEvent::MouseMove, pointer, Qt::NoButton, Qt::LeftButton);
    }
    testing::FlushEvents();
    EXPECT_FALSE(node.FollowsNewestScan());
    const int32_t top = topShownId();
    ASSERT_NE(top, 400);
    // The burst, with the thumb held still.
    for (int32_t id = 401; id <= 480; ++id) {
        ASSERT_TRUE(node.AddSpectralScanData(test::MirtSpectrum(id, {400, 600, 500}), true, false));
    }
    testing::FlushEvents();
    EXPECT_EQ(topShownId(), top);
    // A pixel down, then back up by one: the rows on show stay on show (the one in the middle of the
    // list is followed; the top one may go by the row a pixel stands for).
    const int32_t middle = list.GetRowId(list.rowAt(list.viewport()->height() / 2));
    for (const int step : {1, -1, 1}) {
        pointer += QPoint(0, step);
        testing::SendMouse(bar, QEvent::MouseMove, pointer, Qt::NoButton, Qt::LeftButton);
        testing::FlushEvents();
        EXPECT_TRUE(onShow(middle)) << "after a move of " << step << ": " << topShownId() << " on top, "
                                    << middle << " off the list";
    }
    // Further moves still scroll, by the pointer's move.
    const int32_t before = topShownId();
    pointer += QPoint(0, 20);
    testing::SendMouse(bar, QEvent::MouseMove, pointer, Qt::NoButton, Qt::LeftButton);
    testing::SendMouse(bar, QEvent::MouseButtonRelease, pointer, Qt::LeftButton, Qt::NoButton);
    testing::FlushEvents();
    EXPECT_LT(topShownId(), before);
    EXPECT_FALSE(bar.isSliderDown());
    EXPECT_FALSE(node.FollowsNewestScan());
}

// A view that selects its scan makes that row the only selected one; a scan without a row leaves the
// selection alone.
TEST_F(ScanDataListTest, AViewsSelectionMakesItsRowTheOnlySelectedOne) {
    Spectral(3);
    Select({0, 2});
    List().SelectOnlyRow("2");
    EXPECT_FALSE(List().IsRowSelected(0));
    EXPECT_TRUE(List().IsRowSelected(1));
    EXPECT_FALSE(List().IsRowSelected(2));
    EXPECT_EQ(List().GetSelectedRow(), 1);
    List().SelectOnlyRow("7");
    EXPECT_EQ(List().GetSelectedIds().size(), 1U);
    EXPECT_TRUE(List().IsRowSelected(1));
}

// --- Rows ---

TEST_F(ScanDataListTest, TwoScanNodesListTheirSourcesByPartAndARowOnlyWhileItsSourceExists) {
    auto spatial = [](int32_t id, const char* date) {
        auto scan = std::make_unique<CSpatialScanData>();
        scan->m_ScanId = static_cast<uint32_t>(id);
        scan->m_DateText = date;
        scan->m_UserText = std::string("about ") + date;
        return scan;
    };
    QNodeMediator& compare = AddNode(kTypeSpatialComparisonNode);
    ASSERT_TRUE(compare.SetComparedScan(true, spatial(5, "ref date")));
    List(compare);
    ASSERT_EQ(Rows(), std::vector<std::string>{"Reference"});
    EXPECT_EQ(List().GetRowId(0), 1);
    EXPECT_EQ(List().GetRowText(0, 1), "ref date");
    EXPECT_EQ(List().GetRowText(0, 2), "about ref date");
    ASSERT_TRUE(compare.SetComparedScan(false, spatial(6, "test date")));
    List(compare);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"Test", "Reference"}));
    EXPECT_EQ(List().GetRowId(0), 0);

    QNodeMediator& blindSpot = AddNode(kTypeBlindSpotReductionNode);
    ASSERT_TRUE(blindSpot.SetComparedScan(false, spatial(2, "upper")));
    List(blindSpot);
    EXPECT_EQ(Rows(), std::vector<std::string>{"Upper"});
    ASSERT_TRUE(blindSpot.SetComparedScan(true, spatial(1, "lower")));
    List(blindSpot);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"Upper", "Lower"}));
    EXPECT_EQ(List().GetRowId(1), 1);

    // Selecting by id without clearing keeps what was selected.
    QNodeMediator& node = Spectral(3, false);
    List().SelectScanDataById(3);
    List().SelectScanDataByIdNoClear(1);
    List().SelectScanDataByIdNoClear(42);
    EXPECT_EQ(List().GetSelectedIds(), (std::vector<int32_t>{3, 1}));
    EXPECT_EQ(List().GetOwner(), &node);
}

TEST_F(ScanDataListTest, TheTipShowsTheDescriptionOfTheSelectedRowOnly) {
    Spectral(3);
    Click(1);
    auto moveTo = [this](int row, int x) {
        QMouseEvent move(QEvent::MouseMove, QPointF(x, RowPoint(row).y()),
                         List().viewport()->mapToGlobal(QPointF(x, RowPoint(row).y())), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(List().viewport(), &move);
    };
    moveTo(1, 10);
    EXPECT_EQ(List().GetToolTipText().toStdString(), "scan 2");
    EXPECT_EQ(List().GetToolTipRow(), 1);
    EXPECT_TRUE(List().GetToolTipTimer().isActive());
    EXPECT_EQ(List().GetToolTipTimer().interval(), 3000);
    moveTo(0, 10);
    EXPECT_TRUE(List().GetToolTipText().isEmpty());
    EXPECT_FALSE(List().GetToolTipTimer().isActive());
    // Over the selected row but beside its label: no tip either.
    moveTo(1, List().columnWidth(0) + 20);
    EXPECT_TRUE(List().GetToolTipText().isEmpty());
    EXPECT_EQ(List().GetToolTipRow(), -1);
}

// --- The menu ---

TEST_F(ScanDataListTest, TheMenuByNodeKindAndSelectionNeverOffersReordering) {
    const std::string spectralExport = "Export Spectral Data>All Data|All Peaks";
    QNodeMediator& spectral = Spectral(3);
    spectral.ShowSpectralScanData(1);
    Select({1});
    EXPECT_EQ(RightClick(0), (std::vector<std::string>{"Copy", "Delete", spectralExport, "-",
                                                       "Open Scan Data Description", "Stitch"}));
    // The views show the row's scan first.
    EXPECT_EQ(spectral.GetDisplayedSpectralScanID(), 2);
    Select({0, 1, 2});
    EXPECT_EQ(RightClick(0), (std::vector<std::string>{"Delete", "Stitch"}));
    Select({0, 2});
    EXPECT_EQ(RightClick(0), (std::vector<std::string>{"Delete", "Stitch"}));

    // A scan without measured points has nothing for "All Peaks".
    Spectral(1, true, false);
    Select({0});
    EXPECT_EQ(RightClick(0),
              (std::vector<std::string>{"Copy", "Delete", "Export Spectral Data>All Data|All Peaks [off]",
                                        "-", "Open Scan Data Description", "Stitch"}));

    QNodeMediator& spatial = AddNode(kTypeSpatialScanNode);
    ASSERT_TRUE(spatial.AddSpatialScanData(test::SpatialGrid(1, 2, 2, {1, 2, 3, 4}), false, false));
    List(spatial);
    Select({0});
    EXPECT_EQ(RightClick(0), (std::vector<std::string>{"Copy", "Delete", "Export Spatial Data", "-",
                                                       "Open Scan Data Description", "Stitch"}));

    QNodeMediator& comparison = AddNode(kTypeSpectralComparisonNode);
    auto reference = std::make_unique<CSpectralScanData>();
    reference->m_ScanId = 8;
    ASSERT_TRUE(comparison.SetComparedScan(true, std::move(reference)));
    List(comparison);
    Select({0});
    EXPECT_EQ(RightClick(0),
              (std::vector<std::string>{"Copy", "Delete", "-", "Open Scan Data Description", "Stitch"}));
}

TEST_F(ScanDataListTest, WhileTheReportGeneratorIsOpenOrTheNodeScansOnlyAGreyedNoticeIsOffered) {
    QNodeMediator& node = Spectral(2);
    Select({0});
    Project().SetReportGeneratorOpen(true);
    EXPECT_EQ(RightClick(kDelete),
              std::vector<std::string>{"No operation untill the report generator is closed ! [off]"});
    Project().SetReportGeneratorOpen(false);
    node.SetScanInProgress(true);
    EXPECT_EQ(RightClick(kDelete), std::vector<std::string>{"No operation untill the scan is done ! [off]"});
    // The frame's Delete makes the same check, and the list refuses whoever asks.
    EXPECT_TRUE(m_project->OnCommand(ProjectCommand::kDeleteScanData));
    EXPECT_FALSE(List().DeleteSelectedScanData());
    node.SetScanInProgress(false);
    EXPECT_TRUE(Prompt().Texts().empty());
    EXPECT_EQ(Ids(node), (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(List().GetRowCount(), 2);
}

TEST_F(ScanDataListTest, CopyDescriptionAndStitchActOnTheRowsScanAndNode) {
    QNodeMediator& node = Spectral(2);
    Select({1});
    RightClick(kCopy);
    QNodeMediator* copied = nullptr;
    int32_t copiedId = 0;
    ASSERT_TRUE(Project().GetCopiedScanData(copied, copiedId));
    EXPECT_EQ(copied, &node);
    EXPECT_EQ(copiedId, 1);

    struct Asked {
        QNodeMediator* mediator;
        int32_t scanId;
        int32_t tab;
    };
    std::vector<Asked> asked;
    CDlgScanDataDescription::InstallMaker(
        [&](QNodeMediator& mediator, int32_t scanId, int32_t tab, QWidget*) {
            asked.push_back({&mediator, scanId, tab});
            return std::make_unique<RecordingDescription>();
        });
    RightClick(kOpenScanDataDescription);
    QNodeMediator& comparison = AddNode(kTypeSpectralOverlayNode);
    auto test = std::make_unique<CSpectralScanData>();
    test->m_ScanId = 8;
    ASSERT_TRUE(comparison.SetComparedScan(false, std::move(test)));
    List(comparison);
    Select({0});
    RightClick(kOpenScanDataDescription);
    ASSERT_EQ(asked.size(), 2U);
    EXPECT_EQ(asked[0].mediator, &node);
    EXPECT_EQ(asked[0].scanId, 1);
    EXPECT_EQ(asked[0].tab, 0);
    // The "Test" row: the second source, shown in tab 0.
    EXPECT_EQ(asked[1].mediator, &comparison);
    EXPECT_EQ(asked[1].scanId, 0);
    EXPECT_EQ(asked[1].tab, 0);

    // No stitcher yet: nothing happens. With one, it runs for the list's node.
    RightClick(kStitch);
    std::vector<QNodeMediator*> stitched;
    CStitchDialogMaker::Install([&](QNodeMediator& mediator, QWidget*) {
        stitched.push_back(&mediator);
        return false;
    });
    RightClick(kStitch);
    EXPECT_EQ(stitched, std::vector<QNodeMediator*>{&comparison});
}

TEST_F(ScanDataListTest, AllDataAndAllPeaksWriteTheRealExportAndTheSwitchIsClearAfterwardsAlsoOnFailure) {
    QNodeMediator& node = Spectral(2);
    const std::filesystem::path folder = m_sandbox.Folder() + "/export";
    std::filesystem::create_directories(folder);
    struct Row {
        const char* name;
        uint32_t command;
        std::filesystem::path file;
        bool written;
    };
    const std::vector<Row> rows = {
        {"all data", kExportAllData, folder / "all.txt", true},
        {"all peaks", kExportAllPeaks, folder / "peaks.txt", true},
        {"all peaks into a missing folder", kExportAllPeaks, folder / "missing" / "peaks.txt", false},
    };
    for (const Row& row : rows) {
        auto chooser = std::make_shared<FileChooser>(node, row.file.string());
        InstallExportFileChooser(chooser);
        Select({1});
        RightClick(row.command);
        EXPECT_EQ(chooser->allPeaksWhileChoosing, std::vector<bool>{row.command == kExportAllPeaks})
            << row.name;
        EXPECT_FALSE(node.GetScanOptions()->IsExportAllPeaks()) << row.name;
        EXPECT_EQ(std::filesystem::exists(row.file), row.written) << row.name;
        if (row.written) {
            EXPECT_GT(std::filesystem::file_size(row.file), 0U) << row.name;
        }
    }
    // The failed export told the user.
    EXPECT_EQ(Prompt().Texts().size(), 1U);
    // Only the peaks export was written with the switch on.
    auto text = [](const std::filesystem::path& file) {
        std::ifstream in(file);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    EXPECT_NE(text(folder / "peaks.txt").find("All Peaks Data"), std::string::npos);
    EXPECT_EQ(text(folder / "all.txt").find("All Peaks Data"), std::string::npos);
}

// --- Deleting ---

class ScanDataDeleteTest : public ScanDataListTest {
protected:
    ScanDataDeleteTest() : m_recorder(GetUiMessageThread()) {}
    // The list's document view replaced by one that counts the modified marks.
    size_t ModifiedMarks() {
        testing::FlushEvents();
        const std::vector<uint32_t> ids = m_recorder.target.Ids();
        return static_cast<size_t>(std::count(ids.begin(), ids.end(), NodeMessage::kProjectModified));
    }
    void Record() { List().SetDocumentView(&m_recorder); }
    ~ScanDataDeleteTest() override { List().SetDocumentView(m_project->GetView()); }

    testing::RecordingFormView m_recorder;
};

TEST_F(ScanDataDeleteTest, DeletingSelectedRowsDeletesExactlyTheirScans) {
    struct Row {
        std::initializer_list<int> selected;
        std::vector<int32_t> kept;
    };
    // Rows top down: 4, 3, 2, 1.
    for (const Row& row : {Row{{0, 1}, {1, 2}}, Row{{1, 3}, {2, 4}}, Row{{0, 1, 2, 3}, {}}}) {
        QNodeMediator& node = Spectral(4);
        Record();
        Select(row.selected);
        Prompt().Script(PromptAnswer::Ok);
        RightClick(kDelete);
        EXPECT_EQ(Ids(node), row.kept);
        EXPECT_EQ(List().GetRowCount(), static_cast<int>(row.kept.size()));
        EXPECT_EQ(ModifiedMarks(), 1U);
        EXPECT_EQ(Prompt().Texts().back(), CViewList::kDeleteText);
        m_recorder.target.received.clear();
    }
    // Cancel keeps everything and marks nothing.
    QNodeMediator& node = Spectral(2);
    Record();
    Select({0});
    Prompt().Script(PromptAnswer::Cancel);
    RightClick(kDelete);
    EXPECT_EQ(Ids(node), (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(ModifiedMarks(), 0U);
    // The frame's Delete asks the same and deletes through the list.
    Prompt().Script(PromptAnswer::Ok);
    EXPECT_TRUE(m_project->OnCommand(ProjectCommand::kDeleteScanData));
    EXPECT_EQ(Ids(node), std::vector<int32_t>{1});
    EXPECT_EQ(ModifiedMarks(), 1U);
}

TEST_F(ScanDataDeleteTest, ALinkedSpectralSpatialScanAsksAndCancelStopsTheDeletion) {
    QNodeMediator& node = AddNode(kTypeSpectralSpatialScanNode);
    for (int32_t id = 1; id <= 2; ++id) {
        ASSERT_TRUE(
            node.AddSpectralSpatialScanData(test::SpectralSpatialCell(id, 1, 1, 0, 0, {400, 500}), false));
    }
    node.SetDisplayedScanID(2);
    QNodeMediator& composite =
        AddNode(kTypeSpectralSpatialUserCompositeNode, Tree().GetRecords().FindByMediator(&node));
    composite.CreateUserComposite(node);
    ASSERT_EQ(node.CountNodesLinkedToScan(2), 1U);
    List(node);
    Record();
    // Rows: 2 (linked), 1. Cancel on the linked question: scan 2 stays, and with it scan 1, which
    // comes after it.
    Select({0, 1});
    Prompt().Script(PromptAnswer::Ok);
    Prompt().Script(PromptAnswer::Cancel);
    RightClick(kDelete);
    EXPECT_EQ(Ids(node), (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(Prompt().Texts().back(), CViewList::kLinkedDeleteText);
    EXPECT_EQ(ModifiedMarks(), 0U);
    // The other order: scan 1 goes first, then the question stops at scan 2.
    List().RemoveAllScanData();
    node.FillScanDataList(node.GetKind());
    Select({1});
    Prompt().Script(PromptAnswer::Ok);
    RightClick(kDelete);
    Select({0});
    Prompt().Script(PromptAnswer::Ok);
    Prompt().Script(PromptAnswer::Ok);
    RightClick(kDelete);
    EXPECT_TRUE(Ids(node).empty());
    EXPECT_EQ(ModifiedMarks(), 2U);
}

TEST_F(ScanDataDeleteTest, ATwoScanNodeReleasesTheSourceOfEachSelectedRow) {
    QNodeMediator& compare = AddNode(kTypeSpectralComparisonNode);
    for (bool first : {true, false}) {
        auto scan = std::make_unique<CSpectralScanData>();
        scan->m_ScanId = first ? 3U : 4U;
        ASSERT_TRUE(compare.SetComparedScan(first, std::move(scan)));
    }
    List(compare);
    Record();
    // Rows: "Test", "Reference".
    Select({1});
    Prompt().Script(PromptAnswer::Ok);
    RightClick(kDelete);
    EXPECT_EQ(compare.GetComparedScan(true), nullptr);
    ASSERT_NE(compare.GetComparedScan(false), nullptr);
    EXPECT_EQ(Rows(), std::vector<std::string>{"Test"});
    EXPECT_EQ(ModifiedMarks(), 1U);
}

// --- Dragging ---

TEST_F(ScanDataListTest, DraggingARowCarriesItsIdAndPublishesTheDragStateOnlyWhileItRuns) {
    QNodeMediator& node = Spectral(3);
    Click(1);
    struct Seen {
        QStringList formats;
        QByteArray bytes;
        bool stateKnown = false;
        QNodeMediator* mediator = nullptr;
        int32_t scanId = 0;
    } seen;
    InstallDragRunner([&](QObject& source, QMimeData* data, Qt::DropActions) {
        std::unique_ptr<QMimeData> owned(data);
        EXPECT_EQ(&source, &List());
        seen.formats = owned->formats();
        seen.bytes = owned->data("application/x-orvilant-myspatialcompare");
        seen.stateKnown = List().GetDraggedScanData(seen.mediator, seen.scanId);
        // The user let go outside any target.
        return Qt::IgnoreAction;
    });
    // Pressed on the row and moved past the drag distance with the button held.
    const QPoint start = RowPoint(1);
    testing::SendMouse(*List().viewport(), QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    for (int step = 1; step <= 4; ++step) {
        testing::SendMouse(*List().viewport(), QEvent::MouseMove, start + QPoint(0, step * 10), Qt::NoButton,
                           Qt::LeftButton);
    }
    testing::SendMouse(*List().viewport(), QEvent::MouseButtonRelease, start + QPoint(0, 40), Qt::LeftButton,
                       Qt::NoButton);
    EXPECT_EQ(seen.formats, QStringList{"application/x-orvilant-myspatialcompare"});
    EXPECT_EQ(seen.bytes, QByteArray("\x02\x00\x00\x00", 4));
    EXPECT_TRUE(seen.stateKnown);
    EXPECT_EQ(seen.mediator, &node);
    EXPECT_EQ(seen.scanId, 2);
    EXPECT_EQ(List().GetDragScanId(), 2);
    QNodeMediator* after = nullptr;
    int32_t afterId = 0;
    EXPECT_FALSE(List().GetDraggedScanData(after, afterId));
}

// A row keeps its texts packed, and the id text of a scan row not at all: every text comes back as
// given, also one that reads as an id without being its written-out form, a long one and empty ones,
// and a changed date or description leaves the other texts as they were.
TEST(ScanListRow, KeepsItsTextsPackedAndGivesThemBackAsGiven) {
    EXPECT_LE(sizeof(CScanListModel::Row), 16U);
    const std::string longText(300, 'x');
    struct Case {
        std::string text;
        std::string date;
        std::string description;
    };
    for (const Case& row : std::vector<Case>{{"17", "2026-12-10,  07:00:00", ""},
                                             {"-2147483648", "", "board top"},
                                             {"007", "d", longText},
                                             {"First", longText, "x"},
                                             {"", "", ""}}) {
        SCOPED_TRACE(row.text);
        CScanListModel::Row made(row.text, row.date, row.description, 5);
        EXPECT_EQ(made.GetText(), row.text);
        EXPECT_EQ(made.GetDate(), row.date);
        EXPECT_EQ(made.GetDescription(), row.description);
        EXPECT_EQ(made.m_ItemData, 5);
        made.SetDate("2027-01-01");
        made.SetDescription(longText + "y");
        EXPECT_EQ(made.GetText(), row.text);
        EXPECT_EQ(made.GetDate(), "2027-01-01");
        EXPECT_EQ(made.GetDescription(), longText + "y");
    }
    // "007" reads as 7 but is not how 7 is written: each finds its own row.
    CScanListModel model;
    model.InsertTop(CScanListModel::Row("7", "a", "", 7));
    model.InsertTop(CScanListModel::Row("007", "b", "", 7));
    EXPECT_EQ(model.FindByText("7"), 1);
    EXPECT_EQ(model.FindByText("007"), 0);
    EXPECT_EQ(model.FindByText("07"), -1);
    EXPECT_EQ(model.FindById(7), 0);
}

} // namespace
} // namespace orv
