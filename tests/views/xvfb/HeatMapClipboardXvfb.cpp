// The heat map's Copy Image on a real X server (Xvfb): the real menu, opened by a right click and run
// modally, copies the view, and another X client (xclip) reads the clipboard back as a PNG.

#include "app/panes/CViewContextMenu.h"
#include "app/panes/CViewTreeMenu.h"
#include "core/TypeIds.h"
#include "tests/app/support/QtTestApplication.h"
#include "tests/platform/support/HangGuard.h"
#include "tests/views/support/SpatialViewFixture.h"
#include "views/spatial/CSpatialView.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QMenu>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <string>
#include <vector>

namespace orv::test {
namespace {

using namespace std::chrono_literals;

class HeatMapClipboardXvfb : public SpatialViewTest {};

TEST_F(HeatMapClipboardXvfb, CopyImageIsReadBackByAnotherClientAsAPng) {
    // The read-back needs a second X client, so the test is skipped rather than failed where xclip
    // is absent.
    if (QStandardPaths::findExecutable(QStringLiteral("xclip")).isEmpty()) {
        GTEST_SKIP() << "xclip is not installed";
    }
    SpatialTestMediator& node = Open(kTypeSpatialScanNode);
    std::vector<int16_t> values;
    // Twelve values, 100 through 1200, so neighbouring cells differ.
    for (int16_t i = 1; i <= 12; ++i) {
        values.push_back(static_cast<int16_t>(i * 100));
    }
    ASSERT_TRUE(node.AddSpatialScanData(SpatialGrid(1, 3, 4, values), false, false));
    node.ShowScanData(1);
    Pump();
    CSpatialView& view = View();
    // Waits for at least one redraw so the copied image holds the drawn map rather than an empty
    // view.
    ASSERT_TRUE(orv::testing::ProcessEventsUntil([&] { return view.GetRedrawCount() > 0; }));
    orv::testing::FlushEvents();

    std::vector<std::string> items;
    // Runs once the menu's modal loop opened by the right click below is turning. It records every
    // item's text, with "-" for each separator, then picks Copy Image and confirms it with Return
    // so the menu closes through its own action.
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (menu == nullptr) {
            ADD_FAILURE() << "no menu open";
            return;
        }
        for (QAction* action : menu->actions()) {
            items.push_back(action->isSeparator() ? "-" : action->text().toStdString());
        }
        QAction* copy = CViewTreeMenu::FindCommand(*menu, SpatialCommand::kCopyImage);
        ASSERT_NE(copy, nullptr);
        menu->setActiveAction(copy);
        QTest::keyClick(menu, Qt::Key_Return);
    });
    // The right click opens the context menu modally, so this call returns only after the timer
    // above has chosen Copy Image and the menu has closed.
    QTest::mouseClick(&view, Qt::RightButton, Qt::NoModifier, QPoint(300, 250));
    orv::testing::FlushEvents();
    ASSERT_FALSE(items.empty());
    // Only the last entry is checked, so menus with more items before it still pass.
    EXPECT_EQ(items.back(), "Settings");

    const QImage copied = QGuiApplication::clipboard()->image();
    const QSize expected(view.width(), view.height() - 43);
    ASSERT_EQ(copied.size(), expected);

    // Another client reads the clipboard while this one serves it.
    QProcess xclip;
    xclip.start(QStringLiteral("xclip"),
                {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-t"),
                 QStringLiteral("image/png"), QStringLiteral("-o")});
    ASSERT_TRUE(xclip.waitForStarted(10000));
    // Events are processed while waiting because this process serves the clipboard to xclip; a
    // blocking wait would stall both.
    EXPECT_TRUE(orv::testing::ProcessEventsUntil([&] { return xclip.state() == QProcess::NotRunning; },
                                                 orv::test::kHangGuard));
    EXPECT_EQ(xclip.exitCode(), 0) << xclip.readAllStandardError().toStdString();
    QImage png;
    ASSERT_TRUE(png.loadFromData(xclip.readAllStandardOutput(), "PNG"));
    EXPECT_EQ(png.size(), expected);
    const CSpatialCell& cell = view.GetCell(1, 2);
    for (const QPoint at : {QPoint(5, 5),
                            QPoint((cell.m_ViewRect.left + cell.m_ViewRect.right) / 2,
                                   (cell.m_ViewRect.top + cell.m_ViewRect.bottom) / 2),
                            QPoint(expected.width() - 5, expected.height() - 1)}) {
        // Only the RGB bits are compared, since the alpha byte may differ between the two images.
        // The points are near the top-left, the centre of cell (1, 2) and the bottom row near the
        // right edge.
        EXPECT_EQ(png.pixel(at) & 0xFFFFFFU, copied.pixel(at) & 0xFFFFFFU) << at.x() << "," << at.y();
    }
    // The folder is created first so the save does not fail on a fresh checkout.
    QDir().mkpath(QStringLiteral(ORV_SCREENSHOT_DIR));
    EXPECT_TRUE(png.save(QStringLiteral(ORV_SCREENSHOT_DIR "/heat-map-copy-image.png")));
    std::cout << "clipboard read back by xclip: " << png.width() << " x " << png.height() << "\n";
}

} // namespace
} // namespace orv::test
