// The click every real-program test makes through the X server (tests/app/support/PointerClick), on a
// check box of a window on an X server of its own:
//  - made on the box once nothing lies over it, never on the window that lay there when asked;
//  - a click another client's grab swallowed (as a window manager's focusing grab can) made again
//    until the program received one, where the caller gave the click's effect; not made again
//    without it;
//  - a click the program received never made again, though the effect the caller gave never holds,
//    also where the toolkit dropped it under a modal window after the program's X connection had it.

#include "tests/app/support/PointerClick.h"
#include "tests/app/support/QtTestApplication.h"
#include "tests/app/support/XTestPointer.h"

#include <QCheckBox>
#include <QDialog>
#include <QGuiApplication>
#include <QSocketNotifier>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <X11/Xlib.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace orv {
namespace {

// A window that counts the presses it received.
class Cover : public QWidget {
public:
    Cover() : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint) {}
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent* event) override {
        ++presses;
        QWidget::mousePressEvent(event);
    }
};

// Another client's passive grab of the left button on `window`, as a window manager's for a focusing
// click: it takes the next press and its release for itself (Swallow), or holds the press until the
// program has run a moment and then lets it through to the window (HoldThenLetThrough); either way
// only the next press.
class SwallowingGrab {
public:
    enum class Kind { Swallow, HoldThenLetThrough };
    SwallowingGrab(unsigned long window, Kind kind) : m_window(window), m_kind(kind) {
        const char* name = std::getenv("DISPLAY");
        m_display = name != nullptr ? XOpenDisplay(name) : nullptr;
        if (m_display == nullptr) {
            return;
        }
        XGrabButton(m_display, Button1, AnyModifier, m_window, False, ButtonPressMask | ButtonReleaseMask,
                    m_kind == Kind::Swallow ? GrabModeAsync : GrabModeSync, GrabModeAsync, None, None);
        XSync(m_display, False);
        m_notifier = std::make_unique<QSocketNotifier>(ConnectionNumber(m_display), QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] { Read(); });
        m_letThrough.setSingleShot(true);
        QObject::connect(&m_letThrough, &QTimer::timeout, [this] {
            XAllowEvents(m_display, ReplayPointer, m_pressed);
            XFlush(m_display);
        });
    }
    ~SwallowingGrab() {
        m_notifier.reset();
        if (m_display != nullptr) {
            XCloseDisplay(m_display);
        }
    }
    SwallowingGrab(const SwallowingGrab&) = delete;
    SwallowingGrab& operator=(const SwallowingGrab&) = delete;

    bool IsOpen() const { return m_display != nullptr; }
    int Swallowed() const { return m_swallowed; }

private:
    void Read() {
        while (XPending(m_display) > 0) {
            XEvent event{};
            XNextEvent(m_display, &event);
            if (event.type != ButtonPress) {
                continue;
            }
            XUngrabButton(m_display, Button1, AnyModifier, m_window);
            XFlush(m_display);
            if (m_kind == Kind::Swallow) {
                ++m_swallowed;
                continue;
            }
            m_pressed = event.xbutton.time;
            m_letThrough.start(0);
        }
    }

    unsigned long m_window;
    Kind m_kind;
    Display* m_display = nullptr;
    std::unique_ptr<QSocketNotifier> m_notifier;
    // Lets the held press through once the program ran again.
    QTimer m_letThrough;
    Time m_pressed = CurrentTime;
    int m_swallowed = 0;
};

class PointerClickXvfb : public testing::QtWidgetTest {
protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != QStringLiteral("xcb")) {
            GTEST_SKIP() << "runs on an X server (Xvfb)";
        }
        ASSERT_TRUE(m_pointer.IsAvailable()) << "XTest is needed (libxtst6)";
        m_window.setGeometry(100, 100, 320, 200);
        m_box = new QCheckBox(QStringLiteral("Tick"), &m_window);
        m_box->setGeometry(20, 20, 200, 30);
        QObject::connect(m_box, &QCheckBox::clicked, [this] { ++m_clicked; });
        m_window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_window));
    }

    QPoint OnTheBox() const { return QPoint(8, m_box->height() / 2); }

    testing::XTestPointer m_pointer;
    QWidget m_window;
    QCheckBox* m_box = nullptr;
    int m_clicked = 0;
};

