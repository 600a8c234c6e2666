#include "app/projectwindows/CChildFrame.h"

#include "app/CMainFrame.h"
#include "app/RunRequestTimes.h"
#include "app/TitleOnFirstShow.h"
#include "app/UiMessagePump.h"
#include "app/controls/CMainToolBar.h"
#include "app/controls/CProjectView.h"
#include "app/panes/CViewList.h"
#include "app/panes/CViewTreeWidget.h"
#include "app/projectwindows/CHalvionDoc.h"
#include "app/projectwindows/CHalvionView.h"
#include "app/projectwindows/CProjectArray.h"
#include "app/projectwindows/CProjectWindows.h"
#include "platform/CLocale.h"
#include "platform/clock/Clock.h"
#include "platform/log/InformationLog.h"
#include "platform/ui/Prompt.h"
#include "project/nodes/QNodeMediator.h"
#include "project/nodes/QScanEngineLink.h"
#include "project/windowinterfaces/QSettingsSheet.h"
#include "project/workspace/TfrmMainApp.h"
#include "protocol/QUIBBStateController.h"

#include <QCloseEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPainter>
#include <QPointer>
#include <QTimer>

namespace orv {
namespace {

constexpr int32_t kStateNothing = 0;
constexpr int32_t kStateReady = 2;

// The tool bar's pictures: a plug for Connect and Disconnect, a triangle for Run, a square for Stop.
QIcon CommandIcon(uint32_t command) {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    switch (command) {
    case ProjectCommand::kConnect:
        painter.setBrush(QColor(0x1F, 0x7A, 0x3A));
        painter.drawRect(2, 6, 8, 4);
        painter.drawRect(10, 4, 4, 8);
        break;
    case ProjectCommand::kDisconnect:
        painter.setBrush(QColor(0x8A, 0x1F, 0x1F));
        painter.drawRect(1, 6, 6, 4);
        painter.drawRect(10, 4, 4, 8);
        break;
    case ProjectCommand::kRun:
        painter.setBrush(QColor(0x1F, 0x5A, 0xB0));
        painter.drawPolygon(QPolygonF({QPointF(4, 2), QPointF(14, 8), QPointF(4, 14)}));
        break;
    default:
        painter.setBrush(QColor(0xB0, 0x2E, 0x1F));
        painter.drawRect(3, 3, 10, 10);
        break;
    }
    return QIcon(pixmap);
}

} // namespace

CChildFrame::CChildFrame(CProjectWindows& windows, uint32_t projectId, const std::string* path)
    : m_windows(windows), m_projectId(projectId), m_document(std::make_unique<CHalvionDoc>(windows)),
      m_target(GetUiMessageThread()) {
    m_document->SetFrame(this);
    if (path != nullptr) {
        m_document->OnOpenDocument(*path);
    } else {
        m_document->OnNewDocument();
    }
    m_view = new CHalvionView(*this, *m_document);
    setCentralWidget(m_view);
    setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowNestedDocks);

    m_toolBar = new CMainToolBar(this);
    m_toolBar->SetOwner(this);
    m_toolBar->AddCommandButton(ProjectCommand::kConnect, CommandIcon(ProjectCommand::kConnect),
                                QStringLiteral("Connect"));
    m_toolBar->AddCommandButton(ProjectCommand::kDisconnect, CommandIcon(ProjectCommand::kDisconnect),
                                QStringLiteral("Disconnect"));
    m_toolBar->AddCommandButton(ProjectCommand::kRun, CommandIcon(ProjectCommand::kRun),
                                QStringLiteral("Run"));
    m_toolBar->AddCommandButton(ProjectCommand::kStop, CommandIcon(ProjectCommand::kStop),
                                QStringLiteral("Stop"));
    addToolBar(Qt::TopToolBarArea, m_toolBar);
    // In the program's window the buttons are the frame's commands for this project: they come up
    // with the frame's menu entries, keys and buttons, never on a refresh of their own.
    if (CMainFrame* main = CMainFrame::GetMainFrame()) {
        m_toolBar->SetRefresh([main = QPointer<CMainFrame>(main)] {
            if (main != nullptr) {
                main->UpdateCommandStates();
            }
        });
    }
    UpdateTitle();

