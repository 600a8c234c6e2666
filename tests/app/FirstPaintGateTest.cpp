/*
 * Checks that FirstPaintGate runs its work exactly once, and only after the window's first real
 * paint. GatedWindow fills a window with a RecordingPane, and both the pane and the gate's work
 * append to one shared events list, so their order can be compared. Windows that can never paint
 * (hidden, minimised, never exposed, or deleted) must open the gate after a fixed number of Look
 * calls. A grab() of an unshown window must not count as a first paint.
 */
#include "app/FirstPaintGate.h"
#include "support/QtTestApplication.h"

#include <gtest/gtest.h>

#include <QPaintEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace orv {
namespace {

using namespace std::chrono_literals;

// A pane that covers the whole window and notes each of its paints once painted.
class RecordingPane : public QWidget {
public:
    // The pane holds a reference to the list, so the list must outlive the pane; GatedWindow gets
    // this by declaring events before window.
    explicit RecordingPane(std::vector<std::string>& events) : m_events(events) {
        setAutoFillBackground(true);
    }

protected:
    void paintEvent(QPaintEvent* /*event*/) override {
        QPainter(this).fillRect(rect(), Qt::darkCyan);
        m_events.emplace_back("paint");
    }

private:
    std::vector<std::string>& m_events;
};

struct GatedWindow {
    // Declared first so the QApplication exists before the QWidget member is constructed;
    // reordering the members would build a widget with no application.
    QApplication& application = testing::EnsureTestApplication();
    std::vector<std::string> events;
    QWidget window;
    std::unique_ptr<FirstPaintGate> gate;

    GatedWindow() {
        auto* layout = new QVBoxLayout(&window);
        // Zero margins let the pane cover the whole window, so the window's first paint is the
        // pane's paint.
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new RecordingPane(events));
        window.resize(300, 200);
        // Made after the layout is set up; its work writes "work" into the same list the pane
        // writes "paint" into.
        gate = std::make_unique<FirstPaintGate>(window, [this] { events.emplace_back("work"); });
    }
};

TEST(FirstPaintGateTest, TheWorkRunsOnceAfterTheWindowsFirstPaintHasEnded) {
    GatedWindow gated;
    gated.window.show();
    // A look before the paint (the machine slower than the look's interval) starts nothing.
    gated.gate->Look();
    EXPECT_FALSE(gated.gate->IsOpen());
    ASSERT_TRUE(testing::ProcessEventsUntil([&] { return gated.gate->IsOpen(); }));
    ASSERT_GE(gated.events.size(), 2U);
    // A "paint" at the front shows the work waited for the pane's paint to finish.
    EXPECT_EQ(gated.events.front(), "paint");
    EXPECT_EQ(std::count(gated.events.begin(), gated.events.end(), "work"), 1);
    // Later paints and looks start it no more.
    gated.window.repaint();
    gated.gate->Look();
    testing::FlushEvents();
    EXPECT_EQ(std::count(gated.events.begin(), gated.events.end(), "work"), 1);
}

TEST(FirstPaintGateTest, AWindowWithNothingToPaintHoldsTheWorkBackOnlyAsLongAsItMust) {
    enum class Start { Hidden, Minimised, NeverOnTheScreen, Deleted };
    struct Row {
        const char* name;
        Start start;
        // Looks after which the work has started, and none before.
        int looksToStart;
    };
    const std::vector<Row> rows = {
        {"never shown", Start::Hidden, 1},
        {"shown minimised", Start::Minimised, 1},
        {"shown but never exposed", Start::NeverOnTheScreen, FirstPaintGate::kLooksWhileUnexposed},
        {"window gone", Start::Deleted, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto gated = std::make_unique<GatedWindow>();
        if (row.start == Start::Minimised) {
            gated->window.showMinimized();
        } else if (row.start == Start::NeverOnTheScreen) {
            // WA_DontShowOnScreen makes the window count as shown while it is never put on the
            // screen, so no paint ever reaches it.
            gated->window.setAttribute(Qt::WA_DontShowOnScreen);
            gated->window.show();
        }
        bool worked = false;
        FirstPaintGate* gate = gated->gate.get();
        std::unique_ptr<FirstPaintGate> keptGate;
        if (row.start == Start::Deleted) {
            // A gate that outlives its window.
            keptGate = std::make_unique<FirstPaintGate>(gated->window, [&worked] { worked = true; });
            gate = keptGate.get();
            gated.reset();
        }
        // Runs looksToStart - 1 looks. With looksToStart = 1 it runs none, so the single Look
        // below must be the one that opens the gate.
        for (int look = 1; look < row.looksToStart; ++look) {
            gate->Look();
        }
        EXPECT_FALSE(gate->IsOpen());
        gate->Look();
        EXPECT_TRUE(gate->IsOpen());
        if (row.start == Start::Deleted) {
            EXPECT_TRUE(worked);
        } else {
            // Exactly {"work"}: the work ran with no paint before it.
            EXPECT_EQ(gated->events, std::vector<std::string>{"work"});
        }
    }
}

TEST(FirstPaintGateTest, APictureTakenOfAWindowNotOnTheScreenIsNoFirstPaint) {
    GatedWindow gated;
    (void)gated.window.grab();
    testing::FlushEvents();
    EXPECT_FALSE(gated.gate->IsOpen());
    EXPECT_EQ(std::count(gated.events.begin(), gated.events.end(), "work"), 0);
}

} // namespace
} // namespace orv
