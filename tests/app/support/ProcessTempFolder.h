#pragma once

#include <stdlib.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>

namespace orv::testing {

// A new folder of the system's temporary folder, made for this test alone (mkdtemp: a name no one can
// guess beforehand, mode 0700): two checkouts' tests may run side by side on one machine, and another
// local user must not be able to place a link or a pipe where the test writes.
inline std::filesystem::path ProcessTempFolder(const std::string& name) {
    std::string pattern = (std::filesystem::temp_directory_path() / (name + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::system_error(errno, std::generic_category(), "mkdtemp " + pattern);
    }
    return pattern;
}

} // namespace orv::testing
