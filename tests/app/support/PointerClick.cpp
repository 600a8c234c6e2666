#include "tests/app/support/PointerClick.h"

#include "tests/app/support/QtTestApplication.h"
#include "tests/platform/support/HangGuard.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QWindow>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>

namespace orv::testing {
namespace {

// Clicks made in all; past this a click the program never receives is a fault to report, not load.
constexpr int kMostClicks = 3;
// Times the target is looked for again after it moved between the read of its place and the press.
constexpr int kMostPlacings = 20;

int g_madeAgain = 0;

// The press and the release the program received: as its X connection hands them over (core events,
// or the X input extension's, whose opcode is `inputOpcode`), seen before the toolkit drops those for a
// window a modal window blocks (the program takes some of those itself), or as the toolkit delivers
// them (a wheel's notch comes as the wheel's event).
class ReceiptWatch : public QObject, public QAbstractNativeEventFilter {
public:
    explicit ReceiptWatch(int inputOpcode) : m_inputOpcode(inputOpcode) {
        QCoreApplication::instance()->installEventFilter(this);
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~ReceiptWatch() override {
        QCoreApplication::instance()->removeNativeEventFilter(this);
        QCoreApplication::instance()->removeEventFilter(this);
    }
    ReceiptWatch(const ReceiptWatch&) = delete;
    ReceiptWatch& operator=(const ReceiptWatch&) = delete;

    bool Received() const { return m_presses > 0 && m_releases > 0; }
    bool Pressed() const { return m_presses > 0; }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* /*result*/) override {
        if (eventType != "xcb_generic_event_t") {
            return false;
        }
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        const uint8_t type = event->response_type & 0x7F;
        if (type == XCB_BUTTON_PRESS || type == XCB_BUTTON_RELEASE) {
            Count(type == XCB_BUTTON_PRESS);
        } else if (type == XCB_GE_GENERIC && m_inputOpcode >= 0) {
            // The extension's button event (xcb's layout, its full sequence inserted at byte 32): the
            // master pointer's alone, which a grab of another client takes as it takes the core event
            // (the physical device's own copy, deviceid == sourceid, reaches the program regardless).
            const auto* bytes = static_cast<const uint8_t*>(message);
            const auto* generic = reinterpret_cast<const xcb_ge_generic_event_t*>(event);
            constexpr uint16_t kInputButtonPress = 4;
            constexpr uint16_t kInputButtonRelease = 5;
            constexpr size_t kDeviceAt = 10;
            constexpr size_t kSourceAt = 56;
            uint16_t device = 0;
            uint16_t source = 0;
            std::memcpy(&device, bytes + kDeviceAt, sizeof device);
            std::memcpy(&source, bytes + kSourceAt, sizeof source);
            if (generic->extension == m_inputOpcode && device != source &&
                (generic->event_type == kInputButtonPress || generic->event_type == kInputButtonRelease)) {
                Count(generic->event_type == kInputButtonPress);
            }
        }
        return false;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->spontaneous() && event->type() == QEvent::Wheel &&
            qobject_cast<QWindow*>(watched) != nullptr) {
            Count(true);
            Count(false);
        }
        return false;
    }

private:
    void Count(bool press) { ++(press ? m_presses : m_releases); }

    int m_inputOpcode;
    int m_presses = 0;
    int m_releases = 0;
};

// The mark's property change as the program's X connection hands it over: every event the X server
// sent the program before it has been handled by then.
class MarkWatch : public QAbstractNativeEventFilter {
public:
    explicit MarkWatch(unsigned long atom) : m_atom(atom) {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~MarkWatch() override { QCoreApplication::instance()->removeNativeEventFilter(this); }
    MarkWatch(const MarkWatch&) = delete;
    MarkWatch& operator=(const MarkWatch&) = delete;

    bool Seen() const { return m_seen; }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* /*result*/) override {
        if (eventType == "xcb_generic_event_t") {
            const auto* event = static_cast<const xcb_generic_event_t*>(message);
            if ((event->response_type & 0x7F) == XCB_PROPERTY_NOTIFY &&
                reinterpret_cast<const xcb_property_notify_event_t*>(event)->atom == m_atom) {
                m_seen = true;
            }
        }
        return false;
    }

private:
    unsigned long m_atom;
    bool m_seen = false;
};

// A connection of the helper's own to the X server, for what the fake input cannot say.
class ServerConnection {
public:
    ServerConnection() {
        const char* name = std::getenv("DISPLAY");
        m_display = name != nullptr ? XOpenDisplay(name) : nullptr;
    }
    ~ServerConnection() {
        if (m_display != nullptr) {
            XCloseDisplay(m_display);
        }
    }
    ServerConnection(const ServerConnection&) = delete;
    ServerConnection& operator=(const ServerConnection&) = delete;

