/*
 * Serves as the main window's project container: it owns the repository, the Preferences node and
 * its storage, the open project view, the overlay list, the three clipboard slots and the
 * remembered copied scan, and it links to the scan engine. The constructor installs a repository,
 * trying the last one used, then the per-user default, then a folder the user picks, and keeps
 * prompting until one is installed or the user cancels. Swapping the repository is refused while a
 * project is open, because its Preferences node and storage are rebuilt from the new repository.
 * NewProject and OpenProject replace the single open TfrmProjectView and then bind the Preferences
 * node and the engine to the project's form view. For the Preferences node it also acts as the
 * node container, whose only child is the open project's root.
 */
#include "project/workspace/TfrmMainApp.h"

#include "core/PathUtilities.h"
#include "core/QAnalyzerOptions.h"
#include "core/QRegistryEntry.h"
#include "core/QScannerContext.h"
#include "core/RegistryReading.h"
#include "core/TypeIds.h"
#include "core/WriteRegistryString.h"
#include "platform/debug/DebugOutput.h"
#include "platform/fs/AppPaths.h"
#include "platform/registry/SettingsStore.h"
#include "platform/ui/Prompt.h"
#include "project/nodes/QNodeFactory.h"
#include "project/nodes/QNodeMediator.h"
#include "project/nodes/QScanEngineLink.h"
#include "project/overlays/COverlayControl.h"
#include "project/storage/QFileSystemRepositoryManager.h"
#include "project/windowinterfaces/QMainFrame.h"
#include "project/windowinterfaces/QProjectFormView.h"
#include "project/workspace/TfrmProjectView.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <system_error>

