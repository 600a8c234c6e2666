// The real program, run by an ordinary user (setpriv: nobody, no capability), on an X server of its
// own and in a network namespace of its own: Save As (Ctrl+Shift+S, the path typed into the dialog,
// Return) into a folder another user owns, into a folder that is gone, and onto a full disk (a 64 KiB
// tmpfs that root filled, in a mount namespace of the run's own). Each time one box comes, and its
// words (as the information log keeps them) name the file and why: the folder this user may not write,
// the folder that does not exist, the full disk. Nothing is left in those places, and the folder that
// is gone is not made.

#include "project/workspace/TfrmProjectView.h"
#include "tests/app/support/ProgramStart.h"
#include "tests/app/support/TextOccurrences.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace orv {
namespace {

namespace fs = std::filesystem;

using testing::Occurrences;
using testing::ReadFile;

constexpr int kOrdinaryUser = 65534;

class ProgramSaveAsRefusalTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (const std::string refused = testing::ProgramStartRefused(); !refused.empty()) {
            GTEST_SKIP() << refused;
        }
        if (::geteuid() != 0 || std::system("command -v setpriv >/dev/null 2>&1 && unshare -m true") != 0) {
            GTEST_SKIP() << "needs root, to run the program as an ordinary user (setpriv) with a full disk";
        }
        m_root = fs::temp_directory_path() / ("orv-save-as-refused-" + std::to_string(::getpid()));
        fs::remove_all(m_root);
        testing::PrepareProgramRoot(m_root, {"data", "config", "run", "tmp", "repository", "home", "full"});
        fs::create_directories(m_root / "locked");
        // Everything the program keeps is the ordinary user's; "locked" stays root's (mode 0755).
        for (const auto& entry : fs::recursive_directory_iterator(m_root)) {
            if (entry.path().filename() != "locked") {
                ASSERT_EQ(::lchown(entry.path().c_str(), kOrdinaryUser, kOrdinaryUser), 0) << entry.path();
            }
        }
        ASSERT_EQ(::chown(m_root.c_str(), kOrdinaryUser, kOrdinaryUser), 0);
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(m_root, ignored);
    }

    fs::path m_root;
};

