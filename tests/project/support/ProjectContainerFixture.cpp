/*
 * Gives each container test a folder of its own, named by process and test, that holds the
 * repository, the user data folder, the save-journal state and both settings files, and installs
 * the scripted prompt for the test's length. SetUp must run before MakeApp, because the app reads
 * the settings store and folders pointed here. TearDown clears every override before deleting the
 * folder. RememberedRepository reads back the repository the settings hold as the last chosen one.
 */
#include "tests/project/support/ProjectContainerFixture.h"

#include "core/WriteRegistryString.h"
#include "platform/fs/AppPaths.h"
#include "platform/fs/SaveJournal.h"
#include "platform/registry/SettingsStore.h"
#include "project/storage/QFileSystemProjectStorageManagerFactory.h"
#include "tests/platform/support/TestName.h"

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace orv::containertest {

void ProjectContainerTest::SetUp() {
    // The process id and the test name keep concurrent test processes and tests apart; removing
    // the folder first drops what an earlier run left behind.
    m_folder = (std::filesystem::temp_directory_path() /
                ("orv-containertest-" + std::to_string(getpid()) + "-" + testing::TestName()))
                   .string();
    std::filesystem::remove_all(m_folder);
    m_repository = m_folder + "/repo";
    std::filesystem::create_directories(m_repository + "/Data");
    m_promptInstall = std::make_unique<ScopedPromptInstall>(m_prompt);
    // The user's own default repository, when a test reaches it, lies in the test's folder.
    SetUserDataFolderOverride(m_folder + "/data");
    // And the user's save journals: another test process settling the real ones would settle this one's.
    SaveJournal::SetStateFolderOverride(m_folder + "/state");
    // Each test starts with the repository remembered as the last chosen one; a test that wants an
    // empty hive calls UseSettings(false) again.
    UseSettings(true);
}

void ProjectContainerTest::BlockDefaultRepository() {
    // A file where the data folder's parent should be: the default repository cannot be made.
    std::ofstream(m_folder + "/blocked") << "a file, not a folder";
    SetUserDataFolderOverride(m_folder + "/blocked/data");
}

void ProjectContainerTest::TearDown() {
    // The overrides and settings locations are reset before the folder is removed, so no later
    // test reaches paths below the deleted folder.
    m_promptInstall.reset();
    SetUserDataFolderOverride({});
    SaveJournal::SetStateFolderOverride({});
    SettingsStore::Instance().SetLocations("", "");
    std::filesystem::remove_all(m_folder);
}

void ProjectContainerTest::UseSettings(bool remember) {
    // Deleting the user file first leaves the hive empty, even when a test calls this a second
    // time.
    std::filesystem::remove(m_folder + "/user.settings");
    SettingsStore::Instance().SetLocations(m_folder + "/machine.settings", m_folder + "/user.settings");
    if (remember) {
        // WriteRegistryString answers 0 on success.
        ASSERT_EQ(WriteRegistryString(SettingsRoot::CurrentUser, TfrmMainApp::kRepositoriesKey,
                                      TfrmMainApp::kLastRepositoryValue, m_repository),
                  0);
    }
}

std::unique_ptr<TfrmMainApp> ProjectContainerTest::MakeApp(bool noPreferences) {
    // Every node the container makes gets a NodeOwningMediator from this factory, and the storage
    // managers share the fixture's scripted file operations.
    auto app = std::make_unique<TfrmMainApp>(
        m_frame, noPreferences, std::make_shared<QFileSystemProjectStorageManagerFactory>(m_operations),
        [] { return std::make_unique<NodeOwningMediator>(); });
    app->RegisterProjectTree(kWindow, &m_tree);
    return app;
}

std::unique_ptr<TfrmMainApp> ProjectContainerTest::MakeAppWithNewProject() {
    auto app = MakeApp();
    // EXPECT rather than ASSERT, so the app is still returned when making the new project fails.
    EXPECT_TRUE(app->NewProject(kWindow, nullptr));
    return app;
}

std::string ProjectContainerTest::RememberedRepository() {
    // Reloads first so that settings written since the store was last read are seen; the folder
    // stays empty when the key cannot be opened.
    SettingsStore::Instance().Reload();
    SettingsKey key;
    std::string folder;
    if (SettingsStore::Instance().OpenKey(SettingsRoot::CurrentUser, TfrmMainApp::kRepositoriesKey,
                                          SettingsAccess::Read, key) == 0) {
        key.GetString(TfrmMainApp::kLastRepositoryValue, folder);
    }
    return folder;
}

} // namespace orv::containertest
