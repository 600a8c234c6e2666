// The frames of the node kinds in a real project window: what each kind opens, the spectral/spatial
// splitter, the relayout nudge, the caption click, the static-control colours and every way a frame
// goes.

#include "app/UiMessagePump.h"
#include "app/controls/CProjectView.h"
#include "app/panes/CViewList.h"
#include "app/panes/CViewTreeWidget.h"
#include "app/projectwindows/CChildFrame.h"
#include "app/projectwindows/CFormViewFactory.h"
#include "app/projectwindows/CHalvionView.h"
#include "app/projectwindows/CProjectArray.h"
#include "app/projectwindows/CProjectWindows.h"
#include "core/TypeIds.h"
#include "project/nodes/QNodeMediator.h"
#include "project/nodes/QScanDataRecord.h"
#include "project/windowinterfaces/NodeMessages.h"
#include "project/workspace/TfrmMainApp.h"
#include "project/workspace/TfrmProjectView.h"
#include "tests/app/support/ProjectWindowSupport.h"
#include "tests/app/support/QtTestApplication.h"
#include "tests/views/support/ProjectViewsFixture.h"
#include "tests/views/support/SpatialViewFixture.h"
#include "tests/views/support/SpectralViewFixture.h"
#include "views/spatial/CSpatialBlindSpotReductionViewFrame.h"
#include "views/spatial/CSpatialComparisonViewFrame.h"
#include "views/spatial/CSpatialViewFrame.h"
#include "views/spatial/CSpatialViewZeltp.h"
#include "views/spatial/CSpectralComparisonViewFrame.h"
#include "views/spatial/CSpectralOverlayViewFrame.h"
#include "views/spatial/CSpectralSpatialScriptingViewFrame.h"
#include "views/spatial/CSpectralSpatialViewFrame.h"
#include "views/spatial/CSpectralViewFrame.h"
#include "views/spatial/CViewFrameMaker.h"

#include <QApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orv {
namespace {

// Gathers each tab's caption in strip order so a whole strip can be compared with an expected list
// in one check. A null strip gives an empty list, so rows that expect `none` pass when the view
// has no strip of that kind.
std::vector<std::string> Captions(const CTabCtrlEx* tabs) {
    std::vector<std::string> captions;
    if (tabs != nullptr) {
        for (int i = 0; i < tabs->count(); ++i) {
            captions.push_back(tabs->tabText(i).toStdString());
        }
    }
    return captions;
}

// Each test starts with a maximised project and records every drop-target move the frames make.
// The helpers below reach the project's pane, tree and list through the project opened here.
class ViewFramesTest : public testing::ProjectViewsFixture {
protected:
    ViewFramesTest() {
        // The hook is static on CViewFrame, so the lambda captures this fixture and appends each
        // (view, mediator) pair in call order. The hook is set before the project opens, so a drop
        // target set while opening is recorded too.
        CViewFrame::SetDropTargetHook(
            [this](QWidget& view, QNodeMediator& mediator) { m_drops.emplace_back(&view, &mediator); });
        OpenMaximisedProject();
    }
    // Clears the static hook with an empty function so that a frame made in a later test never
    // calls into this destroyed fixture.
    ~ViewFramesTest() override { CViewFrame::SetDropTargetHook({}); }

    // These accessors dereference without checks. They rely on the project opened in the
    // constructor still being there, which holds until a test closes the project window itself.
    CViewTreeWidget& Tree() { return *m_project->GetProjectPane()->GetTree(); }
    CViewList& List() { return *m_project->GetProjectPane()->GetList(); }
    // Finds the main app object by the open project's id rather than keeping a pointer to it.
    TfrmMainApp& Project() { return *m_projects.FindProjectById(m_project->GetProjectId()); }
    // Appends a node of the given kind as the last child of the tree's root. EXPECT is used
    // instead of ASSERT because gtest's ASSERT macros need a void function, and this one returns a
    // reference. The failure message names the kind.
    QNodeMediator& AddNode(uint16_t kind) {
        QNodeMediator* mediator =
            Project().GetOpenProject()->AddNode(Tree().GetRootItem(), CViewTree::kLast, kind);
        EXPECT_NE(mediator, nullptr) << kind;
        return *mediator;
    }
    // Opens the node's view as the View command does and answers its frame.
    template <typename Frame> Frame* Open(QNodeMediator& mediator, QFrameClass frameClass) {
        // OpenView reports through `created` whether it built a frame, and Open ignores that. The
        // flush lets the frame's queued set-up run before the lookup. The dynamic_cast gives null
        // when the frame is missing or of another type, and each caller asserts on that.
        bool created = false;
        mediator.OpenView(mediator.GetKind(), created, true);
        testing::FlushEvents();
        return dynamic_cast<Frame*>(mediator.GetFrame(frameClass));
    }
    // Delivers deferred deletes explicitly between two flushes. Windows queued for deletion are
    // then really destroyed, and whatever their destruction posts is handled before the test
    // checks its QPointers.
    static void Settle() {
        testing::FlushEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        testing::FlushEvents();
    }

