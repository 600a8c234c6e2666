#pragma once

// The emergency-stop window of robot-arm scans: Ctrl+Enter anywhere in the program stops the arm at
// once. The main frame owns one and triggers it.

#include <functional>

class QWidget;

namespace orv {

class CStopScanFrame {
public:
    struct Actions {
        // Stops the scan of the active project window.
        std::function<void()> stopScan;
        // Force-stops the arm when the connected scanner is the robot arm, returning at once; the
        // function it is given is called later, on another thread, with whether the arm confirmed
        // the stop (never called without an arm).
        std::function<void(std::function<void(bool confirmed)>)> stopArm;
    };

    CStopScanFrame() = default;
    CStopScanFrame(const CStopScanFrame&) = delete;
    CStopScanFrame& operator=(const CStopScanFrame&) = delete;
    virtual ~CStopScanFrame();

    virtual void EmergencyStop() = 0;
    // Shown while a robot-arm scan runs: its closed mark cleared, top-most at the top right corner
    // of the screen's available area, its size kept.
    virtual void ShowAtTopRight() = 0;
    virtual void Hide() = 0;
    // The window a click on stops, where it is one of the program's (none: only its key stops).
    virtual QWidget* GetWindow() { return nullptr; }
};

} // namespace orv
