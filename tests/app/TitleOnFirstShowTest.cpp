#include "app/TitleOnFirstShow.h"
#include "support/QtTestApplication.h"

#include <gtest/gtest.h>

#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>

#include <ostream>
#include <string>
#include <vector>

namespace orv {
namespace {

using testing::EnsureTestApplication;
using testing::FlushEvents;

// A program window with an MDI area, hidden while its sub-windows are built, as at start-up.
struct Program {
    Program() {
        window.setCentralWidget(area);
        window.resize(800, 600);
    }
    QMainWindow window;
    QMdiArea* area = new QMdiArea;
};

// Where the title is given: on the widget an MDI sub-window holds (a project window), or on the
// sub-window itself (the information window).
enum class TitleOn { kHeldWidget, kSubWindow };

struct TitleCase {
    const char* name;
    TitleOn on;
    std::vector<std::string> titlesWhileHidden; // given in turn while the program window is hidden
};

void PrintTo(const TitleCase& row, std::ostream* out) {
    *out << row.name;
}

class TitleOnFirstShowTest : public ::testing::TestWithParam<TitleCase> {
protected:
    void SetUp() override { EnsureTestApplication(); }
};

TEST_P(TitleOnFirstShowTest, TheSubWindowHasNoTitleToFitWhileBuiltAndShowsTheLastOneOnceShown) {
    const TitleCase& row = GetParam();
    Program program;
    QMdiSubWindow* sub = nullptr;
    QWidget* titled = nullptr;
    if (row.on == TitleOn::kHeldWidget) {
        titled = new QWidget;
        sub = program.area->addSubWindow(titled);
    } else {
        sub = new QMdiSubWindow;
        sub->setWidget(new QWidget);
        program.area->addSubWindow(sub);
        titled = sub;
    }
    sub->resize(300, 200);
    for (const std::string& title : row.titlesWhileHidden) {
        SetTitleOnFirstShow(*titled, QString::fromStdString(title));
        // Built further: every update the sub-window gets here fits whatever title it has.
        sub->resize(sub->width() + 10, sub->height());
        FlushEvents();
        EXPECT_TRUE(sub->windowTitle().isEmpty()) << "a title to fit while hidden: " << row.name;
    }
    program.window.show();
    FlushEvents();
    const QString last = QString::fromStdString(row.titlesWhileHidden.back());
    EXPECT_EQ(sub->windowTitle(), last) << row.name;
    EXPECT_EQ(titled->windowTitle(), last) << row.name;

    // Once shown, a new title is the window's at once, and no held one comes back on a later show.
    SetTitleOnFirstShow(*titled, QStringLiteral("Renamed"));
    EXPECT_EQ(sub->windowTitle(), QStringLiteral("Renamed")) << row.name;
    program.window.hide();
    program.window.show();
    FlushEvents();
    EXPECT_EQ(sub->windowTitle(), QStringLiteral("Renamed")) << row.name;
}

INSTANTIATE_TEST_SUITE_P(
    Windows, TitleOnFirstShowTest,
    ::testing::Values(TitleCase{"project window, one title", TitleOn::kHeldWidget, {"Project1"}},
                      TitleCase{"project window, renamed before the show",
                                TitleOn::kHeldWidget,
                                {"Project1", "Project1 *"}},
                      TitleCase{"information window", TitleOn::kSubWindow, {"Information Messages"}},
                      TitleCase{"information window, renamed before the show",
                                TitleOn::kSubWindow,
                                {"Information", "Information Messages"}}),
    [](const ::testing::TestParamInfo<TitleCase>& info) { return std::to_string(info.index); });

} // namespace
} // namespace orv