    // The X input extension's opcode, -1 without it.
    int InputOpcode() const {
        int opcode = 0;
        int firstEvent = 0;
        int firstError = 0;
        return m_display != nullptr &&
                       XQueryExtension(m_display, "XInputExtension", &opcode, &firstEvent, &firstError) != 0
                   ? opcode
                   : -1;
    }

    // Nothing of a click can still be on its way to the program: the pointer grabbed by no client (a
    // window manager's focusing grab holds a press until it lets it go, to the window or to itself),
    // then a mark through the server to `window` reached the program, then the program idle.
    bool NothingPending(unsigned long window) {
        if (m_display == nullptr) {
            return false;
        }
        if (XGrabPointer(m_display, DefaultRootWindow(m_display), False, ButtonPressMask, GrabModeAsync,
                         GrabModeAsync, None, None, CurrentTime) != GrabSuccess) {
            return false;
        }
        XUngrabPointer(m_display, CurrentTime);
        const Atom mark = XInternAtom(m_display, "_ORV_TEST_CLICK_MARK", False);
        const MarkWatch watch(mark);
        const long value = ++m_marks;
        XChangeProperty(m_display, window, mark, XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&value), 1);
        XSync(m_display, False);
        const bool seen = ProcessEventsUntil([&] { return watch.Seen(); }, orv::test::kHangGuard);
        FlushEvents();
        return seen;
    }

private:
    Display* m_display = nullptr;
    long m_marks = 0;
};

std::string Describe(const QWidget* widget) {
    if (widget == nullptr) {
        return "nothing of the program";
    }
    std::string text = widget->metaObject()->className();
    if (!widget->objectName().isEmpty()) {
        text += " '" + widget->objectName().toStdString() + "'";
    }
    return text;
}

bool Under(const QWidget& widget, QPoint at) {
    const QWidget* there = QApplication::widgetAt(at);
    return there != nullptr && (there == &widget || widget.isAncestorOf(there));
}

} // namespace

ClickOutcome ClickThroughServer(XTestPointer& pointer, const QWidget& target, QPoint point,
                                const std::function<bool()>& effect, const PlacementAgrees& placed,
                                unsigned int button) {
    ClickOutcome outcome;
    // The click's effect may close and delete its target: it is read again only while it exists.
    const QPointer<const QWidget> widget(&target);
    QPoint at;
    const auto ready = [&] {
        if (widget == nullptr || !widget->isVisible()) {
            return false;
        }
        const QWindow* window = widget->window()->windowHandle();
        at = widget->mapToGlobal(point);
        return window != nullptr && window->isExposed() && (!placed || placed(*widget, at)) &&
               Under(*widget, at);
    };
    const auto scene = [&](const char* what) {
        std::ostringstream text;
        text << what << ": " << Describe(widget) << " at (" << at.x() << ", " << at.y() << "); under it "
             << Describe(QApplication::widgetAt(at)) << "; clicks made " << outcome.made;
        return text.str();
    };
    ServerConnection server;
    const int inputOpcode = server.InputOpcode();
    for (int placing = 0; placing < kMostPlacings && outcome.made < kMostClicks; ++placing) {
        if (!ProcessEventsUntil(ready, orv::test::kHangGuard)) {
            outcome.scene = scene("the target never lay shown and at rest under the point");
            return outcome;
        }
        const QPoint read = at;
        pointer.MoveTo(read.x(), read.y());
        if (!ProcessEventsUntil([&] { return QCursor::pos() == read; }, orv::test::kHangGuard)) {
            outcome.scene = scene("the pointer never came to the point");
            return outcome;
        }
        // Read again once the pointer is there: a re-layout, or a window come over the target, since
        // the first read is seen before the press.
        if (!ready() || at != read) {
            continue;
        }
        outcome.ready = true;
        const unsigned long window = widget->window()->winId();
        const ReceiptWatch receipt(inputOpcode);
        pointer.Press(button);
        pointer.Release(button);
        ++outcome.made;
        // Until the click's effect holds, the program has its press and release, or nothing of it can
        // still come.
        ProcessEventsUntil(
            [&] {
                outcome.landed = receipt.Received();
                outcome.effect = effect && effect();
                return outcome.effect || outcome.landed || widget == nullptr || server.NothingPending(window);
            },
            orv::test::kHangGuard);
        outcome.landed = receipt.Received();
        outcome.effect = effect && effect();
        // A press received without its release yet is a click under way, never one to make again.
        if (outcome.effect || outcome.landed || receipt.Pressed() || !effect || widget == nullptr) {
            if (!outcome.landed && !outcome.effect) {
                outcome.scene = scene("the program never received the whole click");
            }
            return outcome;
        }
        ++g_madeAgain;
        std::cout << scene("a click the program never received, made again") << "\n";
    }
    outcome.scene = scene("the click never reached the program");
    return outcome;
}

int ClicksMadeAgain() {
    return g_madeAgain;
}

} // namespace orv::testing
