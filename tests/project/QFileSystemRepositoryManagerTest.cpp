/*
 * Exercises the file-system repository manager against a scratch folder. The repository lists
 * projects as the subfolders of Data, opens them by name, by descriptor or by project-file path,
 * creates untitled and preferences projects, and deletes or renames project folders. Each test
 * first builds the folder layout on disk, then opens a repository over the scratch path with a
 * fake storage-manager factory that records how many managers it made and for which repository.
 * Helpers read names and folder paths back from the descriptor list, so assertions compare plain
 * strings.
 */
#include "project/storage/QFileSystemRepositoryManager.h"
#include "core/QException.h"
#include "tests/project/support/StoreTestSupport.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace orv {
namespace {

namespace fs = std::filesystem;
using storetest::FakeStorageManagerFactory;
using storetest::ReadBytes;
using storetest::ScratchFolder;
using storetest::WriteText;

// One scratch folder and one fake factory per test; every repository opened through this fixture
// shares that factory, so its counters add up across Open calls.
class RepositoryTest : public ::testing::Test {
protected:
    // Takes any folder string, so a test can pass the trailing-slash form of the same path.
    std::unique_ptr<QFileSystemRepositoryManager> Open(std::string folder) {
        return std::make_unique<QFileSystemRepositoryManager>(std::move(folder), m_factory);
    }
    std::unique_ptr<QFileSystemRepositoryManager> Open() { return Open(m_scratch.Path()); }
    // Path of an entry under the repository's Data subfolder, which is where projects are listed
    // from.
    std::string Data(const std::string& relative) const { return m_scratch.Path("Data/" + relative); }

    // Keeps the repository's descriptor order, so comparing against an expected vector also checks
    // the order.
    static std::vector<std::string> Names(const QRepositoryManager& repository) {
        std::vector<std::string> names;
        for (const auto& descriptor : repository.GetDescriptors()) {
            names.push_back(descriptor->GetName());
        }
        return names;
    }
    // Reads the folder path from the file-system descriptor subtype that this repository hands
    // out.
    static std::string FolderOf(const std::shared_ptr<QProjectDescriptor>& descriptor) {
        return std::dynamic_pointer_cast<QFileSystemProjectDescriptor>(descriptor)->GetFolderPath();
    }
    // Exact, case-sensitive match on the descriptor name; returns null when no descriptor matches.
    std::shared_ptr<QProjectDescriptor> Find(const QRepositoryManager& repository, const std::string& name) {
        for (const auto& descriptor : repository.GetDescriptors()) {
            if (descriptor->GetName() == name) {
                return descriptor;
            }
        }
        return nullptr;
    }

    ScratchFolder m_scratch;
    std::shared_ptr<FakeStorageManagerFactory> m_factory = std::make_shared<FakeStorageManagerFactory>();
};

// The folders are made out of order, yet the expected list is sorted. A loose file, the nested
// Alpha/temp folder and Prefs/PrefsProject are not listed as projects.
TEST_F(RepositoryTest, ListsEverySubfolderOfDataAndNothingElse) {
    fs::create_directories(Data("Board A"));
    fs::create_directories(Data("Zeta"));
    fs::create_directories(Data("Alpha/temp"));
    WriteText(Data("loose file"), "not a project");
    fs::create_directories(m_scratch.Path("Prefs/PrefsProject"));

    const std::vector<std::string> expected{"Alpha", "Board A", "Zeta"};
    auto plain = Open();
    // The same folder with a trailing slash must give the same list and the same folders.
    // GetRepositoryFolder ends in exactly one "/" whichever form was given.
    auto withSlash = Open(m_scratch.Path() + "/");
    EXPECT_EQ(Names(*plain), expected);
    EXPECT_EQ(Names(*withSlash), expected);
    EXPECT_EQ(plain->GetRepositoryFolder(), m_scratch.Path() + "/");
    EXPECT_EQ(FolderOf(Find(*plain, "Board A")), Data("Board A"));
    EXPECT_EQ(FolderOf(Find(*withSlash, "Board A")), Data("Board A"));

    // No Data folder: no projects, and nothing is created.
    ScratchFolder empty;
    // A repository over a folder without Data lists nothing and does not create Data.
    // PreferencesProjectExists is false here, and true for plain because Prefs/PrefsProject was
    // created above.
    QFileSystemRepositoryManager none(empty.Path(), m_factory);
    EXPECT_TRUE(none.GetDescriptors().empty());
    EXPECT_FALSE(fs::exists(empty.Path("Data")));
    EXPECT_FALSE(none.PreferencesProjectExists());
    EXPECT_TRUE(plain->PreferencesProjectExists());
}

// "board a" reaches "Board A" by a case-insensitive match. With "BOARD B" and "board b" both
// present, each exact spelling opens its own folder. The prefix "Board" and the empty name give
// null.
TEST_F(RepositoryTest, OpenByNameIgnoresCaseButPrefersAnExactMatch) {
    fs::create_directories(Data("Board A"));
    fs::create_directories(Data("BOARD B"));
    fs::create_directories(Data("board b"));
    auto repository = Open();

    auto manager = repository->OpenProjectByName("board a");
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->GetProjectDescriptor()->GetName(), "Board A");
    // The fake factory remembers which repository asked it for a storage manager; that must be
    // this one.
    EXPECT_EQ(m_factory->m_lastRepository, repository.get());

