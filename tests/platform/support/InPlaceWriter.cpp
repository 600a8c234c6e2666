/*
 * Runs a save in place in a forked child and halts it part-way, then lets tests inspect what the
 * halt left behind. WriteInPlaceUntil sets the halt step, byte count and signal in file-level
 * globals, inside the child only. It then installs an InPlaceSteps hook that reads those globals
 * and runs an AtomicFileWriter open, write and commit. The parent waits for the child and answers
 * its pid only when the chosen signal stopped or ended it. The remaining helpers stat, read and
 * list what the halted save left: partial and kept files, journals in SaveJournal::Folder(), and
 * the save mark attribute.
 */
#include "tests/platform/support/InPlaceWriter.h"

#include "platform/fs/AppPaths.h"
#include "platform/fs/AtomicFileWriter.h"
#include "platform/fs/FileIo.h"
#include "platform/fs/SaveJournal.h"
#include "tests/platform/support/ChildProcess.h"
#include "tests/platform/support/SecondUser.h"

#include <csignal>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace orv::test {

namespace {

// The hook lambda captures nothing, so the halt point reaches it through these three globals.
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
            SaveJournal::SetStateFolderOverride(records + "/state");
        }
        // Exit code 3 is a normal exit, so the parent's signal check fails and the caller gets -1.
        if (user && !BecomeUser(*user, kSharedGroup)) {
            ::_exit(3);
        }
        g_haltStep = step;
        g_haltAfter = after;
        g_haltSignal = signal;
        InPlaceSteps::SetHook([](KeptCopy::Step at, uint64_t done) {
            if (at == g_haltStep && done >= g_haltAfter) {
                // Moving the step away means later calls at the same step no longer match, so a
                // child resumed after SIGSTOP runs the save to its end.
                g_haltStep = KeptCopy::Step::kKeeping; // once
                ::raise(g_haltSignal);
            }
        });
        AtomicFileWriter writer;
        // If the hook never fired, the child exits 0 or 1 here, and the parent reports -1.
        const bool saved = writer.Open(path) && writer.Write(bytes.data(), bytes.size()) && writer.Commit();
        ::_exit(saved ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, WUNTRACED);
    const bool halted =
        signal == SIGSTOP ? WIFSTOPPED(status) : WIFSIGNALED(status) && WTERMSIG(status) == signal;
    // A stopped child is still alive under this pid, so the caller can resume or kill it; a killed
    // one is already reaped.
    return halted ? child : -1;
}

struct stat StatOf(const std::string& path) {
    // Zero-initialised, so a path lstat cannot reach answers all zeros; lstat describes a symlink
    // itself, not its target.
    struct stat info {};
    ::lstat(path.c_str(), &info);
    return info;
}

std::string ReadBytes(const std::string& path) {
    // 64 << 20 is 67108864 bytes; a failed read falls back to the placeholder text.
    return ReadWholeFile(path, uint64_t{64} << 20U).value_or("<unreadable>");
}

std::vector<std::string> LeftoversIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        // rfind(prefix, 0) == 0 is a starts-with test on the file name.
        if (name.rfind(AtomicFileWriter::kTempPrefix, 0) == 0 || name.rfind(".orv-kept-", 0) == 0) {
            names.push_back(name);
        }
    }
    return names;
}

namespace {

std::vector<std::string> Journals() {
    std::vector<std::string> paths;
    const std::string folder = SaveJournal::Folder();
    std::error_code ec;
    // The error_code form turns a missing or unreadable journal folder into an empty list instead
    // of an exception.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // ".journal" has 8 characters; requiring more excludes a file named only ".journal".
        if (name.size() > 8 && name.compare(name.size() - 8, 8, ".journal") == 0) {
            paths.push_back(it->path().string());
        }
    }
    return paths;
}

} // namespace

std::string JournalIn() {
    const std::vector<std::string> paths = Journals();
    // With several journals, which one comes first depends on directory iteration order.
    return paths.empty() ? std::string() : paths.front();
}

size_t JournalCount() {
    return Journals().size();
}

bool HasSaveMark(const std::string& path) {
    // With size 0, getxattr only asks for the value's length and fails with -1 when the attribute
    // is absent.
    return ::getxattr(path.c_str(), SaveJournal::kMarkName, nullptr, 0) >= 0;
}

} // namespace orv::test
