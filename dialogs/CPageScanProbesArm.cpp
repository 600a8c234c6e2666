// The scan probes page's robot arm: the thread that jogs the arm, moves it to cells, homes it and
// reads its pose, the marker drawn where it stands, and the height edit and jog buttons beside it.

#include "dialogs/CPageScanProbes.h"

#include "app/CMainFrame.h"
#include "core/QAttachedScannerSource.h"
#include "core/QScannerContext.h"
#include "dialogs/CDlgProbeHeight.h"
#include "dialogs/CPageScanProbesInternal.h"
#include "dialogs/PageDevices.h"
#include "engine/CDeviceManager.h"
#include "engine/scanners/LinkStop.h"
#include "platform/CLocale.h"
#include "platform/TypedNumber.h"
#include "platform/clock/Clock.h"
#include "platform/log/InformationLog.h"
#include "platform/sync/Event.h"
#include "platform/ui/Prompt.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <deque>
#include <mutex>
#include <stop_token>
#include <thread>

namespace orv {

using scan_probes_detail::kArmCalibrate;
using scan_probes_detail::kArmJogFailed;
using scan_probes_detail::kArmJogged;
using scan_probes_detail::kArmMoveToCell;
using scan_probes_detail::kArmPoseRead;
using scan_probes_detail::kArmUpdate;
using scan_probes_detail::StoredHeight;
using scan_probes_detail::ToInt16;

namespace {

constexpr uint16_t kNoArmCell = 65535;

std::string ArmLabel(const char* format, float x, float y, float z) {
    return FormatC(format, static_cast<double>(x), static_cast<double>(y), static_cast<double>(z));
}
constexpr const char* kStartLabel = "X:%2.0f,Y:%2.0f,Z:%2.0f";
constexpr const char* kMoveLabel = "X:%2.0f,  Y:%2.0f,  Z:%2.0f";

std::atomic<int32_t> g_runningArmThreads{0};
// Threads of destroyed pages that did not end within their bound.
std::atomic<int32_t> g_orphanedArmThreads{0};

} // namespace

struct CPageScanProbes::ArmShared {
    struct Request {
        int kind = 0;
        int row = 0;
        int column = 0;
        float height = 0.0F;
    };
    CDeviceManager* devices = nullptr;
    // The cells the arm cannot enter, copied at the start: the thread reads no page data.
    std::array<uint8_t, kCellCount> heightZero{};
    std::atomic<int32_t> direction{0};
    std::atomic<float> step{kJogStartStep};
    std::atomic<uint8_t> run{1};
    std::atomic<uint8_t> running{0};
    std::atomic<uint8_t> poseWanted{0};
    // 0 while a page owns the thread, 1 once left running by it, 2 once the thread ended.
    std::atomic<uint8_t> orphaned{0};
    // The main frame's flag and count, which its teardown clears and waits on; null without one.
    std::atomic<uint8_t>* frameRun = nullptr;
    std::atomic<int32_t>* frameCount = nullptr;
    // Requested when the page stops the thread: withdraws the calibration question and ends the wait
    // for a homing.
    std::stop_source stop;
    Event wake{Event::Reset::Auto};
    Event ended{Event::Reset::Manual};
    std::thread thread;
    // Guards the page pointer (cleared by the page's destructor) and the requests.
    std::mutex mutex;
    CPageScanProbes* page = nullptr;
    std::deque<Request> requests;
};

struct CPageScanProbes::ArmReport {
    int kind = 0;
    bool ok = false;
    ArmPose pose;
    std::optional<std::pair<float, float>> origin;
    int16_t row = -1;
    int16_t column = -1;
};

// --- The robot arm ---

void CPageScanProbes::SetJog(int32_t direction, float step) {
    if (m_arm == nullptr) {
        return;
    }
    m_arm->step.store(step);
    m_arm->direction.store(direction);
    m_arm->wake.Set();
}

void CPageScanProbes::SetArmDevicesSource(ArmDevicesSource source) {
    SetPageDeviceManagerSource(std::move(source));
}

int32_t CPageScanProbes::GetRunningArmThreads() {
    return g_runningArmThreads.load();
}

bool CPageScanProbes::IsArmThreadRunning() const {
    return m_arm != nullptr && m_arm->running.load() != 0;
}

int32_t CPageScanProbes::GetJogDirection() const {
    return m_arm != nullptr ? m_arm->direction.load() : 0;
}

float CPageScanProbes::GetJogStep() const {
    return m_arm != nullptr ? m_arm->step.load() : kJogStartStep;
}

void CPageScanProbes::StopJog() {
    if (m_arm != nullptr) {
        m_arm->direction.store(0);
        m_arm->step.store(kJogStartStep);
    }
}

void CPageScanProbes::StartArmThread() {
    if (!IsArmPresent()) {
        return;
    }
    if (g_orphanedArmThreads.load() != 0) {
        // A page that outlived its bound still runs its thread: two threads would fight over the arm.
        AddInformationMessage(1, "The arm thread of a closed probes page still runs; no new one is started.");
        return;
    }
    auto shared = std::make_shared<ArmShared>();
    shared->devices = GetPageDeviceManager();
    shared->page = this;
    const QScannerContext& context = GetScannerContext();
    for (int row = 0; row < kRows; ++row) {
        for (int column = 0; column < kColumns; ++column) {
            shared->heightZero[Index(row, column)] = context.IsArmCellHeightZero(row, column) ? 1 : 0;
        }
    }
    if (CMainFrame* frame = CMainFrame::GetMainFrame()) {
        shared->frameRun = &frame->GetArmPollRunFlag();
        shared->frameCount = &frame->GetArmPollRunningCount();
        shared->frameRun->store(1);
    }
    shared->running.store(1);
    g_runningArmThreads.fetch_add(1);
    if (shared->frameCount != nullptr) {
        shared->frameCount->fetch_add(1);
    }
    m_arm = shared;
    shared->thread = std::thread([shared] { ArmPositionThread(shared); });
}

void CPageScanProbes::StopArmThread() {
    if (m_arm == nullptr) {
        return;
    }
    {
        const std::lock_guard lock(m_arm->mutex);
        m_arm->page = nullptr;
        m_arm->requests.clear();
    }
    m_arm->direction.store(0);
    m_arm->run.store(0);
    m_arm->stop.request_stop();
    m_arm->wake.Set();
    // The stop ends every wait of the arm thread within a poll of the arm's link (a move under way:
    // the arm is told to stop, on the arm's own thread) and an idle round at once; the bound is for an
    // arm thread that waits on something else all the same (a reconnect holding the arm).
    if (m_arm->ended.Wait(std::chrono::milliseconds(kArmLeaveMs))) {
        m_arm->thread.join();
    } else {
        // It holds its own state and posts to no page any more; the main frame's teardown waits on it.
        AddInformationMessage(0,
                              "The arm thread of the probes page did not end in time; it is left running.");
        if (m_arm->orphaned.exchange(1) == 0) {
            g_orphanedArmThreads.fetch_add(1);
        }
        m_arm->thread.detach();
    }
    m_arm.reset();
}

void CPageScanProbes::RequestArm(int kind, int row, int column, float height) {
    if (m_arm == nullptr) {
        return;
    }
    if (kind == kArmPoseRead) {
        m_arm->poseWanted.store(1);
    } else {
        const std::lock_guard lock(m_arm->mutex);
        m_arm->requests.push_back({kind, row, column, height});
    }
    m_arm->wake.Set();
}

void CPageScanProbes::ArmPositionThread(const std::shared_ptr<ArmShared>& shared) {
    ArmShared& arm = *shared;
    CDeviceManager* devices = arm.devices;
    auto running = [&arm] {
        return arm.run.load() != 0 && (arm.frameRun == nullptr || arm.frameRun->load() != 0);
    };
    auto post = [&arm](const ArmReport& report) {
        const std::lock_guard lock(arm.mutex);
        if (CPageScanProbes* page = arm.page) {
            QMetaObject::invokeMethod(
                page, [page, report] { page->OnArmReport(report); }, Qt::QueuedConnection);
        }
    };
    // The cell under (x, y); the lookup holds a point beyond the grid to its last row or column, so
    // one pitch back tells whether the point is past it. -1 before the first row or column.
    auto cellAt = [devices](float x, float y, int16_t& row, int16_t& column) {
        uint16_t r = kNoArmCell;
        uint16_t c = kNoArmCell;
        uint16_t backR = kNoArmCell;
        uint16_t backC = kNoArmCell;
        if (!devices->GetCellAtPosition(x, y, r, c) ||
            !devices->GetCellAtPosition(x - kCellPitch, y - kCellPitch, backR, backC)) {
            row = -1;
            column = -1;
            return;
        }
        row = r == kNoArmCell
                  ? int16_t{-1}
                  : (r == kRows - 1 && backR == kRows - 1 ? int16_t{kRows} : static_cast<int16_t>(r));
        column = c == kNoArmCell ? int16_t{-1}
                                 : (c == kColumns - 1 && backC == kColumns - 1 ? int16_t{kColumns}
                                                                               : static_cast<int16_t>(c));
    };
    auto readPose = [&](int kind) {
        ArmReport report;
        report.kind = kind;
        report.ok = devices->GetArmPose(report.pose.x, report.pose.y, report.pose.z, report.pose.r);
        if (report.ok) {
            report.origin = devices->GetGridOrigin();
            cellAt(report.pose.x, report.pose.y, report.row, report.column);
        }
        return report;
    };

    // Every exchange of this thread with the arm ends within a poll of the link once the page stops it.
    const LinkStop linkStop(arm.stop.get_token());
    Clock::TimePoint lastPoseRead{};
    bool poseReadYet = false;
    while (devices != nullptr && running()) {
        std::optional<ArmShared::Request> request;
        {
            const std::lock_guard lock(arm.mutex);
            if (!arm.requests.empty()) {
                request = arm.requests.front();
                arm.requests.pop_front();
            }
        }
        if (request) {
            bool done = true;
            bool refused = false;
            if (request->kind == kArmCalibrate) {
                done = devices->HomeArm(arm.stop.get_token(), running, &refused);
            } else if (request->kind == kArmMoveToCell) {
                // The page's stop ends the wait for the move within a poll and stops the arm.
                done = devices->MoveArmToCell(static_cast<uint16_t>(request->row),
                                              static_cast<uint16_t>(request->column), request->height, 0, 1,
                                              arm.stop.get_token(), &refused);
            }
            if (!running()) {
                // Stopped by the page: nothing more is asked of the arm (its stop is on its way).
                break;
            }
            ArmReport report = done ? readPose(request->kind) : ArmReport{};
            if (!report.ok) {
                // A refused request moved nothing: its refusal is logged once, not again by the clearing.
                if (!refused) {
                    devices->ClearArmAlarms();
                }
            } else {
                // The pose just read also serves a marker refresh asked meanwhile.
                arm.poseWanted.store(0);
                lastPoseRead = CurrentClock().Now();
                poseReadYet = true;
                post(report);
            }
            continue;
        }

        const int32_t direction = arm.direction.load();
        if (direction == 0) {
            const Clock::TimePoint now = CurrentClock().Now();
            if (arm.poseWanted.load() != 0 &&
                (!poseReadYet || now - lastPoseRead >= std::chrono::milliseconds(kArmIdleMs))) {
                arm.poseWanted.store(0);
                lastPoseRead = now;
                poseReadYet = true;
                const ArmReport report = readPose(kArmPoseRead);
                if (report.ok) {
                    post(report);
                }
            }
            CurrentClock().WaitFor(arm.wake, std::chrono::milliseconds(kArmIdleMs));
            continue;
        }

        ArmPose pose;
        if (!devices->GetArmPose(pose.x, pose.y, pose.z, pose.r)) {
            arm.direction.store(0);
            devices->ClearArmAlarms();
            ArmReport failed;
            failed.kind = kArmJogFailed;
            post(failed);
            continue;
        }
        const float step = arm.step.load();
        switch (direction) {
        case 1:
            pose.x -= step;
            break;
        case 2:
            pose.x += step;
            break;
        case 3:
            pose.y -= step;
            break;
        case 4:
            pose.y += step;
            break;
        case 5:
            pose.z += 1.0F;
            break;
        case 6:
            pose.z -= 1.0F;
            break;
        default:
            break;
        }
        int16_t row = -1;
        int16_t column = -1;
        cellAt(pose.x, pose.y, row, column);
        bool allowed = true;
        switch (direction) {
        case 1:
            allowed = row >= 0;
            break;
        case 2:
            allowed = row >= 0 && row < kRows;
            break;
        case 3:
            allowed = column >= 0;
            break;
        case 4:
            allowed = column >= 0 && column < kColumns;
            break;
        case 6:
            allowed = pose.z > kLowestJogZ;
            break;
        default:
            break;
        }
        if (allowed && row >= 0 && row < kRows && column >= 0 && column < kColumns &&
            arm.heightZero[Index(row, column)] != 0) {
            allowed = false;
        }
        if (step < kJogStepLimit && arm.direction.load() == direction) {
            arm.step.store(step + kJogStepGrowth);
        }
        if (!allowed) {
            // The button may stay held; without a move nothing else paces the rounds.
            CurrentClock().WaitFor(arm.wake, std::chrono::milliseconds(kArmIdleMs));
            continue;
        }
        bool refused = false;
        if (!devices->MoveArmTo(pose.x, pose.y, pose.z, pose.r, arm.stop.get_token(), &refused)) {
            // Refused during a scan or while the devices are busy, or failed: the jog ends either way.
            // Only a move that failed has the arm's alarms cleared (a refusal is logged once, and the
            // clearing refuses too while a scan runs).
            arm.direction.store(0);
            if (!refused) {
                devices->ClearArmAlarms();
            }
            continue;
        }
        const ArmReport report = readPose(kArmJogged);
        if (!report.ok) {
            devices->ClearArmAlarms();
        } else {
            post(report);
        }
    }
    arm.running.store(0);
    if (arm.frameCount != nullptr) {
        arm.frameCount->fetch_sub(1);
    }
    g_runningArmThreads.fetch_sub(1);
    if (arm.orphaned.exchange(2) == 1) {
        g_orphanedArmThreads.fetch_sub(1);
    }
    arm.ended.Set();
}

void CPageScanProbes::OnArmReport(const ArmReport& report) {
    if (report.kind == kArmJogFailed) {
        ShowPrompt(kArmErrorText, kArmErrorCaption, PromptButtons::Ok, PromptIcon::Error);
        if (m_armReportObserver) {
            m_armReportObserver(report.kind);
        }
        return;
    }
    m_armPose = report.pose;
    if (report.origin) {
        m_gridOrigin = report.origin;
    }
    m_armRow = report.row;
    m_armColumn = report.column;
    const ArmPose& pose = report.pose;
    m_armPosition->setText(QString::fromStdString(
        ArmLabel(report.kind == kArmPoseRead ? kStartLabel : kMoveLabel, pose.x, pose.y, pose.z)));
    if (report.kind == kArmUpdate) {
        m_heightEdit->setText(
            QString::fromStdString(FormatFieldNumber("%1.0f", static_cast<double>(pose.z))));
        m_heightEdit->setFocus(Qt::OtherFocusReason);
    }
    // A render here asks for no new read: the pose is the one just read.
    RenderGridOnly(false);
    update();
    if (m_armReportObserver) {
        m_armReportObserver(report.kind);
    }
}

std::optional<CPageScanProbes::ArmMarkerPlace> CPageScanProbes::GetArmMarkerPlace() const {
    if (!m_armPose || !m_gridOrigin || m_gridImage.isNull()) {
        return std::nullopt;
    }
    const QSize size = m_gridImage.size();
    // The arm's x runs down the picture, its y across it.
    const double down =
        (static_cast<double>(m_armPose->x) - m_gridOrigin->first) * size.height() / kGridLengthX;
    const double across =
        (static_cast<double>(m_armPose->y) - m_gridOrigin->second) * size.width() / kGridLengthY;
    ArmMarkerPlace place;
    auto hold = [&place](double value, int limit) {
        if (std::isnan(value) || value < 0.0) {
            place.clamped = true;
            return 0;
        }
        if (value > limit) {
            place.clamped = true;
            return limit;
        }
        return static_cast<int>(value);
    };
    const int y = hold(down, size.height() - 1);
    const int x = hold(across, size.width() - 1);
    place.centre = QPoint(x, y);
    return place;
}

void CPageScanProbes::DrawArmMarker(QPainter& painter) const {
    const std::optional<ArmMarkerPlace> place = GetArmMarkerPlace();
    if (!place) {
        return;
    }
    painter.setPen(QPen(place->clamped ? QColor(255, 0, 0) : QColor(0, 0, 255), 3.0));
    const int width = static_cast<int>(m_cellWidth);
    const int height = static_cast<int>(m_cellHeight);
    const QPoint at = place->centre;
    painter.drawLine(at.x(), at.y() - height, at.x(), at.y() - height + (2 * width));
    painter.drawLine(at.x() - width, at.y(), at.x() + width, at.y());
}

void CPageScanProbes::UpdateArmPosition() {
    if (IsArmPresent()) {
        RequestArm(kArmUpdate);
    }
}

void CPageScanProbes::CalibrateArm() {
    if (IsArmPresent()) {
        RequestArm(kArmCalibrate);
    }
}

void CPageScanProbes::MoveArmToMenuCell() {
    if (!IsArmPresent() || m_menuRow < 0 || m_menuRow >= kRows || m_menuColumn < 0 ||
        m_menuColumn >= kColumns) {
        return;
    }
    const std::optional<double> read = ReadHeightEdit(true);
    if (!read) {
        return;
    }
    const auto typed = static_cast<float>(*read);
    const float height =
        typed > static_cast<float>(kLowestHeight) ? typed : static_cast<float>(kLowestHeight);
    RequestArm(kArmMoveToCell, m_menuRow, m_menuColumn, height);
}

void CPageScanProbes::SetMenuCellHeight() {
    if (!IsArmPresent() || !IsEditable(m_menuRow, m_menuColumn)) {
        return;
    }
    const int row = m_menuRow;
    const int column = m_menuColumn;
    const std::optional<int16_t> typed = GetTypedHeight();
    if (!typed) {
        return;
    }
    CDlgProbeHeight dialog(this);
    dialog.SetHeight(static_cast<float>(*typed));
    const bool accepted =
        m_heightDialogRunner ? m_heightDialogRunner(dialog) : dialog.exec() == QDialog::Accepted;
    if (!accepted) {
        return;
    }
    // Held to the page's signed range with the edit's floor: a negative entry is no huge height.
    const int16_t height =
        std::max(ToInt16(TruncateTypedNumber(static_cast<double>(dialog.GetHeight()))), kLowestHeight);
    if (height > ArmReach(row, column) && ShowPrompt(kCellReachText, kReachCaption, PromptButtons::OkCancel,
                                                     PromptIcon::Information) == PromptAnswer::Cancel) {
        return;
    }
    ProbeCell& cell = m_cells[Index(row, column)];
    cell.on = 1;
    cell.height = height;
    m_pattern.SetProbeAndHeightAt(row, column, 1, StoredHeight(height));
    AfterChange();
}

void CPageScanProbes::OnHeightSpin(int delta) {
    // Text that is no height is left for the user to correct; a step never guesses at it.
    const std::optional<double> read = ReadHeightEdit(false);
    if (!read) {
        return;
    }
    const double typed = *read;
    double next = typed;
    if (delta < 0) {
        next = typed + 1.0;
    } else if (delta > 0) {
        if (typed - 1.0 < kLowestHeight) {
            return;
        }
        next = typed - 1.0;
    }
    m_heightEdit->setText(QString::fromStdString(FormatFieldNumber("%2.0f", next)));
    SetModified(true);
}

void CPageScanProbes::OnHeightEditFocusOut() {
    if (const std::optional<double> typed = ReadHeightEdit(false); typed && *typed < kLowestHeight) {
        m_heightEdit->setText(QString::number(kLowestHeight));
    }
}

bool CPageScanProbes::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_heightEdit && event->type() == QEvent::FocusOut) {
        OnHeightEditFocusOut();
    } else if (event->type() == QEvent::FocusOut || event->type() == QEvent::UngrabMouse ||
               event->type() == QEvent::Hide) {
        if (std::find(m_jogButtons.begin(), m_jogButtons.end(), watched) != m_jogButtons.end()) {
            StopJog();
        }
    }
    return CPropertyPage::eventFilter(watched, event);
}

void CPageScanProbes::hideEvent(QHideEvent* event) {
    StopJog();
    CPropertyPage::hideEvent(event);
}

} // namespace orv
