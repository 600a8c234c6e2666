// The program as a user meets it, on the offscreen platform, with the program's own settings pages:
// a new Spectral node set up on its amplitude and description pages, scanned through the in-process
// engine on the placeholder analyser, saved, closed and reopened. The new scan carries the
// amplification and the pre-amplifier as its tail, and the name and description survive the file.

#include "app/CHalvionApp.h"
#include "app/CMainFrame.h"
#include "app/controls/CMainStatusBar.h"
#include "app/controls/CProjectView.h"
#include "app/controls/CTabCtrlPropertySheet.h"
#include "app/panes/CViewTreeMenu.h"
#include "app/panes/CViewTreeWidget.h"
#include "app/panes/TTreeNodeList.h"
#include "app/projectwindows/CChildFrame.h"
#include "app/projectwindows/CFormViewFactory.h"
#include "app/projectwindows/CHalvionDoc.h"
#include "app/projectwindows/CProjectDocumentKind.h"
#include "core/QAttenuatorOptions.h"
#include "core/TypeIds.h"
#include "dialogs/CNodeOptionsSheet.h"
#include "dialogs/CPageAmplitudeAdjust.h"
#include "dialogs/CPageNodeDescription.h"
#include "dialogs/CSettingsSheetMaker.h"
#include "platform/CLocale.h"
#include "project/nodes/QNodeMediator.h"
#include "scandata/display/CSpectralScanData.h"
#include "tests/app/support/AcceptanceDriver.h"
#include "tests/app/support/QtTestApplication.h"
#include "tests/dialogs/support/SheetTestSupport.h"
#include "tests/platform/support/HangGuard.h"

#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTest>
#include <QTreeWidgetItem>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

namespace orv {
namespace {

using namespace std::chrono_literals;
using Driver = testing::AcceptanceDriver;
using testing::Click;
using testing::TypeInto;

// The add-Spectral command comes from the tree's command set. kScanOnce and kSaveAs are raw
// command ids that go through frame.OnCommand the same way a menu command does.
constexpr uint32_t kAddSpectral = TreeCommand::kAddSpectral;
constexpr uint32_t kScanOnce = 32893;
constexpr uint32_t kSaveAs = 57604;

// SetUp installs the program's own sheet maker, so node commands open a CNodeOptionsSheet built by
// CSettingsSheetMaker. TearDown puts back an empty maker so later tests in the same process start
// without it.
class NodePagesProgramTest : public testing::QtWidgetTest {
protected:
    void SetUp() override { CSettingsSheetMaker::Install(); }
    void TearDown() override { CFormViewFactory::SetSettingsMaker({}); }

    // Shows the page of the class by a click on its tab (the program has no scan probes page yet, so
    // the page indexes differ from the full sheet's).
    template <class Page> static Page& ShowPage(CNodeOptionsSheet& sheet) {
        // A linear scan finds the first page whose dynamic type is Page. If no page has that
        // class, index ends equal to the page count, and EXPECT_LT reports that.
        int index = 0;
        while (index < sheet.GetPageCount() && dynamic_cast<Page*>(sheet.GetPage(index)) == nullptr) {
            ++index;
        }
        EXPECT_LT(index, sheet.GetPageCount());
        // The page is reached by a mouse click on the centre of its tab rather than by
        // SetActivePage, so the tab control's own path is used. The check below confirms that the
        // click moved the active index.
        QTest::mouseClick(&sheet.GetTabCtrl(), Qt::LeftButton, Qt::NoModifier,
                          sheet.GetTabCtrl().tabRect(index).center());
        EXPECT_EQ(sheet.GetActiveIndex(), index);
        return dynamic_cast<Page&>(*sheet.GetPage(index));
    }

