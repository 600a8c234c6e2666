// The main frame's scan, node and window commands with their enabling rules, and the private
// messages of the commands' side: the hand-held probe cells, the pipe client, the scanner search and
// the driver-parameters window.

#include "analyzers/CInstrumentInfo.h"
#include "app/AppMessages.h"
#include "app/CConnectionLink.h"
#include "app/CFrameDialogs.h"
#include "app/CMainFrame.h"
#include "app/CMainFrameDisplayLink.h"

#include "app/CSoundEffectPlayer.h"
#include "app/QtConversions.h"
#include "app/RunRequestTimes.h"
#include "app/controls/CMainToolBar.h"
#include "app/controls/CProjectView.h"
#include "app/panes/CInformationMessages.h"
#include "app/panes/CViewTreeWidget.h"
#include "app/panes/TTreeNodeList.h"
#include "app/projectwindows/CChildFrame.h"
#include "app/projectwindows/CHalvionView.h"
#include "core/QScanOptions.h"
#include "core/QScannerContext.h"
#include "core/QSpatialDisplayOptions.h"
#include "core/TypeIds.h"
#include "engine/CDeviceManager.h"
#include "engine/CEngineObjects.h"
#include "engine/runners/HandHeldProbeScan.h"
#include "platform/CLocale.h"
#include "platform/log/InformationLog.h"
#include "platform/ui/Prompt.h"
#include "project/nodes/QNodeMediator.h"
#include "project/nodes/QScanEngineLink.h"
#include "project/workspace/TfrmMainApp.h"
#include "protocol/QUIBBStateController.h"
#include "protocol/pipe/CNamedPipeIncomingClient.h"
#include "protocol/pipe/CNamedPipeListenerManager.h"

#include <QDialog>
#include <QEventLoop>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <initializer_list>

