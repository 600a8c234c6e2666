#include "project/workspace/TfrmMainApp.h"
#include "core/PathUtilities.h"
#include "core/QAnalyzerOptions.h"
#include "core/TypeIds.h"
#include "core/WriteRegistryString.h"
#include "project/overlays/COverlayControl.h"
#include "project/storage/QFileSystemProjectStorageManagerFactory.h"
#include "project/storage/QFileSystemRepositoryManager.h"
#include "project/workspace/TfrmProjectView.h"
#include "tests/project/support/ProjectContainerFixture.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace orv::containertest {
namespace {

using MainAppTest = ProjectContainerTest;

// Gives an empty string when the repository is not file-system based; otherwise the folder is
// given with a trailing slash, as the checks below expect.
std::string RepositoryFolder(TfrmMainApp& app) {
    auto* repository = dynamic_cast<QFileSystemRepositoryManager*>(app.GetRepository());
    return repository != nullptr ? repository->GetRepositoryFolder() : std::string();
}

// With no remembered or default repository, the window must ask for one. It trims the chosen
// folder and remembers it for the next start.
TEST_F(MainAppTest, RemembersTheChosenRepositoryAndReopensItAtTheNextStart) {
    UseSettings(false);
    BlockDefaultRepository();
    const std::string chosen = m_folder + "/chosen";
    std::filesystem::create_directories(chosen);
    // The surrounding spaces show that the window trims the browser's answer: the folder it opens
    // and the one it remembers have no spaces.
    m_frame.folderChoices.push_back("  " + chosen + " ");
    m_prompt->Script(PromptAnswer::Ok);
    {
        auto app = MakeApp();
        ASSERT_EQ(m_prompt->Texts(), std::vector<std::string>{TfrmMainApp::kNoRepositoryText});
        EXPECT_EQ(m_prompt->Requests()[0].caption, "No Project Repository");
        EXPECT_EQ(m_frame.browseTitles, std::vector<std::string>{"Select Repository Root Directory"});
        // The repository manager keeps a trailing slash, while the repository text and the
        // remembered value do not.
        EXPECT_EQ(RepositoryFolder(*app), chosen + "/");
        EXPECT_EQ(app->GetRepositoryText(), chosen);
    }
    // Checked after the scoped window is destroyed, so the value outlives the window that wrote
    // it.
    EXPECT_EQ(RememberedRepository(), chosen);

    // The next start asks nothing and opens the same folder.
    auto next = MakeApp();
    // Counts are still 1 from the first window, so the second start asked nothing and browsed
    // nothing.
    EXPECT_EQ(m_prompt->Texts().size(), 1U);
    EXPECT_EQ(m_frame.browseTitles.size(), 1U);
    EXPECT_EQ(RepositoryFolder(*next), chosen + "/");
}

// Each failed pick goes back to the No Project Repository box. Traced: start asks, then the
// cancelled browser asks again, the empty path gives invalid and then asks, the missing folder
// gives invalid and then asks, and the fourth choice succeeds. That is six boxes and four browses.
TEST_F(MainAppTest, AsksAgainUntilAFolderIsChosenOrTheUserCancels) {
    UseSettings(false);
    BlockDefaultRepository();
    // A remembered folder that has gone counts as none.
    WriteRegistryString(SettingsRoot::CurrentUser, TfrmMainApp::kRepositoriesKey,
                        TfrmMainApp::kLastRepositoryValue, m_folder + "/gone");
    // Cancelled browser, an item without a path, a folder that does not exist, then a good one.
    m_frame.folderChoices = {std::nullopt, std::string(), m_folder + "/missing", m_repository};
    // One Ok for each of the six boxes in the trace above.
    for (int i = 0; i < 6; ++i) {
        m_prompt->Script(PromptAnswer::Ok);
    }
    auto app = MakeApp();
    const std::string noRepository = TfrmMainApp::kNoRepositoryText;
    const std::string invalid = "Error#343: The selected path is invalid.";
    EXPECT_EQ(m_prompt->Texts(), (std::vector<std::string>{noRepository, noRepository, invalid, noRepository,
                                                           invalid, noRepository}));
    // The third box is the first invalid-path message, and it carries its own caption.
    EXPECT_EQ(m_prompt->Requests()[2].caption, "Invalid Repository");
    EXPECT_EQ(RepositoryFolder(*app), m_repository + "/");
    EXPECT_EQ(RememberedRepository(), m_repository);

    // Cancel ends the program with exit code 0.
    UseSettings(false);
    // Cancel at the first box ends startup with ProgramExit rather than a return; the test fails
    // if MakeApp comes back.
    m_prompt->Script(PromptAnswer::Cancel);
    try {
        MakeApp();
        FAIL() << "the program went on without a repository";
    } catch (const ProgramExit& exit) {
        EXPECT_EQ(exit.code, 0);
    }
}

// Without BlockDefaultRepository, a user with no settings gets the default folder made and opened,
// and no box is shown.
TEST_F(MainAppTest, AFreshUserStartsInTheDefaultRepositoryMadeForThemWithoutAnyQuestion) {
    UseSettings(false);
    const std::string folder = m_folder + "/data/Repository";
    // Checked before startup, to prove the window itself makes the folder.
    ASSERT_FALSE(std::filesystem::exists(folder));
    auto app = MakeApp();
    EXPECT_TRUE(m_prompt->Texts().empty()) << ::testing::PrintToString(m_prompt->Texts());
    EXPECT_TRUE(m_frame.browseTitles.empty());
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    // The default repository sits under the fixture's m_folder at data/Repository.
    EXPECT_EQ(TfrmMainApp::GetDefaultRepositoryFolder(), folder);
    EXPECT_EQ(RepositoryFolder(*app), folder + "/");
    ASSERT_NE(app->GetPreferencesStorageManager(), nullptr);
    // Nothing is remembered: a repository the user chooses later takes over at the next start.
    EXPECT_EQ(RememberedRepository(), "");

    // The second start opens the same folder, again without a question.
    app.reset();
    auto next = MakeApp();
    EXPECT_TRUE(m_prompt->Texts().empty());
    EXPECT_EQ(RepositoryFolder(*next), folder + "/");
}

// Default settings: a plain start shows no box, disables the screen saver once and registers the
// window as the current project container.
TEST_F(MainAppTest, MakesThePreferencesNodeWithTheDefaultAnalyserDrivers) {
    auto app = MakeApp();
    EXPECT_TRUE(m_prompt->Texts().empty());
    EXPECT_EQ(m_frame.screenSaverDisabled, 1);
    EXPECT_EQ(TfrmMainApp::GetCurrentProjectContainer(), app.get());
    ASSERT_NE(app->GetPreferencesStorageManager(), nullptr);
    EXPECT_EQ(app->GetPreferencesStorageManager()->GetProjectName(), "PrefsProject");

    QNodeMediator* preferences = app->GetPreferencesMediator();
    ASSERT_NE(preferences, nullptr);
    // The preferences mediator, its node and the window's node container all point at one another.
    EXPECT_EQ(preferences->GetKind(), kTypePreferencesNode);
    EXPECT_EQ(preferences->GetNode()->GetTypeID(), kTypePreferencesNode);
    EXPECT_EQ(preferences->GetContainer(), app->GetNodeContainer());
    EXPECT_EQ(app->GetNodeContainer()->GetPreferencesMediator(), preferences);
    const QAnalyzerOptions* analyzer = preferences->GetAnalyzerOptions();
    // These are the analyser driver ids a new preferences node starts with.
    EXPECT_EQ(analyzer->GetManualDriverId(), 65);
    EXPECT_EQ(analyzer->GetLoadedDriverId(), 20);
    EXPECT_EQ(analyzer->GetLoadedAnalyzerId(), 0);

    // Helpers are looked up by position, and index 0 offers one format pair.
    const auto& clipboard = app->GetClipboardHelpers();
    EXPECT_EQ(clipboard[0].GetFormats(),
              (std::vector<CClipboardHelper::FormatPair>{{"MySpatialCompare", "CF_TEXT"}}));
    EXPECT_EQ(clipboard[2].GetFormats()[0].first, "MyBlindSpotReduction");

    // With the no-preferences flag an opened project brings the Preferences node.
    auto opened = MakeApp(true);
    // A window started with the no-preferences flag has no preferences node until a project gives
    // it one.
    EXPECT_EQ(opened->GetPreferencesMediator(), nullptr);
    app.reset();
    opened.reset();
    // The current container is cleared only after both windows are gone.
    EXPECT_EQ(TfrmMainApp::GetCurrentProjectContainer(), nullptr);
}

// Changing the repository is refused while a project is open, whether by browsing or by a direct
// SetRepository call. It is allowed again once the project is closed.
TEST_F(MainAppTest, TheRepositoryStaysWhileAProjectIsOpen) {
    auto app = MakeAppWithNewProject();
    QRepositoryManager* repository = app->GetRepository();
    const std::string other = m_folder + "/other";
    std::filesystem::create_directories(other);
    m_frame.folderChoices.push_back(other);

    // The refusal comes before any browse, and the queued folder choice is left for later.
    EXPECT_FALSE(app->ChooseRepositoryFolder());
    EXPECT_TRUE(m_frame.browseTitles.empty());
    EXPECT_EQ(m_prompt->Texts(), std::vector<std::string>{TfrmMainApp::kRepositoryInUseText});
    EXPECT_FALSE(app->SetRepository(std::make_unique<QFileSystemRepositoryManager>(
        other, std::make_shared<QFileSystemProjectStorageManagerFactory>(m_operations))));
    EXPECT_EQ(app->GetRepository(), repository);
    EXPECT_EQ(RememberedRepository(), m_repository);

    // Closing the project leaves the window in its closing state, and the repository can now
    // change.
    app->CloseProject();
    EXPECT_TRUE(app->IsClosing());
    // This consumes the queued choice and remembers the new folder without a trailing slash.
    EXPECT_TRUE(app->ChooseRepositoryFolder());
    EXPECT_EQ(RepositoryFolder(*app), other + "/");
    EXPECT_EQ(RememberedRepository(), other);
    EXPECT_NE(app->GetPreferencesMediator(), nullptr);
}

// RunScan needs a selected node that is a scan node: nothing selected and the project root each
// give a different message.
TEST_F(MainAppTest, RunsScansOnlyOfSelectedScanNodes) {
    auto app = MakeAppWithNewProject();
    TfrmProjectView& view = *app->GetOpenProject();
    // Connecting opens a command channel on port 5005 and a data channel on port 6006 on the local
    // host.
    EXPECT_TRUE(app->ConnectScanEngine());
    EXPECT_EQ(m_frame.engine.connections,
              (std::vector<std::string>{"command 127.0.0.1:5005", "data 127.0.0.1:6006"}));

    m_tree.SelectItem(nullptr);
    EXPECT_FALSE(app->RunScan());
    m_tree.SelectItem(m_tree.GetRootItem());
    EXPECT_FALSE(app->RunScan());
    EXPECT_EQ(m_prompt->Texts(),
              (std::vector<std::string>{TfrmMainApp::kSelectNodeText, TfrmMainApp::kWrongKindText}));

    QNodeMediator* spectral = view.AddNodeToSelected(kTypeSpectralScanNode);
    m_tree.SelectItem(m_tree.Find(spectral));
    EXPECT_TRUE(app->RunScan());
    ASSERT_EQ(m_frame.engine.runs.size(), 1U);
    // The engine is told to run the selected spectral node, with false as the second value.
    EXPECT_EQ(m_frame.engine.runs[0], std::make_pair(spectral, false));
    EXPECT_TRUE(app->StopScan());
    EXPECT_EQ(m_frame.engine.stops, 1);
    // Disconnecting destroys the driver once.
    EXPECT_TRUE(app->DisconnectScanEngine());
    EXPECT_EQ(m_frame.engine.driverDestroyed, 1);

    // Without a project the commands answer nothing.
    app->CloseProject();
    // With no open project, each command returns null or false instead of acting.
    EXPECT_EQ(app->AddNodeToSelected(kTypeSpectralScanNode), nullptr);
    EXPECT_FALSE(app->DeleteSelectedNode());
    EXPECT_FALSE(app->SaveProject());
    EXPECT_FALSE(app->IsNodeMediatorInProject(spectral));
}

// Two controls may share an id; lookups and deletes by id act on whichever comes first in the
// list.
TEST_F(MainAppTest, KeepsOverlayControlsInListOrder) {
    auto app = MakeApp();
    const std::vector<uint8_t> drawing{1, 2, 3};
    const uint8_t picture[] = {9, 8};
    EXPECT_TRUE(app->AddPcbOverlayControl(drawing, 5, 100, false));
    // The only difference from the PCB calls is the trailing true. The lookup for id 5 then finds
    // this picture ahead of the PCB drawing added earlier with the same id.
    EXPECT_TRUE(app->AddPictureOverlayControl(picture, 2, 5, 200, true));
    EXPECT_TRUE(app->AddPcbOverlayControl(drawing, 6, 300, false));

    // The picture went first, so it is the control found for id 5.
    COverlayControl* found = app->FindOverlayControl(5);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->GetSourceKind(), COverlayControl::kPictureFile);
    EXPECT_EQ(found->GetPictureBytes(), (std::vector<uint8_t>{9, 8}));
    uint8_t kind = 0xFF;
    uint32_t id = 0;
    // Looks up by source size and reports kind and id through the two output parameters; 300
    // belongs to the PCB drawing with id 6.
    EXPECT_TRUE(app->FindOverlayControlBySourceSize(300, kind, id));
    EXPECT_EQ(kind, COverlayControl::kPcbDrawing);
    EXPECT_EQ(id, 6U);
    EXPECT_FALSE(app->FindOverlayControlBySourceSize(301, kind, id));

