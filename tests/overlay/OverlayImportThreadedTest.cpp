// The overlay editor's imports off the window thread: a hostile Gerber file's import and a large
// picture's reading end at the progress dialog's Cancel, adding nothing and showing nothing, while the
// window thread keeps answering; a file larger than any picture is refused unread.
#include "overlay/COverlayImport.h"
#include "overlay/COverlayUtility.h"
#include "tests/overlay/import/support/HostileGerber.h"
#include "tests/overlay/support/OverlayEditorFixture.h"

#include <QBuffer>
#include <QImage>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <string>

#include <sys/resource.h>

namespace orv {
namespace {

class OverlayImportThreadedTest : public overlay_test::OverlayEditorTest {
public:
    OverlayImportThreadedTest() { std::filesystem::create_directories(m_folder); }
    ~OverlayImportThreadedTest() override { std::filesystem::remove_all(m_folder); }

protected:
    std::string Write(const std::string& name, const std::string& bytes) {
        std::string path = (m_folder / name).string();
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    // Imports the file as the editor's import command does, with the import's own dialog over the
    // view. While it runs, a timer of the window thread (when asked) presses the dialog's Cancel as
    // soon as the dialog is there: a press at all shows the window thread answering while the work
    // runs (work done on the window thread would hold the timer back until the import ends, and the
    // import would then add its overlay).
    struct Run {
        COverlayImport::Result result;
        bool cancelPressed = false;
        size_t boxes = 0;
    };
    Run Import(const std::string& path, const char* progressText, bool cancel) {
        Run run;
        const size_t asked = m_sandbox.Prompt().Requests().size();
        QTimer tick;
        tick.setInterval(10);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            if (!cancel || run.cancelPressed) {
                return;
            }
            for (auto* dialog : View().findChildren<QProgressDialog*>()) {
                auto* button = dialog->findChild<QPushButton*>();
                if (dialog->labelText() == progressText && button != nullptr) {
                    // The dialog shows itself only after a while; its Cancel acts from the start.
                    run.cancelPressed = true;
                    button->click();
                }
            }
        });
        tick.start();
        run.result = COverlayImport::ImportFile(*m_app, path, &View());
        run.boxes = m_sandbox.Prompt().Requests().size() - asked;
        return run;
    }

    const std::filesystem::path m_folder =
        std::filesystem::temp_directory_path() / ("orv-" + overlay_test::TestName());
};

uint64_t MaxResidentBytes() {
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<uint64_t>(usage.ru_maxrss) * 1024U;
}

// The Cancel ends the import of each hostile file: nothing is added and no box tells of an error the
// conversion, left to run, would have met or of a board it would have added.
TEST_F(OverlayImportThreadedTest, CancelEndsEachHostileGerberImportAddingNothing) {
    Open();
    for (const test::HostileGerber& file : test::HostileGerberFiles()) {
        SCOPED_TRACE(file.name);
        const Run run = Import(Write("hostile.gbr", file.text), COverlayImport::kProgressText, true);
        ASSERT_TRUE(run.cancelPressed);
        EXPECT_EQ(run.result.m_overlayId, 0U);
        EXPECT_EQ(run.boxes, 0U);
        EXPECT_TRUE(ProjectIds().empty());
    }
}

// A gigabyte named as a picture (sparse: no disk is used) is refused at once by its size, its bytes
// never read.
TEST_F(OverlayImportThreadedTest, AFileLargerThanAnyPictureIsRefusedUnread) {
    Open();
    const std::string path = Write("huge.jpg", "\xFF\xD8\xFF\xE0");
    std::filesystem::resize_file(path, 1000ULL * 1000ULL * 1000ULL);
    const uint64_t resident = MaxResidentBytes();
    const Run run = Import(path, COverlayImport::kPictureProgressText, false);
    EXPECT_LT(MaxResidentBytes() - resident, 64ULL << 20U);
    EXPECT_EQ(run.result.m_overlayId, 0U);
    ASSERT_EQ(run.boxes, 1U);
    EXPECT_EQ(
        m_sandbox.Prompt().Requests().back().text,
        "This file is 1000.0 MB: Orvilant reads picture files of up to 416.7 MB. Import a smaller copy of "
        "the picture.");
    EXPECT_TRUE(ProjectIds().empty());
}

// A small picture with two hundred megabytes after it (a picture's decoder stops at its end, so the
// file is one) is read off the window thread: the window answers throughout, and the dialog's Cancel
// ends the reading at once, adding nothing and showing nothing.
TEST_F(OverlayImportThreadedTest, ALargePicturesReadingAnswersTheWindowAndEndsAtCancel) {
    Open();
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    QByteArray jpeg;
    QBuffer sink(&jpeg);
    sink.open(QIODevice::WriteOnly);
    ASSERT_TRUE(picture.save(&sink, "JPG"));
    const std::string path = Write("board.jpg", jpeg.toStdString());
    std::filesystem::resize_file(path, 200ULL << 20U);
    ASSERT_LT(std::filesystem::file_size(path), COverlayUtility::kMaxPictureFileBytes);
    const Run run = Import(path, COverlayImport::kPictureProgressText, true);
    ASSERT_TRUE(run.cancelPressed) << "the window thread answered while the picture was read";
    EXPECT_EQ(run.result.m_overlayId, 0U);
    EXPECT_EQ(run.boxes, 0U);
    EXPECT_TRUE(ProjectIds().empty());
}

} // namespace
} // namespace orv
