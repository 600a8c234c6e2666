/*
 * Widget tests for three controls. A click outside any cell of the custom list must leave its
 * selection as it was. During a drag, the custom tree highlights only the drop target and hides
 * the selection until SetDropTarget(nullptr) clears it. The spectral display repaints, filled with
 * its background colour, only when a posted kShowSpectralScan message is handled by the event
 * loop. Rows are judged by grabbed pixels and paints by an event filter that counts them.
 */
#include "app/UiMessagePump.h"
#include "app/controls/CCustomListCtrl.h"
#include "app/controls/CCustomTreeCtrl.h"
#include "app/controls/CSpectralDisplay.h"
#include "project/windowinterfaces/NodeMessages.h"
#include "support/QtTestApplication.h"

#include <gtest/gtest.h>

#include <QDropEvent>
#include <QHeaderView>
#include <QMimeData>

namespace orv {
namespace {

using testing::EnsureTestApplication;
using testing::FlushEvents;
using testing::Grab;
using testing::PixelAt;
using testing::SendMouse;

TEST(CustomListCtrlTest, AClickOutsideTheRowsCellsChangesNothing) {
    EnsureTestApplication();
    CCustomListCtrl list;
    list.setColumnCount(2);
    // Without stretching, the two 80 px columns span x 0 to 160. That puts x = 200 beside the last
    // column and x = 100 inside the second column.
    list.header()->setStretchLastSection(false);
    list.header()->resizeSection(0, 80);
    list.header()->resizeSection(1, 80);
    for (const char* name : {"Scan 1", "Scan 2", "Scan 3"}) {
        list.addTopLevelItem(new QTreeWidgetItem(QStringList{name, "10 MHz"}));
    }
    list.resize(300, 300);
    list.show();
    list.setCurrentItem(list.topLevelItem(1));
    ASSERT_TRUE(list.topLevelItem(1)->isSelected());

    QWidget& area = *list.viewport();
    const QRect lastRow = list.visualItemRect(list.topLevelItem(2));
    const QRect firstRow = list.visualItemRect(list.topLevelItem(0));
    struct Case {
        const char* where;
        QPoint point;
    };
    for (const Case c : {Case{"below the last row", QPoint(20, lastRow.bottom() + 40)},
                         Case{"beside the last column", QPoint(200, firstRow.center().y())}}) {
        SCOPED_TRACE(c.where);
        // A press then a release, like a full left click.
        SendMouse(area, QEvent::MouseButtonPress, c.point, Qt::LeftButton, Qt::LeftButton);
        SendMouse(area, QEvent::MouseButtonRelease, c.point, Qt::LeftButton, Qt::NoButton);
        EXPECT_TRUE(list.topLevelItem(1)->isSelected());
        // Exactly one row is still selected, the one chosen before.
        EXPECT_EQ(list.selectedItems().size(), 1);
    }
    // A click on a cell selects its row.
    const QPoint cell(100, firstRow.center().y());
    SendMouse(area, QEvent::MouseButtonPress, cell, Qt::LeftButton, Qt::LeftButton);
    SendMouse(area, QEvent::MouseButtonRelease, cell, Qt::LeftButton, Qt::NoButton);
    EXPECT_TRUE(list.topLevelItem(0)->isSelected());
    EXPECT_FALSE(list.topLevelItem(1)->isSelected());
}

class CustomTreeCtrlTest : public testing::QtWidgetTest {
protected:
    CustomTreeCtrlTest() {
        EnsureTestApplication();
        for (const char* name : {"Project", "Spectral", "Spatial"}) {
            tree.addTopLevelItem(new QTreeWidgetItem(QStringList{name}));
        }
        tree.resize(240, 200);
        tree.show();
        // Focus and a current item make the selection paint with the active highlight colour.
        tree.setFocus();
        tree.setCurrentItem(tree.topLevelItem(0));
        // The drag carries text so the tree has data to accept.
        mime.setText(QStringLiteral("scan"));
    }

    // A drag entering the tree over `over` (the tree follows it on its viewport).
    void DragOver(QTreeWidgetItem* over) {
        // visualItemRect is in viewport coordinates, so the event goes to the viewport.
        QDragEnterEvent event(tree.visualItemRect(over).center(), Qt::CopyAction, &mime, Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(tree.viewport(), &event);
    }

    // The colour of an item's row far right of its text.
    QColor RowColour(QTreeWidgetItem* item) {
        const QRect row = tree.visualItemRect(item);
        // Six pixels from the viewport's right edge, on the row's centre line, is away from the
        // item's text.
        return PixelAt(Grab(*tree.viewport()), tree.viewport()->width() - 6, row.center().y());
    }

    CCustomTreeCtrl tree;
    QMimeData mime;
};

TEST_F(CustomTreeCtrlTest, WhileDraggingOnlyTheDropTargetIsHighlighted) {
    QTreeWidgetItem* selected = tree.topLevelItem(0);
    QTreeWidgetItem* target = tree.topLevelItem(2);
    // Row 1 is neither selected nor targeted, so its colour is the plain background.
    const QColor base = RowColour(tree.topLevelItem(1));
    const QColor highlight = tree.palette().color(QPalette::Active, QPalette::Highlight);
    // Shows that the selection is painted before any drag, so its disappearance below means
    // something.
    ASSERT_NE(RowColour(selected), base); // the selection shows before the drag

    DragOver(target);
    EXPECT_EQ(tree.GetDropTarget(), target);
    EXPECT_EQ(RowColour(target), highlight);
    EXPECT_EQ(RowColour(selected), base);
    EXPECT_EQ(RowColour(tree.topLevelItem(1)), base);

    // Over another item the highlight moves there.
    DragOver(tree.topLevelItem(1));
    EXPECT_EQ(tree.GetDropTarget(), tree.topLevelItem(1));
    EXPECT_EQ(RowColour(tree.topLevelItem(1)), highlight);
    EXPECT_EQ(RowColour(target), base);
    EXPECT_EQ(RowColour(selected), base);

    // Once the drop highlight is cleared the selection shows again.
    tree.SetDropTarget(nullptr);
    EXPECT_NE(RowColour(selected), base);
    EXPECT_EQ(RowColour(target), base);
    EXPECT_EQ(RowColour(tree.topLevelItem(1)), base);
}

// Counts the paint events of a widget.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++paints;
        }
        // Returns the base result, so the paint still reaches the widget.
        return QObject::eventFilter(watched, event);
    }
};

TEST(SpectralDisplayTest, RepaintsWithItsBackgroundOnTheShowSpectralScanMessage) {
    EnsureTestApplication();
    CSpectralDisplay display;
    display.resize(120, 80);
    display.show();
    FlushEvents();
    PaintCounter counter;
    // Installed after the first paints were flushed, so only later paints count.
    display.installEventFilter(&counter);

    display.Post(NodeMessage::kRefreshSpectral); // not its message: no repaint
    QCoreApplication::processEvents();
    EXPECT_EQ(counter.paints, 0);
    display.Post(NodeMessage::kShowSpectralScan);
    // Post only queues the message; the paint comes when events are processed.
    EXPECT_EQ(counter.paints, 0); // posted, not yet handled
    QCoreApplication::processEvents();
    EXPECT_EQ(counter.paints, 1);
    const QImage image = Grab(display);
    for (const QPoint point : {QPoint(0, 0), QPoint(60, 40), QPoint(119, 79)}) {
        // Both corners and the centre must show the background colour.
        EXPECT_EQ(PixelAt(image, point.x(), point.y()), QColor(216, 216, 255));
    }
}

} // namespace
} // namespace orv