    // Holds one entry per drop-target hook call, oldest first. Tests read back() for the latest
    // move and clear() it to count from a known point.
    std::vector<std::pair<QWidget*, QNodeMediator*>> m_drops;
};

// Describes one single-view node kind and everything its frame must show. An empty tabs list means
// the view shows no captions on the chosen strip and is expected to take no drop.
struct KindRow {
    uint16_t kind;
    QFrameClass frameClass;
    const char* title;
    uint16_t icon;
    QSize size;
    QSize minimum; // invalid: none
    std::vector<std::string> tabs;
    bool spectral; // the one view is a spectral view
};

// For every single-view kind and every spectral/spatial kind, opens a fresh node's view and checks
// its window, icon, geometry, minimum, panes and tab captions. A second OpenView on the same node
// must hand back the same frame.
TEST_F(ViewFramesTest, EveryKindOpensItsFrameWithTitleIconSizeAndTabs) {
    const std::vector<std::string> none;
    const std::vector<KindRow> rows = {
        {2003, QFrameClass::Spectral, "Spectral View", 438, {750, 420}, {420, 280}, none, true},
        {2004, QFrameClass::Spatial, "Spatial View", 439, {600, 550}, {420, 320}, none, false},
        {2010,
         QFrameClass::SpectralComparison,
         "Spectral Comparison View",
         462,
         {750, 440},
         {},
         {"Test View", "Reference View", "Comparison View"},
         true},
        {2011,
         QFrameClass::SpatialComparison,
         "Spatial Comparison View",
         464,
         {600, 570},
         {},
         {"Test View", "Reference View", "Comparison View"},
         false},
        {2012,
         QFrameClass::SpectralOverlay,
         "Spectral Overlay View",
         463,
         {750, 440},
         {},
         {"Test View", "Reference View", "Overlay View"},
         true},
        {2014, QFrameClass::Scripting, "Spectral/Spatial Scripting View", 465, {750, 420}, {}, none, true},
        {2030,
         QFrameClass::BlindSpotReduction,
         "BlindSpot Reduction View",
         461,
         {600, 570},
         {},
         {"Upper Scan View", "Lower Scan View", "Blind Spot Reduction View"},
         false},
    };
    // Nodes accumulate in one project across the rows, so each frame is reached through its own
    // mediator and never by position in the MDI area.
    for (const KindRow& row : rows) {
        QNodeMediator& mediator = AddNode(row.kind);
        auto* frame = Open<CViewFrame>(mediator, row.frameClass);
        ASSERT_NE(frame, nullptr) << row.kind;
        ASSERT_TRUE(frame->HasWindow());
        QMdiSubWindow& window = *frame->GetWindow();
        EXPECT_EQ(window.mdiArea(), m_project->GetView()->GetFrameArea());
        EXPECT_TRUE(window.isVisible()) << row.kind;
        EXPECT_EQ(window.windowTitle().toStdString(), row.title);
        EXPECT_EQ(frame->GetIconResource(), row.icon);
        EXPECT_FALSE(window.windowIcon().isNull()) << row.kind;
        // Every frame opens at (50, 50) with its row's size. For example, the "Spectral View" row
        // expects QRect(50, 50, 750, 420).
        EXPECT_EQ(window.geometry(), QRect(QPoint(50, 50), row.size)) << row.kind;
        EXPECT_EQ(frame->GetMinimumSize(), row.minimum);
        // A row with an invalid minimum expects the window to keep the 0×0 minimum it has when
        // nothing is set.
        EXPECT_EQ(window.minimumSize(), row.minimum.isValid() ? row.minimum : QSize(0, 0)) << row.kind;
        EXPECT_TRUE(window.windowFlags() & Qt::WindowMinMaxButtonsHint);
        EXPECT_TRUE(window.windowFlags() & Qt::WindowSystemMenuHint);
        if (row.spectral) {
            auto* view = dynamic_cast<CSpectralView*>(mediator.GetSpectralView());
            ASSERT_NE(view, nullptr) << row.kind;
            EXPECT_EQ(window.widget(), view);
            EXPECT_EQ(mediator.GetSpatialView(), nullptr);
            // The strip read depends on the kind. The row with kind 2012 reads the Overlay strip,
            // 2010 reads the Comparison strip, and the other spectral rows (2003, 2014) read the
            // Composite strip, where they expect no captions.
            const CTabCtrlEx* tabs =
                view->GetTabStrip(row.kind == 2012   ? CSpectralView::TabStrip::Overlay
                                  : row.kind == 2010 ? CSpectralView::TabStrip::Comparison
                                                     : CSpectralView::TabStrip::Composite);
            EXPECT_EQ(Captions(tabs), row.tabs) << row.kind;
        } else {
            auto* view = dynamic_cast<CSpatialView*>(mediator.GetSpatialView());
            ASSERT_NE(view, nullptr) << row.kind;
            EXPECT_EQ(window.widget(), view);
            EXPECT_EQ(view->GetNodeKind(), row.kind);
            // A Spatial node's frame shows multi-level scans at sub-cell precision.
            if (row.kind == kTypeSpatialScanNode) {
                EXPECT_NE(dynamic_cast<CSpatialViewZeltp*>(view), nullptr);
            }
            // The same choice for spatial rows. Kind 2030 reads the BlindSpot strip, 2011 reads
            // the Comparison strip, and 2004 reads the SpectralSpatial strip, where it expects no
            // captions.
            const CTabCtrlEx* tabs =
                view->GetTabStrip(row.kind == 2030   ? CSpatialView::TabStrip::BlindSpot
                                  : row.kind == 2011 ? CSpatialView::TabStrip::Comparison
                                                     : CSpatialView::TabStrip::SpectralSpatial);
            EXPECT_EQ(Captions(tabs), row.tabs) << row.kind;
            // The frame set the node's overlay value while wiring its view.
            ASSERT_NE(mediator.GetOverlayOptions(), nullptr);
            // Every spatial row in the table expects the same overlay picture value of 50 once its
            // frame is open.
            EXPECT_EQ(mediator.GetOverlayOptions()->m_pictureInt, 50);
        }
        // The drop target moved onto the views whose tabs take a scan, and only onto those.
        const bool drops = !row.tabs.empty();
        // Only back() is checked. A row whose tabs are empty passes as long as the latest recorded
        // move belongs to some earlier node or none was recorded.
        EXPECT_EQ(!m_drops.empty() && m_drops.back().second == &mediator, drops) << row.kind;
        // Opened again: raised, not made again.
        bool created = true;
        mediator.OpenView(row.kind, created, true);
        EXPECT_FALSE(created);
        EXPECT_EQ(mediator.GetFrame(row.frameClass), frame);
    }

    // The spectral/spatial kinds: maximised, both panes told 2005 (2033 for a user composite), the
    // hand-held probe's own icon.
    struct SplitRow {
        uint16_t kind;
        uint16_t icon;
        uint16_t paneKind;
    };
    // All three kinds open the same frame class and title. Per row, only the icon and the kind
    // handed to both panes differ.
    for (const SplitRow& row :
         {SplitRow{2005, 440, 2005}, SplitRow{2029, 441, 2005}, SplitRow{2033, 440, 2033}}) {
        QNodeMediator& mediator = AddNode(row.kind);
        auto* frame = Open<CSpectralSpatialViewFrame>(mediator, QFrameClass::SpectralSpatial);
        ASSERT_NE(frame, nullptr) << row.kind;
        QMdiSubWindow& window = *frame->GetWindow();
        EXPECT_EQ(window.windowTitle().toStdString(), "SpectralSpatial View");
        EXPECT_EQ(frame->GetIconResource(), row.icon);
        EXPECT_TRUE(window.isMaximized()) << row.kind;
        // All three rows expect the same 520×340 minimum, whatever the kind.
        EXPECT_EQ(window.minimumSize(), QSize(520, 340));
        EXPECT_EQ(frame->GetNodeKind(), row.paneKind);
        EXPECT_EQ(frame->GetSpatialPane()->GetNodeKind(), row.paneKind);
        EXPECT_NE(dynamic_cast<CSpatialViewZeltp*>(frame->GetSpatialPane()), nullptr);
        EXPECT_EQ(mediator.GetSpectralView(), frame->GetSpectralPane());
        EXPECT_EQ(mediator.GetSpatialView(), frame->GetSpatialPane());
        // The spectral pane is the splitter's first widget and the spatial pane its second. The
        // splitter test below relies on widget(0) being the half it measures.
        EXPECT_EQ(frame->GetSplitter()->widget(0), frame->GetSpectralPane());
        EXPECT_EQ(frame->GetSplitter()->widget(1), frame->GetSpatialPane());
        EXPECT_EQ(Captions(frame->GetSpectralPane()->GetTabStrip(CSpectralView::TabStrip::Composite)),
                  (std::vector<std::string>{"Full Composite View", "Full/User Composite View",
                                            "User Composite View"}));
        EXPECT_EQ(Captions(frame->GetSpatialPane()->GetTabStrip(CSpatialView::TabStrip::SpectralSpatial)),
                  (std::vector<std::string>{"Full Composite View", "User Composite View"}));
        // Without scans the spatial pane draws its no-data screen.
        EXPECT_TRUE(testing::ProcessEventsUntil([&] {
            return !frame->GetSpatialPane()->GetDrawnTexts().empty();
        })) << row.kind;
    }
}

// Clearing the static maker leaves the factory with no way to build frames. OpenView then answers
// null, reports nothing created, and the MDI area gets no sub-window.
TEST_F(ViewFramesTest, WithoutAMakerTheFactoryMakesNothing) {
    CFormViewFactory::SetFrameMaker({});
    QNodeMediator& mediator = AddNode(kTypeSpectralScanNode);
    bool created = true;
    EXPECT_EQ(mediator.OpenView(kTypeSpectralScanNode, created, true), nullptr);
    EXPECT_FALSE(created);
    EXPECT_EQ(mediator.GetFrame(QFrameClass::Spectral), nullptr);
    EXPECT_TRUE(m_project->GetView()->GetFrameArea()->subWindowList().isEmpty());
}

// Opens a spectral/spatial frame and checks that its splitter gives the left pane half the width,
// maximised and at several normal sizes. A bar dragged aside must survive minimising and be
// rebalanced only by the next real resize.
TEST_F(ViewFramesTest, TheSplitterKeepsHalfTheWidthUnlessMinimised) {
    QNodeMediator& mediator = AddNode(kTypeSpectralSpatialScanNode);
    auto* frame = Open<CSpectralSpatialViewFrame>(mediator, QFrameClass::SpectralSpatial);
    ASSERT_NE(frame, nullptr);
    QMdiSubWindow& window = *frame->GetWindow();
    CUsefulSplitterWnd& splitter = *frame->GetSplitter();
    auto check = [&](const char* when) {
        const int client = splitter.width();
        // The left pane gets the splitter's width times 0.5, truncated. A 919 px splitter gives
        // 459.5, which becomes 459.
        EXPECT_EQ(splitter.widget(0)->width(), static_cast<int>(static_cast<float>(client) * 0.5F)) << when;
        // The handle and the right pane take the rest, so the right pane absorbs the odd pixel:
        // 459 + handle + right = 919.
        EXPECT_EQ(splitter.widget(0)->width() + splitter.handleWidth() + splitter.widget(1)->width(), client)
            << when;
    };
    check("maximised");
    window.showNormal();
    // The sizes include odd widths so truncation matters, and 523×341 sits just above the 520×340
    // minimum.
    for (const QSize size : {QSize(920, 450), QSize(1001, 600), QSize(523, 341)}) {
        window.resize(size);
        testing::FlushEvents();
        check("resized");
    }
    // The bar dragged aside stays aside until the next size change.
    splitter.setSizes({100, splitter.width() - 100 - splitter.handleWidth()});
    const QList<int> dragged = splitter.sizes();
    // Minimising changes the window's state without a new normal size, and the dragged sizes must
    // come through it unchanged.
    window.showMinimized();
    testing::FlushEvents();
    EXPECT_EQ(splitter.sizes(), dragged);
    window.showNormal();
    testing::FlushEvents();
    // Only after a real resize on the restored window does the half split come back.
    window.resize(800, 500);
    testing::FlushEvents();
    check("restored");
}

// Opens a spectral, a spatial and a spectral/spatial frame. Repeated relayouts must leave every
// window exactly where it was, and one relayout message must move only the first two.
TEST_F(ViewFramesTest, TheNudgeMovesTheSpectralAndSpatialFramesAndRelayoutLeavesEveryFrameWhereItWas) {
    QNodeMediator& spectral = AddNode(kTypeSpectralScanNode);
    QNodeMediator& spatial = AddNode(kTypeSpatialScanNode);
    QNodeMediator& split = AddNode(kTypeSpectralSpatialScanNode);
    auto* spectralFrame = Open<CViewFrame>(spectral, QFrameClass::Spectral);
    auto* spatialFrame = Open<CViewFrame>(spatial, QFrameClass::Spatial);
    auto* splitFrame = Open<CViewFrame>(split, QFrameClass::SpectralSpatial);
    ASSERT_TRUE(spectralFrame != nullptr && spatialFrame != nullptr && splitFrame != nullptr);
    // The split frame opens maximised. Restoring and moving it gives it a normal geometry that a
    // nudge could change, so its unchanged rect at the end means something.
    splitFrame->GetWindow()->showNormal();
    splitFrame->GetWindow()->move(70, 80);
    testing::FlushEvents();
    const std::vector<CViewFrame*> frames{spectralFrame, spatialFrame, splitFrame};
    std::vector<QRect> before;
    for (CViewFrame* frame : frames) {
        before.push_back(frame->GetWindow()->geometry());
    }
    // Any drift from a relayout would build up over three rounds, so equal geometry afterwards
    // shows that relayout moves nothing.
    for (int round = 0; round < 3; ++round) {
        for (QNodeMediator* mediator : {&spectral, &spatial, &split}) {
            mediator->RelayoutViews();
        }
        testing::FlushEvents();
    }
    for (size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(frames[i]->GetWindow()->geometry(), before[i]) << i;
    }
    // One nudge of (-1, 5): the offsets are signed, the size is kept.
    for (CViewFrame* frame : frames) {
        // Every frame gets the same relayout message. The checks below show that the spectral and
        // spatial frames move by it while the spectral/spatial frame stays put.
        frame->GetMessageTarget().Post(NodeMessage::kRelayoutFrame, NodeMessage::kMinusOne, 5);
    }
    testing::FlushEvents();
    // translated keeps the size, so a window at (50, 50) is expected at (49, 55) with the same
    // width and height.
    EXPECT_EQ(spectralFrame->GetWindow()->geometry(), before[0].translated(-1, 5));
    EXPECT_EQ(spatialFrame->GetWindow()->geometry(), before[1].translated(-1, 5));
    EXPECT_EQ(splitFrame->GetWindow()->geometry(), before[2]);
}

TEST_F(ViewFramesTest, ACaptionClickSelectsTheFramesNodeOnceAndRaisesIt) {
    QNodeMediator& first = AddNode(kTypeSpectralScanNode);
    QNodeMediator& second = AddNode(kTypeSpectralComparisonNode);
    // The first node holds one spectral scan, so once the list follows this node it must show
    // exactly one row.
    ASSERT_TRUE(first.AddSpectralScanData(test::MirtSpectrum(1, {400, 600, 500}), true, false));
    auto* firstFrame = Open<CViewFrame>(first, QFrameClass::Spectral);
    auto* secondFrame = Open<CViewFrame>(second, QFrameClass::SpectralComparison);
    ASSERT_TRUE(firstFrame != nullptr && secondFrame != nullptr);
    CTreeItem* firstItem = Tree().GetRecords().FindByMediator(&first);
    CTreeItem* secondItem = Tree().GetRecords().FindByMediator(&second);
    // Side by side: a press reaches the window under it.
    secondFrame->GetWindow()->move(200, 520);
    // Selecting the root and clearing the drops gives both the selection and the drop count a
    // known start.
    Tree().SelectTreeNode(Tree().GetRootItem());
    m_drops.clear();

    auto clickCaption = [](CViewFrame& frame) {
        QMdiSubWindow& window = *frame.GetWindow();
        // The point lies halfway across the window and halfway down the band above the client
        // widget, in the title bar. A client starting at y = 30 gives y = 15.
        const QPoint caption(window.width() / 2, window.widget()->geometry().top() / 2);
        testing::SendMouse(window, QEvent::MouseButtonPress, caption, Qt::LeftButton, Qt::LeftButton);
        testing::SendMouse(window, QEvent::MouseButtonRelease, caption, Qt::LeftButton, Qt::NoButton);
        testing::FlushEvents();
    };
    // The first frame's row in the kind table has no tabs, so clicking its caption must record no
    // drop.
    clickCaption(*firstFrame);
    EXPECT_EQ(Tree().GetSelectedTreeNode(), firstItem);
    EXPECT_EQ(Tree().GetCurrentNode(), &first);
    EXPECT_EQ(List().GetOwner(), &first);
    EXPECT_EQ(List().GetRowCount(), 1);
    EXPECT_EQ(m_project->GetView()->GetFrameArea()->activeSubWindow(), firstFrame->GetWindow());
    EXPECT_TRUE(m_drops.empty());

    clickCaption(*secondFrame);
    EXPECT_EQ(Tree().GetSelectedTreeNode(), secondItem);
    EXPECT_EQ(List().GetOwner(), &second);
    EXPECT_EQ(m_project->GetView()->GetFrameArea()->activeSubWindow(), secondFrame->GetWindow());
    // Exactly one drop is recorded by the second caption click: the comparison frame's client
    // widget with the second node.
    ASSERT_EQ(m_drops.size(), 1U);
    EXPECT_EQ(m_drops.back(),
              std::make_pair(static_cast<QWidget*>(secondFrame->GetWindow()->widget()), &second));

    // The same frame again: the tree already follows its node and is left as the user set it.
    Tree().SelectTreeNode(firstItem);
    clickCaption(*secondFrame);
    EXPECT_EQ(Tree().GetSelectedTreeNode(), firstItem);
    // A press inside the client is no caption click.
    QMdiSubWindow& secondWindow = *secondFrame->GetWindow();
    const QPoint inside = secondWindow.widget()->geometry().center();
    testing::SendMouse(secondWindow, QEvent::MouseButtonPress, inside, Qt::LeftButton, Qt::LeftButton);
    testing::SendMouse(secondWindow, QEvent::MouseButtonRelease, inside, Qt::LeftButton, Qt::NoButton);
    testing::FlushEvents();
    // Across the repeated caption click and the press inside the client, exactly one more
    // drop-target move is recorded.
    EXPECT_EQ(m_drops.size(), 2U);
}

// A click on a node in the tree brings its open view up and leaves the keyboard in the tree: Down
// moves the selection on at once.
TEST_F(ViewFramesTest, AClickOnANodeBringsItsViewUpAndTheKeysStayInTheTree) {
    QNodeMediator& first = AddNode(kTypeSpectralScanNode);
    QNodeMediator& second = AddNode(kTypeSpectralScanNode);
    ASSERT_TRUE(first.AddSpectralScanData(test::MirtSpectrum(1, {400, 600, 500}), true, false));
    auto* firstFrame = Open<CViewFrame>(first, QFrameClass::Spectral);
    auto* secondFrame = Open<CViewFrame>(second, QFrameClass::Spectral);
    ASSERT_TRUE(firstFrame != nullptr && secondFrame != nullptr);
    // The area has to be the active window for the tree's focus and the key press to land. The
    // test waits until the window system reports it active.
    m_area.activateWindow();
    ASSERT_TRUE(testing::ProcessEventsUntil([this] { return m_area.isActiveWindow(); }));
    CTreeItem* firstItem = Tree().GetRecords().FindByMediator(&first);
    CTreeItem* secondItem = Tree().GetRecords().FindByMediator(&second);
    Tree().setFocus(Qt::MouseFocusReason);
    // The click goes to the centre of the first node's row, in viewport coordinates, as a user's
    // click would.
    QTest::mouseClick(Tree().viewport(), Qt::LeftButton, {},
                      Tree().visualItemRect(firstItem->m_item).center());
    testing::FlushEvents();
    EXPECT_EQ(m_project->GetView()->GetFrameArea()->activeSubWindow(), firstFrame->GetWindow());
    // On failure, the message names the class of whatever widget holds the focus, or "nothing".
    EXPECT_TRUE(Tree().hasFocus()) << (QApplication::focusWidget() != nullptr
                                           ? QApplication::focusWidget()->metaObject()->className()
                                           : "nothing");
    // The key goes to the focus widget, as a real key press would, so this check also fails if
    // focus has moved away from the tree.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    testing::FlushEvents();
    EXPECT_EQ(Tree().GetSelectedTreeNode(), secondItem);
    // Moving the selection with Down must also activate the newly selected node's frame.
    EXPECT_EQ(m_project->GetView()->GetFrameArea()->activeSubWindow(), secondFrame->GetWindow());
    EXPECT_TRUE(Tree().hasFocus());
}

// Closing a spectral frame must reset the node's displayed scan, the tree's current node and any
// drag over the tree. The node's next View command must then build a fresh frame, and a
// spectral/spatial frame must reset its node in the same way.
TEST_F(ViewFramesTest, ClosingAFrameResetsTheNodeAndTheTreeAndTheNextViewBuildsANewFrame) {
    QNodeMediator& node = AddNode(kTypeSpectralScanNode);
    QNodeMediator& other = AddNode(kTypeSpatialScanNode);
    ASSERT_TRUE(node.AddSpectralScanData(test::MirtSpectrum(1, {400, 600, 500}), true, false));
    auto* frame = Open<CViewFrame>(node, QFrameClass::Spectral);
    ASSERT_NE(frame, nullptr);
    // Showing scan 1 first makes the later reset to -1 visible.
    node.ShowSpectralScanData(1);
    EXPECT_EQ(node.GetDisplayedSpectralScanID(), 1);
    // The old view is kept to check after the close that it reports having no window.
    QSpectralViewInterface* oldView = node.GetSpectralView();
    CTreeItem* otherItem = Tree().GetRecords().FindByMediator(&other);
    // A node drag runs over the tree with the node's item as its target.
    CTreeItem* nodeItem = Tree().GetRecords().FindByMediator(&node);
    QWidget& port = *Tree().viewport();
    // A press on the other item and a move onto the node's item start a drag with the node's item
    // highlighted as the drop target.
    testing::SendMouse(port, QEvent::MouseButtonPress, Tree().visualItemRect(otherItem->m_item).center(),
                       Qt::LeftButton, Qt::LeftButton);
    testing::SendMouse(port, QEvent::MouseMove, Tree().visualItemRect(nodeItem->m_item).center(),
                       Qt::NoButton, Qt::LeftButton);
    ASSERT_EQ(Tree().GetDropHighlightRecord(), nodeItem);
    // The node is made current while another item is selected. The close can then be seen to clear
    // the current node while the list keeps the selected item's node.
    Tree().SetCurrentNode(&node);
    Tree().SelectTreeNode(otherItem);

    QPointer<QMdiSubWindow> window = frame->GetWindow();
    // The effects of the close are checked straight away. The window itself goes only after Settle
    // delivers the deferred deletes.
    window->close();
    EXPECT_EQ(Tree().GetDropHighlightRecord(), nullptr);
    // Escape ends the drag started above.
    QTest::keyClick(&Tree(), Qt::Key_Escape);
    EXPECT_FALSE(Tree().IsDragging());
    EXPECT_FALSE(frame->HasWindow());
    EXPECT_FALSE(oldView->HasWindow());
    EXPECT_EQ(node.GetDisplayedSpectralScanID(), -1);
    EXPECT_EQ(Tree().GetCurrentNode(), nullptr);
    EXPECT_EQ(List().GetOwner(), &other);
    Settle();
    // The QPointer turns null once the sub-window is destroyed.
    EXPECT_EQ(window, nullptr);
    // The mediator's view pointer still answers until the next frame replaces it.
    node.RefreshSpectralView();
    node.RelayoutViews();
    Settle();

    bool created = false;
    node.OpenView(kTypeSpectralScanNode, created, true);
    EXPECT_TRUE(created);
    auto* again = dynamic_cast<CViewFrame*>(node.GetFrame(QFrameClass::Spectral));
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->HasWindow());
    EXPECT_NE(node.GetSpectralView(), nullptr);
    EXPECT_TRUE(node.GetSpectralView()->HasWindow());

