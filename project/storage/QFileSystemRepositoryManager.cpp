/*
 * Keeps the list of project descriptors for a repository made of folders, and hands out storage
 * managers for them. The constructor fills the list from the subfolders of the data folder. After
 * that, AddDescriptor and RemoveFromSet are the only places where the list changes. Every open
 * goes through HandOut, which asks the factory for a manager and records the manager's lifetime
 * token and address in m_handedOut. IsProjectOpen reads that record, and DeleteProject and
 * RenameProject refuse any project it reports as open. RenameProject moves the project file, the
 * node table and the folder on disk, and puts back partial renames when one of them fails.
 */
#include "project/storage/QFileSystemRepositoryManager.h"

#include "core/QException.h"
#include "project/storage/FolderTree.h"
#include "project/storage/QProjectLayout.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace orv {

namespace fs = std::filesystem;

namespace {

// Only ASCII A–Z are folded to lower case; any other byte must match exactly. Strings of different
// length are never equal. For example, "Ab" and "aB" are equal, but "Ab" and "Ab " are not.
bool EqualsIgnoringCase(const std::string& a, const std::string& b) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

bool IsFolderPath(const std::string& path) {
    // With the error_code overload, a missing path or a permission error gives false instead of
    // throwing. is_directory follows symlinks, so a link to a folder counts as a folder.
    std::error_code ec;
    return fs::is_directory(path, ec);
}

bool IsPlainFile(const std::string& path) {
    // symlink_status does not follow links, so a symlink, even one pointing to a regular file, is
    // not a plain file here. Errors also give false.
    std::error_code ec;
    return fs::symlink_status(path, ec).type() == fs::file_type::regular;
}

// Renames a file when it is there; false only when a present file could not be renamed.
bool RenameIfPresent(const std::string& from, const std::string& to) {
    if (!IsPlainFile(from)) {
        // Nothing to rename counts as success, so a project without a saved file or table can
        // still be renamed.
        return true;
    }
    std::error_code ec;
    fs::rename(from, to, ec);
    return !ec;
}

} // namespace

QFileSystemRepositoryManager::QFileSystemRepositoryManager(
    std::string repositoryFolder, std::shared_ptr<QProjectStorageManagerFactory> storageFactory)
    : m_repositoryFolder(std::move(repositoryFolder)), m_storageFactory(std::move(storageFactory)) {
    // Checked first, since HandOut calls the factory on every open without checking it again.
    if (!m_storageFactory) {
        throw std::invalid_argument("a repository needs a storage-manager factory");
    }
    // Every path below is built by plain concatenation onto this folder, so it must end in '/'.
    // For example, "/home/r" becomes "/home/r/".
    if (m_repositoryFolder.empty() || m_repositoryFolder.back() != '/') {
        m_repositoryFolder += '/';
    }
    const std::string dataFolder = m_repositoryFolder + kRepositoryDataFolder;
    std::vector<std::string> names;
    std::error_code ec;
    // With the error_code forms, a missing or unreadable data folder leaves ec set and the loop
    // never runs, so the list starts empty. An error while advancing ends the listing early.
    fs::directory_iterator it(dataFolder, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::error_code typeError;
        // Files are skipped, and so is any entry whose type cannot be read, because is_directory
        // then returns false.
        if (it->is_directory(typeError)) {
            names.push_back(it->path().filename().string());
        }
    }
    // Directory iteration has no fixed order, so the names are sorted by byte value. Upper case
    // sorts before lower case: "Zeta" comes before "alpha".
    std::sort(names.begin(), names.end());
    for (std::string& name : names) {
        // The folder path is built before the name is moved into AddDescriptor; doing it the other
        // way round would read a moved-from string.
        const std::string folder = dataFolder + name;
        AddDescriptor(std::move(name), folder);
    }
}

QFileSystemRepositoryManager::~QFileSystemRepositoryManager() = default;

std::shared_ptr<QFileSystemProjectDescriptor>
QFileSystemRepositoryManager::AddDescriptor(std::string name, std::string folderPath) {
    auto descriptor = std::make_shared<QFileSystemProjectDescriptor>(std::move(name), std::move(folderPath));
    // No duplicate check: each call appends a new entry, even when one with the same name or
    // folder is already listed.
    m_descriptors.push_back(descriptor);
    return descriptor;
}

