/*
 * Checks the binary readers and writers from serializable.h against fixed buffers and real files.
 * It covers string layout, bounds checks that throw without moving the cursor, 32-bit overflow in
 * those checks, marker peeking, file round trips, and the numbered error texts for open, read and
 * write failures. The file tests also check that a writer replaces its target only on Close, so an
 * abandoned or failed write leaves the old file in place. TempDir gives each test its own folder,
 * deleted on destruction, and Slurp reads a file back whole for comparison.
 */
#include "core/serializable.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace orv {
namespace {

namespace fs = std::filesystem;

// Owns a scratch folder named after the process id and this object's address, so parallel test
// processes, and several instances within one test, never share a folder.
class TempDir {
public:
    TempDir() {
        m_path = fs::temp_directory_path() / ("orv-stream-" + std::to_string(::getpid()) + "-" +
                                              std::to_string(reinterpret_cast<uintptr_t>(this)));
        fs::create_directories(m_path);
    }
    ~TempDir() {
        std::error_code ec;
        // The error_code overload keeps the destructor from throwing; if deletion fails, the
        // folder is simply left behind.
        fs::remove_all(m_path, ec);
    }
    // Copying is disabled because each copy's destructor would remove the same folder, pulling it
    // out from under the other copy.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string File(const std::string& name) const { return (m_path / name).string(); }

private:
    fs::path m_path;
};

// Reads in binary mode so the bytes come back unchanged; a file that cannot be opened reads as an
// empty string.
std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A string is a 4-byte little-endian length followed by the raw bytes, with no terminator: "abc"
// takes 4 + 3 = 7 bytes and "" takes 4, which makes 11 in all.
TEST(Strings, ByteLayout) {
    std::vector<uint8_t> buffer(16);
    QCharArrayDataWriter writer(buffer.data(), 16);
    WriteString(writer, "abc");
    WriteString(writer, "");
    ASSERT_EQ(writer.GetBytesWritten(), 11U);
    EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + 11),
              (std::vector<uint8_t>{3, 0, 0, 0, 'a', 'b', 'c', 0, 0, 0, 0}));

    QCharArrayDataReader reader(buffer.data(), 11);
    // Starts non-empty to show that ReadString replaces the target rather than appending to it.
    std::string text = "old";
    ReadString(reader, text);
    EXPECT_EQ(text, "abc");
    ReadString(reader, text);
    EXPECT_EQ(text, "");
}

TEST(Strings, LengthBeyondTheSourceFailsWithTheReadersOwnError) {
    // Claims 0x7FFFFFFF bytes: must fail before allocating anything like that.
    const std::vector<uint8_t> bytes{0xFF, 0xFF, 0xFF, 0x7F, 'a', 'b'};
    QCharArrayDataReader reader(bytes.data(), static_cast<uint32_t>(bytes.size()));
    // On failure the target ends up empty; it is not left holding its old text.
    std::string text = "kept?";
    EXPECT_THROW(ReadString(reader, text), QIOException);
    EXPECT_TRUE(text.empty());
}

// An access that does not fit throws QIOException and moves nothing: after 2 of 4 bytes, a 4-byte
// access fails, the count stays at 2, and the remaining 2 bytes can still be used exactly.
TEST(MemoryStreams, BoundariesAndFailedOperationsLeaveTheCursor) {
    std::vector<uint8_t> buffer(4);
    QCharArrayDataWriter writer(buffer.data(), 4);
    writer.WriteU16(0x1234);
    EXPECT_THROW(writer.WriteU32(1), QIOException);
    EXPECT_EQ(writer.GetBytesWritten(), 2U);
    writer.WriteU16(0xABCD); // exactly fills
    // Values are stored little-endian, so 0x1234 becomes the bytes 34 12.
    EXPECT_EQ(buffer, (std::vector<uint8_t>{0x34, 0x12, 0xCD, 0xAB}));

    QCharArrayDataReader reader(buffer.data(), 4);
    EXPECT_EQ(reader.ReadU16(), 0x1234);
    EXPECT_THROW(reader.ReadU32(), QIOException);
    EXPECT_EQ(reader.GetBytesRead(), 2U);
    EXPECT_EQ(reader.ReadU16(), 0xABCD); // exactly the rest
    uint8_t byte = 0;
    // A zero-length read at the end is allowed; only a read of one or more bytes past the end
    // throws.
    EXPECT_NO_THROW(reader.Read(&byte, 0));
    EXPECT_THROW(reader.Read(&byte, 1), QIOException);
}

