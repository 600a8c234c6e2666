// Every writer the user meets says why it could not make its file, in the same words: a project's Save
// As, a scan's text export (its sink), a report, the information window's "Save into a file", and the
// file writer under them all, into a folder this user may not write, into a folder that is gone, onto
// a full disk, and under a name too long or one no file may have.
//
// The table runs as the user who runs the tests (root with the folders' modes holding for its thread).
// Where the tests run as root it runs once more as an ordinary user (setpriv), with a full disk of its
// own: a small tmpfs, filled to the brim, in a mount namespace of the run's own.

#include "app/panes/CMessageWnd.h"
#include "core/QDataWriter.h"
#include "core/QException.h"
#include "dialogs/CWordAutomation.h"
#include "platform/fs/AppPaths.h"
#include "platform/log/InformationLog.h"
#include "project/export/QExportTextSink.h"
#include "project/storage/QFileSystemProjectStorageManagerFactory.h"
#include "project/storage/QProjectFile.h"
#include "project/workspace/QMediatorProjectFileModel.h"
#include "project/workspace/TfrmMainApp.h"
#include "tests/app/support/QtTestApplication.h"
#include "tests/dialogs/support/ScopedFolderModesHold.h"
#include "tests/project/support/FileModelMediator.h"
#include "tests/project/support/ProjectContainerFixture.h"

#include <gtest/gtest.h>

#include <link.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace orv {
namespace {

namespace fs = std::filesystem;

// Set for the run as an ordinary user: the folder that holds "locked", "open" and the full disk "full".
constexpr const char* kFoldersVariable = "ORV_REFUSAL_FOLDERS";
constexpr const char* kInnerTest = "FileCreationRefusalTest.EveryWriterSaysWhyInTheSameWords";

class FileCreationRefusalTest : public containertest::ProjectContainerTest {
protected:
    FileCreationRefusalTest() { testing::EnsureTestApplication(); }

    void SetUp() override {
        ProjectContainerTest::SetUp();
        if (const char* given = std::getenv(kFoldersVariable); given != nullptr && *given != '\0') {
            m_places = given;
            m_fullDisk = true;
        } else {
            m_places = m_folder + "/places";
            fs::create_directories(m_places + "/locked");
            fs::create_directories(m_places + "/open");
            fs::permissions(m_places + "/locked", fs::perms::owner_read | fs::perms::owner_exec);
        }
    }
    void TearDown() override {
        std::error_code ignored;
        if (!m_fullDisk) {
            fs::permissions(m_places + "/locked", fs::perms::owner_all, ignored);
        }
        ProjectContainerTest::TearDown();
    }

    // A new project of the program's own file model, saved as `path`: the box's text, empty when saved.
    std::string SaveAs(const std::string& path) {
        QMediatorProjectFileModel model(
            [] { return std::make_unique<filemodeltest::LinkKeepingMediator>(); });
        auto app = std::make_unique<TfrmMainApp>(
            m_frame, false,
            std::make_shared<QFileSystemProjectStorageManagerFactory>(std::make_shared<QProjectFile>(model)),
            [] { return std::make_unique<filemodeltest::LinkKeepingMediator>(); });
        app->RegisterProjectTree(kWindow, &m_tree);
        EXPECT_TRUE(app->NewProject(kWindow, nullptr));
        const size_t boxes = m_prompt->Requests().size();
        const bool saved = app->SaveProjectAs(path);
        app->CloseProject();
        const std::vector<PromptRequest> requests = m_prompt->Requests();
        return saved || requests.size() == boxes ? std::string() : requests.back().text;
    }

    // A report written into the reports folder of the user data folder `dataFolder`: the box's text.
    std::string WriteReport(const std::string& dataFolder) {
        SetUserDataFolderOverride(dataFolder);
        CWordAutomation automation;
        std::string error;
        EXPECT_EQ(automation.NewDocument(error), S_OK);
        automation.TypeText("Report");
        const size_t boxes = m_prompt->Requests().size();
        automation.SetQuitOnRelease(false);
        automation.Release();
        SetUserDataFolderOverride(m_folder + "/data");
        const std::vector<PromptRequest> requests = m_prompt->Requests();
        return requests.size() == boxes ? std::string() : requests.back().text;
    }