std::unique_ptr<QProjectStorageManager>
QFileSystemRepositoryManager::HandOut(std::shared_ptr<QFileSystemProjectDescriptor> descriptor) {
    // Entries whose manager is gone are pruned here, so m_handedOut does not grow with every open.
    std::erase_if(m_handedOut, [](const auto& entry) { return entry.first.expired(); });
    auto manager = m_storageFactory->CreateStorageManager(std::move(descriptor), *this);
    if (manager) {
        // The weak token later tells whether the manager still lives. The raw pointer is
        // dereferenced only while the token has not expired. A null manager is not recorded and is
        // returned as null.
        m_handedOut.emplace_back(manager->GetLifetimeToken(), manager.get());
    }
    return manager;
}

bool QFileSystemRepositoryManager::IsProjectOpen(const QProjectDescriptor& descriptor) const {
    // Descriptors are compared by address, not by name, so a second descriptor for the same folder
    // does not count as open. The manager's current descriptor is asked each time, rather than the
    // one it was created with.
    return std::any_of(m_handedOut.begin(), m_handedOut.end(), [&](const auto& entry) {
        if (entry.first.expired()) {
            return false;
        }
        const auto current = entry.second->GetProjectDescriptor();
        return current.get() == &descriptor;
    });
}

bool QFileSystemRepositoryManager::RemoveFromSet(const QProjectDescriptor* descriptor) {
    // Entries are matched by address, and the result reports whether any entry was removed.
    return std::erase_if(m_descriptors, [&](const auto& entry) { return entry.get() == descriptor; }) != 0;
}

std::unique_ptr<QProjectStorageManager>
QFileSystemRepositoryManager::OpenProjectByName(const std::string& name) {
    std::shared_ptr<QProjectDescriptor> match;
    // An exact match wins and ends the search. Otherwise the first case-insensitive match is kept.
    // For example, with "Beta" and "beta" listed and "beta" requested, "Beta" is taken first, then
    // the exact "beta" replaces it.
    for (const auto& descriptor : m_descriptors) {
        const std::string candidate = descriptor->GetName();
        if (candidate == name) {
            match = descriptor;
            break;
        }
        if (!match && EqualsIgnoringCase(candidate, name)) {
            match = descriptor;
        }
    }
    return match ? OpenProject(match) : nullptr;
}

std::unique_ptr<QProjectStorageManager>
QFileSystemRepositoryManager::OpenProject(const std::shared_ptr<QProjectDescriptor>& descriptor) {
    // A descriptor that is not a file-system descriptor gives null rather than an exception.
    auto fileSystemDescriptor = std::dynamic_pointer_cast<QFileSystemProjectDescriptor>(descriptor);
    if (!fileSystemDescriptor) {
        return nullptr;
    }
    return HandOut(std::move(fileSystemDescriptor));
}

std::shared_ptr<QFileSystemProjectDescriptor>
QFileSystemRepositoryManager::CreateDescriptorFromPath(const std::string& projectFilePath) {
    // For example, "/x/Proj/Proj" splits into the folder "/x/Proj" and the name "Proj".
    const size_t separator = projectFilePath.rfind('/');
    if (separator == std::string::npos) {
        QFileSystemProjectDescriptor::CheckProjectName(""); // no folder: refused like an empty name
    }
    std::string name = projectFilePath.substr(separator + 1);
    // A path ending in '/' yields an empty name, which goes through this same check.
    QFileSystemProjectDescriptor::CheckProjectName(name);
    // The descriptor joins the list without any check that a project file exists at the path.
    return AddDescriptor(std::move(name), projectFilePath.substr(0, separator));
}

std::unique_ptr<QProjectStorageManager>
QFileSystemRepositoryManager::OpenProjectByPath(const std::string& projectFilePath) {
    return HandOut(CreateDescriptorFromPath(projectFilePath));
}

std::unique_ptr<QProjectStorageManager> QFileSystemRepositoryManager::CreateUntitledProject() {
    // The untitled project's folder follows the same pattern as the folders the constructor lists,
    // under the data folder. Only the descriptor is made; nothing is created on disk.
    return HandOut(AddDescriptor(kUntitledProjectName,
                                 m_repositoryFolder + kRepositoryDataFolder + kUntitledProjectName));
}

bool QFileSystemRepositoryManager::PreferencesProjectExists() const {
    // Only a folder counts, so a plain file at that path reports false.
    return IsFolderPath(m_repositoryFolder + kRepositoryPrefsFolder + kPreferencesProjectName);
}

std::unique_ptr<QProjectStorageManager> QFileSystemRepositoryManager::OpenPreferencesProject() {
    return HandOut(AddDescriptor(kPreferencesProjectName,
                                 m_repositoryFolder + kRepositoryPrefsFolder + kPreferencesProjectName));
}