    // The pane first (timer 102), then the view builds the project once it exists (timer 104).
    QTimer::singleShot(1, this, [this] { CreatePane(); });
    m_view->OnInitialUpdate();
}

CChildFrame::~CChildFrame() {
    // The run that waited went with the window: the status pane no longer says that it waits.
    if (CMainFrame* main = CMainFrame::GetMainFrame();
        HasRunWaitingForConnect() && main != nullptr && !main->IsClosing()) {
        main->PostStatusText({});
    }
    ReleaseProject();
    m_windows.FrameDestroyed(this);
}

void CChildFrame::ReleaseProject() {
    // The project goes before the pane and its tree.
    if (m_project != nullptr || m_windows.GetProjects().FindProjectById(m_projectId) != nullptr) {
        m_document->OnCloseDocument();
        m_project = nullptr;
        if (m_view != nullptr) {
            m_view->SetProject(nullptr, m_controller);
        }
        if (m_pane != nullptr) {
            m_pane->SetProject(nullptr, m_controller);
        }
    }
}

void CChildFrame::SetProject(TfrmMainApp* project, QScanEngineLink* controller) {
    m_project = project;
    m_controller = controller;
}

std::string CChildFrame::GetActiveDocumentTitle() const {
    return m_view != nullptr ? m_document->GetTitle() : std::string();
}

bool CChildFrame::SaveModified() {
    return m_document->SaveModified();
}

void CChildFrame::SetModifiedFlag(bool modified) {
    m_document->SetModifiedFlag(modified);
}

std::string CChildFrame::GetPathName() const {
    return m_document->GetPathName();
}

void CChildFrame::UpdateTitle() {
    SetTitleOnFirstShow(*this, QString::fromStdString(m_document->GetTitle()));
}

void CChildFrame::Activate() {
    if (auto* window = qobject_cast<QMdiSubWindow*>(parentWidget())) {
        m_windows.GetArea().setActiveSubWindow(window);
    }
}

void CChildFrame::CreatePane() {
    if (m_pane != nullptr) {
        return;
    }
    m_pane = new CProjectView(this);
    m_pane->Create(m_project, m_controller, m_view);
    // The tree's items that act on the whole project window (Properties among them) come here.
    if (CViewTreeWidget* tree = m_pane->GetTree()) {
        tree->SetCommandRoute([this](uint32_t command) { OnCommand(command); });
    }
    addDockWidget(Qt::LeftDockWidgetArea, m_pane);
    resizeDocks({m_pane}, {width() / 3}, Qt::Horizontal);
    m_paneCreated = true;
}

void CChildFrame::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!m_firstShow) {
        return;
    }
    m_firstShow = false;
    QWidget* outer = parentWidget() != nullptr ? parentWidget() : this;
    m_windows.PlaceOnFirstShow(*outer);
}

int32_t CChildFrame::GetRunState() const {
    if (m_runState == kConnectedIdle && ControllerState() == kStateNothing) {
        return kDisconnected;
    }
    return m_runState;
}

int32_t CChildFrame::ControllerState() const {
    QScanEngineLink* controller =
        m_controller != nullptr ? m_controller : m_windows.GetProjects().GetController();
    return controller != nullptr ? controller->GetWorkflowState() : kStateNothing;
}

void CChildFrame::closeEvent(QCloseEvent* event) {
    if (m_askBeforeClosing) {
        // A run may be using this project's nodes in any of its states, not only while scanning.
        const int32_t state = ControllerState();
        if (QUIBBStateController::IsRunUsingNodes(state)) {
            // Never "in progress" once the stop was taken: the status already says the scan ended.
            ShowPrompt(QUIBBStateController::IsScanStopping(state)
                           ? QUIBBStateController::kScanStoppingText
                           : QUIBBStateController::kScanInProgressText,
                       "Warning", PromptButtons::Ok, PromptIcon::Warning);
            event->ignore();
            return;
        }
        if (!m_document->SaveModified()) {
            event->ignore();
            return;
        }
    }
    ReleaseProject();
    event->accept();
}

