#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace orv {

// Writes a file so that readers only ever see the old copy or the new one whole. The bytes go to a
// temporary file of its own in the target's folder (created exclusively, so two writers of one path
// never share it), which is flushed to disk and renamed over the target by Commit. Whatever ends
// without Commit (a failure, an exception, destruction) removes the temporary file and leaves the
// target as it was. Of two writers on one path, the later Commit wins whole.
//
// A symbolic link is followed: the file it names is replaced (in that file's folder) and the link
// stays. The replacement keeps the old file's mode, group and, where allowed, owner.
//
// A file the user made read-only stays as it is: Open refuses it (errno EACCES). Its mode bits
// decide, for root as for every other user: root (a program run through sudo) writes only a file
// whose owner may write it, as the owner would.
//
// A file with more than one hard link is not replaced (that would split it from its other names,
// which would keep the old content): Commit writes the new bytes into the file itself, as a rollback
// journal does. It first takes the file's lock (FileLock: a lock on the file itself, which every name of
// it and every process shares; a second writer in place waits a moment for it, then is refused: "The
// file is being saved elsewhere."), then keeps the old bytes in a kept copy beside the file (KeptCopy:
// its header, how it is made whole before the file is touched, and how a copy left by a process that
// died in the middle is settled by what the file now is), writes and flushes the file, removes the kept
// copy and lets the lock go. A failed write puts the old bytes back at once.
//
// A write past the file-size limit fails (EFBIG, as a full disk does) instead of killing the
// program: every Open makes sure SIGXFSZ is ignored.
//
// Temporary and kept names go on with the host's name and the writing process's id (WriterProcess), so
// that the leftovers of a process killed in mid-write are recognised: they are swept (a partial file
// removed, a kept copy settled) when their folder is next written by a writer of a later process on the
// same host, when a project in it is opened, and wherever they lie at every writer's Open and project
// opening of a later process of the same user (each write keeps a small record in the user's data
// folder while it goes on: WritesInFlight). A folder shared by two machines keeps the other machine's
// partial files: their process ids mean nothing here.
class AtomicFileWriter {
public:
    static constexpr const char* kTempPrefix = ".orv-partial-";
    static constexpr const char* kKeptPrefix = ".orv-kept-";

    // Why Open refused, for the user's message.
    enum class Refusal {
        kNone,
        kReadOnlyFile, // the file's mode makes it read-only
        kNotThisUsers, // the file's mode lets others write it, not this user
        kReadOnlyDisk, // the file system is mounted read-only
        kBeingSaved,   // another writer is writing the file in place (errno EWOULDBLOCK)
        kOther,        // the folder, a loop of links, ...: errno tells
    };

    AtomicFileWriter() = default;
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    // Creates the temporary file beside the file `path` names; false (errno kept, the reason in
    // GetRefusal) when it cannot be made or the file may not be written. With createFolders, missing
    // parent folders are made first.
    bool Open(const std::string& path, bool createFolders = false);
    // Appends the bytes; false when they could not all be written (the writer is then discarded).
    bool Write(const void* data, size_t count);
    // Flushes to disk, renames over the target and flushes the target's folder; false when any step
    // failed (before the rename the target is then unchanged and the temporary file gone; a failed
    // flush of the folder leaves the new file in place, but not known to be on disk). The writer is
    // closed either way. A hard-linked target is written in place as the class comment says.
    bool Commit();
    // Drops the temporary file; the target stays as it was.
    void Discard();

    bool IsOpen() const { return m_file >= 0; }
    const std::string& GetTempPath() const { return m_tempPath; }
    Refusal GetRefusal() const { return m_refusal; }
    // Whether Commit writes into the target itself (it has other names).
    bool IsInPlace() const { return m_inPlace; }

    // A sentence to put after the program's "cannot create" message, empty when there is nothing
    // more to say than the message does. Starts with a space.
    static std::string DescribeRefusal(Refusal refusal);
    // Why the last Open failed, in the sentence every "cannot create" message of the program ends
    // with: the refusal's own for a file that may not be written, else the creation's
    // (DescribeCreationError: the folder, the disk, the name). Starts with a space; empty after an
    // Open that succeeded.
    std::string DescribeOpenFailure() const;

    // Removes, from the folder, the temporary files of this host's processes that no longer run, and
    // settles their kept copies (as the class comment says).
    static void RemoveStaleTempFiles(const std::string& folder);
    // The same for the folder a write of `path` would use (its link's target's folder), for the kept
    // copy the file's mark names wherever it lies, and for the folders of this user's ended writes.
    static void RemoveStaleTempFilesBeside(const std::string& path);
    // Sweeps the folders this user's writes of processes that no longer run were writing in (a Save As
    // into another folder killed in its write): run at the program's start.
    static void SweepWritesOfEndedProcesses();
    // The descriptor of the open temporary file (read and write), -1 when closed. Bytes put there
    // by other means (a mapping) are committed like written ones.
    int GetDescriptor() const { return m_file; }

    // The host part of this process's temporary names: the host name with every character but
    // letters, digits, '.' and '_' made '_'.
    static const std::string& HostTag();

    // The steps of a write in place, for tests that end the writing process at each of them. The
    // hook is called on the writing thread with the bytes done so far in that step.
    enum class InPlaceStep {
        kKeeping, // the old bytes are being copied into the kept copy (still a partial file)
        kKept,    // the kept copy is whole and named, the file not yet touched
        kWriting, // the new bytes are being copied over the file
        kWritten, // the file holds the new bytes, flushed; the kept copy is still there
    };
    using InPlaceHook = void (*)(InPlaceStep step, uint64_t done);
    static void SetInPlaceHook(InPlaceHook hook);

private:
    friend class KeptCopy;

    // Whether this user may change the file, by its mode bits (errno set when not). A file made
    // read-only is the user's word that it must not change, whatever the folder allows; root would pass
    // every access check, so it is judged as the file's owner is (the owner's write bit).
    static Refusal JudgeWrite(const std::string& target, const struct stat& info);
    // Removes the partial files of this host's ended writers from the folder; answers its kept copies
    // of this host's writers, with their process ids.
    static std::vector<std::pair<std::string, pid_t>> RemoveStalePartialFiles(const std::string& folder);
    static void NotifyInPlaceStep(InPlaceStep step, uint64_t done);

    bool CommitInPlace();
    void DropRecord();

    int m_file = -1;
    std::string m_path;
    std::string m_tempPath;
    std::string m_record; // this write's record among the user's writes in flight
    Refusal m_refusal = Refusal::kNone;
    // What the last failed Open could not make, and why (errno).
    std::string m_failedPath;
    int m_openError = 0;
    bool m_inPlace = false;
};

} // namespace orv