    // Each test gets a fresh driver. Its Options feed the application, and its repository receives
    // the saved project file.
    Driver m_driver;
};

TEST_F(NodePagesProgramTest, AmplificationNameAndDescriptionReachTheScanAndTheProjectFile) {
    // InitInstance must succeed before GetMainFrame is used; the "-NoSA" argument is passed
    // exactly as given.
    CHalvionApp app({"-NoSA"}, m_driver.Options());
    ASSERT_TRUE(app.InitInstance());
    CMainFrame& frame = *app.GetMainFrame();
    // The static_cast relies on the document factory being a CProjectDocumentKind. Its window list
    // is used later to set the Save As chooser and to find frames.
    auto& kind = static_cast<CProjectDocumentKind&>(*frame.GetDocumentFactory());
    // The scan later in the test needs the analyser connected, so the test waits for it here.
    ASSERT_TRUE(Driver::WaitForConnectedDevices(frame));
    CChildFrame* project = Driver::MakeProject(frame);
    ASSERT_NE(project, nullptr);
    CViewTreeWidget& tree = *project->GetProjectPane()->GetTree();
    // Selecting the root makes the add command put the new node directly under it.
    tree.SelectTreeNode(tree.GetRootItem());
    // The project is marked unmodified, then the test waits until the title loses " *". The later
    // wait for " *" then proves that the new node set the flag, not the project's creation.
    project->GetDocument().SetModifiedFlag(false);
    ASSERT_TRUE(
        testing::ProcessEventsUntil([&] { return !project->GetDocument().GetTitle().ends_with(" *"); }));

    // A new node opens its settings at once: amplification 20 dB with the pre-amplifier on, a name
    // with a letter of the code page and a two-line description.
    const QString name = QString::fromUtf8("Top side \xC3\xA9");
    // The first lambda issues the command that opens the sheet. The second lambda works on that
    // sheet while it is shown. The result says whether a modal sheet appeared.
    const bool shown = testing::WithModalSheet(
        [&] { EXPECT_TRUE(frame.OnCommand(kAddSpectral)); },
        [&](CNodeOptionsSheet& sheet) {
            auto& amplitude = ShowPage<CPageAmplitudeAdjust>(sheet);
            // The Amplification box is clicked before typing so that its list is the chosen one.
            // "20" goes into the editable combo's line edit.
            Click(*amplitude.GetControl(CPageAmplitudeAdjust::kAmplification));
            auto& list =
                dynamic_cast<QComboBox&>(*amplitude.GetControl(CPageAmplitudeAdjust::kAmplificationList));
            TypeInto(*list.lineEdit(), "20");
            Click(*amplitude.GetControl(CPageAmplitudeAdjust::kPreAmpOn));
            auto& description = ShowPage<CPageNodeDescription>(sheet);
            TypeInto(*description.GetControl(CPageNodeDescription::kNameEdit), name);
            QWidget& text = *description.GetControl(CPageNodeDescription::kDescriptionEdit);
            TypeInto(text, "near the clock");
            // Return inside the description starts a new line, which the node keeps as "\r\n", as
            // the label check below shows.
            QTest::keyClick(&text, Qt::Key_Return);
            QTest::keyClicks(&text, "second pass");
            Click(*sheet.GetButton(CNodeOptionsSheet::kOkId));
        });
    ASSERT_TRUE(shown);
    // The node just added is the selected tree item, so it can be found without searching.
    CTreeItem* item = tree.GetSelectedTreeNode();
    ASSERT_NE(item, nullptr);
    ASSERT_EQ(item->m_kind, kTypeSpectralScanNode);
    QNodeMediator& node = *item->m_mediator;
    // The tree shows the name as the QString. The node holds the accented letter as the single
    // byte \xE9, so the name is converted between the two forms.
    EXPECT_EQ(item->m_item->text(0), name);
    EXPECT_EQ(node.GetName(), "Top side \xE9");
    EXPECT_EQ(node.GetLabel(), "near the clock\r\nsecond pass");
    // Amplification is stored as a negative value: 20 dB amplification is kept as -20.
    EXPECT_EQ(node.GetAttenuatorOptions()->m_value, -20.0F);
    EXPECT_TRUE(
        testing::ProcessEventsUntil([&] { return project->GetDocument().GetTitle().ends_with(" *"); }));

    // Scan once.
    ASSERT_TRUE(testing::ProcessEventsUntil([&] { return frame.GetCommandTable().IsEnabled(kScanOnce); }));
    ASSERT_TRUE(frame.OnCommand(kScanOnce));
    // Both signals are needed: the status bar's pane 1 must say the scan completed, and the node
    // must hold exactly one scan.
    ASSERT_TRUE(testing::ProcessEventsUntil([&] {
        return frame.GetMainStatusBar()->GetPaneText(1) == "Scan ...... Completed" &&
               node.GetScanDataCount() == 1;
    }));

    // Save As, close, reopen: as a user does, once the run has ended (the status bar says the scan
    // completed as its last cell arrives, before the run's state is back to idle, when saving is refused).
    ASSERT_TRUE(testing::ProcessEventsUntil([&] { return frame.GetCommandTable().IsEnabled(kScanOnce); }));
    // The .ovp file goes into the driver's repository, so each run writes into its own place.
    const std::string path = m_driver.GetRepository() + "/Pages.ovp";
    // The chooser replaces the Save As file dialog. It always answers with the fixed path, so
    // saving needs no user.
    kind.GetWindows().SetSaveAsChooser(
        [path](QWidget*, const std::string&) { return std::optional<std::string>(path); });
    ASSERT_TRUE(frame.OnCommand(kSaveAs));
    // Checking the disk proves Save As actually wrote the file.
    ASSERT_TRUE(std::filesystem::exists(path));
    ASSERT_TRUE(testing::ProcessEventsUntil([&] { return frame.GetCommandTable().IsEnabled(kScanOnce); }));
    // Closing the MDI sub-window that holds the child frame is what a user's close does.
    ASSERT_TRUE(qobject_cast<QMdiSubWindow*>(project->parentWidget())->close());
    // FlushEvents lets deferred work run inside the wait. The project pointer is only compared,
    // never dereferenced, because its frame may already be gone.
    ASSERT_TRUE(testing::ProcessEventsUntil([&] {
        testing::FlushEvents();
        const std::vector<CChildFrame*> frames = kind.GetWindows().GetFrames();
        return std::find(frames.begin(), frames.end(), project) == frames.end();
    }));
    // The frames listed before the open let WaitForBuiltProject pick out the one frame that is
    // new.
    const std::vector<CChildFrame*> before = kind.GetWindows().GetFrames();
    ASSERT_TRUE(app.OpenDocumentFile(path));
    CChildFrame* reopened = Driver::WaitForBuiltProject(kind, before);
    ASSERT_NE(reopened, nullptr);
    CViewTreeWidget& tree2 = *reopened->GetProjectPane()->GetTree();
    // Only one node was added, so the reopened project's node is the root's first child.
    CTreeItem* item2 = tree2.GetFirstChildItem(tree2.GetRootItem());
    ASSERT_NE(item2, nullptr);
    QNodeMediator& node2 = *item2->m_mediator;
    EXPECT_EQ(item2->m_item->text(0), name);
    EXPECT_EQ(node2.GetName(), "Top side \xE9");
    EXPECT_EQ(node2.GetLabel(), "near the clock\r\nsecond pass");
    EXPECT_EQ(node2.GetAttenuatorOptions()->m_value, -20.0F);
    // m_byte1 equal to 1 is the pre-amplifier that was switched on in the sheet.
    EXPECT_EQ(node2.GetAttenuatorOptions()->m_byte1, 1);
    int32_t scanID = -1;
    // The last scan is returned, and its id is written into scanID; the first scan of the node has
    // id 1.
    CSpectralScanData* scan = node2.GetLastSpectralScanData(scanID);
    ASSERT_NE(scan, nullptr);
    EXPECT_EQ(scanID, 1);
    // The scan's tail copies the node's settings at scan time: the value -20, byte 0 for the
    // pre-amplifier and byte 1 for the tracking generator.
    EXPECT_EQ(scan->m_TailValue, -20.0F);
    EXPECT_EQ(scan->m_TailBytes[0], 1) << "the pre-amplifier";
    EXPECT_EQ(scan->m_TailBytes[1], 0) << "no tracking generator";

    // The modified flag is cleared so that ExitInstance finds no unsaved changes.
    reopened->GetDocument().SetModifiedFlag(false);
    EXPECT_EQ(app.ExitInstance(), 0);
}

// Every node kind's settings sheet, each of its pages shown, on the screen the test runs on (run at the
// offscreen platform's own size, and at 1366x768 at twice the scale): the sheet's frame and its OK,
// Cancel and Apply buttons lie inside the screen's available area, and the page shown is never
// squeezed below its own minimum (it scrolls instead).
TEST_F(NodePagesProgramTest, EveryNodeKindsSheetKeepsItsButtonsOnTheScreen) {
    CHalvionApp app({"-NoSA"}, m_driver.Options());
    ASSERT_TRUE(app.InitInstance());
    CMainFrame& frame = *app.GetMainFrame();
    ASSERT_TRUE(Driver::WaitForConnectedDevices(frame));
    CChildFrame* project = Driver::MakeProject(frame);
    ASSERT_NE(project, nullptr);
    CViewTreeWidget& tree = *project->GetProjectPane()->GetTree();
    // The available area of the primary screen leaves out space the desktop reserves. Every frame
    // and button rectangle is compared against it.
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    // A button's geometry is relative to its parent, so its origin is mapped to screen coordinates
    // and kept with its size.
    const auto globalRect = [](const QWidget& widget) {
        return QRect(widget.mapToGlobal(QPoint(0, 0)), widget.size());
    };
    // Failure messages show rectangles as "x,y wxh", for example "0,0 1366x768".
    const auto text = [](const QRect& rect) {
        return FormatC("%d,%d %dx%d", rect.x(), rect.y(), rect.width(), rect.height());
    };
    // A default QSize is -1x-1, an area of 1, so the first sheet wanting any positive area becomes
    // the largest.
    QSize largest;
    std::string largestKind;
    const auto lookOver = [&](CNodeOptionsSheet& sheet, const std::string& kind) {
        // The sheet may appear only after events run, so the test waits up to the hang guard's
        // limit.
        ASSERT_TRUE(testing::ProcessEventsUntil([&] { return sheet.isVisible(); }, orv::test::kHangGuard))
            << kind;
        // The scroll area named "pages" holds the shown page. Its inner widget's size is what gets
        // compared with the page's minimum.
        auto* pages = sheet.findChild<QScrollArea*>("pages");
        ASSERT_NE(pages, nullptr);
        for (int index = 0; index < sheet.GetPageCount(); ++index) {
            SCOPED_TRACE(kind + ", page " + std::to_string(index));
            // Events are flushed after the switch so the layout settles before any geometry is
            // read.
            ASSERT_TRUE(sheet.SetActivePage(index));
            testing::FlushEvents();
            EXPECT_TRUE(available.contains(sheet.frameGeometry()))
                << "sheet " << text(sheet.frameGeometry()) << " on " << text(available);
            for (const int id :
                 {CNodeOptionsSheet::kOkId, CNodeOptionsSheet::kCancelId, CNodeOptionsSheet::kApplyId}) {
                QPushButton* button = sheet.GetButton(id);
                EXPECT_TRUE(button->isVisible()) << id;
                EXPECT_TRUE(available.contains(globalRect(*button)))
                    << "button " << id << " at " << text(globalRect(*button)) << " on " << text(available);
            }
            const QWidget* page = sheet.GetActivePage();
            ASSERT_NE(page, nullptr);
            // The least size takes the larger value per dimension. A hint of 300x200 with a
            // minimum of 320x0 gives 320x200, and the scroll area's widget must reach that.
            const QSize least = page->minimumSizeHint().expandedTo(page->minimumSize());
            EXPECT_GE(pages->widget()->width(), least.width()) << "squeezed, not scrolled";
            EXPECT_GE(pages->widget()->height(), least.height()) << "squeezed, not scrolled";
        }
        // Sheets are compared by the area of their wanted size. A screenshot of the new largest is
        // written only when ORV_SCREENSHOT_DIR is defined, named after the screen size.
        const QSize wanted = sheet.sizeHint();
        if (wanted.width() * wanted.height() > largest.width() * largest.height()) {
            largest = wanted;
            largestKind = kind;
#ifdef ORV_SCREENSHOT_DIR
            std::filesystem::create_directories(ORV_SCREENSHOT_DIR);
            const QSize screen = QGuiApplication::primaryScreen()->size();
            const std::string picture = std::string(ORV_SCREENSHOT_DIR) + "/sheet-fit-" +
                                        std::to_string(screen.width()) + "x" +
                                        std::to_string(screen.height()) + "-largest.png";
            sheet.grab().save(QString::fromStdString(picture));
            std::cout << "screenshot: " << picture << " (" << kind << ")\n";
#endif
        }
    };
    // Each add command is paired with the label used in traces and in the final report.
    const std::vector<std::pair<uint32_t, std::string>> kinds = {
        {TreeCommand::kAddSpectral, "Spectral"},
        {TreeCommand::kAddSpatial, "Spatial"},
        {TreeCommand::kAddSpectralSpatial, "Spectral/Spatial"},
        {TreeCommand::kAddHandHeldProbe, "Handheld Probe"},
        {TreeCommand::kAddModule, "Module"},
        {TreeCommand::kAddSpectralComparison, "Spectral Comparison"},
        {TreeCommand::kAddSpectralOverlay, "Spectral Overlay"},
        {TreeCommand::kAddSpatialComparison, "Spatial Comparison"},
        {TreeCommand::kAddSpatialBlindSpotReduction, "Spatial Blindspot Reduction"},
        {TreeCommand::kAddReportGenerator, "Report Generator"},
    };
    for (const auto& [command, kind] : kinds) {
        SCOPED_TRACE(kind);
        // The root is selected again before every command so the command is enabled and adds at
        // the root.
        tree.SelectTreeNode(tree.GetRootItem());
        ASSERT_TRUE(frame.GetCommandTable().IsEnabled(command));
        // Every sheet is cancelled once it has been looked over.
        const bool modal = testing::WithModalSheet([&] { EXPECT_TRUE(frame.OnCommand(command)); },
                                                   [&](CNodeOptionsSheet& sheet) {
                                                       lookOver(sheet, kind);
                                                       sheet.PressCancel();
                                                   });
        if (modal) {
            continue;
        }
        // The report generator's sheet stands on its own, not modal.
        CNodeOptionsSheet* sheet = nullptr;
        // Every visible top-level CNodeOptionsSheet is checked; if there are several, the last one
        // found is used.
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (auto* shown = dynamic_cast<CNodeOptionsSheet*>(top); shown != nullptr && shown->isVisible()) {
                sheet = shown;
            }
        }
        ASSERT_NE(sheet, nullptr) << "no sheet";
        lookOver(*sheet, kind);
        sheet->PressCancel();
    }
    std::cout << "largest sheet: " << largestKind << ", " << largest.width() << "x" << largest.height()
              << " wanted, on a screen of " << text(available) << "\n";
    // The modified flag is cleared so exit meets no unsaved project.
    project->GetDocument().SetModifiedFlag(false);
    EXPECT_EQ(app.ExitInstance(), 0);
}

} // namespace
} // namespace orv
