#include "app/CMainFrameDisplayLink.h"

#include "app/CMainFrame.h"
#include "app/RunRequestTimes.h"
#include "platform/msg/MessageTarget.h"
#include "protocol/QUIBBStateController.h"

#include <chrono>
#include <memory>
#include <utility>

namespace orv {

namespace {

class DisplayPayload final : public MessagePayload {
public:
    explicit DisplayPayload(std::function<void()> display) : m_display(std::move(display)) {}
    void Run() const { m_display(); }

private:
    std::function<void()> m_display;
};

} // namespace

void CMainFrameDisplayLink::RunDisplay(Message& message) {
    if (const auto* display = dynamic_cast<const DisplayPayload*>(message.payload.get())) {
        display->Run();
    }
}

// The displays hold the frame, never this link: a display still queued when the frame goes is
// dropped with the frame's other messages.
void CMainFrameDisplayLink::OnWindowThread(std::function<void()> display) {
    MessageTarget& target = GetMessageTarget();
    if (target.GetThread().IsCurrentThread()) {
        display();
        return;
    }
    target.Post(kDisplayMessage, 0, 0, std::make_unique<DisplayPayload>(std::move(display)));
}

MessageTarget& CMainFrameDisplayLink::GetMessageTarget() {
    return m_frame;
}

bool CMainFrameDisplayLink::IsClosing() const {
    return m_frame.IsClosing();
}

void CMainFrameDisplayLink::ShowScanStatus(int32_t code) {
    // Stamped as the engine tells it, not as the window gets to it: from here the project is idle, and
    // a run may be asked for again (a view's menu reads the state itself).
    if (QUIBBStateController::IsRunEndStatus(code)) {
        RunRequestTimes::Instance().NoteRunEnded(std::chrono::steady_clock::now());
    }
    OnWindowThread([frame = &m_frame, code] { frame->ShowScanStatus(code); });
}

void CMainFrameDisplayLink::ShowScanningProgressFraction(double percent) {
    OnWindowThread([frame = &m_frame, percent] { frame->ShowScanningProgressFraction(percent); });
}

void CMainFrameDisplayLink::ShowPeakDetectionProgress(int32_t percent) {
    OnWindowThread([frame = &m_frame, percent] { frame->ShowPeakDetectionProgress(percent); });
}

void CMainFrameDisplayLink::ShowScanningProgress(int32_t percent) {
    OnWindowThread([frame = &m_frame, percent] { frame->ShowScanningProgress(percent); });
}

void CMainFrameDisplayLink::PostStatusText(const std::string& text) {
    m_frame.PostStatusText(text);
}

void CMainFrameDisplayLink::ShowNotification(const std::string& text, int32_t durationMs) {
    OnWindowThread([frame = &m_frame, text, durationMs] { frame->ShowNotification(text, durationMs); });
}

bool CMainFrameDisplayLink::StopScanOfProject(int32_t projectId) {
    return m_frame.StopScanOfProject(projectId);
}

} // namespace orv
