#pragma once

// A folder of one benchmark's own in the system's temporary folder ($TMPDIR, else /tmp), made by
// mkdtemp so that no run takes over another's, and removed with everything in it when the object
// goes: at the benchmark's end, and also when it stops early with an error or an exception.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace orv::bench {

class BenchScratchFolder {
public:
    // `prefix` starts the folder's name ("orv-bench-frame" gives "orv-bench-frame-XXXXXX"). Empty
    // Path() when the folder could not be made.
    explicit BenchScratchFolder(const std::string& prefix) {
        std::error_code error;
        const std::filesystem::path base = std::filesystem::temp_directory_path(error);
        std::string pattern =
            ((error ? std::filesystem::path("/tmp") : base) / (prefix + "-XXXXXX")).string();
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        if (::mkdtemp(name.data()) != nullptr) {
            m_path = name.data();
        }
    }
    ~BenchScratchFolder() {
        if (!m_path.empty()) {
            std::error_code error;
            std::filesystem::remove_all(m_path, error);
        }
    }
    BenchScratchFolder(const BenchScratchFolder&) = delete;
    BenchScratchFolder& operator=(const BenchScratchFolder&) = delete;

    const std::filesystem::path& Path() const { return m_path; }
    std::filesystem::path File(const std::string& name) const { return m_path / name; }

private:
    std::filesystem::path m_path;
};

} // namespace orv::bench
