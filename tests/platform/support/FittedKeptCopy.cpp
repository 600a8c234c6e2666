#include "tests/platform/support/FittedKeptCopy.h"

#include "platform/fs/AtomicFileWriter.h"
#include "platform/fs/FileIo.h"
#include "platform/fs/WriterProcess.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace orv::test {

KeptCopy::Header HeaderFittedTo(const std::string& file) {
    KeptCopy::Header header;
    header.bootId = WriterProcess::BootId();
    header.name = NameOf(file);
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    long generation = 0;
    if (fd >= 0 && ::fstat(fd, &info) == 0) {
        header.inode = static_cast<uint64_t>(info.st_ino);
        header.size = static_cast<uint64_t>(info.st_size);
        header.newSize = header.size;
        if (::ioctl(fd, FS_IOC_GETVERSION, &generation) == 0) {
            header.generation = static_cast<uint64_t>(static_cast<unsigned long>(generation));
        }
    }
    if (fd >= 0) {
        ::close(fd);
    }
    return header;
}

std::string FittedKeptCopy(const std::string& file, const std::string& old) {
    KeptCopy::Header header = HeaderFittedTo(file);
    header.size = old.size();
    const std::string bytes = ReadWholeFile(file, UINT64_MAX).value_or(std::string());
    KeptCopy::NewBytes pieces(header.size);
    pieces.Add(bytes.data(), bytes.size());
    std::vector<uint64_t> digests = pieces.Finish();
    if (!digests.empty()) {
        digests[0] ^= 1;
    }
    return header.Encode(digests) + old;
}

std::string DeadKeptName(int sequence) {
    return std::string(AtomicFileWriter::kKeptPrefix) + AtomicFileWriter::HostTag() + "-2147483646-" +
           std::to_string(sequence);
}

} // namespace orv::test
