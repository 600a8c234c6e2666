#pragma once

#include <cstdint>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>

namespace orv {

// The copy of a file's old bytes that a write in place (AtomicFileWriter, for a file with more than
// one hard link) makes before it writes the new bytes into the file itself, as a rollback journal
// does. The old bytes are copied beside the file, behind a header that names the file (its name in the
// folder and its inode), the writing process, and what the write is going to leave (the new size and a
// digest of each block of the new bytes); that copy is written under a partial name, flushed, and only
// then given its kept name (AtomicFileWriter::kKeptPrefix), the folder flushed and the file marked with
// the copy's path (an extended attribute, seen through every name of the file by every user who may
// read it), so that a kept copy is always whole. The write holds the file's lock (FileLock) all along;
// once the file is written and flushed, the kept copy is removed and the mark taken off. A failed write
// puts the old bytes back at once. A process that dies in the middle leaves the kept copy, which the
// sweep settles by what the file now is:
//   - torn between the old bytes and the new ones (a state that write could have left): the old bytes
//     are put back over the file in place (inode, other names, mode and owner stay) and the copy
//     removed, saying so in the information window; a file made read-only since is not written, by root
//     either, and the old bytes go to a plain file beside it instead;
//   - the old or the new bytes whole: the copy is removed (the write never touched the file, or
//     finished its copy: that save is on disk whole);
//   - anything else (written since, through another name, by another program, a backup copied over
//     it): the file stays, the copy becomes a plain file beside it ("<name> (before an unfinished
//     save).ovp") that opens as the file's old content, and the user is told once, naming both.
// A kept copy that cannot be removed once its bytes are back is not put back again: the file then is
// its old bytes. The kept copy has the file's group and mode, so that whoever may write the file may
// settle it. A kill before the kept copy is whole leaves the file untouched.
//
// A kept copy is found in its folder by its name (WriterProcess) and from its file's mark through
// whichever name of the file is opened. A kept copy whose file is locked is live whatever its name
// says; it also carries the boot and the start time of its process, so that a process id used again
// (after a restart) is not taken for its writer.
class KeptCopy {
public:
    // Copies the file's bytes (`target`, open for reading and writing and locked, `info` its status,
    // `path` its name) into a new kept copy beside it, behind a header that also says what the write
    // will leave (`newBytes`, read from the new bytes' descriptor), and marks the file. Answers the
    // copy's descriptor with its path and the old bytes' offset in it; -1 (errno kept, nothing left
    // behind) on failure.
    static int Make(int target, const struct stat& info, const std::string& path, int newBytes,
                    std::string* keptPath, uint64_t* offset);

    // Settles a kept copy whose writer ended, by what its file now is (as the class comment says). The
    // file is found by `knownTarget` (a name that led to the copy) or, when empty, in the copy's folder.
    // A copy whose file is locked, or whose process may still run, is live and left alone.
    static void Settle(const std::string& folder, const std::string& keptPath, pid_t writer,
                       const std::string& knownTarget = std::string());
    // Settles the kept copy the file's mark names, wherever it lies.
    static void SettleMarked(const std::string& target);

    // Takes the file's mark off when it names the kept copy `keptPath` (an absolute path).
    static void RemoveMark(int fd, const std::string& keptPath);
};

} // namespace orv
