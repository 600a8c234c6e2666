/*
 * Tests CSpatialView through the SpatialViewTest fixture: messages are posted to the view's
 * message target, the test thread is pumped, and the view's counters, flags, geometry and mediator
 * state are read back. Prepare builds a node with scans through the mediator, shows the first scan
 * and pumps. It then clears the last invalidation, so each test starts from a view that is already
 * drawn. Most tests record a count before the action and compare it afterwards. The cases cover
 * display modes, cut-off changes, redraw queueing, child layout, cell selection, start values,
 * scan-list selection, linked spectral reloads, overlay lookup and pixel sizes.
 */
#include "core/TypeIds.h"
#include "project/overlays/COverlayControl.h"
#include "project/overlays/QOverlayControlList.h"
#include "project/windowinterfaces/NodeMessages.h"
#include "scandata/display/CSpatialScanData.h"
#include "scandata/display/CSpectralSpatialScanData.h"
#include "tests/views/support/SpatialViewFixture.h"
#include "views/spectral/CSpectralSSView.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orv::test {
namespace {

using Invalidation = CSpatialView::Invalidation;

// Adds Prepare to the fixture, so each test can rebuild a view of any node kind with a known
// number of scans.
class SpatialViewMessages : public SpatialViewTest {
protected:
    // A node of the kind holding `scans` scans of its own kind, the first shown.
    CSpatialView& Prepare(uint16_t kind, int scans) {
        // Open creates the node, its mediator and its view; from here on View() returns that new
        // view, so any reference taken from an earlier Prepare refers to the old one.
        Open(kind);
        // Scan ids start at 1, so ShowScanData(1) below always names a scan that was added.
        for (int id = 1; id <= scans; ++id) {
            if (kind == kTypeSpatialScanNode) {
                // A 3 x 4 grid needs 3 * 4 = 12 samples, all set to 100.
                EXPECT_TRUE(mediator->AddSpatialScanData(SpatialGrid(id, 3, 4, std::vector<int16_t>(12, 100)),
                                                         false, false));
            } else if (kind == kTypeSpectralSpatialScanNode || kind == kTypeHandHeldProbeScanNode) {
                // Each spectral/spatial or hand-held scan gets two cells with the same three
                // values; only the mediator call that adds them differs.
                for (uint32_t cell = 1; cell <= 2; ++cell) {
                    QCellAddition addition =
                        SpectralSpatialCell(id, cell, 2, 0, static_cast<uint16_t>(cell), {100, 200, 300});
                    if (kind == kTypeSpectralSpatialScanNode) {
                        EXPECT_TRUE(mediator->AddSpectralSpatialScanData(addition, false));
                    } else {
                        EXPECT_TRUE(mediator->AddHandHeldProbeScanData(addition, false));
                    }
                }
            }
        }
        // Kinds prepared with zero scans (comparison, blind spot, user composite) show nothing.
        if (scans > 0) {
            mediator->ShowScanData(1);
        }
        // The add and show calls post messages; pumping runs them here, so their invalidation is
        // cleared below rather than seen by the test.
        Pump();
        View().ClearLastInvalidation();
        return View();
    }
};

// Table-driven: each row posts one message to a freshly prepared node and checks the mode, the
// queued or drawn redraws, the rebuild flag, the invalidated area and the list's visibility.
TEST_F(SpatialViewMessages, EachMessageSetsModeFlagsAndWhatIsRedrawn) {
    struct Row {
        const char* name;
        uint16_t kind;
        int scans;
        uint32_t message;
        // wParam and lParam are posted as given; rows named "cut-off redraw" pass lParam 1 and
        // expect no rebuild and one queued redraw.
        uint64_t wParam;
        int64_t lParam;
        // Display mode expected after the message: by the rows, 1 spatial, 2 spectral/spatial, 3
        // hand-held, 4 comparison, 5 blind spot, 8 linked.
        int32_t mode;
        // True when the message must leave a rebuild pending or must already have built the map.
        bool rebuild;
        // None means the invalidated area is not checked.
        Invalidation invalidation;
        int queued; // -1: only the paints of a whole-view repaint, which mode 2 queues
        // 1 when the frequency list must be visible; it is also the tab index expected on the
        // chooser.
        int32_t listShown;
    };
    // A node with one scan is invalidated whole, while a second scan only invalidates the map
    // rectangle, e.g. "spatial, one scan" gives WholeView and "spatial, two scans" gives MapRect.
    const Row rows[] = {
        {"spatial, one scan", 2004, 1, NodeMessage::kShowSpatialScan, 0, 0, 1, true, Invalidation::WholeView,
         0, 0},
        {"spatial, two scans", 2004, 2, NodeMessage::kShowSpatialScan, 0, 0, 1, true, Invalidation::MapRect,
         0, 0},
        {"spatial, cut-off redraw", 2004, 1, NodeMessage::kShowSpatialScan, 0, 1, 1, false,
         Invalidation::None, 1, 0},
        {"spectral/spatial", 2005, 1, NodeMessage::kShowSpectralSpatialScan, 1, 0, 2, true,
         Invalidation::WholeView, -1, 0},
        {"spectral/spatial, two scans", 2005, 2, NodeMessage::kShowSpectralSpatialScan, 1, 0, 2, true,
         Invalidation::MapRect, 0, 0},
        {"spectral/spatial, live scan", 2005, 2, NodeMessage::kShowSpectralSpatialScan, 2, 1, 2, true,
         Invalidation::MapRect, 0, 0},
        {"spectral/spatial, cut-off redraw", 2005, 1, NodeMessage::kShowSpectralSpatialScan, 0, 1, 2, false,
         Invalidation::None, 1, 0},
        {"hand-held", 2029, 2, NodeMessage::kShowHandHeldScan, 1, 0, 3, true, Invalidation::WholeView, 0, 0},
        {"refresh of a spatial node", 2004, 1, NodeMessage::kRefreshSpatial, 0, 0, 1, true,
         Invalidation::WholeView, 0, 0},
        {"refresh keeps a spectral/spatial mode", 2005, 1, NodeMessage::kRefreshSpatial, 0, 1, 2, true,
         Invalidation::WholeView, -1, 0},
        {"refresh of a comparison", 2011, 0, NodeMessage::kRefreshSpatial, 0, 1, 4, true,
         Invalidation::WholeView, 0, 0},
        {"refresh of a blind-spot node", 2030, 0, NodeMessage::kRefreshSpatial, 0, 2, 5, true,
         Invalidation::WholeView, 0, 0},
        {"reshow spectral/spatial", 2005, 1, NodeMessage::kRefreshSpectralSpatial, 0, 0, 2, true,
         Invalidation::WholeView, 0, 0},
        {"reshow hand-held", 2029, 1, NodeMessage::kRefreshHandHeld, 0, 0, 3, true, Invalidation::WholeView,
         0, 0},
        {"repaint with the node's mode", 2004, 1, CSpatialView::kSpatialRepaintMessage, 0, 2, 1, true,
         Invalidation::WholeView, 0, 0},
        {"comparison without scans", 2011, 0, NodeMessage::kRefreshSpatialComparison, 0, 0, 4, true,
         Invalidation::WholeView, 0, 0},
        {"blind spot without scans", 2030, 0, NodeMessage::kRefreshBlindSpotReduction, 0, 0, 5, true,
         Invalidation::WholeView, 0, 0},
        {"linked spectral/spatial", 2005, 1, NodeMessage::kShowLinkedSpectralSpatial, 0, 0, 8, true,
         Invalidation::MapRect, 0, 1},
        {"linked, cut-off redraw", 2005, 1, NodeMessage::kShowLinkedSpectralSpatial, 0, 1, 8, false,
         Invalidation::None, 1, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CSpatialView& view = Prepare(row.kind, row.scans);
        // The row "refresh keeps a spectral/spatial mode" first needs the view in mode 2, so a
        // spectral/spatial refresh is run before the row's plain refresh.
        if (row.mode == 2 && row.message == NodeMessage::kRefreshSpatial) {
            view.GetMessageTarget().Post(NodeMessage::kRefreshSpectralSpatial);
            Pump();
        }
        // Flags as a drawn view leaves them.
        view.RedrawView(nullptr, CSpatialView::kRedrawMap);
        // The timer runs any redraw queued so far, so the rebuild check below starts from a
        // settled view.
        view.OnRequestTimer();
        // With no scans there is nothing to build, so the flag is not checked.
        if (row.scans > 0) {
            ASSERT_FALSE(view.IsRebuildPending());
        }
        view.ClearLastInvalidation();
        // Baselines, so the effect of the posted message is measured as a difference.
        const int32_t builds = view.GetMapBuildCount();
        const int32_t redraws = view.GetRedrawCount();
        view.GetMessageTarget().Post(row.message, row.wParam, row.lParam);
        thread.Pump();
        EXPECT_EQ(view.GetDisplayMode(), row.mode);
        // queued -1 means the count is only known to be at least one; the redraw count must stay
        // unchanged, because in mode 2 a paint queues instead of drawing.
        if (row.queued >= 0) {
            EXPECT_EQ(view.GetQueuedRedrawCount(), static_cast<size_t>(row.queued));
        } else {
            EXPECT_EQ(view.GetRedrawCount(), redraws); // queued, never drawn inside the paint
            EXPECT_GE(view.GetQueuedRedrawCount(), 1U);
        }
        if (row.rebuild) {
            // A whole-view repaint with a mode that draws has already rebuilt the cells.
            EXPECT_TRUE(view.IsRebuildPending() || view.GetMapBuildCount() > builds);
        } else {
            EXPECT_FALSE(view.IsRebuildPending());
        }
        if (row.invalidation != Invalidation::None) {
            EXPECT_EQ(view.GetLastInvalidation(), row.invalidation);
        }
        EXPECT_EQ(view.IsListShown() ? 1 : 0, row.listShown);
        // The chooser is checked only when the view has one, and not for the two refresh messages.
        CTabCtrlEx* chooser = view.GetTabStrip(CSpatialView::TabStrip::SpectralSpatial);
        if (chooser != nullptr && row.message != NodeMessage::kRefreshSpatial &&
            row.message != NodeMessage::kRefreshSpectralSpatial) {
            EXPECT_EQ(chooser->currentIndex(), row.listShown);
        }
    }
}

// A cut-off change posts the message of the view's current mode, once per actual change; a view in
// mode 0 posts nothing.
TEST_F(SpatialViewMessages, CutOffChangesPostTheModesMessage) {
    CSpatialView& view = Prepare(kTypeSpatialScanNode, 1);
    Pump();
    struct Row {
        int32_t mode;
        uint32_t message; // 0: nothing posted
    };
    // Each mode is paired with the message that puts the view in it, which is also the message a
    // cut-off change must post.
    const Row rows[] = {{0, 0},
                        {1, NodeMessage::kShowSpatialScan},
                        {2, NodeMessage::kShowSpectralSpatialScan},
                        {3, NodeMessage::kShowHandHeldScan},
                        {4, NodeMessage::kRefreshSpatialComparison},
                        {5, NodeMessage::kRefreshBlindSpotReduction},
                        {8, NodeMessage::kShowLinkedSpectralSpatial}};
    // The position falls by 10 each row, so every row is a real change; cut-off is 100 - position,
    // e.g. 90 gives 10 and 80 gives 20.
    int32_t position = 90;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.mode);
        // The mode the view is in, set as its messages would.
        view.GetMessageTarget().Post(row.mode == 0 ? 0 : row.message, 0, 1);
        Pump();
        // A new, unattached view is in mode 0, so it stands in for that row.
        CSpatialView fresh(thread);
        CSpatialView& subject = row.mode == 0 ? fresh : view;
        // The count of messages pending on the thread is how a post is detected.
        const size_t before = thread.GetPendingCount();
        subject.SetOverlayTransparency(position, true);
        EXPECT_EQ(subject.GetCutOff(), 100 - position);
        EXPECT_EQ(thread.GetPendingCount(), before + (row.message != 0 ? 1U : 0U));
        // The same position again: nothing.
        subject.SetOverlayTransparency(position, true);
        EXPECT_EQ(thread.GetPendingCount(), before + (row.message != 0 ? 1U : 0U));
        Pump();
        position -= 10;
    }
    // A call from elsewhere moves the bar too.
    view.SetOverlayTransparency(35);
    EXPECT_EQ(view.GetColourBar().GetPosition(), 35);
    EXPECT_EQ(view.GetCutOff(), 65);
}

