// The real program on a real X server (Xvfb) with its real boxes: every box comes on top of the
// window the user is in (the report generator's sheet, which stays above the program; a modal
// settings sheet; the driver parameters dialog; the overlay editor of a map), owned by it, active,
// and takes the real keyboard's Enter; after it the window is in front again. The overlay editor's
// refusals of a PNG and of a 20000 x 20000 JPEG say why. Each screen with its box is written out.

#include "app/CHalvionApp.h"
#include "app/CMainFrame.h"
#include "app/MessageBoxPrompt.h"
#include "app/panes/CViewTreeWidget.h"
#include "app/projectwindows/CChildFrame.h"
#include "app/projectwindows/CFormViewFactory.h"
#include "core/QScanOptions.h"
#include "core/TypeIds.h"
#include "dialogs/CDesktopOpener.h"
#include "dialogs/CDlgSetupDriverParameters.h"
#include "dialogs/CNodeOptionsSheet.h"
#include "dialogs/CPageReportGenerator.h"
#include "dialogs/CPageSpectralScan.h"
#include "dialogs/CSettingsSheetMaker.h"
#include "dialogs/CWordAutomation.h"
#include "overlay/COverlayImportFileChooser.h"
#include "overlay/COverlayView.h"
#include "overlay/COverlayViewFrame.h"
#include "project/nodes/QNodeMediator.h"
#include "project/workspace/TfrmMainApp.h"
#include "tests/app/support/AcceptanceDriver.h"
#include "tests/app/support/ProgramOnXServer.h"
#include "tests/app/support/ProgramScreens.h"
#include "tests/app/support/QtTestApplication.h"
#include "tests/app/support/XTestKeys.h"
#include "tests/dialogs/support/ScannedMap.h"
#include "tests/dialogs/support/SheetTestSupport.h"
#include "tests/platform/support/HangGuard.h"
#include "tests/platform/support/PlatTestFolder.h"
#include "tests/views/support/ChosenImportFile.h"
#include "tests/views/support/ProgramMapWindow.h"
#include "views/spatial/CSpatialView.h"
#include "views/spatial/CViewFrameMaker.h"

#include <QBuffer>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace orv {
namespace {

using namespace std::chrono_literals;

constexpr uint32_t kAddSpectral = TreeCommand::kAddSpectral;
constexpr uint32_t kSettings = 32892;

// Whether the screen shows the window as it paints itself: nothing lies over it.
bool ShownOnTop(QWidget& window) {
    const QImage painted = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage screen = testing::GrabScreen()
                              .copy(QRect(window.mapToGlobal(QPoint(0, 0)), window.size()))
                              .convertToFormat(QImage::Format_RGB32);
    int64_t same = 0;
    for (int y = 0; y < std::min(painted.height(), screen.height()); ++y) {
        for (int x = 0; x < std::min(painted.width(), screen.width()); ++x) {
            same += painted.pixel(x, y) == screen.pixel(x, y) ? 1 : 0;
        }
    }
    return same > static_cast<int64_t>(painted.width()) * painted.height() * 9 / 10;
}

// What a box was, as it stood on the screen.
struct SeenBox {
    std::string text;
    QWidget* owner = nullptr;
    // The window the window system keeps it above.
    bool transientForOwner = false;
    bool active = false;
    bool onTop = false;
    std::string shot;
};

// Answers every box the program shows, in turn, as a user at the keyboard does: once the box is up,
// active and drawn, notes it, writes the screen out (named in order from `shots`) and presses Enter on
// the X server's keyboard, which goes to whatever window has the input focus.
class BoxAnswerer {
public:
    explicit BoxAnswerer(std::vector<std::string> shots) : m_shots(std::move(shots)) {
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Look(); });
        m_timer.start();
    }
    const std::vector<SeenBox>& Seen() const { return m_seen; }

private:
    void Look() {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || box == m_last || !box->isActiveWindow()) {
            return;
        }
        m_last = box;
        SeenBox seen;
        seen.active = true;
        seen.text = box->text().toStdString();
        seen.owner = box->parentWidget();
        seen.transientForOwner =
            seen.owner != nullptr && box->windowHandle() != nullptr &&
            box->windowHandle()->transientParent() == seen.owner->window()->windowHandle();
        seen.onTop = testing::ProcessEventsUntil([box] { return ShownOnTop(*box); });
        const std::string name = m_seen.size() < m_shots.size()
                                     ? m_shots[m_seen.size()]
                                     : "program-box-" + std::to_string(m_seen.size()) + ".png";
        seen.shot = testing::SaveScreen(ORV_SCREENSHOT_DIR, name);
        std::cout << "screenshot: " << seen.shot << " (" << seen.text << ")\n";
        m_seen.push_back(seen);
        EXPECT_TRUE(m_keys.IsAvailable() && m_keys.Press(XK_Return));
    }

    std::vector<std::string> m_shots;
    std::vector<SeenBox> m_seen;
    QPointer<QMessageBox> m_last;
    testing::XTestKeys m_keys;
    QTimer m_timer;
};

