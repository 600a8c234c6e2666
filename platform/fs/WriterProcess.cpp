/*
 * Names what a write leaves behind after this host and this process, and later tells from such a
 * name whether its writer still runs. A name joins a prefix, the sanitized host tag, the process
 * id and a process-wide counter, and is created with O_EXCL. Of reads the process id back only
 * from names made on this host. IsRunning and StartTimeOf read /proc/<pid>/stat and treat a
 * process that ended but is not yet reaped as gone. BootId is read once per process, and so is the
 * host tag.
 */
#include "platform/fs/WriterProcess.h"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace orv {

namespace {

// Shared by every thread; fetch_add hands each call its own number, so names from one process do
// not repeat until the counter wraps.
std::atomic<uint64_t> g_nameSequence{0};

// A small file of /proc or /sys, whole; empty when it cannot be read.
std::string ReadSystemFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return {};
    }
    std::string text;
    char buffer[1024];
    // Reads to end of file, retrying on EINTR and stopping on any other error. The size check
    // comes before the append, so the text can run at most one buffer, 1024 bytes, past 65536.
    for (ssize_t got = 0; (got = ::read(fd, buffer, sizeof buffer)) != 0;) {
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0 || text.size() > 65536) {
            break;
        }
        text.append(buffer, static_cast<size_t>(got));
    }
    ::close(fd);
    return text;
}

} // namespace

const std::string& WriterProcess::HostTag() {
    static const std::string tag = [] {
        char name[256] = {};
        // Passing sizeof name - 1 keeps the last byte zero, so a truncated host name still ends in
        // a NUL.
        if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') {
            return std::string("localhost");
        }
        std::string text(name);
        // Example: the host "my-box.lan" gives "my_box.lan", so the '-' that Of expects right
        // after the tag never comes from the host name.
        for (char& c : text) {
            const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                              c == '.' || c == '_';
            if (!kept) {
                c = '_';
            }
        }
        return text;
    }();
    return tag;
}

std::string WriterProcess::UniqueName(const char* prefix) {
    return prefix + HostTag() + "-" + std::to_string(::getpid()) + "-" +
           std::to_string(g_nameSequence.fetch_add(1));
}

std::string WriterProcess::UniqueName(const std::string& folder, const char* prefix) {
    return folder + "/" + UniqueName(prefix);
}

int WriterProcess::CreateUnique(const std::string& folder, const char* prefix, std::string* path) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        *path = UniqueName(folder, prefix);
        // O_EXCL never opens a name that already exists. On EEXIST the next sequence number is
        // tried, up to 100 times; any other error returns -1 at once with errno kept.
        const int fd = ::open(path->c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    return -1;
}

pid_t WriterProcess::Of(std::string_view name, std::string_view prefix) {
    if (name.substr(0, prefix.size()) != prefix) {
        return 0;
    }
    name.remove_prefix(prefix.size());
    const std::string& host = HostTag();
    // Example with host tag "h": ".orv-partial-h-1234-7" gives 1234, while
    // ".orv-partial-h2-1234-7" fails because the tag must be followed by '-' at once.
    if (name.size() <= host.size() || name.substr(0, host.size()) != host || name[host.size()] != '-') {
        return 0;
    }
    name.remove_prefix(host.size() + 1);
    pid_t pid = 0;
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
    // The digits must be followed by the '-' before the sequence number, so a name that ends after
    // its id is refused. A negative or zero id is refused too, since 0 means none.
    if (error != std::errc() || end == name.data() || end == name.data() + name.size() || *end != '-' ||
        pid <= 0) {
        return 0;
    }
    return pid;
}

namespace {

// The fields of the process's /proc status line after its name (which may hold blanks and parentheses:
// they are counted from the last ')'), from the state on; empty when it cannot be read.
std::string StatusFields(pid_t pid) {
    const std::string stat = ReadSystemFile("/proc/" + std::to_string(pid) + "/stat");
    // An unreadable file gives an empty text, so no ')' is found and the fields come back empty.
    const size_t close = stat.rfind(')');
    return close == std::string::npos ? std::string() : stat.substr(close + 1);
}

// A process that died and was not yet reaped holds nothing of its own any more.
bool IsDead(const std::string& fields) {
    const size_t state = fields.find_first_not_of(' ');
    // The first field after the name is the one-letter state; 'Z' and 'X' both mean the process
    // has ended.
    return state != std::string::npos && (fields[state] == 'Z' || fields[state] == 'X');
}

} // namespace

bool WriterProcess::IsRunning(pid_t pid) {
    // EPERM: it runs, under another user.
    if (::kill(pid, 0) != 0 && errno == ESRCH) {
        return false;
    }
    // kill still succeeds on a zombie, so the state in /proc decides. Empty fields, from a /proc
    // that cannot be read, count as running.
    return !IsDead(StatusFields(pid));
}

const std::string& WriterProcess::BootId() {
    static const std::string id = [] {
        std::string text = ReadSystemFile("/proc/sys/kernel/random/boot_id");
        // Keeps the first line, then cuts or NUL-pads it to kBootIdBytes; an unreadable file gives
        // kBootIdBytes NULs.
        text = text.substr(0, text.find('\n'));
        text.resize(kBootIdBytes, '\0');
        return text;
    }();
    return id;
}

uint64_t WriterProcess::StartTimeOf(pid_t pid) {
    // The state is the third field, the start time the twenty-second.
    const std::string stat = StatusFields(pid);
    if (stat.empty() || IsDead(stat)) {
        return 0;
    }
    size_t at = 0;
    // Counting starts at 3 because the fields begin at the state. Each pass skips blanks to a
    // field's start, then moves to the blank after it.
    for (int field = 3; field <= 22; ++field) {
        at = stat.find_first_not_of(' ', at);
        if (at == std::string::npos) {
            return 0;
        }
        if (field == 22) {
            uint64_t ticks = 0;
            const auto [end, error] = std::from_chars(stat.data() + at, stat.data() + stat.size(), ticks);
            // A start time that does not parse answers 0, the same as a process that does not run.
            return error == std::errc() ? ticks : 0;
        }
        at = stat.find(' ', at);
        if (at == std::string::npos) {
            return 0;
        }
    }
    return 0;
}

} // namespace orv
