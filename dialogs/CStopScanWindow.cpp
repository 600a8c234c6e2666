/*
 * Draws and drives the emergency-stop window. A left-button press, release or double click, a
 * right-button release, or any key calls EmergencyStop, which acts once per showing: it stops the
 * scan, asks the arm to stop, repaints the sign as stopped, then hides after a pause and shows a
 * box. The arm answers from its own thread through a shared ArmAnswer, which the destructor clears
 * so that a late answer finds no window. ShowAtTopRight re-arms the window.
 */
#include "dialogs/CStopScanWindow.h"

#include "platform/ui/Prompt.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygonF>
#include <QScreen>
#include <QTimer>

#include <cmath>
#include <mutex>

namespace orv {

namespace {

// The sign: a red octagon with "STOP" while armed, grey with "STOPPED" once stopped.
void DrawSign(QPainter& painter, const QRect& area, bool stopped) {
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = area.center();
    // The radius is half the shorter side less 6 pixels, which leaves room for the 6-pixel white
    // border: a 500x245 area gives 116.5.
    const double radius = std::min(area.width(), area.height()) / 2.0 - 6.0;
    QPolygonF octagon;
    for (int i = 0; i < 8; ++i) {
        // Vertices start at 22.5 degrees and step by 45, so the edges lie flat at the top, bottom
        // and sides.
        const double angle = (22.5 + 45.0 * i) * 3.14159265358979323846 / 180.0;
        octagon << QPointF(centre.x() + radius * std::cos(angle), centre.y() + radius * std::sin(angle));
    }
    painter.setPen(QPen(Qt::white, 6));
    painter.setBrush(stopped ? QColor(128, 128, 128) : QColor(200, 0, 0));
    painter.drawPolygon(octagon);
    QFont font = painter.font();
    // "STOPPED" has more letters, so it gets a smaller font: with a radius of 116.5 that is 48
    // pixels against 69.
    font.setPixelSize(static_cast<int>(radius * (stopped ? 0.42 : 0.6)));
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(area, Qt::AlignCenter, stopped ? "STOPPED" : "STOP");
}

} // namespace

// The window the arm's thread answers to, cleared when the window goes; the lock is held only to post.
struct CStopScanWindow::ArmAnswer {
    std::mutex lock;
    CStopScanWindow* window = nullptr;
};

CStopScanWindow::CStopScanWindow(Actions actions, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint), m_actions(std::move(actions)),
      m_armAnswer(std::make_shared<ArmAnswer>()) {
    // The shared answer points back here until the destructor clears it.
    m_armAnswer->window = this;
    setWindowTitle("STOP");
    setWindowIcon(QGuiApplication::windowIcon());
    resize(kWidth, kHeight);
    setFocusPolicy(Qt::StrongFocus);
}

CStopScanWindow::~CStopScanWindow() {
    // Holding the lock waits out any callback that is posting; later callbacks see null and post
    // nothing, while the shared_ptr keeps ArmAnswer alive for them.
    const std::lock_guard guard(m_armAnswer->lock);
    m_armAnswer->window = nullptr;
}

void CStopScanWindow::EmergencyStop() {
    // One gesture can bring several events (press, release, double click), so every call after the
    // first is ignored until ShowAtTopRight clears the flag.
    if (m_stopped) {
        return;
    }
    if (m_actions.stopScan) {
        m_actions.stopScan();
    }
    m_stopped = true;
    if (m_actions.stopArm) {
        // The state stays kWaiting until the arm's answer arrives on this thread.
        m_armStop = ArmStop::kWaiting;
        // The callback may run on the arm's thread, so it only posts a queued call; the lock stops
        // the window going between the null check and the post.
        m_actions.stopArm([answer = m_armAnswer](bool confirmed) {
            const std::lock_guard guard(answer->lock);
            if (CStopScanWindow* window = answer->window) {
                QMetaObject::invokeMethod(
                    window, [window, confirmed] { window->OnArmStopAnswer(confirmed); },
                    Qt::QueuedConnection);
            }
        });
    }
    update();
    // The stopped picture stands a moment, then the window goes and the box says what happened.
    QTimer::singleShot(m_stoppedPause, this, [this] {
        hide();
        ShowPrompt(kStoppedText, kStoppedCaption, PromptButtons::Ok, PromptIcon::Error);
    });
}

void CStopScanWindow::OnArmStopAnswer(bool confirmed) {
    m_armStop = confirmed ? ArmStop::kConfirmed : ArmStop::kNotConfirmed;
    // An unconfirmed stop gets a box of its own; a confirmed one needs no further word.
    if (!confirmed) {
        ShowPrompt(kArmNotConfirmedText, kStoppedCaption, PromptButtons::Ok, PromptIcon::Error);
    }
}

void CStopScanWindow::ShowAtTopRight() {
    m_stopped = false;
    const QScreen* screen = QGuiApplication::primaryScreen();
    // With no primary screen, it falls back to a rectangle the size of the window at the origin.
    const QRect available = screen != nullptr ? screen->availableGeometry() : QRect(0, 0, kWidth, kHeight);
    // QRect::right() is x + width - 1, hence the +1: an area spanning 0..1919 puts the window at x
    // = 1920 - 500 = 1420.
    move(available.right() + 1 - width(), available.top());
    show();
    raise();
    update();
}

void CStopScanWindow::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    // The sign is inset 5 pixels from the top edge.
    DrawSign(painter, rect().adjusted(0, 5, 0, 0), m_stopped);
}

void CStopScanWindow::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        EmergencyStop();
    }
}

void CStopScanWindow::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton || event->button() == Qt::RightButton) {
        EmergencyStop();
    }
}

void CStopScanWindow::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        EmergencyStop();
    }
}

// Any key at all triggers the stop.
void CStopScanWindow::keyPressEvent(QKeyEvent* /*event*/) {
    EmergencyStop();
}

void CStopScanWindow::closeEvent(QCloseEvent* event) {
    // Only the main frame hides it.
    event->ignore();
}

} // namespace orv