class ProgramBoxesXvfb : public testing::ProgramOnXServerTest {
protected:
    void SetUp() override {
        ProgramOnXServerTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        CViewFrameMaker::Install();
        CSettingsSheetMaker::Install();
        m_previousChooser = COverlayImportFileChooser::Install(m_chooser);
        std::filesystem::create_directories(m_folder);
    }
    void TearDown() override {
        if (m_previousChooser) {
            COverlayImportFileChooser::Install(m_previousChooser);
        }
        std::filesystem::remove_all(m_folder);
        CFormViewFactory::SetSettingsMaker({});
        ProgramOnXServerTest::TearDown();
    }

    // The program's options with its own boxes in place of the test's scripted answers.
    CHalvionApp::Options WithRealBoxes() {
        CHalvionApp::Options options = m_driver.Options();
        options.prompt = std::make_shared<MessageBoxPrompt>();
        return options;
    }

    std::shared_ptr<testing::ChosenImportFile> m_chooser = std::make_shared<testing::ChosenImportFile>();
    std::shared_ptr<COverlayImportFileChooser> m_previousChooser;
    // A folder of this test alone, made unguessable (no other local user can place a link or a pipe
    // there beforehand), removed with the test.
    const test::PlatTestFolder m_ownFolder;
    const std::filesystem::path m_folder = m_ownFolder.Path();
};

// Generate Report with no program for the report's file: the box offering its folder comes on top of
// the report generator's sheet, which stays above the program, and Enter answers it (Yes: the folder
// is handed to the desktop); the sheet is then active again for another try.
TEST_F(ProgramBoxesXvfb, TheReportSheetsBoxIsOnTopOfTheSheetAndTakesEnter) {
    testing::ProgramRun program(WithRealBoxes());
    ASSERT_TRUE(program.IsUp());
    CMainFrame& frame = program.Frame();
    CViewTreeWidget& tree = program.Tree();
    tree.SelectTreeNode(tree.GetRootItem());
    EXPECT_TRUE(testing::WithModalSheet([&] { EXPECT_TRUE(frame.OnCommand(kAddSpectral)); },
                                        [](CNodeOptionsSheet& sheet) {
                                            QTest::mouseClick(sheet.GetButton(CNodeOptionsSheet::kCancelId),
                                                              Qt::LeftButton);
                                        }));
    CTreeItem* spectral = tree.GetSelectedTreeNode();
    ASSERT_NE(spectral, nullptr);
    const auto [report, page] = program.OpenNewReportSheet();
    ASSERT_NE(report, nullptr);
    ASSERT_NE(page, nullptr);
    CNodeOptionsSheet& sheet = *page->GetSheet();
    ASSERT_TRUE(testing::ProcessEventsUntil([&] { return sheet.isVisible() && sheet.isActiveWindow(); },
                                            orv::test::kHangGuard));
    QTreeWidgetItem* item = page->FindTreeItem(spectral->m_mediator);
    ASSERT_NE(item, nullptr);
    item->setCheckState(0, Qt::Checked);
    testing::FlushEvents();

    std::vector<QString> opened;
    const ScopedDesktopOpenerInstall opener([&opened](const QString& path) {
        opened.push_back(path);
        return false; // no program for the report, nor for its folder
    });
    BoxAnswerer answerer({"program-box-report-not-opened.png", "program-box-folder-not-opened.png"});
    QTest::mouseClick(&page->GetGenerateButton(), Qt::LeftButton);
    // Enter answers Yes: the folder is handed over, which fails too, and its own box comes.
    ASSERT_TRUE(testing::ProcessEventsUntil(
        [&] { return answerer.Seen().size() == 2 && QApplication::activeModalWidget() == nullptr; }));
    const SeenBox& notOpened = answerer.Seen()[0];
    const SeenBox& folderNotOpened = answerer.Seen()[1];
    EXPECT_NE(notOpened.text.find("Open the folder"), std::string::npos) << notOpened.text;
    for (const SeenBox* box : {&notOpened, &folderNotOpened}) {
        EXPECT_EQ(box->owner, &sheet);
        EXPECT_TRUE(box->transientForOwner);
        EXPECT_TRUE(box->onTop) << "the box is on top of the sheet, which stays on top";
    }
    ASSERT_EQ(opened.size(), 2U) << "Enter answered Yes: the folder was handed over";
    EXPECT_EQ(std::filesystem::path(opened[1].toStdString()),
              std::filesystem::path(opened[0].toStdString()).parent_path());
    EXPECT_TRUE(testing::ProcessEventsUntil([&] { return sheet.isActiveWindow(); }, orv::test::kHangGuard))
        << "the sheet is active again, Generate Report and Cancel answer";
    EXPECT_TRUE(page->GetGenerateButton().isEnabled());
    QTest::mouseClick(sheet.GetButton(CNodeOptionsSheet::kCancelId), Qt::LeftButton);
    EXPECT_TRUE(testing::ProcessEventsUntil([&] { return !sheet.isVisible(); }, orv::test::kHangGuard))
        << "Cancel answers";
    EXPECT_EQ(program.Close(), 0);
}

