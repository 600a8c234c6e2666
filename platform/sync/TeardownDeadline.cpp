/*
 * Bounds the process's teardown with a watch thread that calls an ender when Finish has not come
 * within the bound. Each deadline starts its thread in the constructor and joins it in the
 * destructor; SetStage changes what the report says was awaited. The process-wide deadline lives
 * in g_processDeadline, is made once by StartForProcess and never freed, and its ender logs the
 * report and ends the process with the code held in g_processExitCode.
 */
#include "platform/sync/TeardownDeadline.h"

#include "platform/log/InformationLog.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

namespace orv {

namespace {

std::atomic<TeardownDeadline*> g_processDeadline{nullptr};
std::atomic<int> g_processExitCode{0};

// The report goes into the program's log: the open file, or else the file the log had when the
// deadline started (the teardown closes the log before the last stages).
void LogReport(const std::string& report, const std::string& logPath) {
    InformationLog& log = InformationLog::Instance();
    // While the log is open it takes the line itself; once it is closed, the line is formatted as
    // the log would and appended to the path saved at start, and is dropped if that file cannot be
    // opened (no O_CREAT).
    if (!log.GetFilePath().empty() || logPath.empty()) {
        log.AddMessage(0, report);
        return;
    }
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const std::string line = InformationLog::FormatLine(local, 0, report) + "\n";
    const int fd = ::open(logPath.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd >= 0) {
        (void)!::write(fd, line.data(), line.size());
        ::close(fd);
    }
}

} // namespace

TeardownDeadline::TeardownDeadline(Clock::Duration bound, std::string stage, Ender ender)
    : m_ender(std::move(ender)), m_stage(std::move(stage)) {
    // Started in the body, after the ender and stage are set; the thread uses `this`, so the
    // destructor joins it before any member goes.
    m_watch = std::thread([this, bound] { Watch(bound); });
}

TeardownDeadline::~TeardownDeadline() {
    Finish();
    if (m_watch.joinable()) {
        m_watch.join();
    }
}

void TeardownDeadline::SetStage(std::string stage) {
    const std::lock_guard guard(m_stageLock);
    m_stage = std::move(stage);
}

void TeardownDeadline::Finish() {
    m_finished.Set();
}

void TeardownDeadline::Watch(Clock::Duration bound) {
    if (ClockWaitFor(m_finished, bound)) {
        return;
    }
    std::string stage;
    {
        const std::lock_guard guard(m_stageLock);
        stage = m_stage;
    }
    // Set before the ender runs, since the process's ender never returns.
    m_expired = true;
    // A bound of 5 s reads as "5000 ms" in the report.
    const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(bound).count();
    m_ender("The program did not end within " + std::to_string(milliseconds) + " ms; it was waiting for " +
            stage + ".");
}

void TeardownDeadline::StartForProcess(Clock::Duration bound) {
    if (g_processDeadline.load() != nullptr) {
        return;
    }
    // Never freed: it watches until the process is gone, global destructors included.
    auto* made =
        new TeardownDeadline(bound, "the program's windows and threads",
                             [logPath = InformationLog::Instance().GetFilePath()](const std::string& report) {
                                 LogReport(report, logPath);
                                 std::fprintf(stderr, "%s\n", report.c_str());
                                 std::fflush(nullptr);
                                 // No destructor runs past here: one of them is what did not end.
                                 ::_exit(g_processExitCode.load());
                             });
    TeardownDeadline* expected = nullptr;
    // Two first calls may both build a deadline; only one is stored, and the other is finished and
    // deleted without its ender running.
    if (!g_processDeadline.compare_exchange_strong(expected, made)) {
        made->Finish();
        delete made;
    }
}

void TeardownDeadline::SetProcessStage(std::string stage) {
    if (TeardownDeadline* deadline = g_processDeadline.load()) {
        deadline->SetStage(std::move(stage));
    }
}

void TeardownDeadline::SetProcessExitCode(int exitCode) {
    g_processExitCode = exitCode;
}

} // namespace orv
