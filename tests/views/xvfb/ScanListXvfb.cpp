// The scan-data list on a real X server (Xvfb): a row dragged with the real drag-and-drop onto a
// window of another kind, the overlay ID read back from the real clipboard, and the list with its
// menu written out as a picture.

#include "app/controls/CClipboardObject.h"
#include "app/controls/CProjectView.h"
#include "app/controls/ClipboardFormats.h"
#include "app/panes/CViewList.h"
#include "app/panes/CViewTreeWidget.h"
#include "app/projectwindows/CChildFrame.h"
#include "app/projectwindows/CFormViewFactory.h"
#include "core/QDataReader.h"
#include "core/QDataWriter.h"
#include "core/TypeIds.h"
#include "project/nodes/QNodeMediator.h"
#include "project/workspace/TfrmMainApp.h"
#include "project/workspace/TfrmProjectView.h"
#include "scandata/display/CSpectralScanData.h"
#include "tests/app/support/ProjectWindowSupport.h"
#include "tests/app/support/QtTestApplication.h"
#include "tests/app/support/ScanListDrag.h"
#include "tests/views/support/ProjectWindowOnXServer.h"
#include "tests/views/support/SpectralViewFixture.h"
#include "views/spatial/CViewFrame.h"
#include "views/spatial/CViewFrameMaker.h"

#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orv {
namespace {

// The drop window reads its payload under this format, and the test checks that the drag offered
// it. The list itself must use the same string, or the bytes come back empty.
constexpr const char* kScanMime = "application/x-orvilant-myspatialcompare";

// A window that takes any drop and notes what came, and what the list said of its drag meanwhile.
class DropWindow : public QWidget {
public:
    // Without setAcceptDrops the window never gets drag-enter, drag-move or drop events, so the
    // real drag would end with nothing recorded.
    explicit DropWindow(CViewList& list) : m_list(list) { setAcceptDrops(true); }

    QStringList enteredFormats;
    int moves = 0;
    bool dropped = false;
    QByteArray bytes;
    // These three fields are filled only inside dropEvent, from what the list reports about its
    // drag at that moment.
    bool stateKnown = false;
    QNodeMediator* mediator = nullptr;
    int32_t scanId = 0;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override {
        enteredFormats = event->mimeData()->formats();
        // Accepting at enter is what lets move and drop events follow. A widget that ignores the
        // enter event gets neither.
        event->acceptProposedAction();
    }
    void dragMoveEvent(QDragMoveEvent* event) override {
        // Moves are counted because the drag helper waits until at least two have arrived before
        // it drops. This makes sure the pointer has really settled over this window.
        ++moves;
        event->acceptProposedAction();
    }
    void dropEvent(QDropEvent* event) override {
        dropped = true;
        bytes = event->mimeData()->data(kScanMime);
        // The list is asked while the drop is still in progress. Once the drag is over it reports
        // nothing, as the end of the drag test checks.
        stateKnown = m_list.GetDraggedScanData(mediator, scanId);
        event->acceptProposedAction();
    }

private:
    CViewList& m_list;
};

class OverlayIdHolder : public CClipboardObject {
public:
    void StoreClipboardData(QDataWriter& writer) const override { writer.WriteU32(overlayId); }
    void LoadClipboardData(QDataReader& reader) override { overlayId = reader.ReadU32(); }
    // The value 99 marks that LoadClipboardData never ran, so a failed paste shows up as the id
    // left at 99.
    uint32_t overlayId = 99;
};

class ScanListXvfb : public testing::ProjectWindowOnXServerTest {
protected:
    // The project window takes 900 x 900 at the origin. The drop window at x = 950 therefore lies
    // wholly outside it, as a separate top-level window.
    ScanListXvfb() : ProjectWindowOnXServerTest("ScanListXvfb", QRect(0, 0, 900, 900)) {}

    void TearDown() override {
        ProjectWindowOnXServerTest::TearDown();
        // The drop-target hook is cleared after the base teardown, so no hook set during a test
        // reaches the next one.
        CViewFrame::SetDropTargetHook({});
    }