    // Deleting id 5 removes only the first match, the picture, so the PCB drawing with id 5 is
    // still found afterwards.
    EXPECT_TRUE(app->DeleteOverlayControl(5));
    EXPECT_EQ(app->FindOverlayControl(5)->GetSourceKind(), COverlayControl::kPcbDrawing);
    EXPECT_EQ(app->GetOverlayControls().GetControls().size(), 2U);
    // An unknown id deletes nothing and returns false.
    EXPECT_FALSE(app->DeleteOverlayControl(42));
}

// Counts the project's nodes whose overlay options name a given picture id. Here the overlay node
// and the spatial scan node use 5, and the note node uses 6.
TEST_F(MainAppTest, CountsTheNodesThatShowAnOverlayPicture) {
    auto app = MakeAppWithNewProject();
    EXPECT_EQ(app->CountUsersOfOverlayPicture(5), 0U);
    TfrmProjectView& view = *app->GetOpenProject();
    for (uint16_t kind : {kTypeOverlayNode, kTypeSpatialScanNode, kTypeNoteNode}) {
        view.AddNode(m_tree.GetRootItem(), CViewTree::kLast, kind)->GetOverlayOptions()->m_overlayId =
            kind == kTypeNoteNode ? 6 : 5;
    }
    EXPECT_EQ(app->CountUsersOfOverlayPicture(5), 2U);
    EXPECT_EQ(app->CountUsersOfOverlayPicture(6), 1U);
    // With the project closed there are no nodes to count, so the count falls to 0.
    app->CloseProject();
    EXPECT_EQ(app->CountUsersOfOverlayPicture(5), 0U);
}

// Only the first window clears the process temp folder. Later windows, even ones built after
// another window has closed, leave the files of open projects alone.
TEST_F(MainAppTest, OnlyTheFirstWindowClearsTheTempFolder) {
    std::string cells;
    const auto first = MakeApp();
    // Made while the first window is alive, so it stands for that window's project data.
    CreateTempFileName(cells); // a per-cell data file of the first window's project
    ASSERT_TRUE(std::filesystem::exists(cells));
    auto second = MakeApp();
    EXPECT_TRUE(std::filesystem::exists(cells)) << "another window's files were deleted";
    second.reset();
    // The first window is still alive, so this window is not the first one either.
    auto third = MakeApp();
    EXPECT_TRUE(std::filesystem::exists(cells));
}

// A temp file made before any window exists is removed when the first window starts.
TEST_F(MainAppTest, TheFirstWindowClearsWhatAnEarlierRunLeft) {
    std::string left;
    CreateTempFileName(left);
    const auto app = MakeApp();
    EXPECT_FALSE(std::filesystem::exists(left));
}

} // namespace
} // namespace orv::containertest
