/*
 * Makes a fresh folder under /tmp from the given prefix and points the user-data folder override
 * at it while the object lives. The destructor resets the override, then removes the folder and
 * everything in it.
 */
#include "tests/engine/support/EngineTestScopes.h"

#include "platform/fs/AppPaths.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <unistd.h>
#include <vector>

namespace orv::test {

TemporaryUserDataFolder::TemporaryUserDataFolder(const std::string& prefix) {
    const std::string pattern = "/tmp/" + prefix + "-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    // mkdtemp needs a writable, null-terminated buffer and replaces the XXXXXX in place.
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr) {
        throw std::runtime_error("cannot make a temporary folder for " + prefix);
    }
    m_path = buffer.data();
    SetUserDataFolderOverride(m_path);
}

TemporaryUserDataFolder::~TemporaryUserDataFolder() {
    SetUserDataFolderOverride("");
    // Removal errors are ignored, so the destructor never throws.
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

} // namespace orv::test