void CChildFrame::CloseWithoutAsking() {
    m_askBeforeClosing = false;
    QWidget* outer = qobject_cast<QMdiSubWindow*>(parentWidget());
    // The window goes once control is back in the event loop: the caller may be inside its view.
    QTimer::singleShot(0, outer != nullptr ? outer : this, [outer, this] {
        if (outer != nullptr) {
            outer->close();
        } else {
            close();
        }
    });
}

void CChildFrame::DestroyWithoutAsking() {
    m_askBeforeClosing = false;
    ReleaseProject();
    QWidget* outer = qobject_cast<QMdiSubWindow*>(parentWidget());
    delete (outer != nullptr ? outer : static_cast<QWidget*>(this));
}

// --- Commands ---

std::optional<bool> CChildFrame::IsCommandEnabled(uint32_t commandId) {
    using namespace ProjectCommand;
    const int32_t state = ControllerState();
    switch (commandId) {
    case kConnect:
        return state == kStateNothing;
    case kDisconnect:
        // A Scan held while the program connects is dropped by it too.
        return state == kStateReady || HasRunWaitingForConnect();
    case kRun:
        // Pressed while the program connects, the run waits for the connection; while a connection the
        // program makes itself failed (no analyser to set up), no run is offered.
        return (state == kStateReady && ProgramConnection() == CConnectionThread::Progress::Ready) ||
               IsConnecting();
    case kStop:
        // A set-up may wait long for the analyser: the user can stop it too. A Scan held while the
        // program connects is a run the user asked for: Stop is what ends it.
        return IsStopOffered();
    case kDeleteNode:
    case kDeleteScanData:
    case kProperties:
    case kSettings:
    case kPreferences:
    case kStitch:
    case kSave:
    case kSaveAs:
    case 32783:
    case 32784:
    case 32787:
    case 32790:
    case 32791:
    case 32792:
    case 32793:
    case 32794:
    case 32795:
    case 32796:
    case 32866:
    case 32868:
    case 32869:
        return true;
    default:
        return std::nullopt;
    }
}

bool CChildFrame::OnCommand(uint32_t commandId) {
    using namespace ProjectCommand;
    if (IsCommandEnabled(commandId) != std::optional<bool>(true)) {
        return IsCommandEnabled(commandId).has_value();
    }
    CProjectArray& projects = m_windows.GetProjects();
    CViewTreeWidget* tree = m_pane != nullptr ? m_pane->GetTree() : nullptr;
    switch (commandId) {
    case kConnect:
        StartConnect();
        return true;
    case kDisconnect:
        StopWatchingConnect();
        DropRunWaitingForConnect(kRunDisconnectedWhy);
        projects.DisconnectProject(m_projectId);
        m_runState = kDisconnected;
        return true;
    case kRun:
        if (RunRequestTimes::Instance().IsInputFromBeforeLastRunEnd()) {
            return true;
        }
        if (RunOnceConnected([this] { OnCommand(kRun); })) {
            return true;
        }
        m_runState = projects.RunProject(m_projectId) ? kScanning : kConnectedIdle;
        return true;
    case kStop:
        StopRun();
        return true;
    case kDeleteNode:
        ConfirmDeleteNode();
        return true;
    case kDeleteScanData:
        ConfirmDeleteScanData();
        return true;
    case kProperties:
    case kSettings:
        if (tree != nullptr) {
            tree->OpenNodeOptions(nullptr);
        }
        return true;
    case kPreferences:
        OpenPreferences();
        return true;
    case kStitch:
        ShowPrompt("TEST", "", PromptButtons::Ok, PromptIcon::None);
        return true;
    case kSave:
        m_document->DoSave();
        return true;
    case kSaveAs:
        m_document->DoSaveAs();
        return true;
    default:
        // The node context items: the tree acts on the item it tracked.
        return true;
    }
}

bool CChildFrame::IsStopOffered() {
    return QUIBBStateController::IsStoppable(ControllerState()) || HasRunWaitingForConnect();
}

bool CChildFrame::StopRun() {
    if (const std::string dropped = DropRunWaitingForConnect(kRunStoppedWhy); !dropped.empty()) {
        if (!QUIBBStateController::IsStoppable(ControllerState())) {
            return true;
        }
    }
    return m_windows.GetProjects().StopScanOfProject(m_projectId);
}

