#pragma once

#include "platform/fs/KeptCopy.h"

#include <cstdint>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace orv {

// The journal of a write in place (AtomicFileWriter, for a file with more than one hard link): the old
// bytes of the file, kept in the writing user's own state folder ($XDG_STATE_HOME, by default
// ~/.local/state, then "QZV Technologies/Orvilant/save journals", mode 0700, made by the program and
// used only while it is this user's own folder and not a link) before a byte of the file is written.
// Nothing is written beside the file, so nothing another user or a received folder puts beside it is
// ever taken for a journal: the journal's name (the file's device and inode, and a random identifier)
// and its header (KeptCopy::Header) are this user's own record of the write.
//
// While the write goes on, the file carries a mark (the extended attribute "user.orv.saving", which only
// a user who may write the file can set): the writer's user id, process and boot, and the size and
// digest of the file's old and new content. Another program opening the file waits, a bounded time,
// while that writer lives; once it is gone, a file that holds neither content whole is not read (its
// writer's next start puts it back), and a file that holds one of them whole (a received file, or a write
// that ended between its last two steps) is read and the mark taken off where this user may. A file
// system without user extended attributes keeps no mark: other users' openings read the file as it is.
//
// Only the writing user's program settles the user's journals: at its start, and before it opens or
// saves a file a journal names by device and inode. A journal whose writer is gone is settled by what its
// file is (KeptCopy::Compare): torn, the old bytes go back over the file through the name opened; the old
// or the new content whole, the journal is removed; changed since (or made read-only), the old bytes
// become a plain file "<name> (before an unfinished save).ovp" beside it, or in this user's own state
// folder where this user may not write beside it. Locks of other programs on the file are not asked.
//
// The partial files of ordinary saves are recorded in the user's records (WritesInFlight) and removed
// from those records only, once their writer is gone; no folder is ever listed but the user's own.
class SaveJournal {
public:
    SaveJournal() = default;
    ~SaveJournal();
    SaveJournal(const SaveJournal&) = delete;
    SaveJournal& operator=(const SaveJournal&) = delete;

    // The user's journal folder, made and checked; empty (errno kept) when it cannot be made, is not a
    // folder of this user's own, or is a link.
    static std::string Folder();
    // Where that folder is, made or not (for what is told); empty when no state folder is known.
    static std::string FolderPath();
    // The state folder ($XDG_STATE_HOME) the journals are kept under, for tests; empty: the user's own.
    static void SetStateFolderOverride(std::string folder);

    // Keeps the old bytes of the file (`target`, open for reading and writing and locked, `info` its
    // status, `path` its name) in a new journal, whole and on disk, then marks the file. The new bytes
    // are in `newBytes`; `taken` holds their digests when they were taken as they came (else they are
    // read). False (errno kept, nothing left) on failure.
    bool Keep(int target, const struct stat& info, const std::string& path, int newBytes,
              KeptCopy::NewBytes* taken);
    // The old bytes: the journal's descriptor and where they begin in it.
    int OldBytes() const { return m_fd; }
    uint64_t OldBytesAt() const { return m_oldBytesAt; }
    // The file is whole again (the new bytes, or the old ones put back): its mark is taken off and the
    // journal removed. Without a call the journal stays, for this user's next start or opening.
    void Finish(int target);

    // At the program's start: every journal of this user whose writer is gone, and the partial files of
    // this user's ended saves.
    static void SettleAll();
    // Before a file is opened or saved: the journals that name it by device and inode.
    static void SettleFile(const std::string& path);

    // A file opened for reading as its last whole save.
    struct Reading {
        int fd = -1; // the caller's to close; -1 when nothing could be opened (errno kept)
        uint64_t size = 0;
        // The user whose save of the file did not finish, when the file is not read for that.
        std::string unfinishedBy;
    };
    // Settles as SettleFile does, then opens the file under its read lock (FileLock) unless another
    // program's save of it is alive (it waits for that, FileLock::kWait at most; then errno EWOULDBLOCK)
    // or did not finish.
    static Reading OpenForReading(const std::string& path);

    static constexpr const char* kMarkName = "user.orv.saving";
    // Whether the file open as `fd` is marked by a save that is still alive.
    static bool IsBeingSaved(int fd);

    // The steps of settling and of an opening, for tests that act at each of them.
    enum class Step {
        kPuttingBack,    // the old bytes are being copied over the file (done = the old size: before its cut)
        kWaitingForSave, // an opening waits while another program's save holds the file
    };
    using StepHook = void (*)(Step step, uint64_t done);
    static void SetStepHook(StepHook hook);

private:
    int m_fd = -1;
    uint64_t m_oldBytesAt = 0;
    std::string m_path;
    std::string m_mark;
};

} // namespace orv
