/*
 * Stamps each message with the wall-clock time and the steady-clock interval since the previous
 * line. The line is then written to the log file, handed to the sink and echoed to the console,
 * all under one lock. The last kRecentLines texts stay in a ring for FindLastLineSince. OpenFile
 * and size-based rotation share RotateLocked. The mutex is recursive because OpenFile holds it
 * while it calls CloseFile and AddMessage, which take it again.
 */
#include "platform/log/InformationLog.h"

#include "platform/CLocale.h"
#include "platform/fs/AppPaths.h"
#include "platform/fs/FileIo.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace orv {

void AddInformationMessage(uint8_t kind, std::string_view text) {
    InformationLog& log = InformationLog::Instance();
    // The closing flag is atomic and read without the lock, so a line that gets past it just
    // before SetClosing is still written.
    if (log.IsClosing()) {
        return;
    }
    log.AddMessage(kind, text);
}

InformationLog& InformationLog::Instance() {
    static InformationLog* const log = new InformationLog();
    return *log;
}

InformationLog::InformationLog() = default;

InformationLog::~InformationLog() {
    CloseFile();
}

std::string InformationLog::FormatLine(const std::tm& local, int64_t intervalMs, std::string_view text) {
    const std::string body(text);
    // Example: 1500 ms prints "xxxxxx(ms)" and 42 ms prints "042(ms)".
    if (intervalMs > 999) {
        return FormatC("%04d-%02d-%02d  %02d:%02d:%02d  %s(ms) --- %s", local.tm_year + 1900,
                       local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, "xxxxxx",
                       body.c_str());
    }
    return FormatC("%04d-%02d-%02d  %02d:%02d:%02d  %03d(ms) --- %s", local.tm_year + 1900, local.tm_mon + 1,
                   local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(intervalMs),
                   body.c_str());
}

void InformationLog::AddMessage(uint8_t kind, std::string_view text) {
    std::lock_guard lock(m_mutex);
    // The interval comes from the steady clock, so a change of the wall clock never shows as a
    // jump in it; the date and time come from the wall clock.
    const auto now = m_steady ? m_steady() : std::chrono::steady_clock::now();
    const int64_t interval = std::chrono::duration_cast<std::chrono::milliseconds>(now - m_previous).count();
    m_previous = now;
    std::string line;
    if (!text.empty()) {
        const std::time_t seconds =
            std::chrono::system_clock::to_time_t(m_wall ? m_wall() : std::chrono::system_clock::now());
        std::tm local{};
        localtime_r(&seconds, &local);
        // m_previous starts at the steady clock's epoch, which would make the first interval huge;
        // the first line after OpenFile or RestartInterval is forced to 0 instead.
        line = FormatLine(local, m_firstLine ? 0 : interval, text);
        m_firstLine = false;
    }
    WriteLineLocked(kind, line);
    // The ring is sized on first use. Each text, empty ones too, goes to slot m_lineCount %
    // kRecentLines: the 301st line (count 300) lands in slot 44.
    if (m_recent.size() < kRecentLines) {
        m_recent.resize(kRecentLines);
    }
    m_recent[m_lineCount % kRecentLines].assign(text);
    ++m_lineCount;
}

uint64_t InformationLog::GetLineCount() const {
    std::lock_guard lock(m_mutex);
    return m_lineCount;
}

std::optional<std::string> InformationLog::FindLastLineSince(uint64_t mark, std::string_view prefix) const {
    std::lock_guard lock(m_mutex);
    const uint64_t oldest = m_lineCount > kRecentLines ? m_lineCount - kRecentLines : 0;
    for (uint64_t line = m_lineCount; line > std::max(mark, oldest); --line) {
        const std::string& text = m_recent[(line - 1) % kRecentLines];
        // An empty prefix matches, so it answers the newest line after the mark.
        if (text.compare(0, prefix.size(), prefix) == 0) {
            return text;
        }
    }
    return std::nullopt;
}

