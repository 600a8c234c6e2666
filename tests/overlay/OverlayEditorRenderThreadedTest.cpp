// The overlay editor's rendering of a large drawing on a worker thread.
#include "tests/overlay/support/OverlayEditorFixture.h"

#include <QCoreApplication>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>

#include <chrono>
#include <string>

namespace orv {
namespace {

using overlay_test::Box;
using overlay_test::OverlayEditorTest;
using overlay_test::Point;

using OverlayEditorRenderThreadedTest = OverlayEditorTest;

DrawList BoxAndPad() {
    DrawList list = Box(1000, 800);
    auto* pad = list.Append<DrawSolidCircle_t>(draw_kind::kSolidCircle);
    pad->m_x = 100;
    pad->m_y = 700;
    pad->m_paramCount = 1;
    pad->m_diameter = 150;
    return list;
}

// Lets the window thread run until the view's rendering off the window thread is done (a minute at
// most, so that a rendering that never ends fails the test rather than hangs it).
bool RenderingDone(const COverlayView& view) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (view.IsDrawingRenderPending() && std::chrono::steady_clock::now() < deadline) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return !view.IsDrawingRenderPending();
}

// A drawing too large for the window thread is rendered on a worker once the paint that found it
// missing is done; the picture it shows is the one the window thread makes of the same drawing.
TEST_F(OverlayEditorRenderThreadedTest, ALargeDrawingIsRenderedOffTheWindowThreadWithTheSamePixels) {
    // A box and a pad, and enough points that paint nothing (and add nothing to the extent) to make
    // it large.
    DrawList large = BoxAndPad();
    for (uint64_t i = 0; i <= COverlayView::kOffThreadPrimitives; ++i) {
        Point(large, draw_kind::kPoint, 5, 5);
    }
    AddDrawing(3, BoxAndPad());
    AddDrawing(4, large);
    Open();
    View().SelectOverlayControl(3);
    const QImage small = Painted();
    ASSERT_FALSE(View().IsDrawingRenderPending());
    const QImage smallRendering = View().GetRenderedDrawing().copy();
    const int32_t renders = View().GetDrawingRenderCount();

    View().SelectOverlayControl(0);
    View().SelectOverlayControl(4);
    Painted();
    // The paint itself renders nothing.
    EXPECT_TRUE(View().IsDrawingRenderPending());
    EXPECT_EQ(View().GetDrawingRenderCount(), renders);
    ASSERT_TRUE(RenderingDone(View()));
    EXPECT_EQ(View().GetDrawingRenderCount(), renders + 1);
    EXPECT_EQ(View().GetRenderedDrawing(), smallRendering);
    EXPECT_EQ(Painted(), small);
    // Moving within the area repaints from the kept picture.
    QTest::keyClick(&View(), Qt::Key_Right);
    Painted();
    EXPECT_FALSE(View().IsDrawingRenderPending());
    EXPECT_EQ(View().GetDrawingRenderCount(), renders + 1);
}

// Selecting a drawing shows the overlay's own drawing, not a copy; a turned large drawing is turned on
// the worker that renders it, with the pixels the window thread makes of the small one turned.
TEST_F(OverlayEditorRenderThreadedTest, ALargeDrawingIsSelectedAndTurnedWithoutACopyOnTheWindowThread) {
    DrawList large = BoxAndPad();
    for (uint64_t i = 0; i <= COverlayView::kOffThreadPrimitives; ++i) {
        Point(large, draw_kind::kPoint, 5, 5);
    }
    AddDrawing(3, BoxAndPad());
    AddDrawing(4, large);
    Open();
    View().SelectOverlayControl(3);
    View().OnCommand(OverlayCommand::kRotateClockwise);
    Painted();
    ASSERT_FALSE(View().IsDrawingRenderPending());
    const QImage smallTurned = View().GetRenderedDrawing().copy();

    View().SelectOverlayControl(0);
    View().SelectOverlayControl(4);
    // The overlay's own records, shared, turned as they are read: no copy of the drawing.
    EXPECT_EQ(View().GetTurnedDrawing().GetRecords().get(), &m_app->FindOverlayControl(4)->GetDrawingBlob());
    View().OnCommand(OverlayCommand::kRotateClockwise);
    EXPECT_EQ(View().GetTurnedDrawing().GetRecords().get(), &m_app->FindOverlayControl(4)->GetDrawingBlob());
    Painted();
    EXPECT_TRUE(View().IsDrawingRenderPending());
    ASSERT_TRUE(RenderingDone(View()));
    EXPECT_EQ(View().GetRenderedDrawing(), smallTurned);
    // Turned back, it is the overlay's own drawing as stored again.
    View().OnCommand(OverlayCommand::kRotateCounterClockwise);
    EXPECT_EQ(View().GetTurnedDrawing().GetQuarterTurns(), 0);
    EXPECT_EQ(View().GetTurnedDrawing().GetRecords().get(), &m_app->FindOverlayControl(4)->GetDrawingBlob());
}

// A large drawing's first rendering shows its progress; Cancel ends it before its end, the view
// shows the grid without the drawing, and the rendering does not start again by itself.
TEST_F(OverlayEditorRenderThreadedTest, CancelStopsALargeDrawingsFirstRenderingBeforeItsEnd) {
    // A million discs, each as large as the drawing: minutes of painting.
    DrawList heavy;
    Point(heavy, draw_kind::kMoveTo, 0, 0);
    Point(heavy, draw_kind::kMoveTo, 2000, 1500);
    auto* repeat = heavy.Append<DrawRepeat_t>(draw_kind::kRepeat);
    repeat->m_xRepeat = 1000;
    repeat->m_yRepeat = 1000;
    auto* disc = heavy.Append<DrawSolidCircle_t>(draw_kind::kSolidCircle);
    disc->m_x = 1000;
    disc->m_y = 750;
    disc->m_paramCount = 1;
    disc->m_diameter = 3000;
    AddDrawing(5, heavy);
    Open();
    const QImage empty = Painted();
    View().SelectOverlayControl(5);

    std::string text;
    QTimer cancel;
    cancel.setInterval(20);
    QObject::connect(&cancel, &QTimer::timeout, [&] {
        auto* progress = View().findChild<QProgressDialog*>();
        if (progress == nullptr || !progress->isVisible() || !text.empty()) {
            return;
        }
        text = progress->labelText().toStdString();
        auto* button = progress->findChild<QPushButton*>();
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
    });
    cancel.start();
    Painted();
    ASSERT_TRUE(RenderingDone(View()));
    ASSERT_EQ(text, COverlayView::kRenderProgressText);
    // The Cancel took: a render that ran to its end would be counted and kept.
    EXPECT_EQ(View().GetDrawingRenderCount(), 0);
    EXPECT_TRUE(View().GetRenderedDrawing().isNull());
    EXPECT_EQ(View().findChild<QProgressDialog*>(), nullptr);
    cancel.stop();
    // The grid shows as without the drawing (the button Apply, enabled by the selection, aside).
    const QImage shown = Painted();
    EXPECT_FALSE(View().IsDrawingRenderPending());
    const QRect area = View().GetAreaRect();
    EXPECT_EQ(shown.copy(area), empty.copy(area));
    for (const PromptRequest& request : m_sandbox.Prompt().Requests()) {
        ADD_FAILURE() << request.caption << ": " << request.text;
    }
}

} // namespace
} // namespace orv