// Three queued redraws collapse into one draw on the next timer tick, with the kind queued last
// (2); a second tick with nothing queued draws nothing.
TEST_F(SpatialViewMessages, QueuedRedrawsRunOnceWithTheLastKind) {
    CSpatialView& view = Prepare(kTypeSpatialScanNode, 1);
    const int32_t before = view.GetRedrawCount();
    view.QueueRedraw(1);
    view.QueueRedraw(3);
    view.QueueRedraw(2);
    EXPECT_EQ(view.GetQueuedRedrawCount(), 3U);
    view.OnRequestTimer();
    EXPECT_EQ(view.GetRedrawCount(), before + 1);
    EXPECT_EQ(view.GetLastRedrawKind(), 2);
    view.OnRequestTimer(); // nothing queued
    EXPECT_EQ(view.GetRedrawCount(), before + 1);
}

// Spectral/spatial mode: repaint() draws nothing itself and queues one redraw, which the timer
// then draws as a paint.
TEST_F(SpatialViewMessages, PaintInSpectralSpatialModeOnlyQueues) {
    CSpatialView& view = Prepare(kTypeSpectralSpatialScanNode, 1);
    view.OnRequestTimer();
    const int32_t before = view.GetRedrawCount();
    view.repaint();
    EXPECT_EQ(view.GetRedrawCount(), before);
    EXPECT_EQ(view.GetQueuedRedrawCount(), 1U);
    view.OnRequestTimer();
    EXPECT_EQ(view.GetRedrawCount(), before + 1);
    EXPECT_EQ(view.GetLastRedrawKind(), CSpatialView::kRedrawPaint);
}