    // The close message of the mediator closes the same way.
    again->GetMessageTarget().Post(NodeMessage::kClose);
    testing::FlushEvents();
    EXPECT_FALSE(again->HasWindow());

    // A spectral/spatial frame resets the node's displayed scan too; its panes answer as gone.
    QNodeMediator& split = AddNode(kTypeSpectralSpatialScanNode);
    // Two cells of scan 1 are added. No OpenView call is made for this node, so the frame found
    // below exists only because adding and showing the data opened it.
    for (uint32_t cell = 1; cell <= 2; ++cell) {
        ASSERT_TRUE(split.AddSpectralSpatialScanData(
            test::SpectralSpatialCell(1, cell, 2, 0, static_cast<uint16_t>(cell), {100, 200, 300}), true));
    }
    ASSERT_TRUE(testing::ProcessEventsUntil([&] { return split.GetDisplayedSpectralSpatialScanID() == 1; }));
    auto* splitFrame = dynamic_cast<CViewFrame*>(split.GetFrame(QFrameClass::SpectralSpatial));
    ASSERT_NE(splitFrame, nullptr);
    splitFrame->GetWindow()->close();
    EXPECT_EQ(split.GetDisplayedSpectralSpatialScanID(), -1);
    EXPECT_FALSE(split.GetSpectralView()->HasWindow());
    EXPECT_FALSE(split.GetSpatialView()->HasWindow());
    Settle();
    // Refresh and relayout run after the frame is destroyed, as they did for the spectral node
    // above.
    split.RefreshSpatialView();
    split.RelayoutViews();
    Settle();
}

