// Every writer of the program's files refuses a file made read-only, root included, leaves it as it
// was and says that it is read-only where it tells the user: the project file and the text export
// (QFileDataWriter), the settings, the information window's save and the VISA priority file
// (WriteFileAtomically), the INI files, a copied stored file and a spectral/spatial cell file.

#include "core/QDataWriter.h"
#include "core/QException.h"
#include "platform/fs/FileIo.h"
#include "platform/ini/IniFile.h"
#include "project/storage/QCellDataFile.h"
#include "scandata/containers/QSpectralSpatialScanContainer.h"
#include "tests/project/support/StoreTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace orv::test {
namespace {

TEST(ReadOnlyWriters, EveryWriterRefusesAReadOnlyFileAndSaysSo) {
    struct Row {
        const char* name;
        std::function<std::string(const std::string& path, const std::string& source)> write;
        bool message; // whether the writer's refusal is a text for the user
    };
    const auto thrown = [](const std::function<void()>& write) -> std::string {
        try {
            write();
        } catch (const QStorageLayerException& error) {
            return error.what();
        }
        return "written";
    };
    const Row rows[] = {
        {"project file, text export",
         [&](const std::string& path, const std::string&) {
             return thrown([&] {
                 QFileDataWriter writer(path);
                 writer.WriteU32(1);
                 writer.Close();
             });
         },
         true},
        {"settings, information window",
         [](const std::string& path, const std::string&) {
             std::string reason;
             return WriteFileAtomically(path, "new", &reason)
                        ? std::string("written")
                        : "Error#330: Error creating file: " + path + "." + reason;
         },
         true},
        {"INI file",
         [](const std::string& path, const std::string&) {
             return IniFile().Save(path) ? "written" : "refused";
         },
         false},
        {"copied stored file",
         [](const std::string& path, const std::string& source) {
             return CopyFileAtomically(source, path) ? "written" : "refused";
         },
         false},
        {"cell file",
         [&](const std::string& path, const std::string&) {
             return thrown([&] {
                 const QSpectralSpatialScanContainer container;
                 QCellDataFile::Write(path, container);
             });
         },
         true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        storetest::ScratchFolder scratch;
        const std::string path = scratch.Path("read-only.file");
        const std::string source = scratch.Path("source.file");
        storetest::WriteBytes(source, {'s', 'r', 'c'});
        storetest::WriteBytes(path, {'o', 'l', 'd'});
        ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
        const std::string result = row.write(path, source);
        if (row.message) {
            EXPECT_EQ(result, "Error#330: Error creating file: " + path + ". The file is read-only.");
        } else {
            EXPECT_EQ(result, "refused");
        }
        EXPECT_EQ(storetest::ReadBytes(path), (std::vector<uint8_t>{'o', 'l', 'd'}));
        struct stat info {};
        ::stat(path.c_str(), &info);
        EXPECT_EQ(info.st_mode & 07777, 0444U);
    }
}

} // namespace
} // namespace orv::test