    CViewList& List() { return *m_project->GetProjectPane()->GetList(); }
    // A Spectral node with scans 1 .. 3, listed.
    QNodeMediator& Spectral() {
        QNodeMediator& node = AddNode(kTypeSpectralScanNode);
        for (int32_t id = 1; id <= 3; ++id) {
            EXPECT_TRUE(node.AddSpectralScanData(test::MirtSpectrum(id, {400, 600, 500, 450}), false, false));
            // Each scan gets its own date and user text, so rows 1 to 3 can be told apart in the
            // saved picture.
            node.GetSpectralScanData(id)->m_DateText = "2026-12-11,  06:0" + std::to_string(id) + ":00";
            node.GetSpectralScanData(id)->m_UserText = "Board rev. B, scan " + std::to_string(id);
        }
        Tree().SelectTreeNode(Tree().GetRecords().FindByMediator(&node));
        // The list is filled after the node is selected in the tree, with the node's own kind.
        node.FillScanDataList(node.GetKind());
        testing::FlushEvents();
        return node;
    }
    // The point lies 10 pixels right of and 4 pixels below the row's top-left corner, inside the
    // row rather than on its border.
    QPoint RowPoint(int row) { return List().GetRowRect(row).topLeft() + QPoint(10, 4); }
    static void Save(const std::string& name) {
        std::filesystem::create_directories(ORV_SCREENSHOT_DIR);
        // Grabbing window 0 takes the whole screen. This includes the popup menu, which is a
        // separate window from the list.
        const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        EXPECT_TRUE(screen.save(QString::fromStdString(std::string(ORV_SCREENSHOT_DIR) + "/" + name)));
    }
};

TEST_F(ScanListXvfb, ARowDraggedToAnotherWindowDeliversItsIdAndTheDragState) {
    QNodeMediator& node = Spectral();
    DropWindow window(List());
    window.setWindowTitle("Drop here");
    window.setGeometry(950, 200, 300, 300);
    window.show();
    ASSERT_TRUE(testing::ProcessEventsUntil([&] { return window.isVisible(); }));
    testing::FlushEvents();

    // Rows top down: 3, 2, 1.
    testing::DragScanListRow(List(), 1, window.mapToGlobal(QPoint(150, 150)),
                             [&] { return window.moves >= 2; });
    // The list shows its rows newest first, so row 1 is scan 2. That is why the payload and scanId
    // below both name 2, and the mediator is the Spectral node.
    ASSERT_TRUE(window.dropped);
    EXPECT_TRUE(window.enteredFormats.contains(kScanMime));
    EXPECT_EQ(window.bytes, QByteArray("\x02\x00\x00\x00", 4));
    EXPECT_TRUE(window.stateKnown);
    EXPECT_EQ(window.mediator, &node);
    EXPECT_EQ(window.scanId, 2);
    // The drag is over: nothing is published any more.
    QNodeMediator* after = nullptr;
    int32_t afterId = 0;
    EXPECT_FALSE(List().GetDraggedScanData(after, afterId));
}

TEST_F(ScanListXvfb, AnOverlayIdIsPastedFromTheRealClipboardOnlyWhenItIsThere) {
    QClipboard& clipboard = *QGuiApplication::clipboard();
    auto text = std::make_unique<QMimeData>();
    text->setText("not an overlay");
    // Plain text carries no draw-model format, so the paste must fail and leave the id at 99.
    clipboard.setMimeData(text.release());
    OverlayIdHolder target;
    EXPECT_FALSE(PasteDrawModelObjects(&target, nullptr));
    EXPECT_EQ(target.overlayId, 99U);

    auto model = std::make_unique<QMimeData>();
    model->setData("application/x-orvilant-cdrawmodel", QByteArray("\x2A\x01\x00\x00\xFF\xFF\xFF\xFF", 8));
    clipboard.setMimeData(model.release());
    // The X clipboard settles through the event loop, so the test waits until the format is
    // reported before it pastes.
    ASSERT_TRUE(testing::ProcessEventsUntil([&] {
        return clipboard.mimeData() != nullptr &&
               clipboard.mimeData()->hasFormat("application/x-orvilant-cdrawmodel");
    }));
    EXPECT_TRUE(PasteDrawModelObjects(&target, nullptr));
    // The first four bytes are read low byte first: 0x2A + 0x01 * 256 = 0x12A.
    EXPECT_EQ(target.overlayId, 0x12AU);

    auto shortModel = std::make_unique<QMimeData>();
    shortModel->setData("application/x-orvilant-cdrawmodel", QByteArray("\x07\x00\x00", 3));
    clipboard.setMimeData(shortModel.release());
    // Three bytes are too few for a 32-bit read, so the paste fails and the id from the previous
    // paste stays.
    EXPECT_FALSE(PasteDrawModelObjects(&target, nullptr));
    EXPECT_EQ(target.overlayId, 0x12AU);
    // Clearing the clipboard keeps these formats from reaching later tests.
    clipboard.clear();
}

TEST_F(ScanListXvfb, TheListWithItsMenuAsTheUserSeesIt) {
    QNodeMediator& node = Spectral();
    bool created = false;
    node.OpenView(node.GetKind(), created, true);
    testing::FlushEvents();
    List().clearSelection();
    // Only row 1 is selected, so the menu is shown for that single row.
    List().AddRowToSelection(1);
    // The real menu at the row; the picture is taken while it is up, then it is closed.
    bool saved = false;
    List().SetMenuRunner([&](QMenu& menu, const QPoint& at) -> QAction* {
        // A zero-delay timer runs inside menu.exec's own event loop. It can therefore wait for the
        // menu to appear, save the screen and then close the menu. Closing without a choice makes
        // exec return null, so no action runs.
        QTimer::singleShot(0, &menu, [&] {
            testing::ProcessEventsUntil([&] { return menu.isVisible(); });
            testing::FlushEvents();
            Save("ScanListMenu.png");
            saved = true;
            menu.close();
        });
        return menu.exec(at);
    });
    List().ShowContextMenu(RowPoint(1));
    // saved is true only if the timer ran inside exec, before ShowContextMenu returned.
    EXPECT_TRUE(saved);
}

} // namespace
} // namespace orv
