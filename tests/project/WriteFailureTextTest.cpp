// Every writer of the program's files that tells the user of a failed write names a full disk, and a
// write past the file-size limit reads the same: the project save and the text export
// (QFileDataWriter), a spectral/spatial cell file, a copied stored file, and the settings and the
// information window's save (WriteFileAtomically).

#include "core/QDataWriter.h"
#include "core/QException.h"
#include "platform/fs/FileIo.h"
#include "project/storage/FolderTree.h"
#include "project/storage/QCellDataFile.h"
#include "project/storage/QStorageBuffer.h"
#include "scandata/containers/QSpectralSpatialScanContainer.h"
#include "tests/project/support/FileSizeLimit.h"
#include "tests/project/support/StoreTestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace orv::test {
namespace {

std::string Thrown(const std::function<void()>& write) {
    try {
        write();
    } catch (const QStorageLayerException& error) {
        return error.what();
    }
    return "written";
}

// Fills the disk the folder is on until a write of one byte fails.
void FillDisk(const std::string& folder) {
    const int fd = ::open((folder + "/filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    const std::vector<char> block(4096, 'f');
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    while (::write(fd, block.data(), 1) > 0) {
    }
    ::close(fd);
}

TEST(WriteFailureText, EveryWriterRefusedByAFullDiskOrTheSizeLimitSaysTheDiskIsFull) {
    storetest::ScratchFolder scratch;
    const std::string disk = scratch.Path("disk");
    ASSERT_EQ(::mkdir(disk.c_str(), 0755), 0);
    // A small disk of the test's own, in a mount namespace of its own (root only).
    const bool fullDisk = ::unshare(CLONE_NEWNS) == 0 &&
                          ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                          ::mount("none", disk.c_str(), "tmpfs", 0, "size=64k,mode=0755") == 0;
    struct Unmount {
        std::string path;
        bool mounted;
        ~Unmount() {
            if (mounted) {
                ::umount2(path.c_str(), MNT_DETACH);
            }
        }
    } unmount{disk, fullDisk};
    const std::string sentence = ". The disk is full.";
    const std::vector<uint8_t> bytes(256, 'n');

    struct Row {
        const char* name;
        // Writes `path` (the stored-file copy from `source`), answers the text the user is given.
        std::function<std::string(const std::string& path, const std::string& source)> write;
    };
    const Row rows[] = {
        {"project save, text export",
         [&](const std::string& path, const std::string&) {
             return Thrown([&] {
                 QFileDataWriter writer(path);
                 writer.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
                 writer.Close();
             });
         }},
        {"cell file",
         [](const std::string& path, const std::string&) {
             return Thrown([&] { QCellDataFile::Write(path, QSpectralSpatialScanContainer()); });
         }},
        {"copied stored file",
         [](const std::string& path, const std::string& source) {
             QStorageBuffer buffer(QStorageBuffer::kDefaultCapacity);
             return Thrown([&] { CopyFileRaw(source, path, buffer); });
         }},
        {"settings, information window's save",
         [&](const std::string& path, const std::string&) {
             std::string reason;
             return WriteFileAtomically(path, std::string(bytes.begin(), bytes.end()), &reason)
                        ? std::string("written")
                        : "Error#331: Error writing to file: " + path + "." + reason;
         }},
    };
    for (const bool limit : {false, true}) {
        if (!limit && !fullDisk) {
            continue;
        }
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.name) + (limit ? ", file-size limit" : ", full disk"));
            const std::string folder = limit ? scratch.Path("limited") : disk;
            const std::string source = scratch.Path("source.bin");
            const std::string path = folder + "/" + (row.name[0] == 'c' ? "copy.bin" : "file.bin");
            storetest::WriteBytes(source, bytes);
            ::unlink(path.c_str());
            ::unlink((folder + "/filler").c_str());
            std::filesystem::create_directories(folder);
            std::string text;
            if (limit) {
                const FileSizeLimit small(8); // below every row's first bytes
                text = row.write(path, source);
            } else {
                FillDisk(folder);
                text = row.write(path, source);
            }
            EXPECT_EQ(text, "Error#331: Error writing to file: " + path + sentence);
        }
    }
    if (!fullDisk) {
        GTEST_SKIP() << "no disk of the test's own could be mounted (not root): only the size limit ran";
    }
}

} // namespace
} // namespace orv::test
