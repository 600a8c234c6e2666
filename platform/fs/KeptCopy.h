#pragma once

#include "platform/fs/InPlaceSteps.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

namespace orv {

// The copy of a file's old bytes that a write in place (AtomicFileWriter, for a file with more than
// one hard link) makes before it writes the new bytes into the file itself: the journal of that write,
// as a rollback journal is. The old bytes are copied beside the file, behind a header that names the
// file (its name in the folder, its inode and generation), the writing process, and what the write is
// going to leave (the new size and a digest of each piece of the new bytes); that copy is written
// under a partial name, flushed, and only then given its kept name (WriterProcess::kKeptPrefix), the
// folder flushed and the file marked with the copy's path (an extended attribute, seen through every
// name of the file by every user who may read it), so that a kept copy is always whole. The write holds
// the file's lock (FileLock) all along; once the file is written and flushed, the kept copy is removed
// and the mark taken off. A failed write puts the old bytes back at once. A copy left by a process that
// died in the middle is settled by UnfinishedSaves, by what its file now is (Compare).
//
// The copy has the file's group and mode, so that whoever may read the file may read the copy and
// whoever may write the file may settle it. A kill before the kept copy is whole leaves the file
// untouched.
class KeptCopy {
public:
    using Step = InPlaceSteps::Step;

    // A page: the unit in which a write cut short by a kill or a crash reaches the file.
    static constexpr uint32_t kBlockBytes = 4096;

    // What a kept copy says of itself, in the header before the old bytes (fixed-width little-endian
    // fields): "ORVKEPT3", the boot id (36 bytes), the writer's start time (64 bits), the file's inode
    // (64 bits), whether its generation is known (8 bits) and that generation (64 bits), the old bytes'
    // count (64 bits), the new bytes' count (64 bits), the block size (32 bits), the length of the file's
    // name in its folder (32 bits) and the name, then the digest of each piece of the new bytes (64 bits
    // each), then the old bytes. The new bytes are cut into pieces at every block edge and at the old
    // size: the edges at which a write or a put-back cut short leaves the file (a shrinking save's last
    // piece ends at the new size; a put-back's at the old size). An inode number is used again for a new
    // file once the old one is deleted; its generation (where the file system keeps one) is new.
    //
    // Earlier kinds are still read: "ORVKEPT2" cuts the new bytes at block edges only; "ORVKEPT1" has
    // the fields up to the old bytes' count, then the name's length and the name, and says nothing of the
    // new bytes, so a file that is not its old bytes whole is never written over from it.
    struct Header {
        enum class Kind { kEarliest, kBlocks, kBlocksAndOldEnd };
        Kind kind = Kind::kBlocksAndOldEnd;
        std::string bootId;
        uint64_t startTime = 0;
        uint64_t inode = 0;
        std::optional<uint64_t> generation;
        uint64_t size = 0; // the old bytes
        uint64_t newSize = 0;
        uint32_t blockBytes = kBlockBytes;
        std::string name;

        bool KnowsNew() const { return kind != Kind::kEarliest; }
        // The number of pieces of the new bytes (digests).
        uint64_t Pieces() const;
        // Where the digests and the old bytes begin in the copy.
        uint64_t DigestsAt() const;
        uint64_t OldBytesAt() const;
        // The end of the piece of the new bytes that begins at `at`.
        uint64_t NewPieceEnd(uint64_t at) const;
        std::string Encode(const std::vector<uint64_t>& digests) const;

        // The header of the kept copy open as `fd`, `copySize` bytes long; none when the file is not a
        // whole kept copy of a kind this program knows, or its fields do not fit its size. Reads at most
        // the fixed fields and the name, whatever the header claims.
        static std::optional<Header> Read(int fd, uint64_t copySize);
        // Whether the process that wrote it may still be writing, by its id and boot. (A writer of this
        // kind also holds its file's lock: that is asked of the file.)
        bool WriterRuns(pid_t pid) const;
    };

    // The digests of the new bytes, piece by piece as the header cuts them, taken as the bytes come.
    class NewBytes {
    public:
        explicit NewBytes(uint64_t oldSize);
        void Add(const void* data, size_t size);
        uint64_t OldSize() const { return m_oldSize; }
        uint64_t Size() const { return m_size; }
        // The digests of all pieces (the last one short).
        std::vector<uint64_t> Finish();

    private:
        uint64_t m_oldSize;
        uint64_t m_size = 0;
        std::string m_piece;
        std::vector<uint64_t> m_digests;
    };

    // What a file is, next to what its kept copy says of the write that was cut short.
    enum class State {
        kOld,     // its old bytes whole: the write never touched it, or it was put back
        kNew,     // the new bytes whole: the write was done but for the copy's removal
        kTorn,    // each piece the old or the new one, its size one a write or a put-back passes through
        kChanged, // anything else: written since, by someone else (a prefix of the old bytes included)
    };
    // Reads the file and the copy piece by piece, at most what the file holds, in bounded memory.
    static State Compare(int kept, const Header& header, int file);

    // Copies the file's bytes (`target`, open for reading and writing and locked, `info` its status,
    // `path` its name) into a new kept copy beside it, behind a header that also says what the write
    // will leave (the new bytes' descriptor, and their digests when they were taken as they came: an
    // empty list has them read from the descriptor), and marks the file. Answers the copy's descriptor
    // with its path and the old bytes' offset in it; -1 (errno kept, nothing left behind) on failure.
    static int Make(int target, const struct stat& info, const std::string& path, int newBytes,
                    std::vector<uint64_t> digests, std::string* keptPath, uint64_t* offset);

    // The mark on the file open as `fd`: the path of its kept copy, empty when none.
    static std::string ReadMark(int fd);
    // Takes the file's mark off when it names the kept copy of that name.
    static void RemoveMark(int fd, const std::string& keptName);

    // A 64-bit digest of a piece, read as little-endian words so that it is the same on every machine.
    static uint64_t Digest(const char* data, size_t size);
};

} // namespace orv
