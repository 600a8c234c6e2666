#include "QtTestApplication.h"

#include "app/OrvilantApplication.h"
#include "dialogs/FrameDialogMakers.h"

#include <QElapsedTimer>
#include <QMouseEvent>

namespace orv::testing {

QApplication& EnsureTestApplication() {
    static QApplication* const app = [] {
        // Set here as well as by the test registration, so a test program run by hand needs no display.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
        }
        static int argc = 1;
        static char name[] = "orvilant-tests";
        static char* argv[] = {name, nullptr};
        // The program's own application: its events are delivered as the program's are.
        auto* application = new OrvilantApplication(argc, argv);
        // The main frame opens its dialogs through the makers the program installs at start.
        InstallFrameDialogMakers();
        return application;
    }();
    return *app;
}

bool ProcessEventsUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeout.count()) {
            return done();
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

void FlushEvents() {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

QImage Grab(QWidget& widget) {
    return widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

QColor PixelAt(const QImage& image, int x, int y) {
    return QColor(image.pixel(x, y)).toRgb();
}

void SendMouse(QWidget& widget, QEvent::Type type, QPoint position, Qt::MouseButton button,
               Qt::MouseButtons buttons) {
    QMouseEvent event(type, QPointF(position), QPointF(widget.mapToGlobal(position)), button, buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}

} // namespace orv::testing