TEST_F(SpatialViewMessages, LayoutOfTheChildren) {
    CSpatialView& view = Prepare(kTypeSpectralSpatialScanNode, 1);
    QWidget& panel = *Panel().GetWidget();
    // 800 x 600: panel, bar, chooser and list where the layout puts them; the chooser below the
    // header's lines, which grew by its height.
    EXPECT_EQ(panel.geometry(), QRect(1, 555, 800, 45));
    EXPECT_EQ(view.GetColourBar().geometry(), QRect(764, 112, 33, 443));
    EXPECT_EQ(view.GetTabStrip(CSpatialView::TabStrip::SpectralSpatial)->geometry(), QRect(1, 90, 762, 22));
    EXPECT_EQ(view.GetFrequencyList().geometry(), QRect(642, 112, 120, 442));
    EXPECT_FALSE(view.GetFrequencyList().isVisible()); // the map is chosen
    view.GetTabStrip(CSpatialView::TabStrip::SpectralSpatial)->setCurrentIndex(1);
    Pump();
    EXPECT_TRUE(view.IsListShown());
    EXPECT_TRUE(view.GetFrequencyList().isVisible());
    // Showing the 3D view hides the list and sends the 3D view only its start-timer message;
    // hiding it again brings the list back, since the list tab is still chosen.
    view.Show3DView(true);
    EXPECT_FALSE(view.GetFrequencyList().isVisible());
    ASSERT_NE(view.Get3DView(), nullptr);
    EXPECT_TRUE(view.Get3DView()->isVisible());
    EXPECT_EQ(view.Get3DView()->geometry(), QRect(0, 112, 762, 443));
    EXPECT_EQ(view.Get3DView()->GetReceived(), (std::vector<uint32_t>{C3DSpatialView::kStartTimerMessage}));
    view.Show3DView(false);
    EXPECT_FALSE(view.Get3DView()->isVisible());
    EXPECT_TRUE(view.GetFrequencyList().isVisible());
    // Narrower than the right margin: nothing moves.
    view.resize(37, 600);
    EXPECT_EQ(panel.geometry(), QRect(1, 555, 800, 45));
    EXPECT_EQ(view.GetColourBar().geometry(), QRect(764, 112, 33, 443));
}