bool QFileSystemRepositoryManager::DeleteProject(const std::shared_ptr<QProjectDescriptor>& descriptor) {
    auto fileSystemDescriptor = std::dynamic_pointer_cast<QFileSystemProjectDescriptor>(descriptor);
    // A project that has a live manager is never deleted.
    if (!fileSystemDescriptor || IsProjectOpen(*fileSystemDescriptor)) {
        return false;
    }
    RemoveFromSet(fileSystemDescriptor.get());
    return DeleteFolderTree(fileSystemDescriptor->GetFolderPath());
}

std::shared_ptr<QProjectDescriptor>
QFileSystemRepositoryManager::RenameProject(const std::shared_ptr<QProjectDescriptor>& descriptor,
                                            const std::string& newName) {
    auto fileSystemDescriptor = std::dynamic_pointer_cast<QFileSystemProjectDescriptor>(descriptor);
    if (!fileSystemDescriptor) {
        return nullptr;
    }
    const std::string oldName = fileSystemDescriptor->GetName();
    // An unchanged name returns the same descriptor without validating it or touching the disk. A
    // change of case alone, such as "a" to "A", still goes through the rename.
    if (newName == oldName) {
        return descriptor;
    }
    // The name is validated before the open-check and before any disk work.
    QFileSystemProjectDescriptor::CheckProjectName(newName);
    if (IsProjectOpen(*fileSystemDescriptor)) {
        return nullptr;
    }
    const std::string oldFolder = fileSystemDescriptor->GetFolderPath();
    // For example, "/r/Data/Old" gives the parent "/r/Data/" and the new folder "/r/Data/New". A
    // folder without '/' gives a bare relative name.
    const size_t separator = oldFolder.rfind('/');
    const std::string parent =
        separator == std::string::npos ? std::string() : oldFolder.substr(0, separator + 1);
    const std::string newFolder = parent + newName;

    std::error_code ec;
    const bool nameTaken = std::any_of(m_descriptors.begin(), m_descriptors.end(), [&](const auto& other) {
        // The cast relies on the list rule that every entry is a QFileSystemProjectDescriptor.
        // Folder paths are compared as exact strings.
        const auto* otherFs = static_cast<const QFileSystemProjectDescriptor*>(other.get());
        return other != descriptor && (otherFs->GetFolderPath() == newFolder);
    });
    // symlink_status means a dangling link at the target path also counts as taken.
    if (nameTaken || fs::exists(fs::symlink_status(newFolder, ec))) {
        return nullptr;
    }

    // When the folder does not exist, for example a project that was never saved, only the
    // descriptor changes.
    if (IsFolderPath(oldFolder)) {
        // The project file and the saved node table bear the project's name, so they follow it; the
        // folder then moves in one rename. A failure puts back what was renamed.
        const std::string oldFile = oldFolder + "/" + oldName;
        // The new file name stays inside the old folder, because the folder moves last. For
        // example, "/r/Data/Old/Old" becomes "/r/Data/Old/New", and the folder rename then makes
        // it "/r/Data/New/New".
        const std::string newFile = oldFolder + "/" + newName;
        const std::string oldTable = oldFolder + kSavedCopyFolder + oldName + kNodeTableExtension;
        const std::string newTable = oldFolder + kSavedCopyFolder + newName + kNodeTableExtension;
        // Presence is captured before anything moves, so undo knows which files to move back.
        const bool fileMoved = IsPlainFile(oldFile);
        const bool tableMoved = IsPlainFile(oldTable);
        auto undo = [&] {
            std::error_code ignored;
            if (tableMoved) {
                fs::rename(newTable, oldTable, ignored);
            }
            if (fileMoved) {
                fs::rename(newFile, oldFile, ignored);
            }
        };
        if (!RenameIfPresent(oldFile, newFile) || !RenameIfPresent(oldTable, newTable)) {
            undo();
            throw QStorageLayerException("Error#323: Unable to copy file: " + oldFolder + " -> " + newFolder +
                                         ".");
        }
        fs::rename(oldFolder, newFolder, ec);
        if (ec) {
            undo();
            throw QStorageLayerException("Error#323: Unable to copy file: " + oldFolder + " -> " + newFolder +
                                         ".");
        }
    }
    // The old descriptor is replaced by a new object rather than renamed in place. Callers that
    // still hold the old pointer keep the old name and folder.
    RemoveFromSet(fileSystemDescriptor.get());
    return AddDescriptor(newName, newFolder);
}

} // namespace orv
