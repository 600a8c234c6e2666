#pragma once

#include <cstdint>
#include <string>

namespace orv {

// Settles what unfinished saves left: the partial files of writers that ended, the kept copies of writes
// in place that were cut short (KeptCopy) and the marks that name them. The writer (AtomicFileWriter)
// runs it at every Open, a project's opening before it reads the file, and the program at its start.
//
// A kept copy is trusted only as the journal of a writer who could have written its file: a regular
// file with one name, in a folder that holds a name of the file, made by the user who sweeps, by the
// file's owner, by root, or by a user whom the file's mode and group let write it (a member of its
// group: known from the user database, or from the group its maker gave the copy outside a folder that
// hands its own group down), and writable by no one the file does not let write. Any other file of that
// name is never put back, never made a plain file and never removed; the user is told once that it lies
// there. A mark (KeptCopy) is followed only to a copy in a folder that holds a name of the file; any
// other mark is ignored, and removed where the user may.
//
// Everything is done through descriptors: the copy's folder is opened once and the copy, the file, the
// plain file and any partial file are reached relative to it, never through a link of their name,
// without blocking on a FIFO or a device and only once each is known to be a regular file; what is
// created is created anew (O_EXCL). A header is read no further than its fixed fields and name until its
// sizes fit its copy; the file and the copy are then read piece by piece, at most what the file holds,
// in bounded memory.
//
// A trusted copy whose writer ended is settled by what its file now is:
//   - torn (KeptCopy::State::kTorn): the old bytes are put back over the file in place, through
//     whichever name of it is left (inode, other names, mode and owner stay), and the copy removed,
//     saying so; a file made read-only since is not written, by root either, and its old bytes go to a
//     plain file beside it instead. A user who may not write the file leaves the copy and the mark for
//     one who may; that user's opening reads the old bytes from the copy (OpenForReading);
//   - its old or its new bytes whole: the copy is removed without a word;
//   - changed since: the file stays, the old bytes become a plain file beside it ("<name> (before an
//     unfinished save).ovp") that opens as the file's old content, and the user is told once;
//   - no name of the file left in the copy's folder (a copy of this user's or root's): the same plain
//     file.
// A plain file holding the old bytes already is used again, so a sweep killed in any of its steps
// leaves at most one, whatever the number of later starts. A copy that cannot be removed once its bytes
// are back is not put back again: the file then is its old bytes.
//
// Where the file system keeps no extended attributes there is no mark: the kept copy is then found in
// its own folder (by a sweep of that folder) and through the writing user's records (WritesInFlight),
// that is by the writing user's next start or open, not through a name of the file in another folder.
class UnfinishedSaves {
public:
    // Settles what ended writers left in the folder.
    static void SettleFolder(const std::string& folder);
    // Before a file is written: the folders of this user's ended writes, the folder a write of `path`
    // would use (its link's target's folder), and the kept copy the file's mark names.
    static void SettleBeside(const std::string& path);
    // At the program's start: the folders of this user's ended writes.
    static void SettleEndedWrites();

    // A file opened for reading as its last whole save.
    struct Reading {
        int fd = -1;          // the caller's to close; -1 when nothing could be opened (errno kept)
        uint64_t offset = 0;  // where the file's bytes begin in it
        uint64_t size = 0;    // how many there are
        std::string keptCopy; // the kept copy read in place of a torn file this user may not put back
    };
    // Settles as SettleBeside does, then opens the file under its read lock (FileLock): while a save in
    // place holds the file the opening waits (up to FileLock::kWait; then nothing is opened, errno
    // EWOULDBLOCK) and never reads a save half done. A torn file this user may not put back is read from
    // its trusted kept copy instead.
    static Reading OpenForReading(const std::string& path);

    // The steps of a sweep, for tests that act (or end the sweeping process) at each of them.
    enum class Step {
        kCopyOpened,     // a kept copy and its folder are open, nothing else done yet
        kPlainNamed,     // the old bytes have their plain file; the copy is not yet removed
        kPuttingBack,    // the old bytes are being copied over the file (done = the old size: before its cut)
        kWaitingForSave, // an opening waits while a save in place holds the file
    };
    using StepHook = void (*)(Step step, uint64_t done);
    static void SetStepHook(StepHook hook);
};

} // namespace orv
