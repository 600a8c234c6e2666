#pragma once

#include "platform/fs/InPlaceSteps.h"
#include "platform/fs/WriterProcess.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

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
// file is being saved elsewhere." when a live save marks the file, "The file is locked by another
// program." for any other holder), then keeps the old bytes in the writing user's own journal
// (SaveJournal: never beside the file) and marks the file, writes and flushes the file, removes the
// journal and the mark and lets the lock go. A failed write puts the old bytes back at once; a journal
// left by a process that died in the middle is settled by this user's next start or opening of the file.
// The new bytes of such a write wait in the journal's folder: where that folder cannot be made or has no
// room, the write in place is refused at Open, before the file is touched.
//
// A write past the file-size limit fails (EFBIG, as a full disk does) instead of killing the
// program: every Open makes sure SIGXFSZ is ignored.
//
// The temporary file of a replacement goes on with the host's name and the writing process's id
// (WriterProcess), and is recorded in the user's records (WritesInFlight) while it exists: this user's
// next start, save or opening removes it by that record if the writer was killed, and no other file
// beside the target is ever removed. A folder shared by two machines keeps the other machine's partial
// files: their process ids mean nothing here.
class AtomicFileWriter {
public:
    static constexpr const char* kTempPrefix = WriterProcess::kPartialPrefix;

    // Why Open refused, for the user's message.
    enum class Refusal {
        kNone,
        kReadOnlyFile,  // the file's mode makes it read-only
        kNotThisUsers,  // the file's mode lets others write it, not this user
        kReadOnlyDisk,  // the file system is mounted read-only
        kBeingSaved,    // another writer is writing the file in place (errno EWOULDBLOCK)
        kLockedByOther, // another program holds the file's lock (errno ETXTBSY)
        kNoJournal,     // a write in place whose old bytes cannot be kept in the user's own folder
        kOther,         // the folder, a loop of links, ...: errno tells
    };

    AtomicFileWriter();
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

    // The descriptor of the open temporary file (read and write), -1 when closed. Bytes put there
    // by other means (a mapping) are committed like written ones.
    int GetDescriptor() const;

    // The host part of this process's temporary names: the host name with every character but
    // letters, digits, '.' and '_' made '_'.
    static const std::string& HostTag();

    // The steps of a write in place, for tests that end the writing process at each of them.
    using InPlaceStep = InPlaceSteps::Step;
    using InPlaceHook = InPlaceSteps::Hook;
    static void SetInPlaceHook(InPlaceHook hook) { InPlaceSteps::SetHook(hook); }

private:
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
    // The digests of the new bytes of a write in place, taken as they are written (KeptCopy); none once
    // bytes may have come by other means.
    struct NewBytes;
    mutable std::unique_ptr<NewBytes> m_newBytes;
};

} // namespace orv
