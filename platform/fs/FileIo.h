#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace orv {

// The largest settings or INI file read: far beyond any real one, small enough that a hostile file
// (a link to /dev/zero, a huge sparse file) is refused at once instead of exhausting memory.
constexpr uint64_t kMaxTextFileBytes = 16u * 1024u * 1024u;

// Why a file was not opened for reading.
enum class FileRefusal {
    kNone,
    kMissing,         // no such file: the only case in which a write may start from an empty file
    kCannotOpen,      // no permission, a read error, ...
    kNotARegularFile, // a FIFO, device, socket or folder: reading it could block or never end
    kTooLarge,        // beyond the limit the caller gave
};

// Opens a regular file for reading, never blocking on a FIFO or device (it is refused). Answers the
// descriptor (close-on-exec, blocking reads) and the file's size, or -1 with the reason (a file
// refused as too large still gives its size, for the refusal to name).
int OpenRegularFileForReading(const std::string& path, uint64_t maxBytes, uint64_t* size,
                              FileRefusal* refusal);

// Whether a write may replace the file after this answer from a read: only a file read whole or
// one that does not exist.
inline bool MayWriteOver(FileRefusal refusal) {
    return refusal == FileRefusal::kNone || refusal == FileRefusal::kMissing;
}

// A sentence for a refusal, naming the file.
std::string DescribeFileRefusal(FileRefusal refusal, const std::string& path);

// The whole file as bytes; nullopt when it cannot be opened or read, is not a regular file, or holds
// more than maxBytes (the reason in *refusal when given).
// A file that was refused (anything but kMissing) must never be written over with what was built
// from nothing: the user's real content would be lost.
std::optional<std::string> ReadWholeFile(const std::string& path, uint64_t maxBytes = kMaxTextFileBytes,
                                         FileRefusal* refusal = nullptr);

// The folder part of a path ("." for a bare name, "/" for a file of the root).
std::string FolderOf(const std::string& path);
// The last part of a path: the name in its folder.
std::string NameOf(const std::string& path);
// The path made absolute against the working folder (never normalised), unchanged when that fails.
std::string AbsolutePath(const std::string& path);
// The file a write of `path` lands on: symbolic links are followed to the file they name, so that a
// link (to a shared drive, say) stays a link and its target gets the new content. Empty (errno ELOOP)
// for a loop of links.
std::string FollowLinks(const std::string& path);
// The size of the open file, 0 when it cannot be asked.
uint64_t SizeOf(int fd);

// Reads all `size` bytes at `offset`; false (errno kept, EIO when the file is shorter) otherwise.
bool ReadAllAt(int fd, char* data, size_t size, uint64_t offset);
// Writes all `size` bytes at `offset`, however the writes are cut short. False (errno kept, ENOSPC
// for a write that put nothing) on any failure.
bool WriteAllAt(int fd, const char* data, size_t size, uint64_t offset);
bool WriteAllAt(int fd, const std::string& bytes, uint64_t offset);
// Copies `size` bytes from `fromOffset` of one file over the destination from `toOffset`, cuts the
// destination after them and flushes it. `progress`, when given, hears of the bytes done after every
// piece copied. False (errno kept) on any failure.
bool CopyRange(int from, uint64_t fromOffset, int to, uint64_t toOffset, uint64_t size,
               const std::function<void(uint64_t done)>& progress = {});

// Flushes the folder's own entries (names created, renamed or removed in it) to disk, so that a
// rename into it survives a power loss. False when the folder cannot be opened or synced; true without a
// flush for a folder this user may write but not read (it cannot be opened).
bool SyncFolder(const std::string& folder);

// Makes a write past the process's file-size limit (ulimit -f) fail with EFBIG, as one on a full
// disk does, instead of killing the program with SIGXFSZ. The program calls it at start and every
// writer before it writes, whoever set the signal's handler meanwhile.
void IgnoreFileSizeLimitSignal();

// Why a write failed, for the user's message: a sentence that starts with a space, or empty when
// the error says nothing the message does not (a full disk and a file-size limit read the same).
std::string DescribeWriteError(int error);

// Writes the bytes through an AtomicFileWriter: a failed write never destroys the last good copy.
// Missing parent folders are created. False on any failure (the temporary file is then removed),
// with the reason's sentence (AtomicFileWriter::DescribeOpenFailure, DescribeWriteError) in *reason when
// given.
bool WriteFileAtomically(const std::string& path, const std::string& bytes, std::string* reason = nullptr);

// Copies a regular file's bytes over the destination the same way. False when the source cannot be
// read or the destination cannot be written whole.
bool CopyFileAtomically(const std::string& source, const std::string& destination);

} // namespace orv
