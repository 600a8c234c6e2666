#pragma once

// The real program on an X server of its own under a desktop's window manager, driven with the X
// server's own pointer and keyboard: the fixture that starts the window manager (openbox, or xfwm4
// when $ORV_WINDOW_MANAGER says so, or the one a test asks for), and the user's clicks where the window
// manager placed the windows.

#include "app/CMainFrame.h"
#include "app/MessageBoxPrompt.h"
#include "app/panes/CWndMainNotification.h"
#include "tests/app/support/PointerClick.h"
#include "tests/app/support/ProgramOnXServer.h"
#include "tests/app/support/QtTestApplication.h"
#include "tests/app/support/StackingWindowManager.h"
#include "tests/app/support/XTestDisplay.h"
#include "tests/app/support/XTestKeys.h"
#include "tests/app/support/XTestPointer.h"
#include "tests/platform/support/HangGuard.h"

#include <QApplication>
#include <QCursor>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace orv::testing {

class ProgramUnderWindowManagerTest : public ProgramOnXServerTest {
protected:
    using WindowManager = StackingWindowManager;
    using WindowId = WindowManager::WindowId;

    static WindowId Id(const QWidget& window) { return static_cast<WindowId>(window.window()->winId()); }

    // The window manager $ORV_WINDOW_MANAGER names ("xfwm4"), openbox otherwise.
    static WindowManager::Kind ChosenManager() {
        const char* chosen = std::getenv("ORV_WINDOW_MANAGER");
        return chosen != nullptr && std::string(chosen) == "xfwm4" ? WindowManager::Kind::Xfwm4
                                                                   : WindowManager::Kind::Openbox;
    }

    explicit ProgramUnderWindowManagerTest(WindowManager::Kind kind = ChosenManager()) : m_kind(kind) {}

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

    // The program's options with its real boxes.
    CHalvionApp::Options WithRealBoxes() {
        CHalvionApp::Options options = m_driver.Options();
        options.prompt = std::make_shared<MessageBoxPrompt>();
        return options;
    }

    const StackingWindowManager& Manager() const { return *m_manager; }
    // Waits until the window manager has made the window the active one (a window manager starved
    // by a loaded machine may take seconds to) and the program knows it, its window shown on the
    // screen: a window the program asked to be made active as it opened asks the window manager only
    // once it is shown, and a click made before that would be undone by the program's own request
    // coming after it.
    bool MadeActive(const QWidget& window) {
        return ProcessEventsUntil([&] {
            return Manager().Active() == Id(window) && window.windowHandle() != nullptr &&
                   window.windowHandle()->isExposed() && QApplication::activeWindow() == &window;
        });
    }
    // A program step brings `window` forward and gives it the keyboard, as of now, whatever the
    // window manager's rules against windows taking the focus from the one the user clicked in; true
    // once the program has it as its active window.
    bool BroughtForward(QWidget& window) {
        using SetInputFocus = int (*)(void*, unsigned long, int, unsigned long);
        XTestDisplay x;
        const auto setInputFocus = x.X11<SetInputFocus>("XSetInputFocus");
        x.Open(setInputFocus != nullptr);
        // Again until it holds: a focus change the window manager was still making when the step
        // came (for the user's last click) may come after it. Half a second is only how often it asks
        // again; it gives up at the hang guard.
        const auto end = std::chrono::steady_clock::now() + orv::test::kHangGuard;
        while (std::chrono::steady_clock::now() < end) {
            window.raise();
            window.activateWindow();
            if (x.IsOpen()) {
                constexpr int kRevertToParent = 2;
                setInputFocus(x.Get(), window.winId(), kRevertToParent, 0);
                x.Sync();
            }
            if (ProcessEventsUntil([&] { return QApplication::activeWindow() == &window; },
                                   std::chrono::milliseconds(500))) {
                return true;
            }
        }
        return false;
    }

    // The main window's tree has the keyboard, `node` selected, as the user's click there would leave
    // it. The window is brought forward as a program step would, whatever the window manager's rules
    // against a window taking the focus from the one last clicked in; the keys then go where it says.
    bool KeyboardOnNode(QWidget& mainWindow, CViewTreeWidget& tree, QNodeMediator* node) {
        tree.SelectTreeNode(tree.GetRecords().FindByMediator(node));
        if (!BroughtForward(mainWindow)) {
            return false;
        }
        tree.setFocus();
        return MadeActive(mainWindow) && ProcessEventsUntil([&] { return tree.hasFocus(); });
    }

    // Waits, running the program meanwhile, until the window manager manages the window.
    bool Managed(const QWidget& window) {
        using namespace std::chrono_literals;
        return ProcessEventsUntil([&] { return m_manager->IsManaged(Id(window)); }, orv::test::kHangGuard);
    }

    // A click of the real pointer at `point` of the widget, where the window manager placed its
    // window, once that agrees with where the program has it (a notice box moves as its text grows);
    // `effect`, where given, is what the click must do: a click the program never received is made
    // again while it does not hold (tests/app/support/PointerClick).
    void ClickAt(const QWidget& widget, const QPoint& point, const std::function<bool()>& effect = {}) {
        const ClickOutcome outcome =
            ClickThroughServer(m_pointer, widget, point, effect, [&](const QWidget& target, QPoint at) {
                const WindowManager::Placement placed = m_manager->PlacementOf(Id(target));
                return at == QPoint(placed.x, placed.y) + target.mapTo(target.window(), point);
            });
        ASSERT_TRUE(outcome.Done()) << outcome.scene;
    }

    // The notice box in the corner of the main window may lie over what the user clicks next: a
    // click on it takes the notices away, as the user's would.
    void ClearNotices(const CMainFrame& frame) {
        using namespace std::chrono_literals;
        QWidget* notices = frame.GetNotificationWindow();
        if (notices != nullptr && notices->isVisible()) {
            ClickAt(*notices, notices->rect().center(), [&] { return !notices->isVisible(); });
            EXPECT_TRUE(ProcessEventsUntil([&] { return !notices->isVisible(); }, orv::test::kHangGuard));
        }
    }

    std::optional<WindowManager> m_manager;
    XTestPointer m_pointer;
    XTestKeys m_keys;

private:
    WindowManager::Kind m_kind;
};

} // namespace orv::testing
