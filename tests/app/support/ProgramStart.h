#pragma once

// What the tests that start the real program as a user does (a shell script run on an X server of
// its own, in a network namespace of its own) share: whether this machine can, the program's own
// folders and settings under one root, and the script lines that give it them and start it.
// Needs ORV_SOURCE_DIR and ORV_PROGRAM_PATH defined for the test.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>

namespace orv::testing {

inline std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Why the program cannot be started here (the test is skipped), empty when it can.
inline std::string ProgramStartRefused() {
    if (std::system("command -v Xvfb >/dev/null 2>&1") != 0) {
        return "Xvfb is needed (scripts/deps.sh installs it)";
    }
    if (std::system("unshare -n true >/dev/null 2>&1") != 0) {
        return "unshare -n (a network namespace of the test's own) was refused";
    }
    return {};
}

// The folders (`subfolders` of `root`), the machine's settings and user settings whose repository
// is root/repository. The run-time folder is the owner's alone, as the program demands.
inline void PrepareProgramRoot(const std::filesystem::path& root,
                               std::initializer_list<const char*> subfolders) {
    namespace fs = std::filesystem;
    for (const char* sub : subfolders) {
        fs::create_directories(root / sub);
    }
    fs::permissions(root / "run", fs::perms::owner_all, fs::perm_options::replace);
    fs::copy_file(fs::path(ORV_SOURCE_DIR) / "resources/machine.settings", root / "machine.settings");
    std::ofstream(root / "user.settings")
        << "[Software\\QZV Technologies\\Stavren\\Repositories]\n"
        << "\"LastRepository\"=sz:\"" << (root / "repository").string() << "\"\n";
}

// The script's exports that point the program at the folders of `root`, without devices, on X.
inline std::string ProgramEnvironmentLines(const std::filesystem::path& root) {
    std::ostringstream lines;
    lines << "export XDG_DATA_HOME='" << (root / "data").string() << "'\n"
          << "export XDG_CONFIG_HOME='" << (root / "config").string() << "'\n"
          << "export XDG_RUNTIME_DIR='" << (root / "run").string() << "'\n"
          << "export TMPDIR='" << (root / "tmp").string() << "'\n"
          << "export ORV_MACHINE_SETTINGS='" << (root / "machine.settings").string() << "'\n"
          << "export ORV_USER_SETTINGS='" << (root / "user.settings").string() << "'\n"
          << "export ORV_VISA_LIBRARIES='' ORV_VISA_RESOURCES=''\n"
          << "export QT_QPA_PLATFORM=xcb\n";
    return lines.str();
}

// Starts the program with "-NoSA" (and the project, a shell word such as "\"$board\"", when given)
// in the background, in a network namespace of its own, its output into `output`; its process id
// in $program.
inline std::string ProgramStartLine(const std::filesystem::path& output, const std::string& project = {}) {
    return std::string("unshare -n sh -c 'ip link set lo up 2>/dev/null; exec \"$0\" -NoSA") +
           (project.empty() ? "" : " \"$1\"") + "' '" + ORV_PROGRAM_PATH + "'" +
           (project.empty() ? "" : " " + project) + " > '" + output.string() + "' 2>&1 &\nprogram=$!\n";
}

} // namespace orv::testing