void CChildFrame::StartConnect() {
    StopWatchingConnect();
    m_runState = kConnecting;
    if (!m_windows.GetProjects().ConnectProject(m_projectId)) {
        GiveUpConnect(ControllerState());
        return;
    }
    // The controller is Ready only once the engine answered its detections: until then (or until
    // the bound) the run state stays connecting.
    m_connectDeadline = ClockNow() + kConnectBound;
    m_connectWatch = new QTimer(this);
    connect(m_connectWatch, &QTimer::timeout, this, [this] { WatchConnect(); });
    m_connectWatch->start(kConnectPoll);
    WatchConnect();
}

void CChildFrame::StopWatchingConnect() {
    if (m_connectWatch != nullptr) {
        m_connectWatch->deleteLater();
        m_connectWatch = nullptr;
    }
}

void CChildFrame::WatchConnect() {
    if (m_connectWatch == nullptr) {
        return;
    }
    const int32_t state = ControllerState();
    if (state == kStateReady) {
        StopWatchingConnect();
        m_runState = kConnectedIdle;
        JudgeHeldRun();
        return;
    }
    if (ClockNow() >= m_connectDeadline) {
        StopWatchingConnect();
        GiveUpConnect(state);
    }
}

void CChildFrame::GiveUpConnect(int32_t stuckState) {
    // One box tells both: the Connect failed, and the scan asked for meanwhile did not start.
    std::string text = ConnectFailureText(stuckState);
    if (const std::string dropped = DropRunWaitingForConnect("Connect failed"); !dropped.empty()) {
        text += "\n" + dropped;
    }
    // The half-made connection is let go (its wait cursor with it), so that Connect is offered again.
    m_windows.GetProjects().DisconnectProject(m_projectId);
    m_runState = kDisconnected;
    ShowPrompt(text, kConnectFailedCaption, PromptButtons::Ok, PromptIcon::Warning);
}

CConnectionThread::Progress CChildFrame::ProgramConnection() {
    const CMainFrame* main = CMainFrame::GetMainFrame();
    return main != nullptr ? main->GetConnectionProgress() : CConnectionThread::Progress::Ready;
}

bool CChildFrame::IsConnecting() const {
    return IsConnectChosen() || ProgramConnection() == CConnectionThread::Progress::Connecting;
}

bool CChildFrame::RunOnceConnected(std::function<void()> run) {
    const bool waitingAlready = HasRunWaitingForConnect();
    if (!waitingAlready && !IsConnecting()) {
        return false;
    }
    m_runOnceConnected = std::move(run);
    if (waitingAlready) {
        return true;
    }
    TellOfHeldRun(kRunWaitsText);
    RefreshCommandStates();
    m_heldRunDeadline = ClockNow() + kHeldRunBound;
    m_heldBehindRun = false;
    if (m_heldRunWatch == nullptr) {
        m_heldRunWatch = new QTimer(this);
        connect(m_heldRunWatch, &QTimer::timeout, this, [this] { JudgeHeldRun(); });
    }
    m_heldRunWatch->start(kConnectPoll);
    return true;
}

void CChildFrame::StopWatchingHeldRun() {
    if (m_heldRunWatch != nullptr) {
        m_heldRunWatch->stop();
    }
}

