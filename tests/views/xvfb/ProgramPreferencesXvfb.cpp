// The real program of a fresh install on a real X server (Xvfb), on the screen size the run names
// (ORV_X_SCREEN; the program's smallest supported screen is 1280 x 800): Scan > Preferences opens its
// sheet wholly on the screen with OK and Cancel in sight, and the Scanner Type page lists the
// program's built-in scan head as the type in use. Both are saved as pictures.

#include "analyzers/CInstrumentInfo.h"
#include "app/CHalvionApp.h"
#include "app/CMainFrame.h"
#include "dialogs/CNodeOptionsSheet.h"
#include "dialogs/CPagePreferenceScannerType.h"
#include "dialogs/CSettingsSheetMaker.h"
#include "tests/app/support/AcceptanceDriver.h"
#include "tests/app/support/ProgramOnXServer.h"
#include "tests/app/support/ProgramScreens.h"
#include "tests/app/support/QtTestApplication.h"
#include "tests/platform/support/HangGuard.h"

#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <vector>

namespace orv {
namespace {

using namespace std::chrono_literals;

class ProgramPreferences : public testing::ProgramOnXServerTest {
protected:
    ProgramPreferences() : ProgramOnXServerTest(false) {}

    void SetUp() override {
        ProgramOnXServerTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        CSettingsSheetMaker::Install();
    }
};

// The widget's rectangle on the screen.
QRect OnScreen(const QWidget& widget) {
    return {widget.mapToGlobal(QPoint(0, 0)), widget.size()};
}

TEST_F(ProgramPreferences, TheSheetShowsItsButtonsOnTheScreenAndTheScannerTypeOfAFreshInstall) {
    testing::ProgramRun program(m_driver.Options());
    ASSERT_TRUE(program.IsUp());
    CMainFrame& frame = program.Frame();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const std::string size = std::to_string(screen.width()) + "x" + std::to_string(screen.height());
    // The scan head is detected as the program starts.
    ASSERT_TRUE(
        testing::ProcessEventsUntil([] { return !GetInstrumentInfo().GetDetectedProbeTypes().empty(); }));

    bool looked = false;
    QTimer watch;
    watch.setInterval(20);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* sheet = dynamic_cast<CNodeOptionsSheet*>(QApplication::activeModalWidget());
        if (sheet == nullptr || !sheet->isVisible() || looked) {
            return;
        }
        looked = true;
        watch.stop();
        testing::FlushEvents();
        EXPECT_EQ(sheet->GetActivePage()->GetCaption(), "Analyzer");
        EXPECT_TRUE(screen.contains(sheet->frameGeometry()))
            << "sheet at " << sheet->frameGeometry().x() << "," << sheet->frameGeometry().y() << " "
            << sheet->frameGeometry().width() << "x" << sheet->frameGeometry().height();
        for (const int id : {CNodeOptionsSheet::kOkId, CNodeOptionsSheet::kCancelId}) {
            QPushButton* button = sheet->GetButton(id);
            ASSERT_NE(button, nullptr);
            EXPECT_TRUE(button->isVisible() && screen.contains(OnScreen(*button)))
                << button->text().toStdString() << " out of sight: at " << OnScreen(*button).x() << ","
                << OnScreen(*button).y() << " visible " << button->isVisible() << "; sheet " << sheet->width()
                << "x" << sheet->height() << " wants " << sheet->sizeHint().width() << "x"
                << sheet->sizeHint().height();
        }
        std::cout << "screenshot: " << testing::SaveScreen(ORV_SCREENSHOT_DIR, "preferences-" + size + ".png")
                  << "\n";

        // The Scanner Type page: the built-in scan head, its name and description, nothing invalid.
        int scannerType = -1;
        for (int i = 0; i < sheet->GetPageCount(); ++i) {
            scannerType = sheet->GetPage(i)->GetCaption() == "Scanner Type" ? i : scannerType;
        }
        ASSERT_GE(scannerType, 0);
        sheet->SetActivePage(scannerType);
        testing::FlushEvents();
        auto* page = dynamic_cast<CPagePreferenceScannerType*>(sheet->GetActivePage());
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->GetCurrentEdit().text(), "No Scanner");
        ASSERT_EQ(page->GetList().count(), 2);
        EXPECT_EQ(page->GetList().item(0)->text(), "No Scanner");
        EXPECT_FALSE(page->GetList().item(1)->text().isEmpty());
        // The description read whole: wrapped within the list, no sideways scrolling.
        const QListWidget& list = page->GetList();
        EXPECT_LE(list.visualItemRect(list.item(1)).right(), list.viewport()->width());
        EXPECT_GE(list.visualItemRect(list.item(1)).height(), 2 * list.visualItemRect(list.item(0)).height());
        std::cout << "screenshot: "
                  << testing::SaveScreen(ORV_SCREENSHOT_DIR, "preferences-scanner-type-" + size + ".png")
                  << "\n";
        sheet->reject();
    });
    watch.start();
    EXPECT_TRUE(frame.OnCommand(32861));
    EXPECT_TRUE(testing::ProcessEventsUntil([&] { return looked; }, orv::test::kHangGuard));
    EXPECT_EQ(program.App().ExitInstance(), 0);
}

} // namespace
} // namespace orv
