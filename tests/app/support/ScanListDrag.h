#pragma once

// A row of the scan-data list dragged with the real drag-and-drop, as the pointer would drag it.

#include "app/panes/CViewList.h"
#include "tests/app/support/QtTestApplication.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QObject>
#include <QPoint>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <functional>

namespace orv::testing {

// Drags the list's row to the global point: the press and the first moves go to the list, which
// starts the drag; the moves that follow run inside the drag's own loop, as the pointer would, and the
// button is let go once `arrived` answers true (bounded: after 300 steps the drag is cancelled with
// Escape).
inline void DragScanListRow(CViewList& list, int row, QPoint target, const std::function<bool()>& arrived) {
    QWidget& port = *list.viewport();
    const QPoint start = list.GetRowRect(row).topLeft() + QPoint(10, 4);
    int step = 0;
    QTimer pointer;
    pointer.setInterval(10);
    QObject::connect(&pointer, &QTimer::timeout, [&] {
        ++step;
        const QPoint from = port.mapToGlobal(start);
        const int t = std::min(step, 20);
        const QPoint at = from + (target - from) * t / 20;
        QWidget* under = QApplication::widgetAt(at);
        QWidget& receiver = under != nullptr ? *under : port;
        const QPoint local = receiver.mapFromGlobal(at);
        if (step > 20 && arrived()) {
            QMouseEvent release(QEvent::MouseButtonRelease, local, at, Qt::LeftButton, Qt::NoButton,
                                Qt::NoModifier);
            QApplication::sendEvent(&receiver, &release);
            pointer.stop();
            return;
        }
        if (step > 300) {
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(&receiver, &escape);
            pointer.stop();
            return;
        }
        QMouseEvent move(QEvent::MouseMove, local, at, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&receiver, &move);
    });
    pointer.start();
    SendMouse(port, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    // Past the drag distance: the list starts the drag here and returns when it ended.
    for (int i = 1; i <= 3 && pointer.isActive(); ++i) {
        SendMouse(port, QEvent::MouseMove, start + QPoint(0, 8 * i), Qt::NoButton, Qt::LeftButton);
    }
    ProcessEventsUntil([&] { return !pointer.isActive(); });
    pointer.stop();
    FlushEvents();
}

} // namespace orv::testing