    for (const std::string name : {"BOARD B", "board b"}) {
        auto exact = repository->OpenProjectByName(name);
        ASSERT_NE(exact, nullptr);
        EXPECT_EQ(exact->GetProjectDescriptor()->GetName(), name);
    }
    EXPECT_EQ(repository->OpenProjectByName("Board"), nullptr);
    EXPECT_EQ(repository->OpenProjectByName(""), nullptr);
}

// Every create or open call adds a fresh descriptor, even for the same preferences folder. The
// list therefore ends with PrefsProject twice, the descriptors differ, and the factory made three
// managers. None of these calls creates the Data folder.
TEST_F(RepositoryTest, CreatedProjectsJoinTheSetEachTime) {
    auto repository = Open();
    auto untitled = repository->CreateUntitledProject();
    auto preferences = repository->OpenPreferencesProject();
    auto again = repository->OpenPreferencesProject();
    EXPECT_EQ(FolderOf(untitled->GetProjectDescriptor()), Data("Untitled"));
    EXPECT_EQ(untitled->GetProjectDescriptor()->GetName(), "Untitled");
    EXPECT_EQ(FolderOf(preferences->GetProjectDescriptor()), m_scratch.Path("Prefs/PrefsProject"));
    EXPECT_NE(again->GetProjectDescriptor(), preferences->GetProjectDescriptor());
    EXPECT_EQ(Names(*repository), (std::vector<std::string>{"Untitled", "PrefsProject", "PrefsProject"}));
    EXPECT_EQ(m_factory->m_made, 3);
    EXPECT_FALSE(fs::exists(Data("")));
}

// The path is split at its last '/': "/home/user/boards/Board A.ovp" gives the name "Board A.ovp"
// and the folder "/home/user/boards". The opened descriptor joins the list, so its size becomes 1.
TEST_F(RepositoryTest, ProjectFilePathSplitsAtTheLastSeparatorAndNamesAreChecked) {
    auto repository = Open();
    auto manager = repository->OpenProjectByPath("/home/user/boards/Board A.ovp");
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->GetProjectDescriptor()->GetName(), "Board A.ovp");
    EXPECT_EQ(FolderOf(manager->GetProjectDescriptor()), "/home/user/boards");
    EXPECT_EQ(repository->GetDescriptors().size(), 1U);

    // Each refused with why, in the words of every refusal to make a file.
    const std::string invalid = "Error#343: The selected path is invalid.";
    // Each bad path throws QStorageLayerException with the shared invalid-path text followed by
    // the reason. A trailing slash and a path with no '/' both give an empty name, "." and ".."
    // are rejected, and so is a backslash in the name part. Failed opens add no descriptor, so the
    // count stays 1.
    for (const auto& [bad, why] : std::vector<std::pair<std::string, std::string>>{
             {"/home/user/", " The name is empty."},
             {"/home/user/..", " The name \"..\" is not allowed."},
             {"/home/user/.", " The name \".\" is not allowed."},
             {"no-folder.ovp", " The name is empty."},
             {"/a/b\\c", " The name \"b\\c\" is not allowed."}}) {
        try {
            repository->OpenProjectByPath(bad);
            ADD_FAILURE() << bad;
        } catch (const QStorageLayerException& e) {
            EXPECT_EQ(std::string(e.what()), invalid + why) << bad;
        }
    }
    EXPECT_EQ(repository->GetDescriptors().size(), 1U);
}

