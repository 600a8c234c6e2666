/*
 * Tests the information log. Each line carries a millisecond interval since the one before. A
 * search finds the newest line since a mark among the recent lines. The file output moves log.txt
 * to log_old.txt at each open and when a size is passed. The tests also cover an open that fails,
 * the console echo and whole lines from many threads. ManualClockLog swaps in a steady clock moved
 * by hand, a wall clock fixed at the epoch, and a sink that records each line with its kind, so
 * every interval can be checked exactly.
 */
#include "platform/log/InformationLog.h"

#include "platform/CLocale.h"
#include "platform/fs/AppPaths.h"
#include "tests/platform/support/PlatTestFolder.h"

#include <gtest/gtest.h>
#include <map>
#include <regex>
#include <sstream>
#include <thread>

namespace orv {
namespace {

using std::chrono::milliseconds;
using test::PlatTestFolder;

// Splits text at newlines; a trailing newline adds no empty last entry, since getline then fails
// at the end of input.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// Group 1 is the interval, three digits or xxxxxx; group 2 is the text after " --- ".
const std::regex kStamped(R"(\d{4}-\d{2}-\d{2}  \d{2}:\d{2}:\d{2}  (\d{3}|xxxxxx)\(ms\) --- (.*))");

// A log with a clock the test moves by hand.
class ManualClockLog {
public:
    ManualClockLog() {
        // The wall clock never moves, so only Advance changes the intervals.
        m_log.SetClocks([this] { return m_now; }, [] { return std::chrono::system_clock::time_point{}; });
        m_log.SetSink([this](uint8_t kind, const std::string& line) { m_lines.emplace_back(kind, line); });
    }
    void Advance(milliseconds step) { m_now += step; }
    InformationLog& Log() { return m_log; }
    const std::vector<std::pair<uint8_t, std::string>>& Lines() const { return m_lines; }

private:
    std::chrono::steady_clock::time_point m_now{std::chrono::hours(1)};
    InformationLog m_log;
    std::vector<std::pair<uint8_t, std::string>> m_lines;
};

TEST(InformationLog, LineFormat) {
    std::tm local{};
    local.tm_year = 2024 - 1900;
    local.tm_mon = 2;
    local.tm_mday = 7;
    local.tm_hour = 9;
    local.tm_min = 5;
    local.tm_sec = 3;
    // tm_mon 2 is March and tm_year counts from 1900; 42 ms is padded to 042.
    EXPECT_EQ(InformationLog::FormatLine(local, 42, "text"), "2024-03-07  09:05:03  042(ms) --- text");
    // A percent sign in the text comes out as itself.
    EXPECT_EQ(InformationLog::FormatLine(local, 999, "100%"), "2024-03-07  09:05:03  999(ms) --- 100%");
    // 1000 ms or more shows as xxxxxx instead of a number.
    EXPECT_EQ(InformationLog::FormatLine(local, 1000, "late"), "2024-03-07  09:05:03  xxxxxx(ms) --- late");
}

// A box finds the newest line of its worker's run: only lines after its mark, among the recent ones.
TEST(InformationLog, TheNewestLineSinceAMarkIsFound) {
    ManualClockLog clock;
    InformationLog& log = clock.Log();
    log.AddMessage(1, "Analyzer: before the run.");
    // The mark is the number of lines so far; only lines added after it are searched.
    const uint64_t mark = log.GetLineCount();
    EXPECT_EQ(log.FindLastLineSince(mark, "Analyzer: "), std::nullopt);
    log.AddMessage(1, "Analyzer: first.");
    log.AddMessage(1, "Analyzer: second.");
    log.AddMessage(0, "Other: third.");
    // The newest match wins; a later line with another prefix does not hide it.
    EXPECT_EQ(log.FindLastLineSince(mark, "Analyzer: "), "Analyzer: second.");
    EXPECT_EQ(log.FindLastLineSince(mark, "Other: "), "Other: third.");
    // Past the recent lines it is forgotten, however early the mark.
    for (size_t i = 0; i < InformationLog::kRecentLines; ++i) {
        log.AddMessage(1, "Other: filler.");
    }
    // kRecentLines filler lines push every Analyzer line out of the recent window, so even mark 0
    // finds none.
    EXPECT_EQ(log.FindLastLineSince(0, "Analyzer: "), std::nullopt);
    log.AddMessage(1, "Analyzer: late.");
    EXPECT_EQ(log.FindLastLineSince(0, "Analyzer: "), "Analyzer: late.");
}

TEST(InformationLog, IntervalsBetweenLines) {
    ManualClockLog clock;
    InformationLog& log = clock.Log();
    log.AddMessage(1, "first");
    // 999 ms is the largest interval still printed as a number.
    clock.Advance(milliseconds(999));
    log.AddMessage(0, "second");
    clock.Advance(milliseconds(1500));
    log.AddMessage(0, "third");
    clock.Advance(milliseconds(700));
    // 700 ms pass before this line and are never shown; the next line counts only the 5 ms after
    // it, giving 005 rather than 705.
    log.AddMessage(0, ""); // restarts the interval without a stamp
    clock.Advance(milliseconds(5));
    log.AddMessage(0, "fourth");
    // Unlike the empty line, RestartInterval makes the next line show 000 although 50 ms pass.
    log.RestartInterval();
    clock.Advance(milliseconds(50));
    log.AddMessage(0, "after clearing");

    std::vector<std::string> intervals;
    for (const auto& [kind, line] : clock.Lines()) {
        std::smatch match;
        if (line.empty()) {
            intervals.emplace_back("empty");
        } else if (std::regex_match(line, match, kStamped)) {
            intervals.push_back(match[1].str() + " " + match[2].str());
        } else {
            ADD_FAILURE() << "not a log line: " << line;
        }
    }
    EXPECT_EQ(intervals, (std::vector<std::string>{"000 first", "999 second", "xxxxxx third", "empty",
                                                   "005 fourth", "000 after clearing"}));
    // The sink gets the kind passed to AddMessage unchanged.
    EXPECT_EQ(clock.Lines()[0].first, 1);
}

TEST(InformationLog, TheFirstLineAfterOpeningTheFileShowsZero) {
    PlatTestFolder folder;
    ManualClockLog clock;
    InformationLog& log = clock.Log();
    log.AddMessage(0, "before the file");
    clock.Advance(milliseconds(300));
    ASSERT_TRUE(log.OpenFile(folder.File("data")));
    clock.Advance(milliseconds(40));
    log.AddMessage(0, "first in the file");
    clock.Advance(milliseconds(25));
    log.AddMessage(0, "second");
    std::vector<std::string> stamps;
    for (const auto& [kind, line] : clock.Lines()) {
        std::smatch match;
        ASSERT_TRUE(std::regex_match(line, match, kStamped)) << line;
        stamps.push_back(match[1].str());
    }
    // Four lines reach the sink: the one before the file, the location line the open emits, and
    // the two after it.
    ASSERT_EQ(stamps.size(), 4U);
    // 40 ms passed after the open, yet the first line in the file shows 000.
    EXPECT_EQ(stamps[2], "000");
    EXPECT_EQ(stamps[3], "025");
    const std::vector<std::string> inFile = Lines(PlatTestFolder::ReadText(folder.File("data/log.txt")));
    ASSERT_EQ(inFile.size(), 2U);
    EXPECT_TRUE(inFile[0].find("  000(ms) --- first in the file") != std::string::npos) << inFile[0];
}

TEST(InformationLog, RunsRotateLogIntoLogOld) {
    PlatTestFolder folder;
    const std::string data = folder.File("QZV Technologies/Orvilant");
    // Each run opens a new log, and the open moves the previous log.txt to log_old.txt. After
    // three runs only runs two and three are left.
    for (const char* run : {"run one", "run two", "run three"}) {
        InformationLog log;
        std::vector<std::string> seen;
        log.SetSink([&seen](uint8_t, const std::string& line) { seen.push_back(line); });
        ASSERT_TRUE(log.OpenFile(data));
        EXPECT_EQ(log.GetFilePath(), data + "/log.txt");
        log.AddMessage(0, run);
        // The sink sees the location line first, then the run's own line.
        ASSERT_EQ(seen.size(), 2U);
        EXPECT_TRUE(seen[0].ends_with(" --- Saving log to location: " + data + "/log.txt")) << seen[0];
    }
    const std::vector<std::string> current = Lines(PlatTestFolder::ReadText(data + "/log.txt"));
    const std::vector<std::string> old = Lines(PlatTestFolder::ReadText(data + "/log_old.txt"));
    ASSERT_EQ(current.size(), 1U) << "the location line is not in the file";
    ASSERT_EQ(old.size(), 1U);
    EXPECT_TRUE(current[0].ends_with(" --- run three"));
    EXPECT_TRUE(old[0].ends_with(" --- run two"));
}

// A run that writes past the rotation size goes on in a new "log.txt" with the earlier lines in
// "log_old.txt": no line is lost or split across the two, neither file outgrows the size, and the
// oldest lines go once the size has been passed twice.
TEST(InformationLog, ALongRunRotatesItsLogBySize) {
    PlatTestFolder folder;
    InformationLog log;
    // With both clocks fixed, every line has the same stamp and, with three-digit numbers, the
    // same length as the sample.
    log.SetClocks([] { return std::chrono::steady_clock::time_point{}; },
                  [] { return std::chrono::system_clock::time_point{}; });
    ASSERT_TRUE(log.OpenFile(folder.Path()));
    const std::string stamped = InformationLog::FormatLine(std::tm{}, 0, "line 000") + "\n";
    // Room for exactly ten lines a file.
    log.SetRotationBytes(10 * stamped.size());
    for (int i = 0; i < 25; ++i) {
        log.AddMessage(0, FormatC("line %03d", i));
    }
    const std::vector<std::string> current = Lines(PlatTestFolder::ReadText(folder.File("log.txt")));
    const std::vector<std::string> old = Lines(PlatTestFolder::ReadText(folder.File("log_old.txt")));
    ASSERT_EQ(old.size(), 10U);
    ASSERT_EQ(current.size(), 5U);
    EXPECT_TRUE(old.front().ends_with(" --- line 010")) << old.front();
    EXPECT_TRUE(old.back().ends_with(" --- line 019")) << old.back();
    EXPECT_TRUE(current.front().ends_with(" --- line 020")) << current.front();
    EXPECT_TRUE(current.back().ends_with(" --- line 024")) << current.back();
    // The log still writes where it said it would.
    EXPECT_EQ(log.GetFilePath(), folder.File("log.txt"));
}

TEST(InformationLog, AFileThatCannotBeMadeIsReportedAndTheLogGoesOn) {
    PlatTestFolder folder;
    PlatTestFolder::WriteText(folder.File("file"), "x");
    InformationLog log;
    std::vector<std::string> seen;
    log.SetSink([&seen](uint8_t, const std::string& line) { seen.push_back(line); });
    // The log's folder is a plain file, so the open fails with error 20 (ENOTDIR on Linux).
    EXPECT_FALSE(log.OpenFile(folder.File("file")));
    log.AddMessage(0, "still shown");
    // The open's two lines and then the message reach the sink: the log goes on without a file.
    ASSERT_EQ(seen.size(), 3U);
    EXPECT_TRUE(seen[1].ends_with(" --- Could not open log file. Error code: 20")) << seen[1];
    EXPECT_TRUE(seen[2].ends_with(" --- still shown"));
    EXPECT_EQ(log.GetFilePath(), "");
}

TEST(InformationLog, ConsoleEchoWritesEveryLineToStandardOutput) {
    InformationLog log;
    log.SetConsoleEcho(true);
    testing::internal::CaptureStdout();
    log.AddMessage(0, "echoed");
    log.AddMessage(0, "");
    const std::string out = testing::internal::GetCapturedStdout();
    // The empty message echoes as a bare newline. Since "." matches no newline, the output must be
    // exactly one echoed line followed by one empty line.
    EXPECT_TRUE(std::regex_match(out, std::regex(R"(.* --- echoed\n\n)"))) << out;
}

TEST(InformationLog, LinesFromManyThreadsAreWholeAndNothingIsWrittenOnceClosing) {
    PlatTestFolder folder;
    InformationLog& log = InformationLog::Instance();
    // The shared instance is set to not closing first, so the lines below are written.
    log.SetClosing(false);
    SetUserDataFolderOverride(folder.Path());
    ASSERT_TRUE(log.OpenFileInUserDataFolder());
    // Changing the folder after the open does not move the log; every line is read back from the
    // first folder.
    SetUserDataFolderOverride(folder.File("gone"));
    constexpr int kThreads = 8;
    constexpr int kLines = 300;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < kLines; ++i) {
                // Each line holds its thread, its index and i % 50 hash marks, so a line cut short
                // or merged with another fails the body match or the mark count.
                AddInformationMessage(static_cast<uint8_t>(t % 2),
                                      "thread " + std::to_string(t) + " line " + std::to_string(i) + " " +
                                          std::string(static_cast<size_t>(i % 50), '#'));
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    log.SetClosing(true);
    // Added while closing, this line must not reach the file: the count below is exactly kThreads
    // * kLines, 2400.
    AddInformationMessage(0, "while closing");
    log.SetClosing(false);
    log.CloseFile();

    const std::vector<std::string> lines = Lines(PlatTestFolder::ReadText(folder.File("log.txt")));
    ASSERT_EQ(lines.size(), static_cast<size_t>(kThreads * kLines));
    std::map<int, int> nextLine;
    const std::regex body(R"(thread (\d+) line (\d+) (#*))");
    for (const std::string& line : lines) {
        std::smatch stamped;
        ASSERT_TRUE(std::regex_match(line, stamped, kStamped)) << line;
        const std::string text = stamped[2].str();
        std::smatch parts;
        ASSERT_TRUE(std::regex_match(text, parts, body)) << line;
        const int thread = ParseInt32C(parts[1].str()).value_or(-1);
        const int index = ParseInt32C(parts[2].str()).value_or(-1);
        // nextLine starts each thread at 0, so each thread's indexes must run 0, 1, 2, … in file
        // order, while lines of different threads may interleave.
        EXPECT_EQ(index, nextLine[thread]++) << "lines of one thread keep their order";
        EXPECT_EQ(parts[3].length(), index % 50);
    }
}

} // namespace
} // namespace orv
