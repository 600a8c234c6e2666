// The real program, started the way a user starts it, on an X server of its own (Xvfb) and in a
// network namespace of its own, so that nothing it does can leave loopback. It must reach its
// event loop and end with exit code 0 when its window is closed; a second start then succeeds. A
// copy started beside it without $XDG_RUNTIME_DIR is refused; closed early on a busy machine, it
// still ends every time.

#include "app/CMainFrame.h"
#include "tests/app/support/ProgramStart.h"
#include "tests/platform/support/RunsAsked.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

using orv::testing::ReadFile;

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (const std::string refused = orv::testing::ProgramStartRefused(); !refused.empty()) {
            GTEST_SKIP() << refused;
        }
        m_root = fs::temp_directory_path() / ("orv-program-" + std::to_string(::getpid()));
        fs::remove_all(m_root);
        orv::testing::PrepareProgramRoot(
            m_root, {"data", "config/QZV Technologies/Orvilant", "run", "tmp", "repository"});
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(m_root, ec);
    }

    std::string EnvironmentLines() const { return orv::testing::ProgramEnvironmentLines(m_root); }
    std::string StartLine() const { return orv::testing::ProgramStartLine(m_root / "program.out"); }

    // Starts the program with "-NoSA", waits for its window, closes it and answers its exit code.
    // With `second`, a second copy is started while the first runs; its box is closed and its exit
    // code written as "second=".
    int StartAndClose(bool second = false) {
        const fs::path script = m_root / "run.sh";
        std::ofstream(script) << "set -u\n" << EnvironmentLines() << StartLine();
        if (second) {
            std::ofstream(script, std::ios::app)
                << "'" << ORV_WINDOW_CLOSE_PATH << "' Orvilant 30 $program find\n"
                << "cp '" << (m_root / "data/QZV Technologies/Orvilant/log.txt").string() << "' '"
                << (m_root / "log-before.txt").string()
                << "'\n"
                // Same home and data folder, but started from a shell without the run-time folder.
                << "env -u XDG_RUNTIME_DIR unshare -n sh -c 'exec \"$0\" -NoSA' '" << ORV_PROGRAM_PATH
                << "' > '" << (m_root / "second.out").string() << "' 2>&1 &\n"
                << "copy=$!\n"
                << "'" << ORV_WINDOW_CLOSE_PATH << "' - 30 $copy\n"
                << "wait $copy\n"
                << "echo \"second=$?\" > '" << (m_root / "second").string() << "'\n"
                << "cp '" << (m_root / "data/QZV Technologies/Orvilant/log.txt").string() << "' '"
                << (m_root / "log-after.txt").string() << "'\n";
        }
        // Should the program refuse the close with a warning box (as it does while a scan runs), the
        // script, like a user, closes that box and closes the window again. A program still running a minute
        // after a close it took hangs in its shutdown: its threads' stacks are kept for the failure
        // message before it is killed.
        const std::string result = (m_root / "result").string();
        std::ofstream(script, std::ios::app)
            << "sent=1\n"
            << "for attempt in 1 2 3 4 5 6 7 8 9 10 11 12; do\n"
            << "  '" << ORV_WINDOW_CLOSE_PATH << "' Orvilant 30 $program || break\n"
            << "  sent=0\n"
            << "  timeout 5 tail -s 0.01 --pid=$program -f /dev/null && break\n"
            << "  '" << ORV_WINDOW_CLOSE_PATH << "' Warning 5 $program\n"
            << "done\n"
            << "echo \"sender=$sent after $attempt attempts at $(date +%s)\" > '" << result << "'\n"
            << "if ! timeout 60 tail -s 0.01 --pid=$program -f /dev/null; then\n"
            << "  echo \"still running at $(date +%s)\" >> '" << result << "'\n"
            << "  gdb -batch -p $program -ex 'thread apply all bt' > '" << (m_root / "stacks").string()
            << "' 2>&1\n"
            << "  kill -9 $program\n"
            << "fi\n"
            << "wait $program\n"
            << "echo \"exit=$?\" >> '" << result << "'\n";
        fs::remove(m_root / "result");
        fs::remove(m_root / "stacks");
        const std::string command = std::string("timeout 240 bash '") + ORV_X_SERVER_RUNNER + "' sh '" +
                                    script.string() + "' >/dev/null 2>&1";
        const auto started = std::chrono::steady_clock::now();
        std::system(command.c_str());
        const std::string said = ReadFile(m_root / "result");
        const std::string context = said + "the run took " +
                                    std::to_string(std::chrono::duration_cast<std::chrono::seconds>(
                                                       std::chrono::steady_clock::now() - started)
                                                       .count()) +
                                    " s\n--- program output\n" + ReadFile(m_root / "program.out") +
                                    "--- stacks\n" + ReadFile(m_root / "stacks");
        std::cout << said;
        EXPECT_NE(said.find("sender=0"), std::string::npos) << context;
        EXPECT_EQ(said.find("still running"), std::string::npos) << context;
        const size_t at = said.find("exit=");
        return at == std::string::npos ? -1 : std::atoi(said.c_str() + at + 5);
    }

    fs::path m_root;
};