void InformationLog::WriteLineLocked(uint8_t kind, const std::string& line) {
    if (m_sink) {
        m_sink(kind, line);
    }
    const std::string withEnd = line + "\n";
    // Rotation needs an open file with something in it. A line longer than the rotation size is
    // therefore still written whole into a fresh file, and the next line rotates again.
    if (m_fd >= 0 && m_fileBytes > 0 && m_fileBytes + withEnd.size() > m_rotationBytes) {
        RotateLocked();
    }
    if (m_fd >= 0) {
        // One write per line: a reader of the file never sees half a line.
        size_t done = 0;
        while (done < withEnd.size()) {
            const ssize_t written = ::write(m_fd, withEnd.data() + done, withEnd.size() - done);
            if (written < 0 && errno == EINTR) {
                continue;
            }
            // Any other error, or a write of zero bytes, drops the rest of the line; m_fileBytes
            // counts only the bytes written.
            if (written <= 0) {
                break;
            }
            done += static_cast<size_t>(written);
        }
        m_fileBytes += done;
    }
    if (m_consoleEcho) {
        // The echo happens even with no file open, and stdout is flushed for each line.
        std::fwrite(withEnd.data(), 1, withEnd.size(), stdout);
        std::fflush(stdout);
    }
}

bool InformationLog::OpenFile(const std::string& folder) {
    std::lock_guard lock(m_mutex);
    CloseFile();
    const std::filesystem::path base(folder);
    const std::string logPath = (base / "log.txt").string();
    const std::string oldPath = (base / "log_old.txt").string();
    AddMessage(0, "Saving log to location: " + logPath);
    std::error_code ec;
    std::filesystem::create_directories(base, ec);
    // A log past the file-size limit loses lines, not the program.
    IgnoreFileSizeLimitSignal();
    m_filePath = logPath;
    m_oldPath = oldPath;
    // Each run's open moves the previous run's log.txt aside as log_old.txt.
    const bool opened = RotateLocked();
    if (!opened) {
        // errno here is the one from the failed open, which RotateLocked restores after clearing
        // the path.
        AddMessage(0, FormatC("Could not open log file. Error code: %d", errno));
    }
    // The file's first line shows 000, whatever was logged before it was opened.
    m_firstLine = true;
    return opened;
}

bool InformationLog::RotateLocked() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    ::unlink(m_oldPath.c_str());
    ::rename(m_filePath.c_str(), m_oldPath.c_str());
    // O_TRUNC empties a log.txt the rename could not move; O_APPEND keeps every write at the
    // file's end.
    m_fd = ::open(m_filePath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
    m_fileBytes = 0;
    if (m_fd < 0) {
        const int error = errno;
        // With the path cleared GetFilePath answers empty, and with m_fd at -1 WriteLineLocked no
        // longer rotates or writes to a file.
        m_filePath.clear();
        errno = error;
        return false;
    }
    return true;
}

void InformationLog::SetRotationBytes(uint64_t bytes) {
    std::lock_guard lock(m_mutex);
    m_rotationBytes = bytes;
}

bool InformationLog::OpenFileInUserDataFolder() {
    return OpenFile(GetUserDataFolder());
}

void InformationLog::CloseFile() {
    std::lock_guard lock(m_mutex);
    if (m_fd >= 0) {
        ::fsync(m_fd);
        ::close(m_fd);
        m_fd = -1;
    }
    m_filePath.clear();
}

std::string InformationLog::GetFilePath() const {
    std::lock_guard lock(m_mutex);
    return m_filePath;
}

InformationLog::Sink InformationLog::SetSink(Sink sink) {
    std::lock_guard lock(m_mutex);
    // The swap leaves the previous sink in the argument, which is returned.
    std::swap(m_sink, sink);
    return sink;
}

void InformationLog::SetConsoleEcho(bool on) {
    std::lock_guard lock(m_mutex);
    m_consoleEcho = on;
}

void InformationLog::SetClosing(bool closing) {
    // Atomic and set without the lock, so any thread can set it while another holds the lock in
    // AddMessage.
    m_closing.store(closing);
}

bool InformationLog::IsClosing() const {
    return m_closing.load();
}

void InformationLog::RestartInterval() {
    std::lock_guard lock(m_mutex);
    m_firstLine = true;
}

void InformationLog::SetClocks(SteadyClock steady, WallClock wall) {
    std::lock_guard lock(m_mutex);
    m_steady = std::move(steady);
    m_wall = std::move(wall);
}

} // namespace orv
