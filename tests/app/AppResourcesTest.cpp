// The program's icon: every size shows its own picture pixel for pixel as the toolkit reads the file,
// whichever thread read the pictures first (the start-up thread beside the first window does).

#include "app/AppResources.h"

#include "support/QtTestApplication.h"

#include <gtest/gtest.h>

#include <QPixmap>
#include <QString>

#include <iterator>
#include <thread>
#include <vector>

namespace orv {
namespace {

TEST(AppResourcesTest, TheProgramIconShowsEachOfItsPicturesPixelForPixelWhoeverReadThem) {
    testing::EnsureTestApplication();
    const std::vector<QImage>* readBeside = nullptr;
    std::thread([&readBeside] { readBeside = &ProgramIconPictures(); }).join();
    ASSERT_EQ(readBeside->size(), std::size(kProgramIconSizes));
    for (size_t i = 0; i < std::size(kProgramIconSizes); ++i) {
        const int size = kProgramIconSizes[i];
        const QImage file = QPixmap(QString::fromLatin1(kProgramIconPattern).arg(size)).toImage();
        ASSERT_FALSE(file.isNull()) << size;
        EXPECT_EQ(file.size(), QSize(size, size)) << size;
        EXPECT_EQ(QPixmap::fromImage((*readBeside)[i]).toImage(), file) << size;
        EXPECT_EQ(ProgramIcon().pixmap(size, size).toImage(), file) << size;
    }
    // Read once: the window thread finds the same pictures.
    EXPECT_EQ(&ProgramIconPictures(), readBeside);
    EXPECT_FALSE(ProgramIcon().isNull());
    EXPECT_EQ(ProgramIcon().availableSizes(), (QList<QSize>{{16, 16}, {32, 32}, {48, 48}, {64, 64}}));
}

} // namespace
} // namespace orv