// Deleting a node must destroy its frame at once and clear the current node. Closing the project
// window must then destroy every remaining frame.
TEST_F(ViewFramesTest, FramesGoWithTheirNodeAndWithTheClosingProjectLeavingTheTreeAlone) {
    QNodeMediator& deleted = AddNode(kTypeSpectralSpatialScanNode);
    QNodeMediator& kept = AddNode(kTypeSpectralComparisonNode);
    auto* splitFrame = Open<CViewFrame>(deleted, QFrameClass::SpectralSpatial);
    ASSERT_NE(splitFrame, nullptr);
    QPointer<QMdiSubWindow> splitWindow = splitFrame->GetWindow();
    Tree().SelectTreeNode(Tree().GetRecords().FindByMediator(&deleted));
    Tree().SetCurrentNode(&deleted);
    // The check comes straight after the delete, without Settle, so the deleted node's frame must
    // be gone synchronously.
    ASSERT_TRUE(Tree().DeleteSelectedNode());
    EXPECT_EQ(splitWindow, nullptr);
    EXPECT_EQ(Tree().GetCurrentNode(), nullptr);

    // Three more kinds plus the kept node are opened, giving four sub-windows because the deleted
    // node's frame is already gone.
    for (uint16_t kind : {kTypeSpectralScanNode, kTypeSpatialScanNode, kTypeBlindSpotReductionNode}) {
        QNodeMediator& mediator = AddNode(kind);
        bool created = false;
        mediator.OpenView(kind, created, true);
    }
    Open<CViewFrame>(kept, QFrameClass::SpectralComparison);
    // The windows are held through QPointers so that their destruction with the project can be
    // observed.
    QList<QPointer<QMdiSubWindow>> windows;
    for (QMdiSubWindow* window : m_project->GetView()->GetFrameArea()->subWindowList()) {
        windows.append(window);
    }
    EXPECT_EQ(windows.size(), 4);
    CTreeItem* selected = Tree().GetRecords().FindByMediator(&kept);
    Tree().SelectTreeNode(selected);
    Tree().SetCurrentNode(nullptr);
    // The list is emptied and left ownerless before the close. The test then checks only that
    // every frame window is destroyed along with the project.
    List().Clear();
    List().SetOwner(nullptr);

    // The project goes with its window: its frames go without refilling the list.
    QPointer<QWidget> projectWindow = m_project->parentWidget();
    projectWindow->close();
    // Deferred deletes are delivered on every poll so that the closed project window can actually
    // be destroyed and its QPointer turn null.
    EXPECT_TRUE(testing::ProcessEventsUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return projectWindow == nullptr;
    }));
    for (const QPointer<QMdiSubWindow>& window : windows) {
        EXPECT_EQ(window, nullptr);
    }
}

