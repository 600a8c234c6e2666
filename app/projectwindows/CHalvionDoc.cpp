/*
 * Keeps the title, path, modified flag and save mode of one project window, and forwards its
 * saving and closing to the project array by the frame's project id. SaveModified asks the user,
 * DoSave and DoSaveAs choose a save mode and then call OnSaveDocument. OnSaveDocument uses that
 * mode once and sets it back to skip, so a call to it without a DoSave or DoSaveAs just before
 * only logs. The title is stored plain; the " *" mark is added on reading from the modified flag,
 * and every change of title or flag redraws the frame's titles.
 */
#include "app/projectwindows/CHalvionDoc.h"

#include "app/projectwindows/CChildFrame.h"
#include "app/projectwindows/CProjectArray.h"
#include "app/projectwindows/CProjectWindows.h"
#include "platform/CLocale.h"
#include "platform/log/InformationLog.h"
#include "platform/ui/Prompt.h"
#include "platform/ui/WaitCursor.h"
#include "project/storage/QFileSystemRepositoryManager.h"
#include "project/workspace/TfrmMainApp.h"

#include <filesystem>

namespace orv {
CHalvionDoc::CHalvionDoc(CProjectWindows& windows) : m_windows(windows) {}

bool CHalvionDoc::OnNewDocument() {
    // The start-up mark is set only when the windows report their flag here; the first
    // SetModifiedFlag call clears it again.
    if (m_windows.TakeStartupDocumentFlag()) {
        m_startupMark = 1;
    }
    // The number comes from the windows' counter, so the third new project reads "Project - 3".
    SetTitle(FormatC("Project - %d", m_windows.TakeNextTitleNumber()));
    return true;
}

bool CHalvionDoc::OnOpenDocument(const std::string& path) {
    m_path = path;
    // Only the file's name becomes the title: "/data/board.ovp" gives "board.ovp".
    SetTitle(std::filesystem::path(path).filename().string());
    return true;
}

std::string CHalvionDoc::GetTitle() const {
    // With the flag set, "board.ovp" reads "board.ovp *"; m_title itself never holds the mark.
    return IsModified() ? m_title + kModifiedMark : m_title;
}

void CHalvionDoc::SetTitle(const std::string& title) {
    m_title = title;
    RedrawTitles();
}

void CHalvionDoc::RedrawTitles() {
    // Before SetFrame there is no frame, and the title is only stored.
    if (m_frame != nullptr) {
        m_frame->UpdateTitle();
    }
}

void CHalvionDoc::SetPathName(const std::string& path, bool addToRecentFiles) {
    m_path = path;
    // DoSaveAs passes false here; OnSaveDocument adds the path to the recent files only once the
    // save got through.
    if (addToRecentFiles) {
        m_windows.AddRecentFile(path);
    }
}

void CHalvionDoc::SetModifiedFlag(bool modified) {
    // Every call clears the start-up mark, even one that leaves the flag as it is.
    m_startupMark = 0;
    const uint8_t flag = modified ? 1 : 0;
    // Titles are redrawn only when the flag really changes.
    if (flag != m_modified) {
        m_modified = flag;
        RedrawTitles();
    }
}

bool CHalvionDoc::SaveModified() {
    if (!IsModified()) {
        return true;
    }
    // The question names the plain title; the window keeps its mark while it is asked, as the
    // changes are unsaved until the answer saves them.
    const PromptAnswer answer = ShowPrompt("Save changes to " + m_title + "?", "Orvilant",
                                           PromptButtons::YesNoCancel, PromptIcon::Warning);
    // No leaves this true, so the caller goes on with the changes unsaved.
    bool answered = true;
    if (answer == PromptAnswer::Cancel) {
        answered = false;
    } else if (answer == PromptAnswer::Yes) {
        answered = DoSave();
    }
    return answered;
}

bool CHalvionDoc::DoSave() {
    // A project never saved has no path, so Save turns into Save As.
    if (m_path.empty()) {
        return DoSaveAs();
    }
    // The mode is set just before the call, because OnSaveDocument uses it once and sets it back
    // to skip.
    m_saveMode = kSaveToPath;
    return OnSaveDocument(m_path);
}

std::string CHalvionDoc::ProposeSaveAsPath() const {
    // A project saved before keeps its place; a new one goes to the repository under its own name.
    if (!m_path.empty()) {
        return m_path;
    }
    std::string folder;
    TfrmMainApp* project = m_frame != nullptr ? m_frame->GetProject() : nullptr;
    if (const auto* repository =
            project != nullptr ? dynamic_cast<const QFileSystemRepositoryManager*>(project->GetRepository())
                               : nullptr) {
        folder = repository->GetRepositoryFolder();
    } else {
        folder = TfrmMainApp::GetDefaultRepositoryFolder();
    }
    // The separator is added only when missing: "/repo" becomes "/repo/", and an empty folder
    // stays empty.
    if (!folder.empty() && folder.back() != '/') {
        folder += '/';
    }
    std::string name = m_title;
    // A name that would make a folder of its own or a hidden file takes the default's place.
    if (name.empty() || name.find('/') != std::string::npos || name.front() == '.') {
        return folder + CProjectWindows::kSaveAsDefaultName;
    }
    // "Project - 1" becomes "Project - 1.ovp"; "board.ovp" is left as it is.
    if (name.size() < 4 || name.compare(name.size() - 4, 4, ".ovp") != 0) {
        name += ".ovp";
    }
    return folder + name;
}

bool CHalvionDoc::DoSaveAs() {
    const std::optional<std::string> chosen = m_windows.ChooseSaveAsPath(m_frame, ProposeSaveAsPath());
    // No value and an empty path both count as cancel, and the save mode stays unchanged.
    if (!chosen.has_value() || chosen->empty()) {
        return false;
    }
    m_saveMode = kSaveToNewPath;
    const std::string previous = m_path;
    // The path is set before saving and put back if the save fails, so a failed Save As keeps the
    // earlier path.
    SetPathName(*chosen, false);
    const bool saved = OnSaveDocument(*chosen);
    if (!saved) {
        m_path = previous;
    }
    return saved;
}

uint32_t CHalvionDoc::GetProjectId() const {
    // Without a frame the id is 0.
    return m_frame != nullptr ? m_frame->GetProjectId() : 0;
}

bool CHalvionDoc::OnSaveDocument(const std::string& path) {
    const WaitCursorGuard wait;
    // Skip mode reports success without saving, so the modified flag and its mark stay.
    if (m_saveMode == kSaveSkip) {
        AddInformationMessage(0, kSkipLogLine);
        return true;
    }
    const int32_t mode = m_saveMode;
    // The mode goes back to skip before saving, whether or not the save then gets through.
    m_saveMode = kSaveSkip;
    CProjectArray& projects = m_windows.GetProjects();
    bool saved = false;
    if (mode == kSaveToNewPath) {
        saved = projects.SaveProjectAs(GetProjectId(), path);
        if (saved) {
            // The recent files and the title change only after the save got through.
            m_windows.AddRecentFile(path);
            SetTitle(std::filesystem::path(path).filename().string());
        }
    } else if (mode == kSaveToPath) {
        saved = projects.SaveProject(GetProjectId());
    }
    if (saved) {
        // This also clears the start-up mark, through SetModifiedFlag.
        SetModifiedFlag(false);
    }
    return saved;
}

void CHalvionDoc::OnCloseDocument() {
    // Nothing happens when the array has no project of this id.
    m_windows.GetProjects().RemoveProject(GetProjectId());
}

void CHalvionDoc::Serialize(bool storing) {
    // Loading does nothing here.
    if (storing) {
        m_windows.GetProjects().SaveProject(GetProjectId());
    }
}

} // namespace orv