    std::string m_places;
    bool m_fullDisk = false;
};

// The error text of a file writer that throws the program's storage error, empty when it wrote.
std::string Thrown(const std::function<void()>& write) {
    try {
        write();
    } catch (const QException& error) {
        return error.m_message;
    }
    return {};
}

TEST_F(FileCreationRefusalTest, EveryWriterSaysWhyInTheSameWords) {
    const std::string locked = m_places + "/locked";
    const std::string open = m_places + "/open";
    const std::string full = m_places + "/full";
    const std::string gone = m_places + "/gone";
    struct Cause {
        const char* what;
        std::string folder; // where the file goes
        std::string name;
        std::string reason;         // how the user hears why
        bool reportMeetsIt;         // a report (its name and folder are the program's) can meet this cause
        bool reasonNamesIt = false; // the reason names the name itself (Save As refuses it with Error#343)
    };
    std::vector<Cause> causes = {
        {"a folder this user may not write", locked, "board.txt",
         " The folder \"" + locked + "\" may not be written by this user.", true},
        {"a folder that is gone", gone + "/sub", "board.txt", " The folder \"" + gone + "\" does not exist.",
         false},
        {"a name too long", open, std::string(300, 'n') + ".txt", " The name is too long.", false},
        {"a name no file may have", open, "..", " The name \"..\" is not allowed.", false, true},
    };
    if (m_fullDisk) {
        causes.push_back({"a full disk", full, "board.txt", " The disk is full.", true});
    }

    CMessageWnd information(InformationLog::Instance());
    information.AppendLine(1, "A line of the information window to save.");
    struct Writer {
        const char* what;
        std::function<std::string(const std::string& path, const std::string& folder)> write;
    };
    const std::vector<Writer> writers = {
        {"the file writer",
         [](const std::string& path, const std::string&) {
             return Thrown([&] {
                 QFileDataWriter writer(path);
                 writer.WriteU32(0x12345678U);
                 writer.Close();
             });
         }},
        {"a scan's text export",
         [](const std::string& path, const std::string&) {
             return Thrown([&] {
                 QExportTextSink sink(path);
                 sink.Text("Frequency (MHz)\tAmplitude (dBuV)\n");
                 sink.Close();
             });
         }},
        {"Save As", [this](const std::string& path, const std::string&) { return SaveAs(path); }},
        {"the information window's Save into a file",
         [&information](const std::string& path, const std::string&) {
             std::string reason;
             return information.WriteContentToFile(path, &reason)
                        ? std::string()
                        : "The content could not be saved to \"" + path + "\"." + reason;
         }},
        {"a report", [this](const std::string&, const std::string& folder) { return WriteReport(folder); }},
    };

    for (const Cause& cause : causes) {
        for (const Writer& writer : writers) {
            const bool report = std::string(writer.what) == "a report";
            if (report && !cause.reportMeetsIt) {
                continue;
            }
            SCOPED_TRACE(std::string(writer.what) + " into " + cause.what);
            const std::string path = cause.folder + "/" + cause.name;
            std::string text;
            {
                // Root's writes pass a folder's mode: not while this is held (this thread only).
                const testing::ScopedFolderModesHold modes;
                text = writer.write(path, cause.folder);
            }
            ASSERT_FALSE(text.empty()) << "it wrote";
            std::cout << writer.what << ", " << cause.what << ":\n  " << text << "\n";
            EXPECT_NE(text.find(cause.reason), std::string::npos) << text;
            // The box names what was being made: the file the user gave, or the report's folder.
            if (!cause.reasonNamesIt) {
                EXPECT_NE(text.find(report ? cause.folder + "/Reports" : path), std::string::npos) << text;
            }
        }
    }
}

// A copy of this test program in `folder`, beside copies of the libraries it loaded from outside the
// system's folders (the build tree's), all readable by every user; the copy's path.
std::string CopyOfThisTest(const std::string& folder) {
    fs::create_directories(folder);
    std::vector<std::string> libraries;
    ::dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* found) {
            const std::string path = info->dlpi_name != nullptr ? info->dlpi_name : "";
            // Whole folder names: a build tree in "/library" is not the system's.
            if (!path.empty() && path.front() == '/' && !path.starts_with("/usr/") &&
                !path.starts_with("/lib/") && !path.starts_with("/lib64/")) {
                static_cast<std::vector<std::string>*>(found)->push_back(path);
            }
            return 0;
        },
        &libraries);
    const fs::perms readable = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec;
    for (const std::string& library : libraries) {
        const fs::path copy = fs::path(folder) / fs::path(library).filename();
        fs::copy_file(library, copy, fs::copy_options::overwrite_existing);
        fs::permissions(copy, readable);
    }
    const std::string self = folder + "/test-program";
    fs::copy_file(fs::read_symlink("/proc/self/exe"), self, fs::copy_options::overwrite_existing);
    fs::permissions(folder, readable);
    fs::permissions(self, readable);
    return self;
}