// Each kind's frame is resized below every minimum in the table. Frames that have a minimum must
// stop exactly at it, and the others must take the size as given.
TEST_F(ViewFramesTest, SpectralAndSpatialFramesKeepTheirMinimumTheOthersHaveNone) {
    struct Row {
        uint16_t kind;
        QFrameClass frameClass;
        QSize minimum;
    };
    for (const Row& row :
         {Row{2003, QFrameClass::Spectral, {420, 280}}, Row{2004, QFrameClass::Spatial, {420, 320}},
          Row{2010, QFrameClass::SpectralComparison, {}}, Row{2011, QFrameClass::SpatialComparison, {}},
          Row{2012, QFrameClass::SpectralOverlay, {}}, Row{2014, QFrameClass::Scripting, {}},
          Row{2030, QFrameClass::BlindSpotReduction, {}}}) {
        QNodeMediator& mediator = AddNode(row.kind);
        auto* frame = Open<CViewFrame>(mediator, row.frameClass);
        ASSERT_NE(frame, nullptr);
        QMdiSubWindow& window = *frame->GetWindow();
        // 150×100 is smaller than both minimums, so the spectral frame ends at 420×280, the
        // spatial frame at 420×320, and every other frame at 150×100.
        window.resize(150, 100);
        testing::FlushEvents();
        if (row.minimum.isValid()) {
            EXPECT_EQ(window.size(), row.minimum) << row.kind;
        } else {
            EXPECT_EQ(window.size(), QSize(150, 100)) << row.kind;
        }
    }
}