TEST_F(PointerClickXvfb, TheBoxIsTickedByOneClickThatReachedItWhateverStoodInTheWay) {
    struct Row {
        const char* name;
        bool covered;
        std::optional<SwallowingGrab::Kind> grabbed;
    };
    const Row rows[] = {
        {"nothing in the way", false, std::nullopt},
        {"a window over the box as the click is asked, gone a moment later", true, std::nullopt},
        {"the first click swallowed by another client's grab", false, SwallowingGrab::Kind::Swallow},
        {"the first press held by another client's grab, let through a moment later", false,
         SwallowingGrab::Kind::HoldThenLetThrough},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        m_box->setChecked(false);
        m_clicked = 0;
        Cover cover;
        QTimer hideCover;
        hideCover.setSingleShot(true);
        if (row.covered) {
            cover.setGeometry(m_box->mapToGlobal(QPoint(0, 0)).x(), m_box->mapToGlobal(QPoint(0, 0)).y(),
                              m_box->width(), m_box->height());
            cover.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&cover));
            // Gone once the program runs again, after the click was asked.
            QObject::connect(&hideCover, &QTimer::timeout, &cover, &QWidget::hide);
            hideCover.start(0);
        }
        std::optional<SwallowingGrab> grab;
        if (row.grabbed) {
            grab.emplace(m_window.winId(), *row.grabbed);
            ASSERT_TRUE(grab->IsOpen());
        }
        const testing::ClickOutcome outcome =
            testing::ClickThroughServer(m_pointer, *m_box, OnTheBox(), [&] { return m_box->isChecked(); });
        EXPECT_TRUE(outcome.Done()) << outcome.scene;
        EXPECT_TRUE(m_box->isChecked());
        EXPECT_EQ(m_clicked, 1);
        EXPECT_EQ(cover.presses, 0) << "the click went to the window over the box";
        const int swallowed = grab ? grab->Swallowed() : 0;
        EXPECT_EQ(swallowed, row.grabbed == SwallowingGrab::Kind::Swallow ? 1 : 0);
        EXPECT_EQ(outcome.made, 1 + swallowed);
    }
}

TEST_F(PointerClickXvfb, AClickIsMadeAgainOnlyWhenItsEffectIsGivenAndTheProgramNeverReceivedIt) {
    {
        SCOPED_TRACE("swallowed, no effect given");
        m_box->setChecked(false);
        SwallowingGrab grab(m_window.winId(), SwallowingGrab::Kind::Swallow);
        ASSERT_TRUE(grab.IsOpen());
        const testing::ClickOutcome outcome = testing::ClickThroughServer(m_pointer, *m_box, OnTheBox());
        testing::ProcessEventsUntil([&] { return grab.Swallowed() > 0; });
        EXPECT_FALSE(outcome.Done());
        EXPECT_EQ(outcome.made, 1);
        EXPECT_FALSE(m_box->isChecked());
        EXPECT_NE(outcome.scene.find("never received"), std::string::npos) << outcome.scene;
    }
    {
        // The toolkit drops a click on a window a modal window blocks, after the program's X connection
        // received it (the program takes such clicks on its stop controls itself).
        SCOPED_TRACE("received by the program's X connection, dropped by the toolkit under a modal window");
        m_box->setChecked(false);
        m_clicked = 0;
        QDialog modal;
        modal.setModal(true);
        modal.setGeometry(600, 600, 120, 80);
        modal.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&modal));
        const testing::ClickOutcome outcome =
            testing::ClickThroughServer(m_pointer, *m_box, OnTheBox(), [] { return false; });
        testing::FlushEvents();
        EXPECT_TRUE(outcome.landed) << outcome.scene;
        EXPECT_EQ(outcome.made, 1);
        EXPECT_EQ(m_clicked, 0) << "the modal window let the click through";
        modal.hide();
    }
    {
        SCOPED_TRACE("received, its effect never holding");
        m_box->setChecked(false);
        m_clicked = 0;
        const testing::ClickOutcome outcome =
            testing::ClickThroughServer(m_pointer, *m_box, OnTheBox(), [] { return false; });
        testing::FlushEvents();
        EXPECT_TRUE(outcome.Done()) << outcome.scene;
        EXPECT_TRUE(outcome.landed);
        EXPECT_EQ(outcome.made, 1);
        EXPECT_EQ(m_clicked, 1);
        EXPECT_TRUE(m_box->isChecked());
    }
}

} // namespace
} // namespace orv
