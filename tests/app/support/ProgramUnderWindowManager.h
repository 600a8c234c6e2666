#pragma once

// The start of a test of the real program on an X server of its own with a desktop's window manager
// (openbox) on it, driven with the server's own keyboard and pointer (XTest): what the user sees of
// the windows is what the window manager reports, and the program's boxes are its real ones.

#include "app/MessageBoxPrompt.h"
#include "tests/app/support/ProgramOnXServer.h"
#include "tests/app/support/StackingWindowManager.h"
#include "tests/app/support/XTestDisplay.h"
#include "tests/app/support/XTestKeys.h"
#include "tests/app/support/XTestPointer.h"

#include <QApplication>
#include <QWidget>

#include <chrono>
#include <memory>
#include <optional>

namespace orv::testing {

class ProgramUnderWindowManagerTest : public ProgramOnXServerTest {
protected:
    using WindowId = StackingWindowManager::WindowId;

    void SetUp() override {
        ProgramOnXServerTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        m_manager.emplace();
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

    static WindowId Id(const QWidget& window) { return static_cast<WindowId>(window.window()->winId()); }
    const StackingWindowManager& Manager() const { return *m_manager; }
    // Waits, running the program meanwhile, until the window manager manages the window.
    bool Managed(const QWidget& window) {
        return ProcessEventsUntil([&] { return Manager().IsManaged(Id(window)); }, std::chrono::seconds(10));
    }
    // Waits until the window manager has made the window the active one.
    bool MadeActive(const QWidget& window) {
        return ProcessEventsUntil([&] { return Manager().Active() == Id(window); }, std::chrono::seconds(5));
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
        // came (for the user's last click) may come after it.
        for (int attempt = 0; attempt < 20; ++attempt) {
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

    std::optional<StackingWindowManager> m_manager;
    XTestPointer m_pointer;
    XTestKeys m_keys;
};

} // namespace orv::testing