void CChildFrame::JudgeHeldRun() {
    if (!HasRunWaitingForConnect()) {
        StopWatchingHeldRun();
        return;
    }
    // This window's Connect decides first: its bound, its box.
    if (IsConnectChosen()) {
        return;
    }
    const CConnectionThread::Progress progress = ProgramConnection();
    std::string why;
    if (progress == CConnectionThread::Progress::Ready && ControllerState() == kStateReady) {
        StopWatchingHeldRun();
        std::function<void()> run = std::exchange(m_runOnceConnected, {});
        if (CMainFrame* main = CMainFrame::GetMainFrame()) {
            main->PostStatusText({});
        }
        const RunRequestTimes::ProgramRun programRun;
        run();
        return;
    }
    const int32_t state = ControllerState();
    if (progress == CConnectionThread::Progress::Ready &&
        (QUIBBStateController::IsScanInProgress(state) || QUIBBStateController::IsScanStopping(state))) {
        // Connected, and another window's run holds the controller: the held run starts when that
        // run ends. The bound is the connection's: it starts again once that run ends.
        if (!m_heldBehindRun) {
            m_heldBehindRun = true;
            TellOfHeldRun(kRunWaitsForRunText);
        }
        m_heldRunDeadline = ClockNow() + kHeldRunBound;
        return;
    }
    if (progress != CConnectionThread::Progress::Ready &&
        progress != CConnectionThread::Progress::Connecting) {
        why = CConnectionThread::WhyNotConnected(progress);
    } else if (ClockNow() >= m_heldRunDeadline) {
        why =
            FormatC("the connection was not made within %d seconds", static_cast<int>(kHeldRunBound.count()));
    } else {
        return;
    }
    StopWatchingHeldRun();
    DropRunWaitingForConnect(why);
}

std::string CChildFrame::DropRunWaitingForConnect(const std::string& why) {
    if (!std::exchange(m_runOnceConnected, {})) {
        return {};
    }
    StopWatchingHeldRun();
    std::string text = RunDroppedLine(why);
    TellOfHeldRun(text);
    RefreshCommandStates();
    return text;
}

void CChildFrame::TellOfHeldRun(const std::string& text) {
    AddInformationMessage(0, text);
    if (CMainFrame* main = CMainFrame::GetMainFrame()) {
        main->PostStatusText(text);
    }
}

void CChildFrame::RefreshCommandStates() {
    // Stop and Disconnect are offered while a run is held: the buttons and entries follow at once, once
    // control is back in the event loop (this window may be going).
    if (CMainFrame* main = CMainFrame::GetMainFrame()) {
        QMetaObject::invokeMethod(
            main, [main] { main->UpdateCommandStates(); }, Qt::QueuedConnection);
    }
}

std::string CChildFrame::ConnectFailureText(int32_t stuckState) {
    const char* why = nullptr;
    switch (stuckState) {
    case QUIBBStateController::kDetectingScanner:
        why = "the scanner's scan head was not detected, or no spectrum analyzer is connected";
        break;
    case QUIBBStateController::kIdle:
    case QUIBBStateController::kConnecting:
        why = "the connection to the scan engine could not be made";
        break;
    default:
        why = "the scan engine did not answer";
        break;
    }
    return FormatC("Connect did not complete within %d seconds: %s.\nCheck the scanner and the spectrum "
                   "analyzer, then choose Connect again.",
                   static_cast<int>(std::chrono::duration_cast<std::chrono::seconds>(kConnectBound).count()),
                   why);
}

void CChildFrame::ConfirmDeleteNode() {
    CViewTreeWidget* tree = m_pane != nullptr ? m_pane->GetTree() : nullptr;
    if (tree == nullptr) {
        return;
    }
    if (ShowPrompt(CViewTreeWidget::kDeleteNodeText, CViewTreeWidget::kDeleteNodeCaption,
                   PromptButtons::OkCancel, PromptIcon::Information) == PromptAnswer::Cancel) {
        return;
    }
    // The project marks itself modified when the node went; a refused delete changed nothing.
    tree->DeleteSelectedNode();
}

void CChildFrame::ConfirmDeleteScanData() {
    CViewList* list = m_pane != nullptr ? m_pane->GetList() : nullptr;
    // While the node scans its scan data stays, as the list's own menu refuses it.
    if (list == nullptr || list->GetSelectedIds().empty() || !list->CanDeleteScanData()) {
        return;
    }
    if (ShowPrompt(CViewList::kDeleteText, CViewList::kDeleteCaption, PromptButtons::OkCancel,
                   PromptIcon::Information) == PromptAnswer::Cancel) {
        return;
    }
    // The list marks the project modified when anything went.
    list->DeleteSelectedScanData();
}

void CChildFrame::OpenPreferences() {
    if (TfrmMainApp* project = m_windows.GetProjects().FindProjectById(m_projectId)) {
        project->OpenPreferences("Preference123");
    }
}

} // namespace orv
