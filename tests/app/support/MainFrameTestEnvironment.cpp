/*
 * Gives each test a temporary root folder with its own subfolders, environment variables, settings
 * files, folder overrides, switches and scripted prompt. The destructor undoes all of this and
 * deletes the folder. Each root is added to a process-wide set while the environment lives. An
 * exit handler deletes whatever is still in the set, which covers processes that end without
 * running destructors. ReadyForNextProgram resets the instrument and log state that outlives a
 * program. It runs once at construction and again before each further program.
 */
#include "MainFrameTestEnvironment.h"

#include "analyzers/AnalyzerSwitches.h"
#include "analyzers/CInstrumentInfo.h"
#include "core/NoScannerFallback.h"
#include "core/WriteRegistryString.h"
#include "platform/fs/AppPaths.h"
#include "platform/log/InformationLog.h"
#include "platform/registry/SettingsStore.h"
#include "project/workspace/TfrmMainApp.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>

#include <unistd.h>

namespace orv::testing {

namespace fs = std::filesystem;

namespace {

// The folders of the environments still alive. A test that ends its process with std::exit (a death
// test's child) runs no destructor, so what is still listed goes at the process's exit.
struct LiveRoots {
    std::mutex lock;
    std::set<std::string> roots;
};

LiveRoots& Roots() {
    // Built once, on first use. The exit handler is registered inside the initializer, so it is
    // registered only once.
    static LiveRoots* const roots = [] {
        auto* made = new LiveRoots; // outlives every static destructor that may still need it
        std::atexit([] {
            const std::lock_guard guard(Roots().lock);
            for (const std::string& root : Roots().roots) {
                std::error_code ec;
                // The error_code form ignores removal failures instead of throwing inside an exit
                // handler.
                fs::remove_all(root, ec);
            }
            Roots().roots.clear();
        });
        return made;
    }();
    return *roots;
}

} // namespace

std::string MainFrameTestEnvironment::ShippedMachineSettingsPath() {
    // ORV_SOURCE_DIR is given at build time, so this path points into the source tree.
    return std::string(ORV_SOURCE_DIR) + "/resources/machine.settings";
}

MainFrameTestEnvironment::MainFrameTestEnvironment(const std::string& machineSettings)
    : m_prompt(std::make_shared<ScriptedPrompt>()) {
    // The process id and a per-process count make each name unique. For example, the second
    // environment in process 4242 gets orv-frame-4242-2.
    static int counter = 0;
    m_root = (fs::temp_directory_path() /
              ("orv-frame-" + std::to_string(::getpid()) + "-" + std::to_string(++counter)))
                 .string();
    // Clears anything left behind by an earlier process that had the same id.
    fs::remove_all(m_root);
    {
        const std::lock_guard guard(Roots().lock);
        // Listed before the subfolders are made, so even a half-built root is deleted at exit.
        Roots().roots.insert(m_root);
    }
    for (const char* sub : {"/bin", "/data", "/run", "/tmp", "/config"}) {
        fs::create_directories(m_root + sub);
    }
    // Only the owner may read, write or enter the runtime folder.
    fs::permissions(RuntimeFolder(), fs::perms::owner_all, fs::perm_options::replace);
    const auto setEnv = [this](const char* name, const std::string& value) {
        // Each variable's scope is kept alive until the destructor pops it.
        m_environment.push_back(std::make_unique<test::ScopedEnvironment>(name, value));
    };
    setEnv("ORV_VISA_LIBRARIES", "");
    setEnv("ORV_VISA_RESOURCES", "");
    setEnv("XDG_RUNTIME_DIR", RuntimeFolder());
    setEnv("XDG_CONFIG_HOME", m_root + "/config");

    if (machineSettings.empty()) {
        // Safe from an existing destination, because the root was emptied above; copy_file would
        // otherwise fail.
        fs::copy_file(ShippedMachineSettingsPath(), m_root + "/machine.settings");
    } else {
        WriteMachineSettings(machineSettings);
    }
    SettingsStore::Instance().SetLocations(m_root + "/machine.settings", m_root + "/config/user.settings");
    SetExecutableFolderOverride(ExecutableFolder());
    SetUserDataFolderOverride(UserDataFolder());
    SetProcessTempFolderOverride(m_root + "/tmp");
    SetNoAnalyzerSwitch(true);
    ResetNoScannerFallback();
    ReadyForNextProgram();
    // The previous prompt is kept so the destructor can reinstall it.
    m_previousPrompt = InstallPrompt(m_prompt);
}

void MainFrameTestEnvironment::ReadyForNextProgram() {
    GetInstrumentInfo().SetScannerConnected(false);
    GetInstrumentInfo().SetAnalyzerConnected(false);
    GetInstrumentInfo().SetAnalyzerQueryPending(false);
    GetInstrumentInfo().SetAnalyzerDriverSet(false);
    GetInstrumentInfo().SetAnalyzerSetUp(CInstrumentInfo::AnalyzerSetUp::NotIdentified);
    GetInstrumentInfo().SetProbeType(eProbeType::NoScanner);
    GetInstrumentInfo().SetStatusText({});
    InformationLog::Instance().SetClosing(false);
}

MainFrameTestEnvironment::~MainFrameTestEnvironment() {
    InstallPrompt(m_previousPrompt);
    InformationLog::Instance().CloseFile();
    InformationLog::Instance().SetClosing(false);
    SetNoAnalyzerSwitch(false);
    ResetNoScannerFallback();
    SettingsStore::Instance().SetLocations({}, {});
    SetExecutableFolderOverride({});
    SetUserDataFolderOverride({});
    SetProcessTempFolderOverride({});
    // Popping from the back restores the variables in the reverse of the order they were set.
    while (!m_environment.empty()) {
        m_environment.pop_back();
    }
    std::error_code ec;
    // Removal failures are ignored here. The root is then dropped from the set so the exit handler
    // does not try again.
    fs::remove_all(m_root, ec);
    const std::lock_guard guard(Roots().lock);
    Roots().roots.erase(m_root);
}

std::string MainFrameTestEnvironment::LogText() const {
    // Reads the whole log as raw bytes. If there is no log file, the result is empty.
    std::ifstream in(UserDataFolder() + "/log.txt", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

CMainFrame::Options MainFrameTestEnvironment::FrameOptionsWithOwnRepository() const {
    const std::string repository = m_root + "/repo";
    std::filesystem::create_directories(repository + "/Data");
    WriteRegistryString(SettingsRoot::CurrentUser, TfrmMainApp::kRepositoriesKey,
                        TfrmMainApp::kLastRepositoryValue, repository);
    CMainFrame::Options options;
    options.pipePath = PipePath();
    options.makeIcmpPing = false;
    return options;
}

void MainFrameTestEnvironment::WriteIni(const std::string& text) const {
    // Replaces the whole file. The temporary stream closes at the end of the statement.
    std::ofstream(ExecutableFolder() + "/Orvilant.ini", std::ios::binary) << text;
}

void MainFrameTestEnvironment::WriteMachineSettings(const std::string& text) const {
    std::ofstream(m_root + "/machine.settings", std::ios::binary) << text;
    // Reload runs after the temporary stream above has closed, so it reads the new text.
    SettingsStore::Instance().Reload();
}

} // namespace orv::testing
