#pragma once

// The controls whose only purpose is to stop motion or a run, clicked while a modal window holds the
// program: the arm's STOP window and the tool-bar buttons of the commands that reach every window
// (Stop). The toolkit drops every click on a window a modal window blocks, so the STOP window, the main
// window's Stop and a project window's would be dead under a settings sheet, a dialog or a box while
// the scanner moves. The window system's own button events are looked at before the toolkit drops
// them; a press and a release on the same such control, while it is offered, are its click. Nothing
// else of a blocked window is let through.
//
// User-interface thread only; on an X server (the X input extension's button events, or the core
// ones where the server has no such extension); elsewhere it does nothing.

#include <QAbstractNativeEventFilter>
#include <QPoint>
#include <QPointer>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class QAction;
class QWidget;
struct xcb_connection_t;

namespace orv {

class CommandButtonsPastModal : public QAbstractNativeEventFilter {
public:
    // `windows`: the program's windows that hold such controls, as they stand now; `controlAt`: the
    // action of such a control that lies at a point of one of them (in its own coordinates), null where
    // none does.
    using Windows = std::function<std::vector<QWidget*>()>;
    using ControlAt = std::function<QAction*(const QWidget& window, const QPoint& at)>;
    CommandButtonsPastModal(Windows windows, ControlAt controlAt);
    ~CommandButtonsPastModal() override;
    CommandButtonsPastModal(const CommandButtonsPastModal&) = delete;
    CommandButtonsPastModal& operator=(const CommandButtonsPastModal&) = delete;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

    // A left button's press or release as the X server sent it: on which window, where in it.
    struct ButtonEvent {
        bool press = false;
        uint32_t window = 0;
        QPoint at;
    };
    // The event's bytes read as a left button's press or release: a core event, or an X input
    // extension event (`inputOpcode`, -1 where the server has no such extension); none for any other
    // event or button, or too few bytes.
    static std::optional<ButtonEvent> ReadButtonEvent(const uint8_t* bytes, size_t size, int inputOpcode);

private:
    // The window of `windows` the event came to; null where none did.
    QWidget* WindowOf(uint32_t nativeWindow) const;
    // The X input extension's opcode, -1 where the server has none; its query's answer read once.
    int InputOpcode();

    Windows m_windows;
    ControlAt m_controlAt;
    QPointer<QAction> m_pressed;
    xcb_connection_t* m_connection = nullptr;
    std::optional<unsigned int> m_inputQuery; // the extension's query, asked and not yet read
    int m_inputOpcode = -1;
    bool m_installed = false;
};

} // namespace orv
