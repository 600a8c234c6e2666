/*
 * Implements the recording test doubles and the sandbox. The main frame's exit throws instead of
 * ending the process. The view factory writes a line for each request into its log and hands out
 * sheets that write into the same log. The sandbox makes a per-process temporary folder, points
 * the settings store at it, records the repository as the last one used and installs the scripted
 * prompt. It then builds project containers on a single shared project file model.
 */
#include "tests/app/support/ProjectWindowSupport.h"

#include "core/WriteRegistryString.h"
#include "platform/registry/SettingsStore.h"
#include "platform/sync/Event.h"
#include "project/nodes/QFundamentalNodeMediator.h"
#include "project/nodes/QNodeMediator.h"
#include "project/storage/QFileSystemProjectStorageManagerFactory.h"
#include "project/storage/QProjectFile.h"

#include <filesystem>
#include <stdexcept>
#include <unistd.h>

namespace orv::testing {

void TestMainFrame::ExitProgram(int exitCode) {
    // Throwing keeps the `[[noreturn]]` promise and lets a test catch the exit code.
    throw std::runtime_error("the program would end with " + std::to_string(exitCode));
}

std::unique_ptr<QViewFrame> RecordingViewFactory::CreateFrame(const QFrameRequest& request) {
    log.push_back("frame " + std::to_string(static_cast<int>(request.frameClass)));
    // Only the request is logged; no frame is made.
    return nullptr;
}

std::unique_ptr<QSettingsSheet> RecordingViewFactory::CreateSettingsSheet(const std::string& caption,
                                                                          QProjectWindow* /*parent*/,
                                                                          int32_t /*firstPage*/) {
    log.push_back("sheet " + caption);
    // The sheet shares the factory's log, so its "modal" or "modeless" lines follow this "sheet"
    // line.
    return std::make_unique<RecordingSheet>(caption, log);
}

QReportOpenResult RecordingViewFactory::OpenReportFile(QNodeMediator& mediator) {
    log.push_back("report " + mediator.GetName());
    return QReportOpenResult::Opened;
}

NoWorkerScanHost::NoWorkerScanHost() : m_event(std::make_unique<Event>(Event::Reset::Manual)) {}
NoWorkerScanHost::~NoWorkerScanHost() = default;

ProjectSandbox::ProjectSandbox(const std::string& name) {
    // The process id and the test name keep concurrent test programs and tests apart.
    m_folder =
        (std::filesystem::temp_directory_path() / ("orv-apptest-" + std::to_string(getpid()) + "-" + name))
            .string();
    // Clears what an earlier run with the same name left behind.
    std::filesystem::remove_all(m_folder);
    m_repository = m_folder + "/repo";
    std::filesystem::create_directories(m_repository + "/Data");
    m_promptInstall = std::make_unique<ScopedPromptInstall>(m_prompt);
    SettingsStore::Instance().SetLocations(m_folder + "/machine.settings", m_folder + "/user.settings");
    WriteRegistryString(SettingsRoot::CurrentUser, TfrmMainApp::kRepositoriesKey,
                        TfrmMainApp::kLastRepositoryValue, m_repository);
}

ProjectSandbox::~ProjectSandbox() {
    // Undone in reverse order. The error-code overload keeps a failing removal from throwing out
    // of the destructor.
    m_promptInstall.reset();
    SettingsStore::Instance().SetLocations("", "");
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
}

QNodeFactory::FundamentalMediatorMaker ProjectSandbox::Maker(QMainFrame& frame, MessageThread& thread) {
    return QFundamentalNodeMediator::MakeMaker(thread, &frame);
}

std::shared_ptr<QProjectStorageManagerFactory> ProjectSandbox::StorageFactory(QMainFrame& frame,
                                                                              MessageThread& thread) {
    if (m_model == nullptr) {
        // Made once and reused, so the maker from the first call is kept. Each call still returns
        // a new factory and project file over this one model.
        m_model = std::make_unique<QMediatorProjectFileModel>(Maker(frame, thread));
    }
    return std::make_shared<QFileSystemProjectStorageManagerFactory>(
        std::make_shared<QProjectFile>(*m_model));
}

std::unique_ptr<TfrmMainApp> ProjectSandbox::MakeApp(QMainFrame& frame, MessageThread& thread,
                                                     bool noPreferences) {
    return std::make_unique<TfrmMainApp>(frame, noPreferences, StorageFactory(frame, thread),
                                         Maker(frame, thread));
}

} // namespace orv::testing
