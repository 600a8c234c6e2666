#pragma once

// Work that start-up defers until the window is on the screen: it runs once, queued behind the first
// paint of the window, so that it never takes the window thread, the processor or the disk before the
// user sees the window, however slow or busy the machine. A window with nothing to paint (hidden, or
// minimised, or never shown at all as on a machine whose display does not show it) does not hold the
// work back.

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace orv {

class FirstPaintGate : public QObject {
public:
    // How often a window that is not painted yet is looked at, and how many looks an unexposed
    // window gets (one on another desktop is mapped only when the user goes there) before the work
    // starts without its paint.
    static constexpr int kLookIntervalMs = 100;
    static constexpr int kLooksWhileUnexposed = 100;

    FirstPaintGate(QWidget& window, std::function<void()> work);
    ~FirstPaintGate() override;
    FirstPaintGate(const FirstPaintGate&) = delete;
    FirstPaintGate& operator=(const FirstPaintGate&) = delete;

    // One look at the window: the work starts now if the window has nothing to paint, or has gone
    // unexposed past the bound; otherwise its first paint starts it.
    void Look();
    // Starts the work now unless it has started.
    void Open();
    bool IsOpen() const { return m_open; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void StopWatching();

    QPointer<QWidget> m_window;
    std::function<void()> m_work;
    QTimer m_looks;
    int m_unexposedLooks = 0;
    bool m_watching = false;
    bool m_paintSeen = false;
    bool m_open = false;
};

} // namespace orv