TEST_F(RepositoryTest, DeleteRemovesTheWholeFolderUnlessTheProjectIsOpen) {
    // The folder also holds a file the program never wrote; deletion must still remove the whole
    // folder.
    WriteText(Data("Board A/Board A"), "project file");
    WriteText(Data("Board A/permanent/nodes/0000000001.nod"), "n");
    WriteText(Data("Board A/my notes.txt"), "the program never wrote this");
    fs::create_directories(Data("Board B"));
    auto repository = Open();
    auto boardA = Find(*repository, "Board A");

    {
        // While the manager returned here is alive, the project counts as open and DeleteProject
        // returns false without touching files. Leaving the block destroys the manager, which
        // closes the project.
        auto open = repository->OpenProject(boardA);
        EXPECT_TRUE(repository->IsProjectOpen(*boardA));
        EXPECT_FALSE(repository->DeleteProject(boardA));
        EXPECT_TRUE(fs::exists(Data("Board A/Board A")));
    }
    EXPECT_FALSE(repository->IsProjectOpen(*boardA));
    EXPECT_TRUE(repository->DeleteProject(boardA));
    EXPECT_FALSE(fs::exists(Data("Board A")));
    // A successful delete also drops the descriptor from the repository's list.
    EXPECT_EQ(Names(*repository), (std::vector<std::string>{"Board B"}));
    EXPECT_EQ(boardA->GetName(), "Board A"); // whoever still holds the descriptor holds a live one
}

// Covers the rename cases in order. The same name returns the same descriptor, an existing
// project's name returns null, invalid names throw, a valid name moves the files, and an open
// project is refused.
TEST_F(RepositoryTest, RenameTable) {
    WriteText(Data("Board A/Board A"), "project file");
    WriteText(Data("Board A/permanent/Board A.lin"), "table");
    WriteText(Data("Board A/permanent/nodes/0000000001.nod"), "n");
    fs::create_directories(Data("Board B"));
    auto repository = Open();
    auto boardA = Find(*repository, "Board A");

    // Same name: nothing changes, the same descriptor stands for it.
    EXPECT_EQ(repository->RenameProject(boardA, "Board A"), boardA);
    EXPECT_TRUE(fs::exists(Data("Board A/Board A")));
    // Onto an existing project: refused, nothing moves.
    EXPECT_EQ(repository->RenameProject(boardA, "Board B"), nullptr);
    EXPECT_TRUE(fs::exists(Data("Board A/Board A")));
    // Invalid names: refused with the path error.
    for (const std::string bad : {"", "/", "\\", "..", "a/b"}) {
        EXPECT_THROW(repository->RenameProject(boardA, bad), QStorageLayerException) << bad;
    }
    EXPECT_EQ(Names(*repository), (std::vector<std::string>{"Board A", "Board B"}));

    // Normal: the folder, the project file and the saved node table follow the name.
    auto renamed = repository->RenameProject(boardA, "Board C");
    ASSERT_NE(renamed, nullptr);
    EXPECT_EQ(renamed->GetName(), "Board C");
    EXPECT_EQ(FolderOf(renamed), Data("Board C"));
    EXPECT_FALSE(fs::exists(Data("Board A")));
    // Twelve bytes is the length of "project file", so the renamed project file keeps its content.
    EXPECT_EQ(ReadBytes(Data("Board C/Board C")).size(), 12U);
    // The node-table file named after the project takes the new name; node files under
    // permanent/nodes keep theirs.
    EXPECT_TRUE(fs::exists(Data("Board C/permanent/Board C.lin")));
    EXPECT_TRUE(fs::exists(Data("Board C/permanent/nodes/0000000001.nod")));
    EXPECT_EQ(Names(*repository), (std::vector<std::string>{"Board B", "Board C"}));
    auto reopened = repository->OpenProjectByName("Board C");
    ASSERT_NE(reopened, nullptr);
    // Opening by the new name yields the very descriptor RenameProject returned. The live reopened
    // manager keeps the project open for the check below.
    EXPECT_EQ(reopened->GetProjectDescriptor(), renamed);
    // The open project cannot be renamed.
    EXPECT_EQ(repository->RenameProject(renamed, "Board D"), nullptr);
    EXPECT_TRUE(fs::exists(Data("Board C")));
}

// An untitled project never saved has no folder on disk. Renaming it changes only the descriptor,
// whose folder becomes Data/First Board without anything being created.
TEST_F(RepositoryTest, RenameOfAProjectNeverSavedOnlyRenamesTheDescriptor) {
    auto repository = Open();
    auto untitled = repository->CreateUntitledProject()->GetProjectDescriptor();
    auto renamed = repository->RenameProject(untitled, "First Board");
    ASSERT_NE(renamed, nullptr);
    EXPECT_EQ(FolderOf(renamed), Data("First Board"));
    EXPECT_FALSE(fs::exists(Data("First Board")));
    EXPECT_EQ(Names(*repository), (std::vector<std::string>{"First Board"}));
}

} // namespace
} // namespace orv
