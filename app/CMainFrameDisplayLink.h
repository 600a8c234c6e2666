#pragma once

// The main frame as the engine link, the state controller and the scan run see it: its message
// target, its status displays and the run's few fields. The frame owns one and hands it to the
// client side of the engine link, which it deletes (joining its threads) before this.
//
// The displays are called from the link's own threads (a reply's handler) as well as the window
// thread: called elsewhere, each goes to the window thread through the frame's message queue, so it
// touches no widget off that thread and lands in the order it was made with the frame's other
// messages (a set-up's progress posted before a run's end never shows after it).

#include "protocol/CMainFrameLink.h"

#include <atomic>
#include <functional>

namespace orv {

class CMainFrame;
struct Message;

class CMainFrameDisplayLink final : public CMainFrameLink {
public:
    // Carries a display made off the window thread; the frame runs its payload.
    static constexpr uint32_t kDisplayMessage = 10103;
    // Runs the display carried by a kDisplayMessage.
    static void RunDisplay(Message& message);

    explicit CMainFrameDisplayLink(CMainFrame& frame) : m_frame(frame) {}

    MessageTarget& GetMessageTarget() override;
    bool IsClosing() const override;

    void ShowScanStatus(int32_t code) override;
    void ShowScanningProgressFraction(double percent) override;
    void ShowPeakDetectionProgress(int32_t percent) override;
    void ShowScanningProgress(int32_t percent) override;
    void PostStatusText(const std::string& text) override;
    void ShowNotification(const std::string& text, int32_t durationMs) override;
    bool StopScanOfProject(int32_t projectId) override;

    int32_t GetScannerId() const override { return m_scannerId.load(); }
    void SetScannerId(int32_t id) override { m_scannerId.store(id); }
    bool IsContinuousRun() const override { return m_continuous.load(); }
    void SetContinuousRun(bool on) override { m_continuous.store(on); }
    bool IsRunStarted() const override { return m_runStarted.load(); }
    void SetRunStarted(bool on) override { m_runStarted.store(on); }

private:
    // At once on the window thread; queued to it from any other.
    void OnWindowThread(std::function<void()> display);

    CMainFrame& m_frame;
    std::atomic<int32_t> m_scannerId{0};
    std::atomic<bool> m_continuous{false};
    std::atomic<bool> m_runStarted{false};
};

} // namespace orv