namespace orv {

namespace {

// The hand-held runner asks its cells of the frame.
static_assert(CMainFrame::kHandHeldProbeCellMessage == HandHeldProbeScan::kProbeRequestMessage);
// Position i here pairs with m_toolBars[i]: IsCommandChecked and ToggleToolBar both index the bars
// by a command's place in this array, so reordering it swaps which bar each command shows and
// checks.
constexpr std::array<uint32_t, 3> kToolBarCommands = {32988, 32990, 32989}; // bars 129, 364, 365

// One add-node command: the command id, the node kind it creates, and the kinds of selected tree
// node it may be added under.
struct AddCommand {
    uint32_t id;
    uint16_t kind;
    // Through the tree (which opens the node's settings and views itself) or through the project.
    bool throughTree;
    // The selected record's m_kind must be one of these for the command to be enabled, checked by
    // a linear search in RegisterCommands.
    std::initializer_list<uint16_t> under;
};

// A function-local static, built on first call; the registered handlers keep pointers to its
// entries, so it has to outlive every handler, which a static does.
const std::array<AddCommand, 10>& AddCommands() {
    static const std::array<AddCommand, 10> commands = {{
        {32809, kTypeSpectralScanNode, true, {kTypeProjectNode, kTypeModuleNode}},
        {32810,
         kTypeSpatialScanNode,
         true,
         {kTypeProjectNode, kTypeModuleNode, kTypeSpectralScanNode, kTypeSpectralSpatialScanNode,
          kTypeHandHeldProbeScanNode}},
        {32811, kTypeSpectralSpatialScanNode, true, {kTypeProjectNode, kTypeModuleNode}},
        {32778, kTypeHandHeldProbeScanNode, false, {kTypeProjectNode, kTypeModuleNode}},
        {32899, kTypeModuleNode, false, {kTypeProjectNode, kTypeModuleNode}},
        {32908,
         kTypeSpectralComparisonNode,
         false,
         {kTypeProjectNode, kTypeModuleNode, kTypeSpectralScanNode}},
        {32818, kTypeSpectralOverlayNode, false, {kTypeProjectNode, kTypeModuleNode, kTypeSpectralScanNode}},
        {32906, kTypeSpatialComparisonNode, false, {kTypeProjectNode, kTypeModuleNode, kTypeSpatialScanNode}},
        {32940,
         kTypeBlindSpotReductionNode,
         false,
         {kTypeProjectNode, kTypeModuleNode, kTypeSpatialScanNode}},
        {32943, kTypeWordReportNode, false, {kTypeProjectNode}},
    }};
    return commands;
}

// The kinds Scan runs directly; a selected node of any other kind gets the no-scan prompt in
// OnScan instead of a run.
bool IsSingleRunKind(uint16_t kind) {
    return kind == kTypeSpectralScanNode || kind == kTypeSpatialScanNode ||
           kind == kTypeSpectralSpatialScanNode || kind == kTypeSpectralSpatialScriptingModuleNode ||
           kind == kTypeHandHeldProbeScanNode;
}

// A label of the scanner context, or the number where the table has none.
std::string GridLabel(bool row, int32_t index) {
    // An index outside the context's table gives its decimal number: with 5 row labels, row 7 or
    // row -1 yields "7" or "-1", while row 2 yields the third label's text.
    const QScannerContext& context = GetScannerContext();
    const int32_t count = row ? context.GetRowLabelCount() : context.GetColumnLabelCount();
    if (index < 0 || index >= count) {
        return FormatC("%d", index);
    }
    return row ? context.GetRowLabel(index).m_text : context.GetColumnLabel(index).m_text;
}

// Whether the scanning node's project asks for the scanner's own labels.
bool ScanningProjectUsesLabels() {
    // Each link of the chain may be missing; any missing one, or options that do not ask for them,
    // gives false and so plain numbers in the probe prompt.
    QNodeMediator* scanning = QNodeMediator::GetScanningMediator();
    QNodeMediator* preferences = scanning != nullptr ? scanning->GetPreferencesMediator() : nullptr;
    const QSpatialDisplayOptions* options =
        preferences != nullptr ? preferences->GetSpatialDisplayOptions() : nullptr;
    return options != nullptr && options->UsesScannerLabels();
}

} // namespace

// --- Commands ---

void CMainFrame::RegisterCommands() {
    // Scan and Scan Continuously may run when the active project window's Run may: one rule for the
    // menu, the keys and the project window's button.
    m_commands.SetHandler(
        kScanCommand, [this] { OnScan(); },
        [this] { return HasActiveProjectView() && m_commands.IsEnabled(ProjectCommand::kRun); });
    // Scan Continuously keeps Scan's rule and also needs a selected node whose scan options exist
    // and are not interleaved (GetInterleavedScan() is 0).
    m_commands.SetHandler(
        kScanContinuouslyCommand, [this] { OnScanContinuously(); },
        [this] {
            const CTreeItem* record = SelectedRecord();
            if (record == nullptr || record->m_mediator == nullptr) {
                return false;
            }
            const QScanOptions* options = record->m_mediator->GetScanOptions();
            return options != nullptr && options->GetInterleavedScan() == 0 && HasActiveProjectView() &&
                   m_commands.IsEnabled(ProjectCommand::kRun);
        });
    m_commands.SetHandler(
        kSettingsCommand, [this] { OnSettings(); },
        [this] {
            // Settings needs only a selected record that has a mediator.
            const CTreeItem* record = SelectedRecord();
            return record != nullptr && record->m_mediator != nullptr;
        });
    for (const AddCommand& command : AddCommands()) {
        // Points into the static table from AddCommands, so the pointer captured by both lambdas
        // stays valid for as long as the handlers can run.
        const AddCommand* entry = &command;
        m_commands.SetHandler(
            command.id,
            [this, entry] {
                // Tree-added kinds go to CViewTreeWidget::AddNode; the rest go through the
                // project, after which this frame opens the new node's options itself.
                if (entry->throughTree) {
                    if (CViewTreeWidget* tree = ActiveTree()) {
                        tree->AddNode(entry->kind);
                    }
                } else {
                    OnAddNodeThroughProject(entry->kind);
                }
            },
            [this, entry] {
                // Enabled only while the selected node's kind is listed in the entry: the Word
                // report command, for instance, is enabled under a project node and disabled under
                // a module node.
                const CTreeItem* record = SelectedRecord();
                return record != nullptr && std::find(entry->under.begin(), entry->under.end(),
                                                      record->m_kind) != entry->under.end();
            });
    }
    // Always enabled; its checked state comes from IsCommandChecked, not from this handler.
    m_commands.SetHandler(
        kInformationWindowCommand, [this] { ToggleInformationWindow(); }, [] { return true; });
    // The index is captured by value, so each toolbar command toggles its own bar.
    for (size_t i = 0; i < kToolBarCommands.size(); ++i) {
        m_commands.SetHandler(
            kToolBarCommands[i], [this, i] { ToggleToolBar(i); }, [] { return true; });
    }
    // Status pane 1 is always enabled and does nothing.
    m_commands.Set(
        kStatusPaneCommand, {}, [] {}, [] { return true; });
}

// Only the information window and the toolbars have a checked state; nullopt tells the caller
// every other command is not checkable.
std::optional<bool> CMainFrame::IsCommandChecked(uint32_t commandId) const {
    if (commandId == kInformationWindowCommand) {
        return m_information != nullptr && m_information->isVisible();
    }
    for (size_t i = 0; i < kToolBarCommands.size(); ++i) {
        if (commandId == kToolBarCommands[i]) {
            return m_toolBars[i] != nullptr && m_toolBars[i]->isVisible();
        }
    }
    return std::nullopt;
}

CChildFrame* CMainFrame::GetActiveChildFrame() const {
    // The current sub-window also while the program is not the active application.
    QMdiSubWindow* const active = m_mdiArea != nullptr ? m_mdiArea->currentSubWindow() : nullptr;
    // The information window is an MDI sub-window too but never a project window; any other widget
    // that is not a CChildFrame fails the dynamic_cast and also yields null.
    if (active == nullptr || active == m_information) {
        return nullptr;
    }
    return dynamic_cast<CChildFrame*>(active->widget());
}

CViewTreeWidget* CMainFrame::ActiveTree() const {
    CChildFrame* frame = GetActiveChildFrame();
    CProjectView* pane = frame != nullptr ? frame->GetProjectPane() : nullptr;
    return pane != nullptr ? pane->GetTree() : nullptr;
}

CTreeItem* CMainFrame::SelectedRecord() const {
    CViewTreeWidget* tree = ActiveTree();
    return tree != nullptr ? tree->GetSelectedTreeNode() : nullptr;
}

bool CMainFrame::HasActiveProjectView() const {
    CChildFrame* frame = GetActiveChildFrame();
    return frame != nullptr && frame->GetView() != nullptr;
}

void CMainFrame::ResetArmQueueForRun() {
    // Only a robot-arm probe has an arm queue to reset; other probe types and a frame without an
    // engine do nothing.
    if (GetInstrumentInfo().GetProbeType() != eProbeType::RobotArm || m_engine == nullptr) {
        return;
    }
    // Refused at once, never waited for, while another thread holds the devices.
    if (CDeviceManager* manager = m_engine->GetSetupScan().GetDeviceManager()) {
        manager->ResetArmQueue();
    }
}

// A true result makes OnScan and OnScanContinuously return at once; the callback later re-executes
// the same command id through m_commands, so the handler runs afresh with its checks and the
// selection of that moment.
bool CMainFrame::RunOnceConnected(uint32_t commandId) {
    CChildFrame* project = GetActiveChildFrame();
    if (project == nullptr) {
        return false;
    }
    // The run takes the node selected when it starts, in the project window it was asked in.
    return project->RunOnceConnected([this, project, commandId] {
        // The run is replayed only if the project window that asked is still the active one;
        // otherwise the dropped request is written both to the information messages and to the
        // status bar.
        if (GetActiveChildFrame() == project) {
            m_commands.Execute(commandId);
            return;
        }
        const std::string text = CChildFrame::RunDroppedLine("another project window is active now");
        AddInformationMessage(0, text);
        PostStatusText(text);
    });
}

void CMainFrame::OnScan() {
    // Input that RunRequestTimes marks as older than the last run's end is dropped, so a click
    // queued during a run does not start another.
    if (RunRequestTimes::Instance().IsInputFromBeforeLastRunEnd()) {
        return;
    }
    const CTreeItem* record = SelectedRecord();
    if (record == nullptr || record->m_mediator == nullptr) {
        return;
    }
    QNodeMediator& mediator = *record->m_mediator;
    // Checked before RunOnceConnected, so a node that cannot be scanned is refused at once rather
    // than waiting for a connection.
    if (!IsSingleRunKind(record->m_kind)) {
        ShowPrompt(kNoScanForNodeText, "", PromptButtons::Ok, PromptIcon::None);
        return;
    }
    if (RunOnceConnected(kScanCommand)) {
        return;
    }
    // The arm queue is reset only when the run starts now, after the deferred case has already
    // returned.
    ResetArmQueueForRun();
    if (QScanEngineLink* link = GetScanEngineLink()) {
        link->RunScan(mediator, false);
    }
    // The node is viewed even when no scan-engine link exists and no run was started.
    mediator.ViewNode();
}

void CMainFrame::OnScanContinuously() {
    if (RunRequestTimes::Instance().IsInputFromBeforeLastRunEnd()) {
        return;
    }
    if (RunOnceConnected(kScanContinuouslyCommand)) {
        return;
    }
    ResetArmQueueForRun();
    if (CViewTreeWidget* tree = ActiveTree()) {
        // The continuous run is handed to the tree with the selected node; this frame does not
        // call the scan-engine link here.
        tree->CanRunSelectedNode(true);
    }
}

void CMainFrame::OnSettings() {
    CViewTreeWidget* tree = ActiveTree();
    const CTreeItem* record = SelectedRecord();
    if (tree != nullptr && record != nullptr && record->m_mediator != nullptr) {
        tree->OpenNodeOptions(record->m_mediator);
    }
}

void CMainFrame::OnAddNodeThroughProject(uint16_t kind) {
    CChildFrame* frame = GetActiveChildFrame();
    TfrmMainApp* project = frame != nullptr ? frame->GetProject() : nullptr;
    if (project == nullptr) {
        return;
    }
    // A null result means no node was added, so nothing is opened or viewed.
    QNodeMediator* added = project->AddNodeToSelected(kind);
    // The project marked itself modified as it added the node; an unchanged project is not marked.
    if (added == nullptr) {
        return;
    }
    // The options are opened for the added node, but the view is opened for whatever node the tree
    // has selected afterwards.
    if (CViewTreeWidget* tree = ActiveTree()) {
        tree->OpenNodeOptions(added);
        if (const CTreeItem* selected = tree->GetSelectedTreeNode();
            selected != nullptr && selected->m_mediator) {
            selected->m_mediator->ViewNode();
        }
    }
}

void CMainFrame::ToggleInformationWindow() {
    if (m_information == nullptr) {
        return;
    }
    // Showing places the window again before it appears; hiding keeps no placement.
    if (!m_information->isVisible()) {
        // Back at its place in the client as it is now.
        PlaceInformationWindow();
        // True only across the show() call, so code reacting to the show event can tell the
        // command opened the window.
        m_informationShownByCommand = true;
        m_information->show();
        m_informationShownByCommand = false;
        m_information->raise();
        m_mdiArea->setActiveSubWindow(m_information);
    } else {
        m_information->hide();
    }
    // Rebuilt in both branches, so the Window menu lists only the sub-windows visible after the
    // toggle.
    RefreshWindowMenu();
}

void CMainFrame::ToggleToolBar(size_t index) {
    // at() throws std::out_of_range on an index beyond the bars, and a missing bar is left alone.
    CMainToolBar* bar = m_toolBars.at(index);
    if (bar != nullptr) {
        bar->setVisible(!bar->isVisible());
    }
}

void CMainFrame::RefreshWindowMenu() {
    if (m_windowMenu == nullptr) {
        return;
    }
    // The shown sub-windows below the menu's own commands, the current one checked.
    for (QAction* action : m_windowMenu->actions()) {
        // Only entries tagged with this property were added by earlier refreshes; the menu's own
        // commands carry no tag and stay.
        if (action->property("orvWindowEntry").toBool()) {
            m_windowMenu->removeAction(action);
            // deleteLater defers destruction to the event loop, so an entry whose triggered signal
            // is still being handled is not destroyed during that call.
            action->deleteLater();
        }
    }
    // Numbering follows creation order over visible windows only: with windows A, B, C and B
    // hidden, the entries read "&1 A" and "&2 C".
    const QList<QMdiSubWindow*> windows = m_mdiArea->subWindowList(QMdiArea::CreationOrder);
    bool separated = false;
    int number = 1;
    for (QMdiSubWindow* window : windows) {
        if (!window->isVisible()) {
            continue;
        }
        if (!separated) {
            // Added once, and only if at least one window is visible, so an empty list leaves no
            // trailing separator; it is tagged so the next refresh removes it too.
            QAction* separator = m_windowMenu->addSeparator();
            separator->setProperty("orvWindowEntry", true);
            separated = true;
        }
        QAction* action = m_windowMenu->addAction(QString("&%1 %2").arg(number++).arg(window->windowTitle()));
        action->setProperty("orvWindowEntry", true);
        action->setCheckable(true);
        action->setChecked(window == m_mdiArea->currentSubWindow());
        // A QPointer turns null if the sub-window is destroyed before the entry is clicked, and
        // the click then does nothing.
        QPointer<QMdiSubWindow> target = window;
        connect(action, &QAction::triggered, this, [this, target] {
            if (target != nullptr) {
                m_mdiArea->setActiveSubWindow(target);
            }
        });
    }
}

// --- Private messages of the commands' side ---

void CMainFrame::RegisterCommandMessages() {
    RegisterMessageHandler(kPipeClientConnectionMessage, [this](Message& message) {
        // wParam 1 with a listener selects pipe mode and takes the listener's current client; any
        // other value, or no listener, returns probe cells to the dialog and drops the client.
        if (message.wParam == 1 && m_pipeListener != nullptr) {
            m_pipeMode = 1;
            m_pipeClient = m_pipeListener->GetCurrentClient();
        } else {
            m_pipeMode = 0;
            m_pipeClient.reset();
        }
        return int64_t{0};
    });
    RegisterMessageHandler(kHandHeldProbeCellMessage,
                           [this](Message& message) { return OnHandHeldProbeCell(message); });
    RegisterMessageHandler(kPipeAnswerMessage, [this](Message& message) {
        // The answer is stored even when no wait loop runs; AskPipeClient checks m_pipeAnswer
        // before and during its wait, so an early answer is not lost.
        m_pipeAnswer = static_cast<int32_t>(message.lParam);
        if (m_pipeWaitLoop != nullptr) {
            m_pipeWaitLoop->quit();
        }
        return int64_t{0};
    });
    RegisterMessageHandler(AppMessage::kScannerSearch, [this](Message&) {
        RunScannerSearch();
        return int64_t{0};
    });
    RegisterMessageHandler(AppMessage::kDriverParametersClosed, [this](Message&) {
        // The closed window is deleted later and the pointer cleared, so the next
        // ShowDriverParameters builds a new window.
        if (m_driverParametersWindow != nullptr) {
            m_driverParametersWindow->deleteLater();
            m_driverParametersWindow = nullptr;
        }
        return int64_t{0};
    });
}

void CMainFrame::RunScannerSearch() {
    // The two empty fields receive the chosen address and id when the dialog returns true.
    CFrameDialogs::ScannerSearch search{m_searchedAddresses, m_searchedIds, {}, {}};
    const bool chosen = CFrameDialogs::RunScannerSearch(search, this);
    // The next search dialog opens with what this one found.
    m_searchedAddresses = std::move(search.addresses);
    m_searchedIds = std::move(search.ids);
    if (chosen) {
        ConnectToChosenScanner(search.chosenAddress, search.chosenId);
    }
}

void CMainFrame::ShowAboutBox() {
    const int32_t scanHeadId =
        m_frameLink != nullptr ? m_frameLink->GetScannerId() : CFrameDialogs::kNoScannerHeadId;
    CDeviceManager* manager = m_engine != nullptr ? m_engine->GetSetupScan().GetDeviceManager() : nullptr;
    CFrameDialogs::StaticIpWriter writer;
    if (manager != nullptr) {
        // The engine objects live as long as the frame, which outlives its modal box.
        writer = [manager](uint8_t flag, std::string address, std::string mask) {
            return manager->WriteAdapterStaticIPSettings(flag, address, mask);
        };
    }
    if (std::unique_ptr<QDialog> dialog = CFrameDialogs::MakeAboutBox(scanHeadId, std::move(writer), this)) {
        dialog->exec();
    }
}

void CMainFrame::ShowDriverParameters() {
    if (m_driverParametersWindow == nullptr) {
        if (m_engine == nullptr) {
            return;
        }
        // The window is built once and reused; later calls skip this block and only bring the
        // existing window forward.
        SetupScan& setup = m_engine->GetSetupScan();
        CDeviceManager* manager = setup.GetDeviceManager();
        CFrameDialogs::TimingSource timing;
        if (manager != nullptr) {
            timing = [manager](float rbw) { return manager->TryReadAnalyzerTiming(rbw); };
        }
        QWidget* window = CFrameDialogs::MakeDriverParameters(setup, std::move(timing), this, this);
        if (window == nullptr) {
            return;
        }
        m_driverParametersWindow = window;
        window->adjustSize();
        // Centres the window on the frame: a frame centre of (500, 400) and a window rect centre
        // of (150, 100) move its top-left corner to (350, 300).
        window->move(geometry().center() - window->rect().center());
    }
    m_driverParametersWindow->show();
    m_driverParametersWindow->raise();
    m_driverParametersWindow->activateWindow();
}

void CMainFrame::ConnectToChosenScanner(const std::string& address, const std::string& scannerId) {
    // Nothing connects here; the choice is stored, the server address cleared, the scanner marked
    // not connected and the link set to state 0.
    m_chosenScannerAddress = address;
    m_chosenScannerId = scannerId;
    PostStatusText(FormatC("Trying to connect to the Scanner:  ID = %s;  IP = %s......", scannerId.c_str(),
                           address.c_str()));
    m_ini.serverAddress.clear();
    GetInstrumentInfo().SetScannerConnected(0);
    if (m_link != nullptr) {
        m_link->SetState(0);
    }
}

std::string CMainFrame::FormatProbeCellText(int32_t row, int32_t column, bool labels) {
    // Labels are looked up per index; without labels row 2, column 3 reads "Row = 2,  Col = 3".
    if (labels) {
        return FormatC("Row = %s,  Col = %s", GridLabel(true, row).c_str(), GridLabel(false, column).c_str());
    }
    return FormatC("Row = %d,  Col = %d", row, column);
}

void CMainFrame::MarkControllerStop() {
    if (m_link != nullptr) {
        m_link->MarkStopRequested();
    }
}

bool CMainFrame::IsProbePromptCancelled(const std::stop_token& stop, const void* scanningMediator) const {
    // The scanning mediator is compared by address with the one seen when the prompt began, so a
    // different scan, or no scan at all, also cancels it.
    return stop.stop_requested() || IsClosing() ||
           static_cast<const void*>(QNodeMediator::GetScanningMediator()) != scanningMediator;
}

void CMainFrame::FillProbePosition(int64_t recordAddress) const {
    // lParam carries the address of the runner's HandHeldProbePosition record; a zero address is
    // ignored.
    auto* record = reinterpret_cast<HandHeldProbePosition*>(static_cast<intptr_t>(recordAddress));
    if (record == nullptr) {
        return;
    }
    *record = HandHeldProbePosition{};
    const QNodeMediator* scanning = QNodeMediator::GetScanningMediator();
    if (scanning == nullptr) {
        return;
    }
    scanning->GetProbeMarkerPosition(record->xFraction, record->yFraction);
    // The fractions are filled in even when the marker is not tracked; valid tells the runner
    // whether to trust them.
    record->valid = scanning->IsProbeMarkerTracked() ? 1 : 0;
}

int64_t CMainFrame::OnHandHeldProbeCell(Message& message) {
    // Three encodings: kPositionRequest asks for the marker position; an lParam other than -1
    // gives row in wParam and column in lParam; lParam -1 makes wParam the address of five int32
    // values.
    const auto wParam = static_cast<int64_t>(message.wParam);
    if (wParam == HandHeldProbeScan::kPositionRequest) {
        FillProbePosition(message.lParam);
        return 0;
    }
    std::array<int32_t, 5> values{};
    if (message.lParam != -1) {
        // Packed as the five-value form with only row and column set: wParam 4 and lParam 7 become
        // {0, 4, 7, 0, 0}.
        values = {0, static_cast<int32_t>(wParam), static_cast<int32_t>(message.lParam), 0, 0};
    } else {
        const auto* five = reinterpret_cast<const int32_t*>(static_cast<intptr_t>(wParam));
        if (five == nullptr) {
            // A null address of the five values measures the cell without asking anyone.
            return HandHeldProbeScan::kMeasureCell;
        }
        std::copy(five, five + 5, values.begin());
    }
    // A closing frame stops the scan before any prompt or pipe request is made.
    if (IsClosing()) {
        MarkControllerStop();
        return HandHeldProbeScan::kStopScan;
    }
    if (m_pipeMode.load() == 1) {
        return AskPipeClient(values);
    }
    // The dialog receives only the row and the column; the other three values go to the pipe
    // client alone.
    return AskHandHeldProbeDialog(values[1], values[2]);
}

int64_t CMainFrame::AskPipeClient(const std::array<int32_t, 5>& values) {
    // Held while asking: a client replaced meanwhile answers -2 and stays valid.
    const std::shared_ptr<CNamedPipeIncomingClient> client = m_pipeClient;
    const std::stop_token stop =
        m_engine != nullptr ? m_engine->GetStopFlag().GetStopToken() : std::stop_token{};
    const void* scanning = QNodeMediator::GetScanningMediator();
    // Cleared so an answer left over from an earlier cell is not taken for this one.
    m_pipeAnswer.reset();
    // Stays kNoReply when there is no client or the request cannot be started, which ends in the
    // stop branch below.
    int32_t answer = CNamedPipeIncomingClient::kNoReply;
    if (client != nullptr && client->StartHandHeldProbeRequest(values[0], values[1], values[2], values[3],
                                                               values[4], *this, kPipeAnswerMessage)) {
        // The window stays live while the program answers; a stop or the frame closing ends the wait.
        QEventLoop loop;
        QTimer poll;
        poll.setInterval(kStopPollPeriod);
        bool cancelled = false;
        // The deadline is fixed before the loop starts; a pipe answer that is still missing when
        // it passes counts as cancelled.
        const auto deadline = std::chrono::steady_clock::now() + m_pipeAnswerWindow;
        connect(&poll, &QTimer::timeout, &loop, [&] {
            if (m_pipeAnswer.has_value()) {
                loop.quit();
            } else if (IsProbePromptCancelled(stop, scanning) ||
                       std::chrono::steady_clock::now() >= deadline) {
                cancelled = true;
                loop.quit();
            }
        });
        poll.start();
        if (!m_pipeAnswer.has_value()) {
            // The answer message itself quits the loop at once.
            m_pipeWaitLoop = &loop;
            loop.exec();
            // Cleared after exec, so an answer arriving later does not call quit on a loop that no
            // longer exists.
            m_pipeWaitLoop = nullptr;
        }
        // A cancelled wait discards any answer, so a timeout or a stop always stops the scan.
        if (!cancelled && m_pipeAnswer.has_value()) {
            answer = *m_pipeAnswer;
        }
    }
    // 0 measures and -1 skips; kNoReply, the -2 from a replaced client and any other value mark
    // the controller stopped and stop the scan.
    switch (answer) {
    case 0:
        return HandHeldProbeScan::kMeasureCell;
    case -1:
        return HandHeldProbeScan::kSkipCell;
    default:
        MarkControllerStop();
        return HandHeldProbeScan::kStopScan;
    }
}

int64_t CMainFrame::AskHandHeldProbeDialog(int32_t row, int32_t column) {
    const std::stop_token stop =
        m_engine != nullptr ? m_engine->GetStopFlag().GetStopToken() : std::stop_token{};
    const void* scanning = QNodeMediator::GetScanningMediator();
    // The prompt shows labels only when the scanning node's project asks for them, through
    // ScanningProjectUsesLabels.
    const std::unique_ptr<QDialog> dialog = CFrameDialogs::MakeHandHeldProbePrompt(
        CodePageToQString(FormatProbeCellText(row, column, ScanningProjectUsesLabels())), this);
    // A stop, or the frame closing, ends the prompt as "Abort the scan", so the scan thread can be
    // joined; without a prompt no cell can be probed.
    QTimer poll;
    poll.setInterval(kStopPollPeriod);
    if (dialog != nullptr) {
        // The dialog is the connection's context, so the poll stops reaching it once the dialog is
        // gone.
        connect(&poll, &QTimer::timeout, dialog.get(), [&] {
            if (IsProbePromptCancelled(stop, scanning)) {
                dialog->done(CFrameDialogs::kAbortScan);
            }
        });
    }
    poll.start();
    // Checked once before exec, so a prompt already cancelled never opens and goes straight to the
    // abort branch.
    const int answer = dialog == nullptr || IsProbePromptCancelled(stop, scanning) ? CFrameDialogs::kAbortScan
                                                                                   : dialog->exec();
    switch (answer) {
    case CFrameDialogs::kSkipCell:
        return HandHeldProbeScan::kSkipCell;
    case CFrameDialogs::kAbortScan:
        MarkControllerStop();
        return HandHeldProbeScan::kStopScan;
    // Any other result from the dialog, accepting it included, measures the cell.
    default:
        return HandHeldProbeScan::kMeasureCell;
    }
}

} // namespace orv
