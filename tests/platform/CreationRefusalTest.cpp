// The writer's refusals to make a file, with the reason each gives: which folder is named (the first
// missing one for a missing folder, a file where a folder should be), and names refused before
// anything is made (one holding a NUL would make another file than the one named). A folder this user
// may not write is in the writers' table (tests/dialogs), which runs as an ordinary user.

#include "platform/fs/CreationRefusal.h"
#include "platform/fs/AtomicFileWriter.h"
#include "tests/platform/support/PlatTestFolder.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace orv {
namespace {

namespace fs = std::filesystem;

TEST(CreationRefusalTest, TheWriterRefusesAndNamesTheFolderOrTheNameAtFault) {
    const test::PlatTestFolder dir;
    const std::string root = dir.Path();
    fs::create_directories(root + "/open");
    std::ofstream(root + "/open/plain") << "a file";
    const std::string longest(static_cast<size_t>(::pathconf(root.c_str(), _PC_NAME_MAX)), 'n');
    struct Row {
        std::string path;
        bool createFolders;
        std::string reason; // empty: it opens
    };
    const std::vector<Row> rows = {
        {root + "/gone/deeper/x.bin", false, " The folder \"" + root + "/gone\" does not exist."},
        {root + "/open/missing/x.bin", false, " The folder \"" + root + "/open/missing\" does not exist."},
        {root + "/open/plain/x.bin", false, " \"" + root + "/open/plain\" is a file, not a folder."},
        {root + "/open/plain/sub/x.bin", true, " \"" + root + "/open/plain\" is a file, not a folder."},
        {root + "/open/" + longest + "n", false, " The name is too long."},
        {root + "/open/" + std::string(PATH_MAX, 'p'), false, " The name is too long."},
        {root + "/open/..", false, " The name \"..\" is not allowed."},
        {root + "/open/", false, " The name is empty."},
        {root + std::string("/open/a\0b", 9), false,
         " The name \"a" + std::string(1, '\0') + "b\" is not allowed."},
        {root + "/open/" + longest, false, ""},
        {root + "/made/on/the/way/x.bin", true, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path.substr(root.size()).substr(0, 80));
        AtomicFileWriter writer;
        const bool opened = writer.Open(row.path, row.createFolders);
        EXPECT_EQ(opened, row.reason.empty());
        EXPECT_EQ(writer.DescribeOpenFailure(), row.reason);
        writer.Discard();
    }
    // Nothing was made for a refused name: not the file before the NUL either.
    EXPECT_FALSE(fs::exists(root + "/open/a"));
}

} // namespace
} // namespace orv
