#pragma once

// The real program on an X server of its own under a desktop's window manager, driven with the X
// server's own pointer and keyboard: the fixture that starts the window manager (openbox, or xfwm4
// when $ORV_WINDOW_MANAGER says so, or the one a test asks for), and the user's clicks where the window
// manager placed the windows.

#include "app/CMainFrame.h"
#include "app/panes/CWndMainNotification.h"
#include "tests/app/support/ProgramOnXServer.h"
#include "tests/app/support/QtTestApplication.h"
#include "tests/app/support/StackingWindowManager.h"
#include "tests/app/support/XTestKeys.h"
#include "tests/app/support/XTestPointer.h"

#include <QCursor>
#include <QWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>

namespace orv::testing {

class ProgramUnderWindowManagerTest : public ProgramOnXServerTest {
protected:
    using Manager = StackingWindowManager;
    using WindowId = Manager::WindowId;

    static WindowId Id(const QWidget& window) { return static_cast<WindowId>(window.window()->winId()); }

    // The window manager $ORV_WINDOW_MANAGER names ("xfwm4"), openbox otherwise.
    static Manager::Kind ChosenManager() {
        const char* chosen = std::getenv("ORV_WINDOW_MANAGER");
        return chosen != nullptr && std::string(chosen) == "xfwm4" ? Manager::Kind::Xfwm4
                                                                   : Manager::Kind::Openbox;
    }

    explicit ProgramUnderWindowManagerTest(Manager::Kind kind = ChosenManager()) : m_kind(kind) {}

    void SetUp() override {
        ProgramOnXServerTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        m_manager.emplace(m_kind);
        if (!m_manager->Refused().empty()) {
            GTEST_SKIP() << m_manager->Refused();
        }
        ASSERT_TRUE(m_pointer.IsAvailable() && m_keys.IsAvailable()) << "XTest is needed (libxtst6)";
    }
    void TearDown() override {
        ProgramOnXServerTest::TearDown();
        m_manager.reset();
    }

    // Waits, running the program meanwhile, until the window manager manages the window.
    bool Managed(const QWidget& window) {
        using namespace std::chrono_literals;
        return ProcessEventsUntil([&] { return m_manager->IsManaged(Id(window)); }, 20s);
    }

    // A click of the real pointer at `point` of the widget, where the window manager placed its
    // window, once the program has seen the pointer arrive there.
    void ClickAt(const QWidget& widget, const QPoint& point) {
        using namespace std::chrono_literals;
        // Where the window manager has the window and where the program has it agree once the
        // window has come to rest (a notice box moves as its text grows).
        QPoint at;
        const bool resting = ProcessEventsUntil(
            [&] {
                const Manager::Placement placed = m_manager->PlacementOf(Id(widget));
                at = QPoint(placed.x, placed.y) + widget.mapTo(widget.window(), point);
                return at == widget.mapToGlobal(point);
            },
            5s);
        ASSERT_TRUE(resting) << "the window is still moving";
        m_pointer.MoveTo(at.x(), at.y());
        EXPECT_TRUE(ProcessEventsUntil([&] { return QCursor::pos() == at; }, 5s));
        m_pointer.Press();
        m_pointer.Release();
    }

    // The notice box in the corner of the main window may lie over what the user clicks next: a
    // click on it takes the notices away, as the user's would.
    void ClearNotices(const CMainFrame& frame) {
        using namespace std::chrono_literals;
        QWidget* notices = frame.GetNotificationWindow();
        if (notices != nullptr && notices->isVisible()) {
            ClickAt(*notices, notices->rect().center());
            EXPECT_TRUE(ProcessEventsUntil([&] { return !notices->isVisible(); }, 5s));
        }
    }

    std::optional<Manager> m_manager;
    XTestPointer m_pointer;
    XTestKeys m_keys;

private:
    Manager::Kind m_kind;
};

} // namespace orv::testing
