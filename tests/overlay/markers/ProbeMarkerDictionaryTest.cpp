/*
 * Tests LoadProbeMarkerDictionary on files placed under kProbeMarkerDictionaryFileName in a test
 * folder. The fixture routes the information log into m_lines, so each case can check both the
 * returned dictionary and how many lines were logged. A good file must match the dictionary
 * written through the file storage and log nothing. Each unusable, missing or hostile file must
 * give an empty dictionary and exactly one line.
 */
#include "overlay/camera/markers/ProbeMarkerDictionaries.h"

#include "support/ProbeMarkerScenes.h"

#include "platform/log/InformationLog.h"
#include "tests/platform/support/HostileFiles.h"
#include "tests/platform/support/PlatTestFolder.h"

#include <gtest/gtest.h>

#include <opencv2/aruco.hpp>

#include <string>
#include <vector>

namespace orv {
namespace {

class ProbeMarkerDictionaryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The sink keeps every log line, so a test can count them and search their text.
        InformationLog::Instance().SetSink(
            [this](uint8_t, const std::string& line) { m_lines.push_back(line); });
    }
    // The sink captures this fixture, so it is removed before the fixture goes away.
    void TearDown() override { InformationLog::Instance().SetSink({}); }

    // The one name the loader looks for inside the folder it is given.
    std::string FilePath() const { return m_folder.File(kProbeMarkerDictionaryFileName); }

    test::PlatTestFolder m_folder;
    std::vector<std::string> m_lines;
};

// Both forms the file storage writes, YAML and XML, read back as the dictionary written.
TEST_F(ProbeMarkerDictionaryTest, ReadsTheDictionaryTheFileHolds) {
    const cv::Ptr<cv::aruco::Dictionary> written = test::MakeTestFamily1Dictionary();
    // The file storage picks YAML or XML from the extension, so one dictionary is written in each
    // form.
    for (const char* form : {".yml", ".xml"}) {
        SCOPED_TRACE(form);
        const std::string storage = m_folder.File(std::string("written") + form);
        test::WriteDictionaryFile(*written, storage);
        // The text is copied under the loader's fixed name, because the loader is given only the
        // folder.
        test::PlatTestFolder::WriteText(FilePath(), test::PlatTestFolder::ReadText(storage));
        const cv::Ptr<cv::aruco::Dictionary> read = LoadProbeMarkerDictionary(m_folder.Path());
        ASSERT_FALSE(read.empty());
        EXPECT_EQ(read->markerSize, written->markerSize);
        EXPECT_EQ(read->maxCorrectionBits, written->maxCorrectionBits);
        // The rows are checked first because the norm below needs both tables to be the same size.
        ASSERT_EQ(read->bytesList.rows, written->bytesList.rows);
        // An infinity norm of zero means that no byte of the read marker table differs from the
        // written one.
        EXPECT_EQ(cv::norm(read->bytesList, written->bytesList, cv::NORM_INF), 0.0);
        // A readable file logs nothing.
        EXPECT_TRUE(m_lines.empty());
    }
}

