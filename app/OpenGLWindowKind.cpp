#include "app/OpenGLWindowKind.h"

#include <QOpenGLContext>
#include <QOpenGLWidget>
#include <QWidget>
#include <QWindow>

namespace orv {

namespace {

// The name of the stand-in view that gives a window its kind.
constexpr const char* kStandInName = "orv-opengl-window-kind";

} // namespace

QSurfaceFormat OpenGLWindowKind::ViewFormat() {
    // The fixed-function scene needs a compatibility profile. 32 depth bits are asked; Mesa offers 24,
    // which serve as well.
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setRedBufferSize(8);
    format.setGreenBufferSize(8);
    format.setBlueBufferSize(8);
    format.setAlphaBufferSize(0);
    format.setDepthBufferSize(32);
    format.setStencilBufferSize(0);
    format.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
    return format;
}

bool OpenGLWindowKind::IsAvailable() {
    static const bool available = [] {
        QOpenGLContext probe;
        probe.setFormat(ViewFormat());
        return probe.create() && probe.isValid();
    }();
    return available;
}

void OpenGLWindowKind::Give(QWidget& window) {
    if (!IsAvailable() || window.windowHandle() != nullptr ||
        window.findChild<QOpenGLWidget*>(QString::fromLatin1(kStandInName), Qt::FindDirectChildrenOnly) !=
            nullptr) {
        return;
    }
    // Qt chooses a window's kind as it makes the native window, from the OpenGL widgets the window
    // holds then: a hidden one that is never shown makes no context and draws nothing, and the window
    // is made of the kind from the start.
    auto* standIn = new QOpenGLWidget(&window);
    standIn->setObjectName(QString::fromLatin1(kStandInName));
    standIn->setFormat(ViewFormat());
    standIn->setAttribute(Qt::WA_TransparentForMouseEvents);
    standIn->setFocusPolicy(Qt::NoFocus);
    standIn->setGeometry(0, 0, 0, 0);
    standIn->hide();
}

bool OpenGLWindowKind::Has(const QWidget& window) {
    const QWindow* handle = window.window()->windowHandle();
    return handle != nullptr && handle->surfaceType() == QSurface::OpenGLSurface;
}

} // namespace orv
