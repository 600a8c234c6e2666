// The real program, on an X server of its own (Xvfb) and in a network namespace of its own, saving a
// large project file that has a second name (a hard link): the save writes the file in place. The
// program is killed (SIGKILL) during that write, the moment it first writes into the file, and
// started again with the project: the project opens whole, the file holds the content it had
// before the save byte for byte under both names (same file), nothing is left beside it nor in the
// user's journal folder, and the information window said once that the file was put back.
//
// The file on disk is made to differ from what the program holds before it saves (a node more at its
// top), so that a file cut in the middle of the save is neither of the two and reads as corrupt.

#include "core/TypeIds.h"
#include "platform/fs/AtomicFileWriter.h"
#include "project/nodes/QNodeMediator.h"
#include "project/nodes/QScanDataRecord.h"
#include "project/storage/QFileSystemProjectStorageManagerFactory.h"
#include "project/storage/QProjectFile.h"
#include "project/workspace/CViewTree.h"
#include "project/workspace/QMediatorProjectFileModel.h"
#include "project/workspace/TfrmMainApp.h"
#include "project/workspace/TfrmProjectView.h"
#include "tests/app/support/ProgramStart.h"
#include "tests/platform/support/FittedKeptCopy.h"
#include "tests/platform/support/RunsAsked.h"
#include "tests/platform/support/SecondUser.h"
#include "tests/project/support/FileModelMediator.h"
#include "tests/project/support/ProjectContainerFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace orv {
namespace {

namespace fs = std::filesystem;

using testing::ReadFile;

size_t Count(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

class ProgramInterruptedSaveTest : public containertest::ProjectContainerTest {
protected:
    void SetUp() override {
        if (const std::string refused = testing::ProgramStartRefused(); !refused.empty()) {
            GTEST_SKIP() << refused;
        }
        ProjectContainerTest::SetUp();
        m_root = fs::path(m_folder) / "program";
        testing::PrepareProgramRoot(
            m_root, {"data", "config", "run", "tmp", "state", "repository", "boards", "shared"});
    }

    // The program's project side over the file model, as the program makes it, with the fixture's tree
    // registered; the model outlives the side that stores through it.
    struct ProjectSide {
        QMediatorProjectFileModel model{
            [] { return std::make_unique<filemodeltest::LinkKeepingMediator>(); }};
        std::unique_ptr<TfrmMainApp> app;
    };
    std::unique_ptr<ProjectSide> MakeProjectSide(bool noPreferences) {
        auto side = std::make_unique<ProjectSide>();
        side->app = std::make_unique<TfrmMainApp>(
            m_frame, noPreferences,
            std::make_shared<QFileSystemProjectStorageManagerFactory>(
                std::make_shared<QProjectFile>(side->model)),
            [] { return std::make_unique<filemodeltest::LinkKeepingMediator>(); });
        side->app->RegisterProjectTree(kWindow, &m_tree);
        return side;
    }

    // A project of about 160 MB: a spectral node with 26 scans of a million points each; with
    // `noteFirst` a note node stands above it.
    std::string BuildProject(bool noteFirst) {
        const std::unique_ptr<ProjectSide> side = MakeProjectSide(false);
        TfrmMainApp* app = side->app.get();
        EXPECT_TRUE(app->NewProject(kWindow, nullptr));
        TfrmProjectView& view = *app->GetOpenProject();
        if (noteFirst) {
            view.AddNode(m_tree.GetRootItem(), 0, kTypeNoteNode);
        }
        QNodeMediator* spectral = view.AddNode(m_tree.GetRootItem(), CViewTree::kLast, kTypeSpectralScanNode);
        EXPECT_NE(spectral, nullptr);
        for (int32_t id = 1; id <= 26 && spectral != nullptr; ++id) {
            QSpectralScanAddition addition;
            addition.m_Record.m_ScanId = id;
            addition.m_Record.m_Texts = {"user", "analyser", "module", "2026-12-13 18:00", "head", "scan"};
            addition.m_Record.m_StartFrequency = 30.0F;
            addition.m_Record.m_StopFrequency = 1000.0F;
            addition.m_Record.m_CenterFrequency = 515.0F;
            addition.m_Record.m_ResolutionBandwidth = 0.1F;
            addition.m_Record.m_Rows = 3;
            addition.m_Record.m_Columns = 4;
            addition.m_HasPoints = true;
            addition.m_MirtPoints.assign(size_t{1} << 20U, {static_cast<int16_t>(-40 - id), 1, 2});
            EXPECT_TRUE(spectral->AddSpectralScanData(std::move(addition), false, false));
        }
        EXPECT_TRUE(app->SaveProject());
        app->CloseProject();
        const fs::path saved = fs::path(m_repository) / "Data/Untitled/Untitled";
        const fs::path copy = m_root / (noteFirst ? "old.ovp" : "new.ovp");
        fs::copy_file(saved, copy, fs::copy_options::overwrite_existing);
        fs::remove_all(fs::path(m_repository) / "Data/Untitled");
        return copy.string();
    }

    // The project the program holds and saves (`fresh`), the one the file is given before the save
    // (`old`, a node more at its top: a file cut in the middle of the save is neither), and the file
    // the program opens: boards/Board.ovp holding `fresh`, with a second name in shared/.
    struct TwoNamedProject {
        std::string fresh;
        std::string old;
        fs::path board;
        fs::path other;
        bool made = false;
    };
    TwoNamedProject MakeTwoNamedProject(const std::string& otherName) {
        TwoNamedProject project;
        project.fresh = BuildProject(false);
        project.old = BuildProject(true);
        project.board = m_root / "boards/Board.ovp";
        project.other = m_root / "shared" / otherName;
        EXPECT_GE(fs::file_size(project.old), uint64_t{150} << 20U);
        fs::copy_file(project.fresh, project.board);
        project.made = fs::file_size(project.old) >= (uint64_t{150} << 20U) &&
                       ::link(project.board.c_str(), project.other.c_str()) == 0;
        return project;
    }

    // The program's caches go with its other temporary files; its save journals to a state folder of
    // its own.
    std::string EnvironmentLines() const {
        return testing::ProgramEnvironmentLines(m_root) + "export XDG_CACHE_HOME='" +
               (m_root / "tmp").string() + "'\nexport XDG_STATE_HOME='" + (m_root / "state").string() + "'\n";
    }
    fs::path Journals() const { return m_root / "state/QZV Technologies/Orvilant/save journals"; }

    // A shell function "shoot <file.ppm>" that takes the screen once the program's window is drawn: a
    // screen still black (the window not yet painted) is taken again, for at most half a minute.
    static std::string ShootFunction() {
        return std::string("shoot() { for try in $(seq 30); do '") + ORV_PROGRAM_INPUT_PATH +
               "' shot \"$1\"; [ \"$(tr -d '\\000' < \"$1\" | wc -c)\" -gt 100000 ] && return 0; done; "
               "return 1; }\n";
    }

    // Starts the program with the project in $board.
    std::string StartLine(const std::string& output) const {
        return testing::ProgramStartLine(m_root / output, "\"$board\"");
    }

    std::string Log() const { return (m_root / "data/QZV Technologies/Orvilant/log.txt").string(); }
    std::string Result() const { return (m_root / "result").string(); }
    static std::string Input() { return std::string("'") + ORV_PROGRAM_INPUT_PATH + "'"; }
    static std::string Close() { return std::string("'") + ORV_WINDOW_CLOSE_PATH + "'"; }

    // Waits for the project's load: the start-up (and the load in it) is over once the connection
    // thread runs.
    std::string LoadedLine() const {
        return Input() + " wait-line '" + Log() +
               "' 'Start to create connection' 120 || echo 'not loaded' >> '" + Result() + "'\n";
    }

    // The first run: the program opens $board; the file then gets the content of `old` in place, as
    // another program's save would give it; Ctrl+S is pressed and the program killed the moment its
    // save first writes into the file.
    std::string KilledSaveLines(const std::string& old) const {
        return StartLine("first.out") + Close() + " Orvilant 120 $program find\n" + LoadedLine() + "cat '" +
               old + "' > \"$board\"\n" + Input() + " kill-in-write '" + (m_root / "boards").string() +
               "' Board.ovp $program 120 >> '" + Result() + "' &\nwatcher=$!\n" + Input() +
               " key $program 60 Control_L s\n" + "echo \"key=$?\" >> '" + Result() + "'\n" +
               "wait $watcher || kill -9 $program\n" + "wait $program\necho \"first=$?\" >> '" + Result() +
               "'\n";
    }

    // Closes the program and records its exit status as "<run>=<status>".
    std::string StopLines(const std::string& run) const {
        return Close() + " Orvilant 30 $program\n" +
               "timeout 60 tail -s 0.01 --pid=$program -f /dev/null || kill -9 $program\n" +
               "wait $program\necho \"" + run + "=$?\" >> '" + Result() + "'\n";
    }

    // The nodes of the project in the file, once opened; 0 when it does not open.
    size_t NodesIn(const std::string& path) {
        const std::unique_ptr<ProjectSide> side = MakeProjectSide(true);
        TfrmMainApp* app = side->app.get();
        if (!app->OpenProject(kWindow, path, nullptr)) {
            return 0;
        }
        const size_t count = m_tree.ItemCount();
        app->CloseProject();
        return count;
    }

    fs::path m_root;
};

TEST_F(ProgramInterruptedSaveTest, AHardLinkedProjectKilledInItsSaveOpensWholeAtTheNextStart) {
    const auto [fresh, old, board, other, made] = MakeTwoNamedProject("Board on the shared drive.ovp");
    ASSERT_TRUE(made);
    struct stat before {};
    ASSERT_EQ(::stat(board.c_str(), &before), 0);

    const std::string log = Log();
    const std::string input = Input();
    const std::string close = Close();
    const std::string result = Result();
    const std::string shots = ORV_SCREENSHOT_DIR;
    const std::string loaded = LoadedLine();
    const fs::path script = m_root / "run.sh";
    std::ofstream(script) << "set -u\n"
                          << ShootFunction() << EnvironmentLines() << "board='" << board.string() << "'\n"
                          << "mkdir -p '" << shots
                          << "'\n"
                          // The program opens the project; the file then gets the other content in place,
                          // as another program's save would give it.
                          << KilledSaveLines(old) << "cmp -s \"$board\" '" << old
                          << "' && echo 'killed: old' >> '" << result << "'\n"
                          << "cmp -s \"$board\" '" << fresh << "' && echo 'killed: new' >> '" << result
                          << "'\n"
                          << "ls -a '" << Journals().string() << "' > '" << (m_root / "after-kill").string()
                          << "'\n"
                          // Started again with the project.
                          << "mv '" << log << "' '" << (m_root / "first-log.txt").string() << "'\n"
                          << StartLine("second.out") << close << " Orvilant 120 $program find\n"
                          << loaded << "shoot '" << shots << "/interrupted-save-reopened.ppm'\n"
                          << input << " titles $program > '" << (m_root / "titles").string() << "'\n"
                          << StopLines("second") << "cmp -s \"$board\" '" << old
                          << "' && echo 'reopened: old' >> '" << result << "'\n"
                          << "cmp -s '" << other.string() << "' '" << old
                          << "' && echo 'other name: old' >> '" << result << "'\n";
    const std::string command = std::string("timeout 540 bash '") + ORV_X_SERVER_RUNNER + "' bash '" +
                                script.string() + "' >/dev/null 2>&1";
    std::system(command.c_str());
    const std::string said = ReadFile(result);
    const std::string context = said + "--- first run\n" + ReadFile(m_root / "first.out") +
                                "--- second run\n" + ReadFile(m_root / "second.out") + "--- first log\n" +
                                ReadFile(m_root / "first-log.txt") + "--- log\n" + ReadFile(log);
    std::cout << said;
    EXPECT_EQ(said.find("not loaded"), std::string::npos) << context;
    EXPECT_NE(said.find("killed in the write of Board.ovp"), std::string::npos) << context;
    EXPECT_NE(said.find("first=137"), std::string::npos) << context;
    // Killed in the middle of its copy over the file: neither content was there whole.
    EXPECT_EQ(said.find("killed: "), std::string::npos) << context;
    EXPECT_NE(ReadFile(m_root / "after-kill").find(".journal"), std::string::npos) << "no journal was kept";
    EXPECT_TRUE(fs::is_empty(Journals())) << "a journal was left";

    EXPECT_NE(said.find("reopened: old"), std::string::npos) << context;
    EXPECT_NE(said.find("other name: old"), std::string::npos) << context;
    const std::string logged = ReadFile(log);
    EXPECT_EQ(Count(logged, "The file \"" + board.string() +
                                "\" was put back as it was before a save that did not finish."),
              1U)
        << logged;
    EXPECT_EQ(logged.find("Error#317"), std::string::npos) << logged;
    EXPECT_EQ(logged.find("Message box"), std::string::npos) << logged;
    struct stat after {};
    ASSERT_EQ(::stat(other.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_nlink, 2U);
    for (const auto& entry : fs::directory_iterator(m_root / "boards")) {
        const std::string name = entry.path().filename().string();
        EXPECT_NE(name.rfind(".orv-kept-", 0), 0U) << name;
        EXPECT_NE(name.rfind(AtomicFileWriter::kTempPrefix, 0), 0U) << name;
    }
}

// The project's second name lies in another folder. Its save through the first name is killed in the
// copy over the file; the program is started again with the other name: the project opens whole (as it
// was before that save), a Spectral node is added through the Node menu and saved there, and the
// program started with the first name shows that node: nothing of the killed save is put back over the
// later one.
TEST_F(ProgramInterruptedSaveTest, AKilledSaveIsSettledThroughTheOtherNameAndALaterSaveStays) {
    const auto [fresh, old, board, other, made] = MakeTwoNamedProject("Board.ovp");
    ASSERT_TRUE(made);

    const std::string log = Log();
    const std::string input = Input();
    const std::string close = Close();
    const std::string result = Result();
    const std::string shots = ORV_SCREENSHOT_DIR;
    const std::string loaded = LoadedLine();
    const auto keepLog = [&](const std::string& name) {
        return "mv '" + log + "' '" + (m_root / name).string() + "'\n";
    };
    const fs::path script = m_root / "run.sh";
    std::ofstream(script) << "set -u\n"
                          << ShootFunction() << EnvironmentLines() << "board='" << board.string()
                          << "'\nother='" << other.string() << "'\n"
                          << "mkdir -p '" << shots
                          << "'\n"
                          // The first run opens the project through the first name; the file then gets the
                          // other content in place, and Ctrl+S is killed in its copy over the file.
                          << KilledSaveLines(old) << "cmp -s \"$board\" '" << old
                          << "' || cmp -s \"$board\" '" << fresh << "' || echo 'killed: torn' >> '" << result
                          << "'\n"
                          << keepLog("first-log.txt")
                          // The second run opens the other name, adds a Spectral node (Node menu, its first
                          // entry; its settings taken as they come) and saves.
                          << testing::ProgramStartLine(m_root / "second.out", "\"$other\"") << close
                          << " Orvilant 120 $program find\n"
                          << loaded << "cmp -s \"$other\" '" << old
                          << "' && echo 'other name opened: old' >> '" << result << "'\n"
                          << "shoot '" << shots
                          << "/interrupted-save-other-name.ppm'\n"
                          // The menu's first entry once the menu shows (Alt+N pressed again should the
                          // program, busy, have missed it).
                          << "for try in $(seq 5); do " << input << " key $program 60 Alt_L n; " << input
                          << " key-popup $program 10 Return && break; done\n"
                          << input
                          << " key-dialog $program 60 Return\n"
                          // Ctrl+S is pressed again until the save has begun: the first press may
                          // come while the closing sheet still holds the program.
                          << "for try in $(seq 10); do " << input << " key $program 60 Control_L s; "
                          << "for wait in $(seq 20); do cmp -s \"$other\" '" << old
                          << "' || break 2; sleep 0.25; done; done\n"
                          << "shoot '" << shots << "/interrupted-save-other-name-node-added.ppm'\n"
                          << StopLines("second") << keepLog("second-log.txt") << "cp \"$other\" '"
                          << (m_root / "saved-through-other.ovp").string()
                          << "'\n"
                          // The third run opens the first name.
                          << StartLine("third.out") << close << " Orvilant 120 $program find\n"
                          << loaded << "shoot '" << shots << "/interrupted-save-first-name-again.ppm'\n"
                          << StopLines("third") << "cmp -s \"$board\" '"
                          << (m_root / "saved-through-other.ovp").string()
                          << "' && echo 'first name: the later save' >> '" << result << "'\n";
    const std::string command = std::string("timeout 600 bash '") + ORV_X_SERVER_RUNNER + "' bash '" +
                                script.string() + "' >/dev/null 2>&1";
    std::system(command.c_str());
    const std::string said = ReadFile(result);
    const std::string secondLog = ReadFile(m_root / "second-log.txt");
    const std::string thirdLog = ReadFile(log);
    const std::string context = said + "--- first run\n" + ReadFile(m_root / "first.out") +
                                "--- second run\n" + ReadFile(m_root / "second.out") + "--- third run\n" +
                                ReadFile(m_root / "third.out") + "--- second log\n" + secondLog +
                                "--- third log\n" + thirdLog;
    std::cout << said;
    EXPECT_EQ(said.find("not loaded"), std::string::npos) << context;
    EXPECT_NE(said.find("killed in the write of Board.ovp"), std::string::npos) << context;
    EXPECT_NE(said.find("first=137"), std::string::npos) << context;
    EXPECT_NE(said.find("killed: torn"), std::string::npos) << context;
    EXPECT_NE(said.find("other name opened: old"), std::string::npos) << context;
    EXPECT_NE(said.find("second=0"), std::string::npos) << context;
    EXPECT_NE(said.find("third=0"), std::string::npos) << context;
    EXPECT_NE(said.find("first name: the later save"), std::string::npos) << context;
    EXPECT_EQ(Count(secondLog, "\" was put back as it was before a save that did not finish."), 1U)
        << secondLog;
    for (const std::string& logged : {secondLog, thirdLog}) {
        EXPECT_EQ(logged.find("Error#"), std::string::npos) << logged;
        EXPECT_EQ(logged.find("Message box"), std::string::npos) << logged;
    }
    EXPECT_EQ(thirdLog.find("put back"), std::string::npos) << thirdLog;
    EXPECT_EQ(thirdLog.find("before an unfinished save"), std::string::npos) << thirdLog;

    // The file under both names holds the project with the node added in the second run.
    const size_t before = NodesIn(old);
    ASSERT_GT(before, 0U);
    EXPECT_EQ(NodesIn(board.string()), before + 1);
    struct stat first {};
    struct stat second {};
    ASSERT_EQ(::stat(board.c_str(), &first), 0);
    ASSERT_EQ(::stat(other.c_str(), &second), 0);
    EXPECT_EQ(first.st_ino, second.st_ino);
    EXPECT_EQ(first.st_nlink, 2U);
    for (const fs::path& folder : {m_root / "boards", m_root / "shared"}) {
        for (const auto& entry : fs::directory_iterator(folder)) {
            const std::string name = entry.path().filename().string();
            EXPECT_NE(name.rfind(".orv-kept-", 0), 0U) << name;
            EXPECT_NE(name.rfind(AtomicFileWriter::kTempPrefix, 0), 0U) << name;
            EXPECT_EQ(name.find("before an unfinished save"), std::string::npos) << name;
        }
    }
}

// The real program run by an ordinary user (the project's owner) on a 160 MB project with a second name
// (a hard link in the owner's own folder), in a group folder (2775) where a second user of the group,
// who may not write the project, has placed a kept copy fitted to it (its header made from what anyone
// who may read the file can learn, its old bytes the file's with the rest changed, so that a sweep that
// believed it would put them back). The owner opens the project: it opens as last saved (screenshot),
// nothing is told of the file no record of the owner names, and Ctrl+S then saves the project whole (in
// place, its journal in the owner's own folder); the planted file stays.
TEST_F(ProgramInterruptedSaveTest, APlantedKeptCopyBesideAProjectIsNeverTakenForItsJournal) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "not root: the two users cannot be made";
    }
    const std::string fresh = BuildProject(false);
    const fs::path group = m_root / "group";
    const fs::path owners = m_root / "owner";
    const fs::path board = group / "Board.ovp";
    const fs::path other = owners / "Board.ovp";
    fs::create_directories(group);
    fs::create_directories(owners);
    fs::copy_file(fresh, board);
    ASSERT_GE(fs::file_size(board), uint64_t{100} << 20U);
    ASSERT_EQ(::link(board.c_str(), other.c_str()), 0);
    const auto own = [](const fs::path& path, uid_t user, gid_t gid, mode_t mode) {
        EXPECT_EQ(::chown(path.c_str(), user, gid), 0) << path;
        EXPECT_EQ(::chmod(path.c_str(), mode), 0) << path;
    };
    for (const fs::path& folder : {fs::path(m_folder), m_root}) {
        ::chmod(folder.c_str(), 0755);
    }
    own(group, 0, test::kSharedGroup, 02775);
    own(owners, test::kOwner, test::kOwner, 0700);
    own(board, test::kOwner, test::kSharedGroup, 0644);
    // The program's own folders are the owner's.
    for (const char* folder : {"data", "config", "run", "tmp", "state", "repository"}) {
        for (const auto& entry : fs::recursive_directory_iterator(m_root / folder)) {
            ::chown(entry.path().c_str(), test::kOwner, test::kOwner);
        }
        ::chown((m_root / folder).c_str(), test::kOwner, test::kOwner);
    }
    // The second user's copy: the file's first block, then bytes of their own.
    std::string evil = ReadFile(board);
    for (size_t i = 4096; i < evil.size(); i += 7) {
        evil[i] = static_cast<char>(evil[i] ^ 0x5A);
    }
    const fs::path staged = m_root / "staged";
    std::ofstream(staged, std::ios::binary) << test::FittedKeptCopy(board.string(), evil);
    ::chmod(staged.c_str(), 0644);
    evil.clear();
    const fs::path planted = group / test::DeadKeptName(0);
    ASSERT_TRUE(test::RunAsSecondUser("cp " + test::ShellQuoted(staged.string()) + " " +
                                      test::ShellQuoted(planted.string())));
    fs::remove(staged);
    struct stat plantedBefore {};
    ASSERT_EQ(::stat(planted.c_str(), &plantedBefore), 0);
    ASSERT_EQ(plantedBefore.st_uid, test::kSecondUser);

    const std::string log = Log();
    const std::string input = Input();
    const std::string result = Result();
    const std::string shots = ORV_SCREENSHOT_DIR;
    const std::string id = std::to_string(test::kOwner);
    const std::string asOwner = "setpriv --reuid=" + id + " --regid=" + id +
                                " --groups=" + std::to_string(test::kSharedGroup) + " --";
    const fs::path script = m_root / "run.sh";
    std::ofstream(script) << "set -u\n"
                          << ShootFunction() << EnvironmentLines() << "board='" << board.string() << "'\n"
                          << "mkdir -p '" << shots
                          << "'\n"
                          // The program, as the owner, in a network namespace of its own.
                          << "unshare -n sh -c 'ip link set lo up 2>/dev/null; exec " << asOwner
                          << " \"$0\" -NoSA \"$1\"' '" << ORV_PROGRAM_PATH << "' \"$board\" > '"
                          << (m_root / "first.out").string() << "' 2>&1 &\nprogram=$!\n"
                          << Close() << " Orvilant 120 $program find\n"
                          << LoadedLine() << "shoot '" << shots << "/planted-kept-copy-opened.ppm'\n"
                          << "cmp -s \"$board\" '" << fresh << "' && echo 'opened: as last saved' >> '"
                          << result << "'\n"
                          << "before=$(stat -c %y \"$board\")\n"
                          << input
                          << " key $program 60 Control_L s\n"
                          // Saved once the file was written and the save's own hidden files are gone.
                          << "for wait in $(seq 240); do [ \"$(stat -c %y \"$board\")\" != \"$before\" ] && "
                          << "[ \"$(ls -a '" << group.string()
                          << "' | grep -c '^\\.orv-')\" = 1 ] && break; sleep 0.25; done\n"
                          << "[ \"$(stat -c %y \"$board\")\" != \"$before\" ] && echo 'saved' >> '" << result
                          << "'\n"
                          << "shoot '" << shots << "/planted-kept-copy-saved.ppm'\n"
                          << StopLines("first");
    const std::string command = std::string("timeout 540 bash '") + ORV_X_SERVER_RUNNER + "' bash '" +
                                script.string() + "' >/dev/null 2>&1";
    std::system(command.c_str());
    const std::string said = ReadFile(result);
    const std::string logged = ReadFile(log);
    const std::string context = said + "--- run\n" + ReadFile(m_root / "first.out") + "--- log\n" + logged;
    std::cout << said;
    EXPECT_EQ(said.find("not loaded"), std::string::npos) << context;
    EXPECT_NE(said.find("opened: as last saved"), std::string::npos) << context;
    EXPECT_NE(said.find("saved"), std::string::npos) << context;
    EXPECT_NE(said.find("first=0"), std::string::npos) << context;
    // The program ran as the owner: its log is the owner's.
    struct stat logInfo {};
    ASSERT_EQ(::stat(log.c_str(), &logInfo), 0);
    EXPECT_EQ(logInfo.st_uid, test::kOwner);
    // Nothing names the planted file; nothing was put back, made or refused.
    EXPECT_EQ(Count(logged, planted.string()), 0U) << logged;
    EXPECT_TRUE(fs::is_empty(Journals())) << "a journal was left";
    EXPECT_EQ(logged.find("put back as"), std::string::npos) << logged;
    EXPECT_EQ(logged.find("Error#"), std::string::npos) << logged;
    EXPECT_EQ(logged.find("Message box"), std::string::npos) << logged;
    // The save is whole: the project it wrote opens with every node, under both names (one file).
    const size_t expected = NodesIn(fresh);
    ASSERT_GT(expected, 0U);
    EXPECT_EQ(NodesIn(board.string()), expected);
    EXPECT_TRUE(ReadFile(board) == ReadFile(fresh)) << "the save did not write the project as it was opened";
    struct stat boardAfter {};
    struct stat plantedAfter {};
    ASSERT_EQ(::stat(other.c_str(), &boardAfter), 0);
    EXPECT_EQ(boardAfter.st_nlink, 2U);
    EXPECT_EQ(boardAfter.st_uid, test::kOwner);
    ASSERT_EQ(::stat(planted.c_str(), &plantedAfter), 0);
    EXPECT_EQ(plantedAfter.st_mtim.tv_nsec, plantedBefore.st_mtim.tv_nsec);
    EXPECT_EQ(plantedAfter.st_size, plantedBefore.st_size);
    for (const auto& entry : fs::directory_iterator(group)) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(entry.path() == board || entry.path() == planted) << name;
    }
}