TEST_F(SpatialViewMessages, ToggleSelectedCellSingleAndMulti) {
    CSpatialView& view = Prepare(kTypeSpectralSpatialScanNode, 1);
    // Selected cells are kept in the current scan's m_Points.
    CScanData& scan = *mediator->GetCurrentSpectralSpatialScanData();
    view.ToggleSelectedCell(1, 2);
    // In single-cell mode a new cell replaces the selection, and toggling the selected cell
    // empties it.
    view.ToggleSelectedCell(3, 4); // single: replaces
    EXPECT_EQ(scan.m_Points, (std::vector<CScanPoint>{{3, 4}}));
    view.ToggleSelectedCell(3, 4); // a selected cell: unselected
    EXPECT_TRUE(scan.m_Points.empty());
    // In multi-cell mode the toggled cells are appended in toggle order.
    view.SetSingleCellSelect(false);
    view.ToggleSelectedCell(1, 2);
    view.ToggleSelectedCell(3, 4);
    EXPECT_EQ(scan.m_Points, (std::vector<CScanPoint>{{1, 2}, {3, 4}}));
    std::vector<CScanPoint> cells;
    view.GetSelectedCells(cells);
    EXPECT_EQ(cells, scan.m_Points);

    // A user composite keeps its own list, in its mediator.
    SpatialTestMediator& composite = Open(kTypeSpectralSpatialUserCompositeNode);
    View().SetSingleCellSelect(false);
    View().ToggleSelectedCell(5, 6);
    View().ToggleSelectedCell(7, 8);
    EXPECT_EQ(composite.GetPoints(), (std::vector<CScanPoint>{{5, 6}, {7, 8}}));
}