TEST_F(ProgramSaveAsRefusalTest, SaveAsIntoAFolderItMayNotUseSaysWhyInOneBox) {
    const std::string log = (m_root / "data/QZV Technologies/Orvilant/log.txt").string();
    const std::string input = std::string("'") + ORV_PROGRAM_INPUT_PATH + "'";
    const std::string close = std::string("'") + ORV_WINDOW_CLOSE_PATH + "'";
    const std::string result = (m_root / "result").string();
    const std::string shots = ORV_SCREENSHOT_DIR;
    struct Case {
        const char* name;
        fs::path target;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"locked", m_root / "locked/Board.ovp",
         " The folder \"" + (m_root / "locked").string() + "\" may not be written by this user."},
        {"gone", m_root / "gone/Board.ovp",
         " The folder \"" + (m_root / "gone").string() + "\" does not exist."},
        {"full", m_root / "full/Board.ovp", " The disk is full."},
    };

    std::ofstream script(m_root / "run.sh");
    script << "set -u\n"
           << testing::ProgramEnvironmentLines(m_root) << "export HOME='" << (m_root / "home").string()
           << "'\n"
           << "mkdir -p '" << shots
           << "'\n"
           // The full disk: root fills a small tmpfs the ordinary user may write.
           << "mount -t tmpfs -o size=64k,mode=0777 orv-full '" << (m_root / "full").string()
           << "' || echo 'no full disk' >> '" << result << "'\n"
           << "dd if=/dev/zero of='" << (m_root / "full/filler").string() << "' bs=4096 2>/dev/null\n";
    for (const Case& c : cases) {
        const std::string name = c.name;
        script << "rm -f '" << log
               << "'\n"
               // Started by the ordinary user, in a network namespace of its own.
               << "unshare -n sh -c 'ip link set lo up 2>/dev/null; exec setpriv --reuid=" << kOrdinaryUser
               << " --regid=" << kOrdinaryUser << " --clear-groups \"$0\" -NoSA' '" << ORV_PROGRAM_PATH
               << "' > '" << (m_root / (name + ".out")).string() << "' 2>&1 &\nprogram=$!\n"
               << close << " Orvilant 120 $program find || echo '" << name << ": no window' >> '" << result
               << "'\n"
               << input << " wait-line '" << log << "' 'Start to create connection' 120 || echo '" << name
               << ": not started' >> '" << result << "'\n"
               << input << " key $program 60 Control_L Shift_L s\n"
               << input << " wait-title $program 60 'Save Orvilant Project' || echo '" << name
               << ": no dialog' >> '" << result
               << "'\n"
               // Once the dialog has the keyboard (its file name field): the proposed name replaced by
               // the path typed.
               << input << " key-dialog $program 60 Control_L a\n"
               << input << " type '" << c.target.string() << "'\n"
               << input << " press Return\n"
               << input << " wait-title $program 60 '" << TfrmProjectView::kSaveFailedCaption << "' && echo '"
               << name << ": box' >> '" << result << "'\n"
               << input << " titles $program > '" << (m_root / (name + ".titles")).string() << "'\n"
               << input << " shot '" << (m_root / (name + ".ppm")).string() << "'\n"
               << input << " press Return\n"
               << close << " Orvilant 30 $program\n"
               << "timeout 60 tail -s 0.01 --pid=$program -f /dev/null || kill -9 $program\n"
               << "wait $program\necho '" << name << ": exit='$? >> '" << result << "'\n"
               << "cp '" << log << "' '" << (m_root / (name + ".log")).string() << "'\n"
               << "ls -A '" << c.target.parent_path().string() << "' > '"
               << (m_root / (name + ".left")).string() << "' 2>&1\n";
    }
    script.close();
    // The mount lives in a namespace of the run's own, and goes with it.
    const std::string command = std::string("timeout 600 unshare -m bash '") + ORV_X_SERVER_RUNNER +
                                "' bash '" + (m_root / "run.sh").string() + "' >/dev/null 2>&1";
    std::system(command.c_str());
    const std::string said = ReadFile(result);
    std::cout << said;
    EXPECT_EQ(said.find("no full disk"), std::string::npos) << said;
    for (const Case& c : cases) {
        const std::string name = c.name;
        SCOPED_TRACE(name);
        const std::string logged = ReadFile(m_root / (name + ".log"));
        const std::string context =
            said + "--- output\n" + ReadFile(m_root / (name + ".out")) + "--- log\n" + logged;
        EXPECT_NE(said.find(name + ": box"), std::string::npos) << context;
        EXPECT_NE(said.find(name + ": exit=0"), std::string::npos) << context;
        EXPECT_EQ(said.find(name + ": no"), std::string::npos) << context;
        // One box, the dialog gone.
        const std::string titles = ReadFile(m_root / (name + ".titles"));
        EXPECT_EQ(Occurrences(titles, std::string(TfrmProjectView::kSaveFailedCaption) + "\n"), 1U) << titles;
        EXPECT_EQ(Occurrences(titles, "Save Orvilant Project"), 0U) << titles;
        // Its words: the file the user gave and why it could not be made.
        const std::string box = std::string("Message box \"") + TfrmProjectView::kSaveFailedCaption + "\": ";
        const std::string failure =
            name == "full" ? "Error#331: Error writing to file: " : "Error#330: Error creating file: ";
        EXPECT_EQ(Occurrences(logged, box), 1U) << context;
        EXPECT_EQ(Occurrences(logged, box + failure + c.target.string() + "." + c.reason + "\n"), 1U)
            << context;
        // Nothing left behind; the folder that was gone is not made.
        const std::string left = ReadFile(m_root / (name + ".left"));
        if (name == "gone") {
            EXPECT_FALSE(fs::exists(c.target.parent_path()));
        } else {
            EXPECT_EQ(left, name == "full" ? "filler\n" : "") << left;
        }
        std::cout << "screenshot: " << (m_root / (name + ".ppm")).string() << "\n";
        fs::create_directories(shots);
        fs::copy_file(m_root / (name + ".ppm"),
                      fs::path(shots) / ("program-save-as-refused-" + name + ".ppm"),
                      fs::copy_options::overwrite_existing);
    }
}

} // namespace
} // namespace orv