// The real program run by an ordinary user (the writer) saving a 160 MB project with a second name in
// place, killed (SIGKILL) in that save; the file is left torn. Before the writer starts again, a second
// user starts the program with the project through one of its names: one box says whose save did not
// finish and that the writer's next start puts it back (never Error#317; screenshot). The writer's next
// start then leaves the file whole under both names and the writer's journal folder empty.
// ORV_KILLED_SAVE_RUNS runs it that many times, killed in turn at the first write into the file, at a
// random moment of the save (0 to 3 s after Ctrl+S), in the write of the journal, and at a random moment
// again; the second user opens it through the first name in four runs, then the other in the next four. A
// file left whole is opened without a box.
TEST_F(ProgramInterruptedSaveTest, AnotherUsersOpenOfAFileTornByAKilledSaveIsToldWhoseSaveItWas) {
    if (::geteuid() != 0 || !test::MakeUserDatabaseEntries()) {
        GTEST_SKIP() << "not root: the two users cannot be made";
    }
    const int runs = test::RunsAsked("ORV_KILLED_SAVE_RUNS", 1);
    const auto [fresh, old, board, other, made] = MakeTwoNamedProject("Board on the shared drive.ovp");
    ASSERT_TRUE(made);
    const fs::path second = m_root / "second";
    testing::PrepareProgramRoot(second, {"data", "config", "run", "tmp", "state", "repository"});
    for (const fs::path& folder : {fs::path(m_folder), m_root}) {
        ::chmod(folder.c_str(), 0755);
    }
    const auto chownAll = [](const fs::path& top, uid_t user) {
        ::chown(top.c_str(), user, user);
        for (const auto& entry : fs::recursive_directory_iterator(top)) {
            ::chown(entry.path().c_str(), user, user);
        }
    };
    for (const char* folder : {"data", "config", "run", "tmp", "state", "repository", "boards", "shared"}) {
        chownAll(m_root / folder, test::kOwner);
    }
    ::chmod(board.c_str(), 0644);
    for (const fs::path& folder : {m_root / "boards", m_root / "shared"}) {
        ::chmod(folder.c_str(), 0755);
    }
    chownAll(second, test::kSecondUser);

    const std::string input = Input();
    const std::string result = Result();
    const std::string shots = ORV_SCREENSHOT_DIR;
    const std::string secondLog = (second / "data/QZV Technologies/Orvilant/log.txt").string();
    const auto as = [](uid_t user) {
        const std::string id = std::to_string(user);
        return "setpriv --reuid=" + id + " --regid=" + id + " --init-groups --";
    };
    const auto start = [&](uid_t user, const std::string& env, const std::string& name,
                           const std::string& output) {
        return env + "unshare -n sh -c 'ip link set lo up 2>/dev/null; exec " + as(user) +
               " \"$0\" -NoSA \"$1\"' '" + ORV_PROGRAM_PATH + "' \"" + name + "\" > '" + output +
               "' 2>&1 &\nprogram=$!\n";
    };
    const std::string writerEnv = EnvironmentLines();
    const std::string secondEnv = testing::ProgramEnvironmentLines(second) + "export XDG_CACHE_HOME='" +
                                  (second / "tmp").string() + "'\nexport XDG_STATE_HOME='" +
                                  (second / "state").string() + "'\n";
    const std::string out = (m_root / "out").string();
    const auto whole = [oldFile = old, freshFile = fresh](const std::string& name) {
        return "$(cmp -s \"" + name + "\" '" + oldFile + "' && echo old || { cmp -s \"" + name + "\" '" +
               freshFile + "' && echo new || echo torn; })";
    };
    const fs::path script = m_root / "run.sh";
    std::ofstream(script)
        << "set -u\n"
        << ShootFunction() << "board='" << board.string() << "'\nother='" << other.string() << "'\n"
        << "mkdir -p '" << shots << "'\n"
        << "for run in $(seq " << runs << "); do\n"
        << "cat '" << fresh << "' > \"$board\"\n"
        << "rm -f '" << Log() << "' '" << secondLog
        << "'\n"
        // The writer opens the project; the file then gets the other content in place; Ctrl+S, killed.
        << start(test::kOwner, writerEnv, "$board", out + "-writer") << Close()
        << " Orvilant 120 $program find\n"
        << LoadedLine() << "cat '" << old << "' > \"$board\"\n"
        << "case $((run % 4)) in\n"
        << "1) point='aimed: its first write into the file'; " << input << " kill-in-write '"
        << (m_root / "boards").string() << "' Board.ovp $program 120 > /dev/null & watcher=$! ;;\n"
        << "3) point='aimed: in the write of its journal'; (for wait in $(seq 6000); do [ -n \"$(ls -A '"
        << Journals().string() << "')\" ] && exit 0; sleep 0.01; done; exit 1) & watcher=$! ;;\n"
        << "*) delay=$(printf '%d.%03d' $((RANDOM % 3)) $((RANDOM % 1000))); point=\"random: $delay s after "
           "Ctrl+S\"; (sleep $delay) & watcher=$! ;;\n"
        << "esac\n"
        << input << " key $program 60 Control_L s\n"
        << "wait $watcher; kill -9 $program\n"
        << "wait $program\n"
        << "killed=\"board " << whole("$board") << "\"\n"
        << "journals=$(ls -A '" << Journals().string()
        << "' | wc -l)\n"
        // The second user opens it through one of its names.
        << "if [ $(((run - 1) / 4 % 2)) = 0 ]; then name=\"$board\"; else name=\"$other\"; fi\n"
        << start(test::kSecondUser, secondEnv, "$name", out + "-second") << input << " wait-line '"
        << secondLog << "' 'Message box' 30 && box=$(grep -h 'Message box' '" << secondLog
        << "' | head -1 | cut -c1-400) || box='no box'\n"
        << "boxes=$(grep -c 'Message box' '" << secondLog << "')\n"
        << "shown='no window'; [ \"$box\" != 'no box' ] && " << input
        << " wait-title $program 30 'Error Loading Project' && shown='its window shown' && shoot \"" << shots
        << "/killed-save-other-user-$run.ppm\"\n"
        << "kill -9 $program; wait $program\n"
        << "grep -h 'Error#317' '" << secondLog << "' && echo \"run $run: Error#317\" >> '" << result
        << "'\n"
        // The writer's next start.
        << "rm -f '" << Log() << "'\n"
        << start(test::kOwner, writerEnv, "$board", out + "-again") << Close()
        << " Orvilant 120 $program find\n"
        << LoadedLine() << StopLines("again")
        << "echo \"run $run | $point | killed: $killed, $journals journal(s) | second user through "
           "$(basename \"$name\"): $boxes box(es), $shown: $box | after: board "
        << whole("$board") << ", other " << whole("$other") << ", journal folder $(ls -A '"
        << Journals().string() << "' | wc -l) | \" >> '" << result << "'\n"
        << "done\n";
    const std::string command = std::string("timeout ") + std::to_string(300 + runs * 200) + " bash '" +
                                ORV_X_SERVER_RUNNER + "' bash '" + script.string() + "' >/dev/null 2>&1";
    std::system(command.c_str());
    const std::string said = ReadFile(result);
    std::cout << said;
    EXPECT_EQ(said.find("not loaded"), std::string::npos) << said;
    EXPECT_EQ(said.find("Error#317"), std::string::npos) << said;
    EXPECT_EQ(Count(said, "again=0"), static_cast<size_t>(runs)) << said;
    std::istringstream lines(said);
    int reported = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("run ", 0) != 0) {
            continue;
        }
        ++reported;
        EXPECT_EQ(line.find("after: board torn"), std::string::npos) << line;
        EXPECT_EQ(line.find("other torn"), std::string::npos) << line;
        EXPECT_NE(line.find("journal folder 0 |"), std::string::npos) << line;
        if (line.find("killed: board torn") != std::string::npos) {
            // A torn file: the one box, naming the writer.
            EXPECT_NE(line.find("1 box(es), its window shown: "), std::string::npos) << line;
            EXPECT_NE(line.find("A save of this file by orvtestowner did not finish; orvtestowner's next "
                                "start of the program puts it back."),
                      std::string::npos)
                << line;
        } else {
            EXPECT_NE(line.find("0 box(es)"), std::string::npos) << line;
        }
        if (line.find("| aimed: its first write") != std::string::npos) {
            EXPECT_NE(line.find("killed: board torn"), std::string::npos) << line;
        }
    }
    EXPECT_EQ(reported, runs) << said;
}

} // namespace
} // namespace orv