TEST_F(SpatialViewMessages, AttachTitleAndStartValues) {
    // A view with no node attached starts with no node kind, cut-off 0 and mode 0.
    CSpatialView view(thread);
    EXPECT_EQ(view.GetNodeKind(), CSpatialView::kNoNodeKind);
    EXPECT_EQ(view.GetCutOff(), 0);
    EXPECT_EQ(view.GetDisplayMode(), 0);
    SpatialTestMediator node(kTypeSpatialScanNode, "Board");
    view.AttachNode(&node);
    // Attaching a node sets its overlay's m_pictureInt to 50 and leaves the level at 0 with empty
    // level text.
    EXPECT_EQ(node.overlay.m_pictureInt, 50);
    EXPECT_EQ(view.GetCurrentLevel(), 0);
    EXPECT_TRUE(view.GetLevelText().empty());

    Prepare(kTypeSpatialScanNode, 1);
    View().SetFrameTitle("Board --- Scan ID: 1");
    // The last frame the factory made belongs to the view that Prepare just opened.
    EXPECT_EQ(factory.viewFrames.back()->title, "Board --- Scan ID: 1");
    // A user composite's frame keeps its title.
    Prepare(kTypeSpectralSpatialUserCompositeNode, 0);
    const std::string before = factory.viewFrames.back()->title;
    View().SetFrameTitle("other");
    EXPECT_EQ(factory.viewFrames.back()->title, before);
    // The initial update's timers and bar.
    EXPECT_TRUE(View().GetRequestTimer().isActive());
    EXPECT_EQ(View().GetRequestTimer().interval(), 50);
    EXPECT_EQ(View().GetTrackingTimer().interval(), 200);
    // Bar position 100 matches cut-off 0 under cut-off = 100 - position.
    EXPECT_EQ(View().GetColourBar().GetPosition(), 100);
    EXPECT_EQ(View().GetColourBar().GetPageStep(), 25);
}

// A new spatial scan clicks the panel's reposition box off exactly once if the box was on.
TEST_F(SpatialViewMessages, RepositionBoxIsClickedOffByANewScan) {
    CSpatialView& view = Prepare(kTypeSpatialScanNode, 1);
    Panel().reposition = true;
    view.GetMessageTarget().Post(NodeMessage::kShowSpatialScan);
    Pump();
    EXPECT_EQ(Panel().repositionClicks, 1);
    EXPECT_FALSE(Panel().reposition);
}

