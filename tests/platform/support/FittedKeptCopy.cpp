/*
 * Forges the bytes of an "ORVKEPT3" kept copy that matches a file as it is now. The header holds
 * the boot id, file inode, generation, the old and current sizes, the block size and the file
 * name. After it come one digest per block of the file's bytes and then the claimed old contents.
 * DeadKeptName builds a hidden name carrying this host's tag.
 */
#include "tests/platform/support/FittedKeptCopy.h"

#include "platform/fs/AtomicFileWriter.h"
#include "platform/fs/FileIo.h"
#include "platform/fs/KeptCopy.h"
#include "platform/fs/WriterProcess.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orv::test {

namespace {

// Appends `width` bytes of value, least significant first.
void PutLE(std::string& bytes, uint64_t value, int width) {
    for (int i = 0; i < width; ++i) {
        bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFFU));
    }
}

} // namespace

std::string FittedKeptCopy(const std::string& file, const std::string& old, uint64_t claimedOld) {
    // An unreadable file gives empty bytes and so no block digests at all.
    const std::string bytes = ReadWholeFile(file, UINT64_MAX).value_or(std::string());
    struct stat info {};
    std::optional<uint64_t> generation;
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    // If the open fails, info stays zeroed and generation absent, so inode 0 and a generation flag
    // of 0 are written.
    if (fd >= 0) {
        ::fstat(fd, &info);
        generation = KeptCopy::GenerationOf(fd);
        ::close(fd);
    }
    const std::string name = NameOf(file);
    std::string copy = "ORVKEPT3" + WriterProcess::BootId();
    PutLE(copy, 0, 8);
    PutLE(copy, static_cast<uint64_t>(info.st_ino), 8);
    PutLE(copy, generation ? 1 : 0, 1);
    PutLE(copy, generation.value_or(0), 8);
    // claimedOld of 0 falls back to the real size of `old`.
    PutLE(copy, claimedOld != 0 ? claimedOld : old.size(), 8);
    PutLE(copy, bytes.size(), 8);
    PutLE(copy, KeptCopy::kBlockBytes, 4);
    PutLE(copy, name.size(), 4);
    copy += name;
    // One digest per kBlockBytes piece; the last piece may be shorter.
    for (size_t at = 0; at < bytes.size(); at += KeptCopy::kBlockBytes) {
        const size_t count = std::min<size_t>(KeptCopy::kBlockBytes, bytes.size() - at);
        // The first block's digest is written with its lowest bit flipped, so it does not equal
        // KeptCopy::Digest of that block.
        PutLE(copy, KeptCopy::Digest(bytes.data() + at, count) ^ (at == 0 ? 1 : 0), 8);
    }
    return copy + old;
}

std::string DeadKeptName(int sequence) {
    // The name joins the host tag, a fixed number field and the given sequence.
    return ".orv-kept-" + AtomicFileWriter::HostTag() + "-2147483646-" + std::to_string(sequence);
}

} // namespace orv::test
