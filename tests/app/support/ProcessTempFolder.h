#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>

namespace orv::testing {

// A folder of the system's temporary folder for this process alone: two checkouts' tests may run side
// by side on one machine, and one must not remove or take over what the other placed there.
inline std::filesystem::path ProcessTempFolder(const std::string& name) {
    return std::filesystem::temp_directory_path() / (name + "-" + std::to_string(getpid()));
}

} // namespace orv::testing