// A new spatial scan selects its row in the scan-data list only while the list is the node's and
// holds its scans; a list another node took over, or one the node emptied, keeps its selection.
TEST_F(SpatialViewMessages, ANewScanSelectsItsRowOnlyWhileTheListIsTheNodesAndFilled) {
    // With three scans and scan 2 shown, a selecting case must select the row "2".
    CSpatialView& view = Prepare(kTypeSpatialScanNode, 3);
    mediator->ShowScanData(2);
    Pump();
    SpatialTestMediator other(kTypeSpatialScanNode, "Other");
    struct Case {
        const char* name;
        std::function<void()> arrange;
        bool selects;
    };
    const Case cases[] = {
        {"filled by the node", [&] { mediator->FillScanDataList(kTypeSpatialScanNode); }, true},
        {"emptied by the node", [&] { mediator->ClearScanDataList(); }, false},
        {"taken over by another node",
         [&] {
             mediator->FillScanDataList(kTypeSpatialScanNode);
             list.SetOwner(&other);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        // Checks that arrange left the owner and filled state the case expects before the post is
        // judged.
        EXPECT_EQ(mediator->IsScanListOwner() && mediator->IsScanListFilled(), c.selects);
        // Cleared so that only the selection made by this post is seen.
        list.selected.clear();
        view.GetMessageTarget().Post(NodeMessage::kShowSpatialScan);
        Pump();
        EXPECT_EQ(list.selected, c.selects ? std::vector<std::string>{"2"} : std::vector<std::string>{});
    }
    // The list is left without an owner, so it does not keep naming `other`, a local.
    list.SetOwner(nullptr);
}

// A level or frequency range edited on the node's panel reaches the frame's spectrum with the next
// linked spectral/spatial scan: the spectral view rebuilds its points. Without an edit it keeps them.
TEST_F(SpatialViewMessages, TheLinkedScanHasTheFramesSpectrumReloadedAfterARangeEdit) {
    // The views the mediators were opened with (and still point at) live as long as the mediators.
    std::vector<std::unique_ptr<CSpectralView>> replaced;
    // The unedited case runs first, and each case prepares its own node and frame.
    for (const bool edited : {false, true}) {
        SCOPED_TRACE(edited);
        CSpatialView& view = Prepare(kTypeSpectralSpatialScanNode, 1);
        // The frame's spectrum pane as the program makes it, showing the linked scan with its points
        // built.
        ViewTestFrame& frame = *factory.viewFrames.back();
        replaced.push_back(std::move(frame.spectralView));
        // Out of sight: it paints no more, not even after its node has gone.
        replaced.back()->hide();
        // A fresh CSpectralSSView, wired to the frame and mediator and given the linked scan,
        // takes the place of the frame's spectrum pane.
        frame.spectralView = std::make_unique<CSpectralSSView>(thread);
        CSpectralView* spectral = frame.spectralView.get();
        spectral->SetNodeKind(kTypeSpectralSpatialScanNode);
        spectral->SetFrame(&frame);
        spectral->SetMediator(mediator.get());
        spectral->SetReady(true);
        spectral->OnInitialUpdate();
        spectral->GetMessageTarget().Post(NodeMessage::kShowLinkedSpectralSpatial);
        Pump();
        bool needsData = false;
        // Loading the trace builds the points, so no reload is pending before the range edit.
        ASSERT_TRUE(spectral->LoadTraceData(false, needsData));
        ASSERT_FALSE(spectral->IsReloadPending());
        // Stands in for a level or frequency range edited on the node's panel.
        mediator->SetRangeChanged(edited);
        view.GetMessageTarget().Post(NodeMessage::kShowLinkedSpectralSpatial);
        Pump();
        EXPECT_EQ(spectral->IsReloadPending(), edited);
    }
    // The mediator is released here, before `replaced` is destroyed, so the views in it outlive
    // the mediators that point at them.
    mediator.reset();
}

TEST_F(SpatialViewMessages, OverlayPictureIsFoundInTheProjectsOverlays) {
    CSpatialView& view = Prepare(kTypeSpatialScanNode, 1);
    // Without an overlay list there is nothing to look the picture up in.
    EXPECT_FALSE(view.HasOverlayPicture()); // no overlay list
    QOverlayControlList overlays;
    auto control = std::make_unique<COverlayControl>();
    control->SetOverlayId(7);
    overlays.Add(std::move(control), false);
    view.SetOverlayControls(&overlays);
    EXPECT_FALSE(view.HasOverlayPicture()); // the scan names no overlay of the list
    // The picture is found once the scan's overlay id equals the id 7 of a control in the list.
    mediator->GetSpatialScanData(1)->m_ScanArea.m_OverlayId = 7;
    EXPECT_TRUE(view.HasOverlayPicture());
    // The list is local, so the view is detached from it before it goes out of scope.
    view.SetOverlayControls(nullptr);
}

// Depths of 32 and 24 both give 4 bytes per pixel, 16 gives 2 and 8 gives 1.
TEST(SpatialViewScreen, BytesPerPixelFromTheScreenDepth) {
    EXPECT_EQ(CSpatialView::BytesPerPixelForDepth(32), 4);
    EXPECT_EQ(CSpatialView::BytesPerPixelForDepth(24), 4);
    EXPECT_EQ(CSpatialView::BytesPerPixelForDepth(16), 2);
    EXPECT_EQ(CSpatialView::BytesPerPixelForDepth(8), 1);
}

} // namespace
} // namespace orv::test