// A file the tracker cannot use gives no dictionary and one log line naming it; it never crashes,
// blocks or reads past what it holds.
TEST_F(ProbeMarkerDictionaryTest, UnusableFilesGiveNoDictionaryAndOneLogLine) {
    const std::string bits16(16, '1');
    const std::string header = "%YAML:1.0\n";
    // A real XML file is written once so that the cut-off cases below are slices of valid output.
    test::WriteDictionaryFile(*test::MakeTestFamily1Dictionary(), m_folder.File("whole.xml"));
    const std::string xml = test::PlatTestFolder::ReadText(m_folder.File("whole.xml"));
    struct BadFile {
        const char* what;
        std::string text;
    };
    const BadFile files[] = {
        {"empty", ""},
        {"blank", " \n\n"},
        {"corrupt", "%YAML:1.0\nnmarkers: [1, {2\n\x01\x02 : : ::\n"},
        {"not YAML", std::string("\x89PNG\r\n\x1a\n\x00\x00\x00", 11)},
        {"a list", header + "- 1\n- 2\n"},
        {"no size", header + "nmarkers: 1\nmarker_0: \"" + bits16 + "\"\n"},
        {"size as text", header + "nmarkers: 1\nmarkersize: four\nmarker_0: \"" + bits16 + "\"\n"},
        {"longer markers than the size", header + "nmarkers: 2\nmarkersize: 4\nmarker_0: \"" + bits16 +
                                             "\"\nmarker_1: \"" + std::string(400, '1') + "\"\n"},
        {"shorter markers than the size",
         header + "nmarkers: 1\nmarkersize: 5\nmarker_0: \"" + bits16 + "\"\n"},
        {"fewer markers than counted", header + "nmarkers: 3\nmarkersize: 4\nmarker_0: \"" + bits16 + "\"\n"},
        {"bits other than 0 and 1", header + "nmarkers: 1\nmarkersize: 4\nmarker_0: \"01201111111111ab\"\n"},
        {"no markers", header + "nmarkers: 0\nmarkersize: 4\n"},
        {"huge count", header + "nmarkers: 2000000000\nmarkersize: 4\n"},
        {"huge size", header + "nmarkers: 1\nmarkersize: 100000\nmarker_0: \"1\"\n"},
        // Files that crashed or hung the file storage's own reader.
        {"cut-off XML declaration", "<?xml version="},
        {"XML cut off mid-file", xml.substr(0, xml.size() / 2)},
        {"XML cut off before its end tag", xml.substr(0, xml.rfind("</opencv_storage>"))},
        {"YAML flow that never closes", "%YAML:1.0\n---\nnmarkers: [{[{"},
        {"YAML of 31 bytes", "%YAML:1.0\n---\na: !!binary |\n  ="},
        {"negative correction",
         header + "nmarkers: 1\nmarkersize: 4\nmaxCorrectionBits: -3\nmarker_0: \"" + bits16 + "\"\n"},
    };
    for (const BadFile& file : files) {
        SCOPED_TRACE(file.what);
        // Cleared per case, so each file's line count starts at zero.
        m_lines.clear();
        test::PlatTestFolder::WriteText(FilePath(), file.text);
        // A reader that hung on the file would never return.
        EXPECT_TRUE(LoadProbeMarkerDictionary(m_folder.Path()).empty());
        // Exactly one line per file: neither silence nor a line repeated for each fault found.
        ASSERT_EQ(m_lines.size(), 1u);
        EXPECT_NE(m_lines[0].find(FilePath()), std::string::npos) << m_lines[0];
        // The line names both the file and the marker family the tracker expects.
        EXPECT_NE(m_lines[0].find("AprilTag 16h5"), std::string::npos) << m_lines[0];
    }
}

TEST_F(ProbeMarkerDictionaryTest, MissingAndHostileFilesAreRefusedWithoutReading) {
    m_lines.clear();
    // The folder is still empty here, so the loader reports the file as not existing.
    EXPECT_TRUE(LoadProbeMarkerDictionary(m_folder.Path()).empty());
    ASSERT_EQ(m_lines.size(), 1u);
    EXPECT_NE(m_lines[0].find(FilePath() + " does not exist"), std::string::npos) << m_lines[0];

    test::PlatTestFolder hostileFolder;
    // Each hostile case is placed in a fresh folder under the loader's file name, so no case sees
    // another's file.
    for (const test::HostileFile& hostile : test::MakeHostileFiles(hostileFolder.Path(), ".yml")) {
        SCOPED_TRACE(hostile.what);
        test::PlatTestFolder folder;
        test::PlaceHostileFile(hostile, folder.File(kProbeMarkerDictionaryFileName));
        m_lines.clear();
        EXPECT_TRUE(LoadProbeMarkerDictionary(folder.Path()).empty());
        // EXPECT rather than ASSERT lets the loop go on to the remaining hostile cases.
        EXPECT_EQ(m_lines.size(), 1u);
    }
}

} // namespace
} // namespace orv
