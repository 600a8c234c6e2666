#pragma once

// The STOP window of robot-arm scans: a small top-most window at the screen's top right. A click on
// it, or any key while it has the focus, stops the scan of the active project window and force-stops
// the arm; it then shows itself stopped, goes away and says so. Closing it by the system menu does
// nothing. Once stopped it stays stopped until it is shown again.
//
// The arm's stop never holds the window: the arm is talked to on a thread of its own, which tells the
// window later whether the arm confirmed the stop; when it did not, the window says so in a box of its
// own, since the arm may still be moving.

#include "app/CStopScanFrame.h"

#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>

namespace orv {

class CStopScanWindow final : public QWidget, public CStopScanFrame {
public:
    static constexpr int kWidth = 500;
    static constexpr int kHeight = 250;
    static constexpr const char* kStoppedText = "EMERGENCY STOP. Scan Canceled.";
    static constexpr const char* kStoppedCaption = "STOP";
    static constexpr const char* kArmNotConfirmedText =
        "The robotic arm did not confirm the emergency stop. It may still be moving: switch it off before "
        "you go near it.";

    enum class ArmStop { kNotAsked, kWaiting, kConfirmed, kNotConfirmed };

    explicit CStopScanWindow(Actions actions, QWidget* parent = nullptr);
    ~CStopScanWindow() override;
    CStopScanWindow(const CStopScanWindow&) = delete;
    CStopScanWindow& operator=(const CStopScanWindow&) = delete;

    // --- CStopScanFrame ---
    void EmergencyStop() override;
    void ShowAtTopRight() override;
    void Hide() override { hide(); }
    QWidget* GetWindow() override { return this; }

    bool IsStopped() const { return m_stopped; }
    // What the arm answered to the last stop.
    ArmStop GetArmStop() const { return m_armStop; }
    // How long the stopped picture stands before the window goes and the box shows (tests: 0).
    void SetStoppedPause(std::chrono::milliseconds pause) { m_stoppedPause = pause; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    struct ArmAnswer;
    // On the window's thread: the arm's answer to the stop.
    void OnArmStopAnswer(bool confirmed);

    Actions m_actions;
    bool m_stopped = false;
    ArmStop m_armStop = ArmStop::kNotAsked;
    // Shared with the arm's thread, which may answer after the window went.
    std::shared_ptr<ArmAnswer> m_armAnswer;
    std::chrono::milliseconds m_stoppedPause{200};
};

} // namespace orv
