#pragma once

#include "platform/fs/InPlaceSteps.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace orv {

// What a save journal (SaveJournal) holds of a write in place and how a file is judged against it: the
// old bytes of the file, behind a header that names the file (its device, inode and generation, and the
// path it was written through), the writing process, and what the write is going to leave (the new size
// and a digest of each piece of the new bytes).
class KeptCopy {
public:
    using Step = InPlaceSteps::Step;

    // A page: the unit in which a write cut short by a kill or a crash reaches the file.
    static constexpr uint32_t kBlockBytes = 4096;
    // The random identifier of a write, that tells two writes of one file apart.
    static constexpr size_t kIdBytes = 16;

    // What a journal says of itself, in the header before the old bytes (fixed-width little-endian
    // fields): "ORVJRNL1", the boot id (36 bytes), the writer's start time (64 bits), the file's device
    // and inode (64 bits each), whether its generation is known (8 bits) and that generation (64 bits),
    // the old bytes' count (64 bits), the new bytes' count (64 bits), the block size (32 bits), the
    // write's random identifier (16 bytes), the length of the file's absolute path (32 bits) and the
    // path, then the digest of each piece of the new bytes (64 bits each), then the old bytes. The new
    // bytes are cut into pieces at every block edge and at the old size: the edges at which a write or a
    // put-back cut short leaves the file (a shrinking save's last piece ends at the new size; a put-back's
    // at the old size). An inode number is used again for a new file once the old one is deleted; its
    // generation (where the file system keeps one) is new.
    struct Header {
        enum class Kind { kBlocks, kBlocksAndOldEnd };
        Kind kind = Kind::kBlocksAndOldEnd;
        std::string bootId;
        uint64_t startTime = 0;
        uint64_t device = 0;
        uint64_t inode = 0;
        std::optional<uint64_t> generation;
        uint64_t size = 0; // the old bytes
        uint64_t newSize = 0;
        uint32_t blockBytes = kBlockBytes;
        std::string randomId;
        std::string path;

        // The number of pieces of the new bytes (digests).
        uint64_t Pieces() const;
        // Where the digests and the old bytes begin in the journal.
        uint64_t DigestsAt() const;
        uint64_t OldBytesAt() const;
        // The end of the piece of the new bytes that begins at `at`.
        uint64_t NewPieceEnd(uint64_t at) const;
        std::string Encode(const std::vector<uint64_t>& digests) const;

        // The header of the journal open as `fd`, `copySize` bytes long; none when it is not a whole
        // journal or its fields do not fit its size. Reads at most the fixed fields and the path.
        static std::optional<Header> Read(int fd, uint64_t copySize);
        // Whether the process that wrote it may still be writing, by its id and boot.
        bool WriterRuns(pid_t pid) const;
    };

    // One digest of a whole file's bytes, taken as they come: what a file's mark says its old and new
    // content are, for a reader who has no journal.
    class WholeDigest {
    public:
        void Add(const void* data, size_t size);
        uint64_t Value() const;
        // The digest of the first `size` bytes of the file; none when they cannot be read.
        static std::optional<uint64_t> OfFile(int fd, uint64_t size);

    private:
        void Fold(uint64_t block);
        uint64_t m_value = 0;
        uint64_t m_size = 0;
        std::string m_block;
    };

    // The digests of the new bytes, piece by piece as the header cuts them, taken as the bytes come.
    class NewBytes {
    public:
        explicit NewBytes(uint64_t oldSize);
        void Add(const void* data, size_t size);
        uint64_t OldSize() const { return m_oldSize; }
        uint64_t Size() const { return m_size; }
        uint64_t Whole() const { return m_whole.Value(); }
        // The digests of all pieces (the last one short).
        std::vector<uint64_t> Finish();

    private:
        uint64_t m_oldSize;
        uint64_t m_size = 0;
        std::string m_piece;
        std::vector<uint64_t> m_digests;
        WholeDigest m_whole;
    };

    // What a file is, next to what its journal says of the write that was cut short.
    enum class State {
        kOld,     // its old bytes whole: the write never touched it, or it was put back
        kNew,     // the new bytes whole: the write was done but for the journal's removal
        kTorn,    // each piece the old or the new one, its size one a write or a put-back passes through
        kChanged, // anything else: written since, by someone else (a prefix of the old bytes included)
    };
    // Reads the file and the journal piece by piece, at most what the file holds, in bounded memory.
    static State Compare(int kept, const Header& header, int file);

    // The file's inode generation, where its file system keeps one.
    static std::optional<uint64_t> GenerationOf(int fd);

    // A 64-bit digest of a piece, read as little-endian words so that it is the same on every machine.
    static uint64_t Digest(const char* data, size_t size);
};

} // namespace orv