// The table above once more as an ordinary user (nobody), which no capability lets past a folder's
// mode, with "full" a 64 KiB tmpfs that root has filled, mounted in a namespace of the run's own.
TEST_F(FileCreationRefusalTest, AsAnOrdinaryUserWithAFullDiskToo) {
    if (std::getenv(kFoldersVariable) != nullptr) {
        GTEST_SKIP() << "this is the run as an ordinary user";
    }
    if (::geteuid() != 0 ||
        std::system("command -v setpriv >/dev/null 2>&1 && unshare -m true 2>/dev/null") != 0) {
        GTEST_SKIP() << "needs root to become an ordinary user (setpriv) and to mount a tmpfs (unshare -m)";
    }
    const std::string root = m_folder + "/as-nobody";
    for (const char* sub : {"locked", "open", "full", "home", "tmp"}) {
        fs::create_directories(root + "/" + sub);
    }
    // Only root may write "locked"; the rest is the ordinary user's.
    fs::permissions(root, fs::perms::all & ~fs::perms::group_write & ~fs::perms::others_write);
    fs::permissions(m_folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
    for (const char* sub : {"open", "home", "tmp"}) {
        ASSERT_EQ(::chown((root + "/" + sub).c_str(), 65534, 65534), 0);
    }
    // The ordinary user runs a copy of this test from the run's own folder: the build tree may lie
    // where only root may go (a clone in /root).
    const std::string self = CopyOfThisTest(root + "/program");
    const std::string output = root + "/output";
    const std::string script = root + "/run.sh";
    std::ofstream(script) << "set -u\n"
                          << "mount --make-rprivate / 2>/dev/null\n"
                          << "mount -t tmpfs -o size=64k,mode=0777 orv-full \"$1/full\" || exit 90\n"
                          << "dd if=/dev/zero of=\"$1/full/filler\" bs=4096 2>/dev/null\n"
                          << "exec setpriv --reuid=65534 --regid=65534 --clear-groups env HOME=\"$1/home\" "
                          << "LD_LIBRARY_PATH=\"$1/program\" TMPDIR=\"$1/tmp\" " << kFoldersVariable
                          << "=\"$1\" QT_QPA_PLATFORM=offscreen "
                          << "\"$2\" --gtest_filter=" << kInnerTest << "\n";
    const std::string command =
        "unshare -m sh '" + script + "' '" + root + "' '" + self + "' > '" + output + "' 2>&1";
    const int status = std::system(command.c_str());
    std::stringstream said;
    said << std::ifstream(output).rdbuf();
    std::cout << said.str();
    ASSERT_TRUE(WIFEXITED(status)) << said.str();
    EXPECT_EQ(WEXITSTATUS(status), 0) << said.str();
    // The table ran (not skipped) and passed whole.
    EXPECT_NE(said.str().find("[  PASSED  ] 1 test"), std::string::npos) << said.str();
}

} // namespace
} // namespace orv
