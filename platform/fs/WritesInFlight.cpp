/*
 * Keeps, in the user's data folder, one record per partial file. Each record is named the way the
 * writers' files are, so the writer's process id can be read back from its name. A record holds
 * the partial file's absolute path and a newline. Listing returns the records whose writer on this
 * host has ended, each with its path. When no data folder is known, nothing is recorded or listed.
 */
#include "platform/fs/WritesInFlight.h"

#include "platform/fs/AppPaths.h"
#include "platform/fs/FileIo.h"
#include "platform/fs/WriterProcess.h"

#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace orv {

namespace {

// A record holds one file's path: anything longer is not one of ours.
constexpr uint64_t kMaxRecordBytes = 65536;

std::string RecordsFolder() {
    const std::string data = GetUserDataFolder();
    return data.empty() ? std::string() : data + "/writes in flight";
}

} // namespace

std::string WritesInFlight::Record(const std::string& partial) {
    const std::string records = RecordsFolder();
    if (records.empty()) {
        return {};
    }
    std::error_code ec;
    std::filesystem::create_directories(records, ec);
    // An empty prefix makes the name start with the host tag, which matches the empty prefix
    // ListEnded passes to WriterProcess::Of.
    std::string path = WriterProcess::UniqueName(records, "");
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        return {};
    }
    const std::string text = AbsolutePath(partial) + "\n";
    const bool written = WriteAllAt(fd, text, 0);
    ::close(fd);
    // A record that was not fully written is removed rather than left naming a wrong path, and the
    // answer is empty.
    if (!written) {
        ::unlink(path.c_str());
        return {};
    }
    return path;
}

std::vector<WritesInFlight::Ended> WritesInFlight::ListEnded() {
    const std::string records = RecordsFolder();
    std::vector<Ended> ended;
    if (records.empty()) {
        return ended;
    }
    std::error_code ec;
    std::filesystem::directory_iterator it(records, ec);
    for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        const pid_t writer = WriterProcess::Of(it->path().filename().string(), "");
        // Names that Of does not parse (another host, foreign files) are skipped, and so are
        // records of this process and of any process still running.
        if (writer != 0 && writer != ::getpid() && !WriterProcess::IsRunning(writer)) {
            ended.push_back({it->path().string(), writer, {}});
        }
    }
    for (Ended& record : ended) {
        // Read once the listing is done. When the read gives nothing the partial stays empty, and
        // only the first line is kept.
        const std::string text = ReadWholeFile(record.record, kMaxRecordBytes).value_or(std::string());
        record.partial = text.substr(0, text.find('\n'));
    }
    return ended;
}

void WritesInFlight::Forget(const Ended& ended) {
    ::unlink(ended.record.c_str());
}

} // namespace orv