// Sizes near the 32-bit limit must be refused rather than wrapping: position 4 plus 0xFFFFFFFF is
// 3 modulo 2^32, which a plain position + length <= size test would let through.
TEST(MemoryStreams, OverrunCheckDoesNotWrap) {
    std::vector<uint8_t> buffer(8);
    QCharArrayDataWriter writer(buffer.data(), 8);
    writer.WriteU32(1);
    EXPECT_THROW(writer.WriteToSink(buffer.data(), 0xFFFFFFFFU), QIOException);
    QCharArrayDataReader reader(buffer.data(), 8);
    reader.ReadU32();
    // The reader is checked the same way: 4 + 0xFFFFFFFD wraps to 1, which is still below the
    // 8-byte size.
    EXPECT_THROW(reader.ReadFromSource(buffer.data(), 0xFFFFFFFDU), QIOException);
}

// ConsumeMarker compares the next 32-bit value and advances only on a match, so the second call
// sees 7, answers false, and leaves the 7 to be read.
TEST(MemoryStreams, MarkerPeekConsumesOnlyTheMarker) {
    std::vector<uint8_t> buffer(12);
    QCharArrayDataWriter writer(buffer.data(), 12);
    writer.WriteI32(-100);
    writer.WriteI32(7);
    writer.WriteI32(9);
    QCharArrayDataReader reader(buffer.data(), 12);
    EXPECT_TRUE(reader.ConsumeMarker(-100));
    EXPECT_FALSE(reader.ConsumeMarker(-100));
    EXPECT_EQ(reader.ReadI32(), 7);
    // With only 2 bytes there is no whole value to compare, so it answers false and keeps both
    // bytes.
    QCharArrayDataReader shortReader(buffer.data(), 2);
    EXPECT_FALSE(shortReader.ConsumeMarker(-100));
    EXPECT_EQ(shortReader.GetRemaining(), 2U);
    // A memory reader with no version set reports kCurrentStoredFileVersion.
    EXPECT_EQ(reader.GetStoredFileVersion(), kCurrentStoredFileVersion);
}

TEST(FileStreams, RoundTripAcrossTheBufferAndMarker) {
    TempDir dir;
    const std::string path = dir.File("data.bin");
    const std::string big(200000, 'q');
    {
        QFileDataWriter writer(path);
        writer.WriteI32(-100);
        for (int i = 0; i < 30000; ++i) {
            writer.WriteI16(static_cast<int16_t>(i));
        }
        WriteString(writer, big);
        writer.WriteF64(2.5);
        writer.Close();
    }
    QFileDataReader reader(path);
    // Byte total: marker 4, then 30000 16-bit values for 60000, then the string's length prefix 4
    // plus its 200000 bytes, then the double's 8.
    EXPECT_EQ(reader.GetRemaining(), 4U + 60000U + 4U + big.size() + 8U);
    EXPECT_TRUE(reader.ConsumeMarker(-100));
    for (int i = 0; i < 30000; ++i) {
        ASSERT_EQ(reader.ReadI16(), static_cast<int16_t>(i));
    }
    // The next 4 bytes are the string's length prefix, 200000 rather than -100, so they must stay
    // unread for ReadString.
    EXPECT_FALSE(reader.ConsumeMarker(-100));
    std::string text;
    ReadString(reader, text);
    EXPECT_EQ(text, big);
    EXPECT_EQ(reader.ReadF64(), 2.5);
    EXPECT_EQ(reader.GetRemaining(), 0U);
    // Reading past the end of a file throws the storage error Error#312 naming the path, not the
    // QIOException that memory readers throw.
    try {
        reader.ReadU8();
        FAIL() << "no exception";
    } catch (const QStorageLayerException& e) {
        EXPECT_EQ(e.m_message, "Error#312: Error reading from file: " + path + ".");
    }
}

