#include "platform/fs/WritesInFlight.h"

#include "platform/fs/AppPaths.h"
#include "platform/fs/AtomicFileWriter.h"
#include "platform/fs/FileIo.h"
#include "platform/fs/WriterProcess.h"

#include <fcntl.h>
#include <filesystem>
#include <unistd.h>
#include <utility>
#include <vector>

namespace orv {

namespace {

// A record holds one folder's path: anything longer is not one of ours.
constexpr uint64_t kMaxRecordBytes = 65536;

std::string RecordsFolder() {
    const std::string data = GetUserDataFolder();
    return data.empty() ? std::string() : data + "/writes in flight";
}

} // namespace

std::string WritesInFlight::Record(const std::string& folder) {
    const std::string records = RecordsFolder();
    if (records.empty()) {
        return {};
    }
    std::error_code ec;
    std::filesystem::create_directories(records, ec);
    std::string path = WriterProcess::UniqueName(records, "");
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        return {};
    }
    const std::string text = AbsolutePath(folder) + "\n";
    const bool written = WriteAllAt(fd, text, 0);
    ::close(fd);
    if (!written) {
        ::unlink(path.c_str());
        return {};
    }
    return path;
}

void WritesInFlight::SweepEnded() {
    const std::string records = RecordsFolder();
    if (records.empty()) {
        return;
    }
    std::error_code ec;
    std::filesystem::directory_iterator it(records, ec);
    std::vector<std::pair<std::string, pid_t>> ended;
    for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        const pid_t writer = WriterProcess::Of(it->path().filename().string(), "");
        if (writer != 0 && writer != ::getpid() && !WriterProcess::IsRunning(writer)) {
            ended.emplace_back(it->path().string(), writer);
        }
    }
    for (const auto& [record, writer] : ended) {
        std::string folder = ReadWholeFile(record, kMaxRecordBytes).value_or(std::string());
        folder = folder.substr(0, folder.find('\n'));
        if (!folder.empty()) {
            AtomicFileWriter::RemoveStaleTempFiles(folder);
        }
        // Kept until nothing of that write is left there (a kept copy that is still pending).
        const std::string ours = WriterProcess::HostTag() + "-" + std::to_string(writer) + "-";
        bool left = false;
        std::error_code listed;
        std::filesystem::directory_iterator entry(folder.empty() ? std::string(".") : folder, listed);
        for (; !folder.empty() && !listed && entry != std::filesystem::directory_iterator();
             entry.increment(listed)) {
            const std::string name = entry->path().filename().string();
            left = left || name.rfind(AtomicFileWriter::kTempPrefix + ours, 0) == 0 ||
                   name.rfind(AtomicFileWriter::kKeptPrefix + ours, 0) == 0;
        }
        if (!left) {
            ::unlink(record.c_str());
        }
    }
}

} // namespace orv