// Controls added to a spectral frame after it opens get the frame's label brush if they are
// labels, while buttons and labels in other frames keep the application palette.
TEST_F(ViewFramesTest, TheSpectralFramesLabelsTakeItsBrushOtherControlsKeepTheSystemColours) {
    QNodeMediator& spectral = AddNode(kTypeSpectralScanNode);
    QNodeMediator& spatial = AddNode(kTypeSpatialScanNode);
    auto* frame = Open<CSpectralViewFrame>(spectral, QFrameClass::Spectral);
    auto* spatialFrame = Open<CViewFrame>(spatial, QFrameClass::Spatial);
    ASSERT_TRUE(frame != nullptr && spatialFrame != nullptr);
    // Controls placed in the frame after it was made, one level down as an option panel holds them.
    auto* panel = new QWidget(frame->GetWindow());
    panel->setGeometry(10, 100, 200, 60);
    panel->raise();
    auto* label = new QLabel(QStringLiteral("Span"), panel);
    label->setGeometry(0, 0, 80, 24);
    auto* button = new QPushButton(QStringLiteral("Apply"), panel);
    button->setGeometry(100, 0, 80, 24);
    auto* spatialLabel = new QLabel(QStringLiteral("Level"), spatialFrame->GetWindow()->widget());
    spatialLabel->setGeometry(10, 100, 80, 24);
    panel->show();
    spatialLabel->show();
    testing::FlushEvents();

    // This is the fill colour the spectral frame is expected to give its labels.
    const QColor brush(0xD8, 0xD8, 0xFF);
    EXPECT_TRUE(label->autoFillBackground());
    EXPECT_EQ(label->palette().color(QPalette::Window), brush);
    // The pixel at (78, 2) lies near the right edge of the label's 80×24 rect, away from its text.
    // This shows that the fill covers the whole label.
    EXPECT_EQ(testing::PixelAt(testing::Grab(*label), 78, 2), brush);
    // The button keeps the application palette's button colour and draws no filled background of
    // its own.
    EXPECT_EQ(button->palette().color(QPalette::Button),
              QApplication::palette(button).color(QPalette::Button));
    EXPECT_FALSE(button->autoFillBackground());
    // A label placed in the spatial frame does not take the spectral frame's brush.
    EXPECT_NE(spatialLabel->palette().color(QPalette::Window), brush);
}

} // namespace
} // namespace orv
