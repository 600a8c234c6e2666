#include "app/CommandButtonsPastModal.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace orv {
namespace {

// The wire layout of the events read (X protocol; xcb inserts a 32-bit full sequence at byte 32 of an
// extension's generic event, which the offsets below count).
constexpr uint8_t kCoreButtonPress = 4;
constexpr uint8_t kCoreButtonRelease = 5;
constexpr uint8_t kGenericEvent = 35;
constexpr uint16_t kInputButtonPress = 4;
constexpr uint16_t kInputButtonRelease = 5;
constexpr uint32_t kLeftButton = 1;
constexpr size_t kCoreSize = 32;
constexpr size_t kInputSize = 52;

template <typename T> T Read(const uint8_t* bytes, size_t at) {
    T value{};
    std::memcpy(&value, bytes + at, sizeof value);
    return value;
}

} // namespace

std::optional<CommandButtonsPastModal::ButtonEvent>
CommandButtonsPastModal::ReadButtonEvent(const uint8_t* bytes, size_t size, int inputOpcode) {
    if (bytes == nullptr || size < kCoreSize) {
        return std::nullopt;
    }
    const uint8_t type = bytes[0] & 0x7f;
    if (type == kCoreButtonPress || type == kCoreButtonRelease) {
        if (bytes[1] != kLeftButton) {
            return std::nullopt;
        }
        return ButtonEvent{type == kCoreButtonPress, Read<uint32_t>(bytes, 12),
                           QPoint(Read<int16_t>(bytes, 24), Read<int16_t>(bytes, 26))};
    }
    if (type != kGenericEvent || inputOpcode < 0 || bytes[1] != inputOpcode || size < kInputSize) {
        return std::nullopt;
    }
    const uint16_t kind = Read<uint16_t>(bytes, 8);
    if ((kind != kInputButtonPress && kind != kInputButtonRelease) ||
        Read<uint32_t>(bytes, 16) != kLeftButton) {
        return std::nullopt;
    }
    // Fixed point, 16.16.
    return ButtonEvent{kind == kInputButtonPress, Read<uint32_t>(bytes, 24),
                       QPoint(Read<int32_t>(bytes, 44) >> 16, Read<int32_t>(bytes, 48) >> 16)};
}

CommandButtonsPastModal::CommandButtonsPastModal(Windows windows, ControlAt controlAt)
    : m_windows(std::move(windows)), m_controlAt(std::move(controlAt)) {
    auto* x11 = qApp != nullptr ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (x11 == nullptr || x11->connection() == nullptr) {
        return;
    }
    // Asked now and read when a modal window first makes it matter: the program's start does not
    // wait for the server's answer.
    m_connection = x11->connection();
    static constexpr char kInputExtension[] = "XInputExtension";
    m_inputQuery = xcb_query_extension(m_connection, sizeof kInputExtension - 1, kInputExtension).sequence;
    qApp->installNativeEventFilter(this);
    m_installed = true;
}

CommandButtonsPastModal::~CommandButtonsPastModal() {
    if (m_inputQuery) {
        xcb_discard_reply(m_connection, *m_inputQuery);
    }
    if (m_installed && qApp != nullptr) {
        qApp->removeNativeEventFilter(this);
    }
}

int CommandButtonsPastModal::InputOpcode() {
    if (m_inputQuery) {
        xcb_query_extension_reply_t* reply =
            xcb_query_extension_reply(m_connection, xcb_query_extension_cookie_t{*m_inputQuery}, nullptr);
        m_inputQuery.reset();
        if (reply != nullptr && reply->present != 0) {
            m_inputOpcode = reply->major_opcode;
        }
        std::free(reply);
    }
    return m_inputOpcode;
}

QWidget* CommandButtonsPastModal::WindowOf(uint32_t nativeWindow) const {
    if (!m_windows || nativeWindow == 0) {
        return nullptr;
    }
    const QWidget* modal = QApplication::activeModalWidget();
    for (QWidget* window : m_windows()) {
        // The native id it has, if any: one is never made here.
        if (window != nullptr && window != modal && window->isVisible() &&
            static_cast<uint32_t>(window->internalWinId()) == nativeWindow) {
            return window;
        }
    }
    return nullptr;
}

bool CommandButtonsPastModal::nativeEventFilter(const QByteArray& eventType, void* message,
                                                qintptr* /*result*/) {
    // Only where a modal window holds the program: elsewhere the toolkit delivers the click itself.
    if (eventType != "xcb_generic_event_t" || message == nullptr ||
        QApplication::activeModalWidget() == nullptr) {
        m_pressed = nullptr;
        return false;
    }
    const auto* bytes = static_cast<const uint8_t*>(message);
    // An extension's event is longer than its 32 bytes by its length field's words.
    size_t size = kCoreSize;
    if ((bytes[0] & 0x7f) == kGenericEvent) {
        size += size_t{Read<uint32_t>(bytes, 4)} * 4 + 4;
    }
    const std::optional<ButtonEvent> button = ReadButtonEvent(bytes, size, InputOpcode());
    if (!button) {
        return false;
    }
    QWidget* window = WindowOf(button->window);
    if (window == nullptr) {
        return false;
    }
    const qreal ratio = window->devicePixelRatioF();
    const QPoint at(qRound(button->at.x() / ratio), qRound(button->at.y() / ratio));
    QAction* action = m_controlAt(*window, at);
    if (button->press) {
        m_pressed = action;
        return false;
    }
    // Released on the control it was pressed on: its click, when the command is offered now.
    if (action != nullptr && action == m_pressed && action->isEnabled()) {
        m_pressed = nullptr;
        action->trigger();
        return false;
    }
    m_pressed = nullptr;
    return false;
}

} // namespace orv