// Opening a missing file gives Error#311; creating a file in a folder that does not exist gives
// Error#330, which also names the missing folder.
TEST(FileStreams, OpenFailuresNameTheFile) {
    TempDir dir;
    const std::string missing = dir.File("missing.bin");
    try {
        QFileDataReader reader(missing);
        FAIL() << "no exception";
    } catch (const QStorageLayerException& e) {
        EXPECT_EQ(e.m_message, "Error#311: Error opening file: " + missing + ".");
    }
    const std::string unmakeable = dir.File("no-such-folder/x.bin");
    try {
        QFileDataWriter writer(unmakeable);
        FAIL() << "no exception";
    } catch (const QStorageLayerException& e) {
        EXPECT_EQ(e.m_message, "Error#330: Error creating file: " + unmakeable + ". The folder \"" +
                                   dir.File("no-such-folder") + "\" does not exist.");
    }
}

// Only Close replaces the target. The writer abandoned below leaves the old bytes, and the folder
// afterwards still holds exactly one entry, so nothing the abandoned writer produced is left
// beside the file.
TEST(FileStreams, AFailedOrAbandonedWriteKeepsThePreviousFile) {
    TempDir dir;
    const std::string path = dir.File("project.bin");
    {
        QFileDataWriter writer(path);
        WriteString(writer, "good");
        writer.Close();
    }
    const std::string good = Slurp(path);
    {
        QFileDataWriter writer(path);
        WriteString(writer, "half-written replacement");
        // destroyed without Close
    }
    EXPECT_EQ(Slurp(path), good);
    EXPECT_EQ(std::distance(fs::directory_iterator(fs::path(path).parent_path()), fs::directory_iterator()),
              1);

    {
        // A file size limit makes the write fail half-way: Error#331, and the old file stays.
        struct rlimit saved {};
        ::getrlimit(RLIMIT_FSIZE, &saved);
        // With SIGXFSZ at its default, the process would be killed on passing the size limit;
        // ignoring it makes the write fail with an error the writer can report.
        const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limited = saved;
        // 100000 bytes is below the 4 + 300000 the string needs, so the limit is hit partway
        // through the write.
        limited.rlim_cur = 100000;
        ::setrlimit(RLIMIT_FSIZE, &limited);
        bool failed = false;
        try {
            QFileDataWriter writer(path);
            WriteString(writer, std::string(300000, 'z'));
            writer.Close();
        } catch (const QStorageLayerException& e) {
            failed = e.m_message == "Error#331: Error writing to file: " + path + ". The disk is full.";
        }
        ::setrlimit(RLIMIT_FSIZE, &saved);
        // The limit and the handler are both restored before the checks, so the rest of the run
        // writes without the limit.
        std::signal(SIGXFSZ, previousHandler);
        EXPECT_TRUE(failed);
        EXPECT_EQ(Slurp(path), good);
    }
}

// The file holds only 2 bytes, so a 4-byte read throws the file error, and afterwards the reader
// reports -1 from GetSourceInfo.
TEST(FileStreams, ShortFileFailsWithError312AndClosesTheReader) {
    TempDir dir;
    const std::string path = dir.File("short.bin");
    {
        QFileDataWriter writer(path);
        writer.WriteU16(5);
        writer.Close();
    }
    QFileDataReader reader(path);
    EXPECT_THROW(reader.ReadU32(), QStorageLayerException);
    EXPECT_EQ(reader.GetSourceInfo(), -1);
}

} // namespace
} // namespace orv