// Eight threads that keep every core busy while they live.
class BusyMachine {
public:
    BusyMachine() {
        for (int i = 0; i < 8; ++i) {
            m_threads.emplace_back([this] {
                uint64_t spin = 0;
                while (!m_stop.load(std::memory_order_relaxed)) {
                    spin = spin * 6364136223846793005ULL + 1442695040888963407ULL;
                }
                m_sink.fetch_add(spin, std::memory_order_relaxed);
            });
        }
    }
    ~BusyMachine() {
        m_stop = true;
        for (std::thread& thread : m_threads) {
            thread.join();
        }
    }
    BusyMachine(const BusyMachine&) = delete;
    BusyMachine& operator=(const BusyMachine&) = delete;

private:
    std::atomic<bool> m_stop{false};
    std::atomic<uint64_t> m_sink{0};
    std::vector<std::thread> m_threads;
};

TEST_F(ProgramTest, ReachesItsEventLoopEndsWithZeroWhenClosedAndStartsAgain) {
    EXPECT_EQ(StartAndClose(true), 0);
    // The second copy showed its box and ended with 1; the first ran on, its log not rotated.
    EXPECT_EQ(ReadFile(m_root / "second"), "second=1\n");
    const std::string before = ReadFile(m_root / "log-before.txt");
    ASSERT_FALSE(before.empty());
    EXPECT_EQ(ReadFile(m_root / "log-after.txt").substr(0, before.size()), before);
    EXPECT_FALSE(fs::exists(m_root / "data/QZV Technologies/Orvilant/log_old.txt"));
    const std::string log = ReadFile(m_root / "data/QZV Technologies/Orvilant/log.txt");
    EXPECT_NE(log.find("--- Orvilant version:  5.1.2.0"), std::string::npos) << log;
    for (const char* line :
         {"MB total of paging file", "MB free of paging file", "MB total of virtual memory",
          "MB free of virtual memory", "MB free of extended memory"}) {
        EXPECT_NE(log.find(line), std::string::npos) << line;
    }
    // The lock was let go: the next start runs and ends in the same way.
    EXPECT_EQ(StartAndClose(), 0);
    EXPECT_NE(ReadFile(m_root / "data/QZV Technologies/Orvilant/log_old.txt").find("Orvilant version"),
              std::string::npos);
}

// On a loaded machine the window is closed between 0 and 500 ms after it appears, early in the
// start-up while its sounds and devices are still being set up: the close is taken, the process is
// gone within 5 s, and the next start (which the lock would refuse if anything were left) works,
// every time. How long each process took to end after its close is printed. Five runs, 100 ms apart;
// ORV_EARLY_CLOSE_RUNS=20 closes at every 25 ms of the half second, as the hand-run demonstration does.
TEST_F(ProgramTest, ClosedWithinHalfASecondOfItsWindowAppearingOnABusyMachineItEndsEveryTime) {
    const int runs = orv::test::RunsAsked("ORV_EARLY_CLOSE_RUNS", 5);
    const fs::path script = m_root / "runs.sh";
    const std::string result = (m_root / "result").string();
    const std::string times = (m_root / "times").string();
    std::ofstream(script)
        << "set -u\n"
        << EnvironmentLines() << "for run in $(seq 1 " << runs << "); do\n"
        << StartLine() << "  if ! '" << ORV_WINDOW_CLOSE_PATH << "' Orvilant 60 $program find; then\n"
        << "    echo \"run $run: no window\" >> '" << result << "'\n"
        << "    kill -9 $program; wait $program; continue\n"
        << "  fi\n"
        // Spread over 0 to 500 ms after the window showed: 0, 25, ... 475 ms in twenty runs.
        << "  delay=$(( (run * 500 / " << runs << ") % 500 ))\n"
        << "  sleep \"$(printf '0.%03d' $delay)\"\n"
        << "  closed=$(date +%s%N)\n"
        << "  '" << ORV_WINDOW_CLOSE_PATH << "' Orvilant 5 $program\n"
        << "  if timeout 5 tail -s 0.01 --pid=$program -f /dev/null; then\n"
        << "    wait $program\n"
        << "    echo \"run $run: exit=$?\" >> '" << result << "'\n"
        << "    echo \"closed $delay ms after the window showed, ended $(( ($(date +%s%N) - "
           "closed) / 1000000 )) ms after the close\" >> '"
        << times << "'\n"
        << "  else\n"
        << "    echo \"run $run: still running\" >> '" << result << "'\n"
        << "    kill -9 $program; wait $program\n"
        << "  fi\n"
        << "done\n";
    fs::remove(result);
    {
        const BusyMachine busy;
        const std::string command = std::string("timeout 540 bash '") + ORV_X_SERVER_RUNNER + "' sh '" +
                                    script.string() + "' >/dev/null 2>&1";
        std::system(command.c_str());
    }
    std::cout << ReadFile(times);
    const std::string said = ReadFile(result);
    std::string expected;
    for (int run = 1; run <= runs; ++run) {
        expected += "run " + std::to_string(run) + ": exit=0\n";
    }
    EXPECT_EQ(said, expected) << ReadFile(m_root / "program.out");
}

// The settings file the build places beside the program, where it reads it: an analyser that stops
// answering and an unplugged scanner board are noticed in a stock install.
TEST(ShippedSettings, BesideTheProgramBothDetectionsAreOn) {
    const fs::path path = fs::path(ORV_PROGRAM_PATH).parent_path() / orv::CMainFrame::kIniFileName;
    ASSERT_TRUE(fs::exists(path));
    const orv::MainFrameIniSettings ini = orv::CMainFrame::ReadIniSettings(path.string());
    EXPECT_TRUE(ini.analyzerDetection);
    EXPECT_TRUE(ini.scannerDetection);
    EXPECT_EQ(ini.serverAddress, "");
    EXPECT_EQ(ini.serverPort, 80);
}

} // namespace