// A refusal from a modal settings sheet, from the driver parameters dialog and from the overlay
// editor of a map: each box is owned by the window it came from and on top of it, Enter closes it,
// and the window is active and in front again (the editor, a window of its own beside the main
// window, too). The editor's refusals of a PNG and of a 20000 x 20000 JPEG say why.
TEST_F(ProgramBoxesXvfb, ABoxFromEachKindOfWindowIsOnTopOfItAndLeavesItInFront) {
    testing::ProgramRun program(WithRealBoxes());
    ASSERT_TRUE(program.IsUp());
    CMainFrame& frame = program.Frame();
    CViewTreeWidget& tree = program.Tree();
    BoxAnswerer answerer({"program-box-settings-sheet.png", "program-box-driver-parameters.png",
                          "program-box-editor-png.png", "program-box-editor-400-megapixels.png"});

    // The settings sheet: "99,5" in the start frequency, OK.
    tree.SelectTreeNode(tree.GetRootItem());
    EXPECT_TRUE(testing::WithModalSheet([&] { EXPECT_TRUE(frame.OnCommand(kAddSpectral)); },
                                        [](CNodeOptionsSheet& sheet) {
                                            QTest::mouseClick(sheet.GetButton(CNodeOptionsSheet::kCancelId),
                                                              Qt::LeftButton);
                                        }));
    ASSERT_TRUE(answerer.Seen().empty()) << answerer.Seen()[0].text;
    bool sheetInFront = false;
    QWidget* sheetWindow = nullptr;
    std::string sheetText;
    EXPECT_TRUE(testing::WithModalSheet(
        [&] { EXPECT_TRUE(frame.OnCommand(kSettings)); },
        [&](CNodeOptionsSheet& sheet) {
            auto* page = dynamic_cast<CPageSpectralScan*>(sheet.GetActivePage());
            ASSERT_NE(page, nullptr);
            auto& start = dynamic_cast<QLineEdit&>(*page->GetControl(CPageSpectralScan::kStartEdit));
            testing::TypeInto(start, "99,5");
            sheetWindow = &sheet;
            QTest::mouseClick(sheet.GetButton(CNodeOptionsSheet::kOkId), Qt::LeftButton);
            sheetInFront = testing::ProcessEventsUntil([&] { return sheet.isActiveWindow(); });
            sheetText = start.text().toStdString();
            QTest::mouseClick(sheet.GetButton(CNodeOptionsSheet::kCancelId), Qt::LeftButton);
        }));
    ASSERT_EQ(answerer.Seen().size(), 1U);
    const SeenBox fromSheet = answerer.Seen()[0];
    EXPECT_EQ(fromSheet.owner, sheetWindow);
    EXPECT_EQ(fromSheet.text,
              "The decimal sign of the Start Frequency is a point, not a comma: type 99.5 for 99,5.");
    EXPECT_TRUE(fromSheet.transientForOwner);
    EXPECT_TRUE(fromSheet.onTop);
    EXPECT_TRUE(sheetInFront);
    EXPECT_EQ(sheetText, "99,5") << "the sheet stayed for the correction";

    // The driver parameters dialog: "1,000" in the gate length, Apply.
    frame.ShowDriverParameters();
    auto* parameters = dynamic_cast<CDlgSetupDriverParameters*>(frame.GetDriverParametersWindow());
    ASSERT_NE(parameters, nullptr);
    ASSERT_TRUE(
        testing::ProcessEventsUntil([&] { return parameters->isActiveWindow(); }, orv::test::kHangGuard));
    testing::TypeInto(parameters->GetGateLengthEdit(), "1,000");
    QTest::mouseClick(&parameters->GetApplyButton(), Qt::LeftButton);
    ASSERT_EQ(answerer.Seen().size(), 2U);
    const SeenBox fromDialog = answerer.Seen()[1];
    EXPECT_EQ(fromDialog.text,
              "The decimal sign of the Gate Length is a point, not a comma, and the number is "
              "written without digit grouping.");
    EXPECT_EQ(fromDialog.owner, parameters);
    EXPECT_TRUE(fromDialog.transientForOwner);
    EXPECT_TRUE(fromDialog.onTop);
    EXPECT_TRUE(
        testing::ProcessEventsUntil([&] { return parameters->isActiveWindow(); }, orv::test::kHangGuard));
    parameters->close();

    // The overlay editor of a scanned map: a PNG and a picture of 400 megapixels.
    // The new node's settings sheet taken as it comes.
    const auto [node, map] = testing::AddShownScannedMap(program);
    ASSERT_NE(map, nullptr);
    COverlayViewFrame* editorFrame = testing::OpenEditorOfMap(*map);
    ASSERT_NE(editorFrame, nullptr);
    EXPECT_EQ(editorFrame->parentWidget(), map) << "the editor is owned by the view that opened it";
    EXPECT_EQ(editorFrame->windowHandle()->transientParent(), frame.windowHandle());
    COverlayView& editor = *editorFrame->GetOverlayView();
    ASSERT_TRUE(
        testing::ProcessEventsUntil([&] { return editorFrame->isActiveWindow(); }, orv::test::kHangGuard));

    QImage board(60, 40, QImage::Format_RGB32);
    board.fill(Qt::darkGreen);
    const std::string png = (m_folder / "board.png").string();
    ASSERT_TRUE(board.save(QString::fromStdString(png), "PNG"));
    // A JPEG whose frame header says 20000 x 20000, as a camera's panorama of a board would.
    QByteArray jpeg;
    {
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(board.save(&buffer, "JPG"));
    }
    const qsizetype sof = jpeg.indexOf(QByteArray::fromHex("FFC0"));
    ASSERT_GE(sof, 0);
    for (const qsizetype at : {sof + 5, sof + 7}) {
        jpeg[at] = static_cast<char>(20000 >> 8);
        jpeg[at + 1] = static_cast<char>(20000 & 0xFF);
    }
    const std::string huge = (m_folder / "panorama.jpg").string();
    std::ofstream(huge, std::ios::binary).write(jpeg.constData(), jpeg.size());

    const size_t overlays =
        TfrmMainApp::GetCurrentProjectContainer()->GetOverlayControls().GetControls().size();
    struct Refused {
        std::string path;
        std::string text;
    };
    const Refused refusals[] = {
        {png,
         "This file is a PNG picture, and Orvilant reads pictures from JPEG files only (*.jpg, *.jpeg). Save "
         "the picture as a JPEG file and import that."},
        {huge, "This picture is 20000 x 20000 pixels (400 megapixels): Orvilant reads pictures of up to 100 "
               "megapixels. Import a smaller copy of it."},
    };
    for (const Refused& refused : refusals) {
        SCOPED_TRACE(refused.path);
        m_chooser->Choose(refused.path);
        const size_t before = answerer.Seen().size();
        editor.OnCommand(OverlayCommand::kImport);
        ASSERT_EQ(answerer.Seen().size(), before + 1);
        const SeenBox fromEditor = answerer.Seen().back();
        EXPECT_EQ(fromEditor.text, refused.text);
        EXPECT_EQ(fromEditor.owner, editorFrame);
        EXPECT_TRUE(fromEditor.transientForOwner);
        EXPECT_TRUE(fromEditor.onTop);
        // The editor in front again: active, and nothing over it on the screen.
        EXPECT_TRUE(testing::ProcessEventsUntil([&] { return editorFrame->isActiveWindow(); },
                                                orv::test::kHangGuard));
        EXPECT_TRUE(
            testing::ProcessEventsUntil([&] { return ShownOnTop(*editorFrame); }, orv::test::kHangGuard));
        std::cout << "screenshot: "
                  << testing::SaveScreen(ORV_SCREENSHOT_DIR,
                                         "after-" +
                                             std::filesystem::path(fromEditor.shot).filename().string())
                  << "\n";
    }
    EXPECT_EQ(TfrmMainApp::GetCurrentProjectContainer()->GetOverlayControls().GetControls().size(), overlays);
    editorFrame->close();
    EXPECT_EQ(program.Close(), 0);
}

} // namespace
} // namespace orv
