#include "tests/platform/support/InPlaceWriter.h"

#include "platform/fs/AppPaths.h"
#include "platform/fs/AtomicFileWriter.h"
#include "platform/fs/FileIo.h"
#include "tests/platform/support/ChildProcess.h"
#include "tests/platform/support/SecondUser.h"

#include <csignal>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace orv::test {

namespace {

KeptCopy::Step g_haltStep = KeptCopy::Step::kWriting;
uint64_t g_haltAfter = 0;
int g_haltSignal = SIGKILL;

} // namespace

pid_t WriteInPlaceUntil(const std::string& path, const std::string& bytes, KeptCopy::Step step,
                        uint64_t after, int signal, const std::string& records, std::optional<uid_t> user) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (!records.empty()) {
            SetUserDataFolderOverride(records);
        }
        if (user && !BecomeUser(*user, kSharedGroup)) {
            ::_exit(3);
        }
        g_haltStep = step;
        g_haltAfter = after;
        g_haltSignal = signal;
        InPlaceSteps::SetHook([](KeptCopy::Step at, uint64_t done) {
            if (at == g_haltStep && done >= g_haltAfter) {
                g_haltStep = KeptCopy::Step::kKeeping; // once
                ::raise(g_haltSignal);
            }
        });
        AtomicFileWriter writer;
        const bool saved = writer.Open(path) && writer.Write(bytes.data(), bytes.size()) && writer.Commit();
        ::_exit(saved ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, WUNTRACED);
    const bool halted =
        signal == SIGSTOP ? WIFSTOPPED(status) : WIFSIGNALED(status) && WTERMSIG(status) == signal;
    return halted ? child : -1;
}

struct stat StatOf(const std::string& path) {
    struct stat info {};
    ::lstat(path.c_str(), &info);
    return info;
}

std::string ReadBytes(const std::string& path) {
    return ReadWholeFile(path, uint64_t{64} << 20U).value_or("<unreadable>");
}

std::vector<std::string> LeftoversIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(AtomicFileWriter::kTempPrefix, 0) == 0 ||
            name.rfind(AtomicFileWriter::kKeptPrefix, 0) == 0) {
            names.push_back(name);
        }
    }
    return names;
}

std::string KeptCopyIn(const std::string& folder) {
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().filename().string().rfind(AtomicFileWriter::kKeptPrefix, 0) == 0) {
            return entry.path().string();
        }
    }
    return {};
}

bool HasKeptMark(const std::string& path) {
    return ::getxattr(path.c_str(), "user.orv.kept", nullptr, 0) >= 0;
}

} // namespace orv::test
