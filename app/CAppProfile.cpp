/*
 * Keeps the application's settings in the current user's settings store under Software\<registry
 * key>\<application name>, with one subkey per section. The readers return the caller's default
 * whenever the key or the entry cannot be read, and the writers go through CreateKey. The
 * recent-file list lives in the entries File1 to FileN of "Recent File List", latest first. Each
 * change reads the list, edits it and rewrites every slot.
 */
#include "app/CAppProfile.h"

#include "platform/registry/SettingsStore.h"

#include <algorithm>

namespace orv {

namespace {

constexpr const char* kRecentSection = "Recent File List";

// An empty section means the profile key itself; "Settings" gives the profile key plus
// "\Settings".
std::string SectionPath(const std::string& section) {
    std::string path = CAppProfile::GetProfileKey();
    if (!section.empty()) {
        path += "\\" + section;
    }
    return path;
}

} // namespace

std::string CAppProfile::GetProfileKey() {
    return std::string("Software\\") + kRegistryKey + "\\" + kApplicationName;
}

std::string CAppProfile::GetString(const std::string& section, const std::string& entry,
                                   const std::string& defaultValue) {
    SettingsKey key;
    std::string value;
    // A missing key, or an entry that cannot be read, both give the default.
    if (SettingsStore::Instance().OpenKey(SettingsRoot::CurrentUser, SectionPath(section),
                                          SettingsAccess::Read, key) != SettingsStatus::kSuccess ||
        key.GetString(entry, value) != SettingsStatus::kSuccess) {
        return defaultValue;
    }
    return value;
}

bool CAppProfile::WriteString(const std::string& section, const std::string& entry,
                              const std::string& value) {
    SettingsKey key;
    return SettingsStore::Instance().CreateKey(SettingsRoot::CurrentUser, SectionPath(section), key) ==
               SettingsStatus::kSuccess &&
           key.SetString(entry, value) == SettingsStatus::kSuccess;
}

uint32_t CAppProfile::GetInt(const std::string& section, const std::string& entry, uint32_t defaultValue) {
    SettingsKey key;
    uint32_t value = 0;
    if (SettingsStore::Instance().OpenKey(SettingsRoot::CurrentUser, SectionPath(section),
                                          SettingsAccess::Read, key) != SettingsStatus::kSuccess ||
        key.GetDword(entry, value) != SettingsStatus::kSuccess) {
        return defaultValue;
    }
    return value;
}

bool CAppProfile::WriteInt(const std::string& section, const std::string& entry, uint32_t value) {
    SettingsKey key;
    return SettingsStore::Instance().CreateKey(SettingsRoot::CurrentUser, SectionPath(section), key) ==
               SettingsStatus::kSuccess &&
           key.SetDword(entry, value) == SettingsStatus::kSuccess;
}

std::vector<std::string> CAppProfile::GetRecentFiles() {
    std::vector<std::string> files;
    // The names start at 1 (File1), and empty slots are skipped, so gaps close up.
    for (size_t i = 1; i <= kRecentFileCount; ++i) {
        std::string path = GetString(kRecentSection, "File" + std::to_string(i));
        if (!path.empty()) {
            files.push_back(std::move(path));
        }
    }
    return files;
}

void CAppProfile::AddToRecentFileList(const std::string& path) {
    if (path.empty()) {
        return;
    }
    std::vector<std::string> files = GetRecentFiles();
    // Any earlier copy is removed before the path goes to the front: [a, b, c] plus b becomes [b,
    // a, c].
    files.erase(std::remove(files.begin(), files.end(), path), files.end());
    files.insert(files.begin(), path);
    WriteRecentFiles(files);
}

void CAppProfile::RemoveFromRecentFileList(const std::string& path) {
    std::vector<std::string> files = GetRecentFiles();
    const auto kept = std::remove(files.begin(), files.end(), path);
    // Nothing is rewritten when the path is not in the list.
    if (kept == files.end()) {
        return;
    }
    files.erase(kept, files.end());
    WriteRecentFiles(files);
}

void CAppProfile::WriteRecentFiles(std::vector<std::string> files) {
    // With kRecentFileCount 4 and two files, File3 and File4 are written empty, so the old entries
    // there do not come back.
    files.resize(std::min(files.size(), kRecentFileCount));
    for (size_t i = 0; i < kRecentFileCount; ++i) {
        WriteString(kRecentSection, "File" + std::to_string(i + 1),
                    i < files.size() ? files[i] : std::string());
    }
}

} // namespace orv