namespace orv {
namespace {

// Points at the most recently constructed window, and GetCurrentProjectContainer returns it. The
// destructor clears it only while it still points at the window being destroyed, so destroying an
// older window leaves a newer window's entry in place.
TfrmMainApp* g_currentContainer = nullptr;

constexpr uint16_t kPreferencesNodeKind = kTypePreferencesNode;
// These two driver numbers are set on the analyzer options of each Preferences node that
// SetRepository creates.
constexpr int32_t kManualAnalyzerDriver = 65;
constexpr int32_t kLoadedAnalyzerDriver = 20;

// Strips spaces, tabs, CR and LF from both ends; for example "  ab \n" gives first = 2 and last =
// 3, so the length is 3 - 2 + 1 = 2 and the result is "ab". Empty or all-whitespace text returns
// an empty string.
std::string Trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// Only these four scan node kinds can run a scan, so RunScan refuses any other selected node
// before it reaches the engine.
bool IsScanKind(uint16_t kind) {
    return kind == kTypeSpectralScanNode || kind == kTypeSpatialScanNode ||
           kind == kTypeSpectralSpatialScanNode || kind == kTypeHandHeldProbeScanNode;
}

// Counts the live OpenWindowCount objects; it is atomic, so windows on other threads count
// correctly too.
std::atomic<int> g_openWindows{0};

} // namespace

// fetch_add returns the count before the increment, so only the window that raises it from 0 is
// the only window. A second window sees 1 and gets false. The flag is fixed at construction and
// stays as it is when other windows close later.
TfrmMainApp::OpenWindowCount::OpenWindowCount() : m_onlyWindow(g_openWindows.fetch_add(1) == 0) {}

// Lowers the count again, so a window made after all others have closed sees 0 and clears the temp
// folder.
TfrmMainApp::OpenWindowCount::~OpenWindowCount() {
    g_openWindows.fetch_sub(1);
}

TfrmMainApp::TfrmMainApp(QMainFrame& mainFrame, bool noPreferences,
                         std::shared_ptr<QProjectStorageManagerFactory> storageFactory,
                         QNodeFactory::FundamentalMediatorMaker makeFundamental)
    : m_mainFrame(mainFrame), m_storageFactory(std::move(storageFactory)),
      m_makeFundamental(std::move(makeFundamental)), m_noPreferences(noPreferences ? 1 : 0) {
    // Registers this window as current before the repository prompts below run.
    g_currentContainer = this;
    m_mainFrame.DisableScreenSaver();
    std::error_code ec;
    // This overload does not throw; on failure current_path returns an empty path, so the start
    // folder is empty.
    m_startFolder = std::filesystem::current_path(ec).string();
    // The temp folder holds the per-cell data files of every open project of this process: it is
    // cleared only while no other project window is open.
    if (m_openWindowCount.IsOnlyWindow()) {
        ClearTempFolder();
    }
    // May be null; every use of m_engine in this file checks it first.
    m_engine = m_mainFrame.GetScanEngineLink();
    m_clipboard[0].AddFormat("MySpatialCompare", "CF_TEXT");
    m_clipboard[1].AddFormat("MySpectralCompare", "CF_TEXT");
    m_clipboard[2].AddFormat("MyBlindSpotReduction", "CF_TEXT");

    // A prompt appears only when neither the remembered folder nor the default folder can be
    // installed. An answer other than Ok exits the program. A failed or cancelled folder choice
    // shows the prompt again, so the loop ends only once a repository is set.
    if (!OpenLastRepository() && !OpenDefaultRepository()) {
        for (;;) {
            const PromptAnswer answer = ShowPrompt(kNoRepositoryText, kNoRepositoryCaption,
                                                   PromptButtons::OkCancel, PromptIcon::Warning);
            if (answer != PromptAnswer::Ok) {
                m_mainFrame.ExitProgram(0);
            }
            if (ChooseRepositoryFolder()) {
                break;
            }
        }
    }
}

TfrmMainApp::~TfrmMainApp() {
    OutputDebugString("Deleting TfrmMainApp object: Begin\n");
    // The project's nodes go before the Preferences node they refer to, and every storage manager
    // before the repository that handed it out.
    m_openProject.reset();
    m_preferencesMediator.reset();
    m_preferencesStorage.reset();
    m_repository.reset();
    // Clears the global only if no newer window has replaced it.
    if (g_currentContainer == this) {
        g_currentContainer = nullptr;
    }
    OutputDebugString("Deleting TfrmMainApp object: End\n");
}

TfrmMainApp* TfrmMainApp::GetCurrentProjectContainer() {
    return g_currentContainer;
}

// --- Repository ---

std::unique_ptr<QRepositoryManager> TfrmMainApp::MakeRepository(const std::string& folder) const {
    // Every repository gets the same storage factory, so its storage managers come from one
    // source.
    return std::make_unique<QFileSystemRepositoryManager>(folder, m_storageFactory);
}

// Reads the current user's last repository folder from settings. It returns false, without
// changing settings, when the key or value is missing, the folder is empty or no longer exists, or
// SetRepository refuses.
bool TfrmMainApp::OpenLastRepository() {
    SettingsKey key;
    if (SettingsStore::Instance().OpenKey(SettingsRoot::CurrentUser, kRepositoriesKey, SettingsAccess::Read,
                                          key) != SettingsStatus::kSuccess) {
        return false;
    }
    std::string folder;
    if (key.GetString(kLastRepositoryValue, folder) != SettingsStatus::kSuccess || folder.empty() ||
        !DirectoryExists(folder)) {
        return false;
    }
    if (!SetRepository(MakeRepository(folder))) {
        return false;
    }
    ShowCurrentRepository();
    return true;
}

std::string TfrmMainApp::GetDefaultRepositoryFolder() {
    // For example, a user data folder "/u" gives "/u/" followed by the default repository name.
    return GetUserDataFolder() + "/" + kDefaultRepositoryName;
}

bool TfrmMainApp::OpenDefaultRepository() {
    // This system's counterpart of the drive root: the user's own repository folder, made on the
    // first start, so a new user starts without being asked for a folder.
    if (GetUserDataFolder().empty()) {
        return false;
    }
    const std::string folder = GetDefaultRepositoryFolder();
    std::error_code ec;
    // An existing folder is not an error, and a failure does not throw; the DirectoryExists check
    // below decides.
    std::filesystem::create_directories(folder, ec);
    if (!DirectoryExists(folder) || !SetRepository(MakeRepository(folder))) {
        return false;
    }
    ShowCurrentRepository();
    return true;
}

bool TfrmMainApp::ChooseRepositoryFolder() {
    // Blocked while a project is open, as SetRepository would also refuse; here the user gets a
    // warning first.
    if (m_openProject != nullptr) {
        ShowPrompt(kRepositoryInUseText, kInvalidPathCaption, PromptButtons::Ok, PromptIcon::Warning);
        return false;
    }
    const std::optional<std::string> chosen = m_mainFrame.BrowseForFolder(kBrowseTitle);
    if (!chosen.has_value()) {
        return false;
    }
    const std::string folder = Trim(*chosen);
    if (folder.empty() || !DirectoryExists(folder)) {
        ShowPrompt(kInvalidPathText, kInvalidPathCaption, PromptButtons::Ok, PromptIcon::Warning);
        return false;
    }
    if (!SetRepository(MakeRepository(folder))) {
        return false;
    }
    // Only a folder that was installed is remembered, so the next start opens it through
    // OpenLastRepository.
    WriteRegistryString(SettingsRoot::CurrentUser, kRepositoriesKey, kLastRepositoryValue, folder);
    ShowCurrentRepository();
    return true;
}

bool TfrmMainApp::SetRepository(std::unique_ptr<QRepositoryManager> repository) {
    // With a null repository or an open project, nothing is changed and the call returns false.
    if (m_openProject != nullptr || repository == nullptr) {
        return false;
    }
    // The Preferences node and its storage come from the old repository and go before it, the same
    // order the destructor keeps.
    m_preferencesMediator.reset();
    m_preferencesStorage.reset();
    m_repository = std::move(repository);
    m_preferencesStorage = m_repository->OpenPreferencesProject();
    // With noPreferences set in the constructor, the preferences storage is still opened but no
    // Preferences node is made, so m_preferencesMediator stays null.
    if (m_noPreferences == 0) {
        QNodeFactory factory = MakeNodeFactory();
        m_preferencesMediator = factory.CreateNodeWithMediator(
            nullptr, &m_nodeContainer, kPreferencesNodeKind, m_preferencesStorage.get(), true);
        AttachPreferencesMediator();
        // Without analyzer options, the driver settings are skipped.
        if (QAnalyzerOptions* analyzer = m_preferencesMediator->GetAnalyzerOptions()) {
            analyzer->SetManualDriver(kManualAnalyzerDriver);
            analyzer->SetLoadedDriver(kLoadedAnalyzerDriver, 0);
        }
    }
    return true;
}

void TfrmMainApp::ShowCurrentRepository() {
    std::vector<QRegistryEntry> entries;
    // The text comes from the first entry of the repositories list in settings, not from the
    // folder just installed; with an empty list it shows a fixed text.
    ReadRegistryIdNameList(entries, kRepositoriesKey, SettingsRoot::CurrentUser);
    m_repositoryText = entries.empty() ? std::string(kNoRepositoryListedText) : entries.front().m_text;
}

// --- Preferences node ---

void TfrmMainApp::AttachPreferencesMediator() {
    // Callers invoke this only with m_preferencesMediator set.
    m_preferencesMediator->SetContainer(&m_nodeContainer);
    m_preferencesMediator->SetKind(kPreferencesNodeKind);
    BindPreferencesToFormView();
}

void TfrmMainApp::BindPreferencesToFormView() {
    // The Preferences node's sheet opens over the project's form view, made by its view factory.
    m_preferencesMediator->SetMainWindow(m_formView);
    // Before any project has a form view, both the main window and the view factory are null.
    m_preferencesMediator->SetViewFactory(m_formView != nullptr ? m_formView->GetViewFactory() : nullptr);
}

// Accepts null, which leaves the window with no Preferences node.
void TfrmMainApp::SetPreferencesMediator(std::unique_ptr<QNodeMediator> mediator) {
    m_preferencesMediator = std::move(mediator);
    if (m_preferencesMediator == nullptr) {
        return;
    }
    AttachPreferencesMediator();
    if (QAnalyzerOptions* analyzer = m_preferencesMediator->GetAnalyzerOptions()) {
        // Unlike SetRepository, this keeps the loaded driver settings and copies the scanner ID
        // and version text into the scanner context.
        GetScannerContext().SetScannerId(analyzer->GetScannerId());
        GetScannerContext().SetVersionFromString(analyzer->GetVersionText());
    }
}

bool TfrmMainApp::OpenPreferences(const std::string& name) {
    // Returns false when there is no Preferences node or it has no sheet of that name; otherwise
    // it returns true once the modal sheet closes.
    QSettingsSheet* sheet =
        m_preferencesMediator != nullptr ? m_preferencesMediator->OpenNodeSettings(name) : nullptr;
    if (sheet == nullptr) {
        return false;
    }
    sheet->ShowModal();
    return true;
}

// --- Project windows and projects ---

void TfrmMainApp::RegisterProjectTree(uint32_t windowNumber, CViewTree* tree) {
    // A second registration for the same window number replaces the first.
    m_projectTrees[windowNumber] = tree;
}

CViewTree* TfrmMainApp::GetProjectTree(uint32_t windowNumber) const {
    const auto it = m_projectTrees.find(windowNumber);
    // Returns null for a window number that was never registered.
    return it != m_projectTrees.end() ? it->second : nullptr;
}

std::unique_ptr<TfrmProjectView> TfrmMainApp::MakeProjectView(uint32_t windowNumber,
                                                              QProjectFormView* formView) {
    // Takes the current repository by reference, so callers check m_repository first.
    auto view = std::make_unique<TfrmProjectView>(*this, m_mainFrame, *m_repository);
    view->SetWindowNumber(windowNumber);
    view->SetFormView(formView);
    return view;
}

bool TfrmMainApp::NewProject(uint32_t windowNumber, QProjectFormView* formView) {
    if (m_repository == nullptr) {
        return false;
    }
    // The old project and its overlays are gone before the new one is made, so a failed NewProject
    // leaves no project open.
    m_openProject.reset();
    m_overlays.Clear();
    m_formView = formView;
    if (m_preferencesMediator != nullptr) {
        BindPreferencesToFormView();
    }
    if (m_engine != nullptr) {
        m_engine->SetWindow(formView != nullptr ? formView->GetParentWindow() : nullptr);
    }
    auto view = MakeProjectView(windowNumber, formView);
    if (!view->NewProject()) {
        return false;
    }
    m_openProject = std::move(view);
    // Marks the project as never saved; OpenProject sets it back to 0.
    m_untitled = 1;
    return true;
}

bool TfrmMainApp::OpenProject(uint32_t windowNumber, const std::string& projectFilePath,
                              QProjectFormView* formView) {
    if (m_repository == nullptr) {
        return false;
    }
    // The previous project is closed even if the open fails.
    m_openProject.reset();
    // A successful load installs the project's overlays; a failed open leaves the list as it was,
    // also when the tree is refused after the file was read.
    QOverlayControlList previous;
    previous.Swap(m_overlays);
    auto view = MakeProjectView(windowNumber, formView);
    if (!view->OpenProject(projectFilePath)) {
        m_overlays.Swap(previous);
        return false;
    }
    m_openProject = std::move(view);
    // The form view, the Preferences binding and the engine window change only after a successful
    // open; after a failure they still refer to the previous form view.
    m_formView = formView;
    if (m_preferencesMediator != nullptr) {
        BindPreferencesToFormView();
    }
    if (m_engine != nullptr) {
        m_engine->SetWindow(formView != nullptr ? formView->GetParentWindow() : nullptr);
    }
    m_untitled = 0;
    return true;
}

bool TfrmMainApp::SaveProject() {
    // Returns false when no project is open.
    return m_openProject != nullptr && m_openProject->SaveProject();
}

bool TfrmMainApp::SaveProjectAs(const std::string& projectFilePath) {
    return m_openProject != nullptr && m_openProject->SaveProjectAs(projectFilePath);
}

void TfrmMainApp::CloseProject() {
    // Sets the closing flag; nothing in this file resets it.
    m_closing = 1;
    m_openProject.reset();
    m_overlays.Clear();
}

QNodeMediator* TfrmMainApp::AddNodeToSelected(uint16_t kind) {
    return m_openProject != nullptr ? m_openProject->AddNodeToSelected(kind) : nullptr;
}

bool TfrmMainApp::DeleteSelectedNode() {
    return m_openProject != nullptr && m_openProject->DeleteSelectedNode();
}

void TfrmMainApp::RefreshAllNodeViews() {
    if (m_openProject != nullptr) {
        m_openProject->RefreshAllNodeViews();
    }
}

void TfrmMainApp::RebuildAllNodeViews(bool rebuild) {
    if (m_openProject != nullptr) {
        m_openProject->RebuildAllNodeViews(rebuild);
    }
}

void TfrmMainApp::SetCopiedScanData(QNodeMediator* mediator, int32_t scanId) {
    m_copiedMediator = mediator;
    // A null mediator stores -1 as the scan ID, so an ID is never kept without its node.
    m_copiedScanId = mediator != nullptr ? scanId : -1;
}

bool TfrmMainApp::GetCopiedScanData(QNodeMediator*& mediator, int32_t& scanId) const {
    // The remembered mediator is checked against the open project on every call, so a scan copied
    // from a closed project is not handed out. On false, the out parameters are left untouched.
    if (m_copiedMediator == nullptr || !IsNodeMediatorInProject(m_copiedMediator)) {
        return false;
    }
    mediator = m_copiedMediator;
    scanId = m_copiedScanId;
    return true;
}

void TfrmMainApp::ForgetCopiedScanData(const QNodeMediator* mediator) {
    // Clears the entry only when the given mediator is the remembered one.
    if (mediator != nullptr && mediator == m_copiedMediator) {
        m_copiedMediator = nullptr;
        m_copiedScanId = -1;
    }
}

bool TfrmMainApp::IsNodeMediatorInProject(QNodeMediator* mediator) const {
    return m_openProject != nullptr && m_openProject->IsNodeMediatorInProject(mediator);
}

size_t TfrmMainApp::CountUsersOfOverlayPicture(uint32_t overlayId) const {
    // Returns 0 when no project is open.
    return m_openProject != nullptr ? m_openProject->CountUsersOfOverlayPicture(overlayId) : 0;
}

// --- Scanning engine ---

bool TfrmMainApp::ConnectScanEngine() {
    if (m_engine == nullptr) {
        return false;
    }
    // The command and data channels connect to fixed host and ports; their results are not
    // checked, and only the driver connection decides the return value.
    m_engine->ConnectCommandChannel(kEngineHost, kCommandPort);
    m_engine->ConnectDataChannel(kEngineHost, kDataPort);
    return m_engine->CreateDriverConnection();
}

bool TfrmMainApp::DisconnectScanEngine() {
    if (m_engine != nullptr) {
        m_engine->DestroyDriverConnection();
    }
    // Returns true even when there is no engine.
    return true;
}

bool TfrmMainApp::RunScan() {
    // Checks run in order: no selection shows a prompt, a non-scan kind shows another, and a
    // missing engine returns false with no prompt.
    QNodeMediator* selected = m_openProject != nullptr ? m_openProject->GetSelectedMediator() : nullptr;
    if (selected == nullptr) {
        ShowPrompt(kSelectNodeText, "", PromptButtons::Ok, PromptIcon::None);
        return false;
    }
    if (!IsScanKind(selected->GetKind())) {
        ShowPrompt(kWrongKindText, "", PromptButtons::Ok, PromptIcon::None);
        return false;
    }
    return m_engine != nullptr && m_engine->RunScan(*selected, false);
}

bool TfrmMainApp::StopScan() {
    if (m_engine != nullptr) {
        m_engine->StopScan();
    }
    // Returns true whether or not an engine exists.
    return true;
}

// --- Overlays ---

COverlayControl* TfrmMainApp::FindOverlayControl(uint32_t overlayId) const {
    const auto& controls = m_overlays.GetControls();
    // Returns the first control in list order; a control added at the front is found before older
    // ones with the same ID.
    const auto it = std::find_if(controls.begin(), controls.end(), [overlayId](const auto& control) {
        return control->GetOverlayId() == overlayId;
    });
    return it != controls.end() ? it->get() : nullptr;
}

bool TfrmMainApp::FindOverlayControlBySourceSize(uint32_t sourceFileSize, uint8_t& sourceKind,
                                                 uint32_t& overlayId) const {
    for (const auto& control : m_overlays.GetControls()) {
        if (control->GetSourceFileSize() == sourceFileSize) {
            sourceKind = control->GetSourceKind();
            overlayId = control->GetOverlayId();
            return true;
        }
    }
    return false;
}

bool TfrmMainApp::DeleteOverlayControl(uint32_t overlayId) {
    auto& controls = m_overlays.GetControls();
    // Removes only the first control with this ID, destroying it; returns false when the ID is
    // absent.
    const auto it = std::find_if(controls.begin(), controls.end(), [overlayId](const auto& control) {
        return control->GetOverlayId() == overlayId;
    });
    if (it == controls.end()) {
        return false;
    }
    controls.erase(it);
    return true;
}

// Takes the drawing by value and moves it into the control; this always returns true.
bool TfrmMainApp::AddPcbOverlayControl(std::vector<uint8_t> drawing, uint32_t overlayId,
                                       uint32_t sourceFileSize, bool atFront) {
    auto control = std::make_unique<COverlayControl>();
    control->SetSourceKind(COverlayControl::kPcbDrawing);
    control->SetOverlayId(overlayId);
    control->SetSourceFileSize(sourceFileSize);
    control->SetDrawingBlob(std::move(drawing));
    m_overlays.Add(std::move(control), atFront);
    return true;
}

bool TfrmMainApp::AddPictureOverlayControl(const uint8_t* bytes, uint32_t length, uint32_t overlayId,
                                           uint32_t sourceFileSize, bool atFront) {
    // atFront decides whether the new control goes before or after the existing ones, which
    // matters to the first-match searches above.
    auto control = std::make_unique<COverlayControl>();
    control->SetSourceKind(COverlayControl::kPictureFile);
    control->SetOverlayId(overlayId);
    control->SetSourceFileSize(sourceFileSize);
    control->SetPictureBytes(bytes, length);
    m_overlays.Add(std::move(control), atFront);
    return true;
}

// --- Node container of the Preferences node ---

QNodeMediator* TfrmMainApp::GetParentMediator(QNodeMediator& /*mediator*/) {
    // In this container the Preferences node has no parent, and child nodes can be neither added
    // nor deleted.
    return nullptr;
}

QNodeMediator* TfrmMainApp::AddChildNode(QNodeMediator& /*parent*/, uint16_t /*kind*/) {
    return nullptr;
}

bool TfrmMainApp::DeleteChildNode(QNodeMediator& /*child*/) {
    return false;
}

std::vector<QNodeMediator*> TfrmMainApp::GetChildMediators(QNodeMediator& /*parent*/) {
    // The only child reported is the open project's root; with no project or no root, the list is
    // empty.
    std::vector<QNodeMediator*> children;
    if (m_openProject != nullptr) {
        if (QNodeMediator* root = m_openProject->GetRootMediator()) {
            children.push_back(root);
        }
    }
    return children;
}

// This container ignores node item updates and all scan-list additions, live or not.
void TfrmMainApp::UpdateNodeItem(QNodeMediator& /*mediator*/, int32_t /*code*/) {}

void TfrmMainApp::AddSpectralScanDataToList(CSpectralScanData& /*scan*/, bool /*live*/, bool /*newEntry*/,
                                            QNodeMediator& /*mediator*/) {}

void TfrmMainApp::AddSpatialScanDataToList(CSpatialScanData& /*scan*/, bool /*live*/, bool /*newEntry*/,
                                           QNodeMediator& /*mediator*/) {}

void TfrmMainApp::AddSpectralSpatialScanDataToList(CSpectralSpatialScanData& /*scan*/, bool /*live*/,
                                                   QNodeMediator& /*mediator*/) {}

void TfrmMainApp::AddHandHeldProbeScanDataToList(CHandHeldProbeScanData& /*scan*/, bool /*live*/,
                                                 QNodeMediator& /*mediator*/) {}

} // namespace orv
