// The real program on a real X server (Xvfb), driven as a user drives it: Settings on a Spectral node
// opens its settings sheet modally, an edit lights Apply, OK commits and closes the sheet. The screen
// with the sheet open is written out as a picture.

#include "app/CHalvionApp.h"
#include "app/CMainFrame.h"
#include "app/controls/CCustomTreeCtrl.h"
#include "app/controls/CMainStatusBar.h"
#include "app/controls/CProjectView.h"
#include "app/controls/CTabCtrlPropertySheet.h"
#include "app/panes/CViewTreeMenu.h"
#include "app/panes/CViewTreeWidget.h"
#include "app/panes/TTreeNodeList.h"
#include "app/projectwindows/CChildFrame.h"
#include "app/projectwindows/CFormViewFactory.h"
#include "app/projectwindows/CHalvionDoc.h"
#include "core/QProbeScanPatternOptions.h"
#include "core/QScanOptions.h"
#include "core/TypeIds.h"
#include "dialogs/CDesktopOpener.h"
#include "dialogs/CDlgSetupDriverParameters.h"
#include "dialogs/CNodeOptionsSheet.h"
#include "dialogs/CPageAmplitudeAdjust.h"
#include "dialogs/CPageNodeDescription.h"
#include "dialogs/CPagePreferenceSpectralDisplay.h"
#include "dialogs/CPageReportGenerator.h"
#include "dialogs/CPageScanProbes.h"
#include "dialogs/CPageSpatialScan.h"
#include "dialogs/CPageSpectralScan.h"
#include "dialogs/CPageSpectralSpatialDefineScripting.h"
#include "dialogs/CSettingsSheetMaker.h"
#include "dialogs/CWordAutomation.h"
#include "engine/CEngineObjects.h"
#include "engine/SetupScan.h"
#include "platform/ui/ScriptedPrompt.h"
#include "project/nodes/QNodeMediator.h"
#include "project/workspace/TfrmMainApp.h"
#include "project/workspace/TfrmProjectView.h"
#include "tests/app/support/AcceptanceDriver.h"
#include "tests/app/support/MainFrameTestEnvironment.h"
#include "tests/app/support/ProgramOnXServer.h"
#include "tests/app/support/ProgramScreens.h"
#include "tests/app/support/QtTestApplication.h"
#include "tests/dialogs/support/SheetTestSupport.h"
#include "tests/platform/support/HangGuard.h"
#include "views/spatial/CViewFrameMaker.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <tuple>
#include <vector>

namespace orv {
namespace {

using namespace std::chrono_literals;
using Driver = testing::AcceptanceDriver;

// Each test starts the real program through ProgramRun, drives it with synthetic mouse and key
// events the way a user would, and checks what the project's nodes store afterwards. Every modal
// settings sheet is reached through WithModalSheet, which sends a frame command and runs a script
// against the sheet that opens; that script must close the sheet itself with OK or Cancel.
// ExpectWholeTexts and ExpectWholeCells check that no text is clipped before each screen grab.
// MenuChooser answers the program's pop-up menus from a polling timer. Each PNG goes under
// ORV_SCREENSHOT_DIR and its path is printed as a "screenshot:" line.
constexpr uint32_t kAddSpectral = TreeCommand::kAddSpectral;
constexpr uint32_t kAddSpectralSpatial = TreeCommand::kAddSpectralSpatial;
// These two commands have no TreeCommand name and are used by raw id: kSettings opens the selected
// node's sheet, and kScanOnce starts the single scan that the first test waits on.
constexpr uint32_t kSettings = 32892;
constexpr uint32_t kAddSpatial = TreeCommand::kAddSpatial;
constexpr uint32_t kScanOnce = 32893;

// The base fixture supplies m_driver, whose options start every ProgramRun and whose environment
// records prompts and the log; this fixture adds the program's own makers around it.
class ProgramSettingsScreenshots : public testing::ProgramOnXServerTest {
protected:
    // When the base fixture skips the test, nothing is installed, so a skipped run touches none of
    // the program's global makers.
    void SetUp() override {
        ProgramOnXServerTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        // As the program's start installs them.
        CViewFrameMaker::Install();
        // Without this maker, the Settings and add-node commands would have no sheet for
        // WithModalSheet to catch.
        CSettingsSheetMaker::Install();
    }
    void TearDown() override {
        // Empties the factory's settings maker before the base teardown, so no later test starts
        // with the maker installed here.
        CFormViewFactory::SetSettingsMaker({});
        ProgramOnXServerTest::TearDown();
    }

    // Sends command to frame as the trigger of testing::WithModalSheet, which hands the sheet that
    // opens to script. The EXPECT inside the trigger records a command the frame refuses without
    // stopping the test, and the returned flag comes from testing::WithModalSheet.
    static bool WithModalSheet(CMainFrame& frame, uint32_t command,
                               const std::function<void(CNodeOptionsSheet&)>& script) {
        return testing::WithModalSheet([&] { EXPECT_TRUE(frame.OnCommand(command)); }, script);
    }
};

// Every label and button text of the sheet shows whole, and the sheet lies on the screen.
void ExpectWholeTexts(CNodeOptionsSheet& sheet) {
    // Only the primary screen counts, because the grab in each test is of that screen.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_TRUE(screen.contains(sheet.frameGeometry())) << "the sheet lies inside the screen";
    // findChildren reaches every descendant, including the controls of pages that are not shown;
    // the isVisible test below drops those, so only the active page is checked.
    for (QWidget* child : sheet.findChildren<QWidget*>()) {
        const auto* label = qobject_cast<QLabel*>(child);
        const auto* button = qobject_cast<QAbstractButton*>(child);
        // Only what carries a text (the spin controls' arrows carry none).
        if (!child->isVisible() || !((label != nullptr && !label->text().isEmpty()) ||
                                     (button != nullptr && !button->text().isEmpty()))) {
            continue;
        }
        if (label != nullptr && label->wordWrap()) {
            // A wrapped text needs its lines' height at the width it has.
            EXPECT_GE(child->height(), label->heightForWidth(child->width())) << label->text().toStdString();
        } else {
            // An unwrapped text is whole only if the control is at least as wide as its size hint.
            // For example, a button 80 px wide with a hint of 95 px fails here and reports its
            // object name.
            EXPECT_GE(child->width(), child->sizeHint().width()) << child->objectName().toStdString();
        }
        // The child's rectangle is mapped into the sheet's coordinates and must lie within the
        // sheet, so a control pushed past the sheet's edge fails even when it is wide enough.
        EXPECT_TRUE(sheet.rect().contains(QRect(child->mapTo(&sheet, QPoint(0, 0)), child->size())))
            << child->objectName().toStdString();
    }
}

TEST_F(ProgramSettingsScreenshots, SettingsOnASpectralNodeEditsItsSweep) {
    // ProgramRun starts the whole program with the driver's options; the test stops at once if the
    // main frame did not come up.
    testing::ProgramRun program(m_driver.Options());
    ASSERT_TRUE(program.IsUp());
    CMainFrame& frame = program.Frame();
    CViewTreeWidget& tree = program.Tree();

    // A new node opens its settings at once; the user closes them.
    tree.SelectTreeNode(tree.GetRootItem());
    // Adding a node opens its sheet modally at once. Cancel closes the sheet, yet the new node
    // stays in the tree and selected, which the next lines rely on.
    EXPECT_TRUE(WithModalSheet(frame, kAddSpectral, [](CNodeOptionsSheet& sheet) {
        QTest::mouseClick(sheet.GetButton(CNodeOptionsSheet::kCancelId), Qt::LeftButton);
    }));
    CTreeItem* node = tree.GetSelectedTreeNode();
    ASSERT_NE(node, nullptr);
    ASSERT_EQ(node->m_kind, kTypeSpectralScanNode);
    // The mediator outlives every sheet opened on the node, so the values committed by OK are read
    // from it after each sheet closes.
    QNodeMediator& mediator = *node->m_mediator;

    std::string shot;
    const bool shown = WithModalSheet(frame, kSettings, [&](CNodeOptionsSheet& sheet) {
        EXPECT_TRUE(sheet.isModal());
        EXPECT_EQ(sheet.windowTitle().toStdString(), "Node Settings - " + mediator.GetName());
        auto* page = dynamic_cast<CPageSpectralScan*>(sheet.GetActivePage());
        ASSERT_NE(page, nullptr);
        QPushButton& apply = *sheet.GetButton(CNodeOptionsSheet::kApplyId);
        // A freshly built sheet has nothing to apply until a field changes.
        EXPECT_FALSE(apply.isEnabled());
        QWidget& start = *page->GetControl(CPageSpectralScan::kStartEdit);
        start.setFocus();
        // Ctrl+A selects the field's whole text, so the keys that follow replace it and the stored
        // start frequency becomes exactly 100.
        QTest::keyClick(&start, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(&start, "100");
        EXPECT_TRUE(apply.isEnabled());
        // Waits, bounded by the hang guard, until the modal sheet is shown and active, so the
        // picture shows it in front and focused.
        ASSERT_TRUE(testing::ProcessEventsUntil([&] { return sheet.isVisible() && sheet.isActiveWindow(); },
                                                orv::test::kHangGuard));
        // Pending layout and paint events run before the layout checks and the grab; without them,
        // sizes could still be those from before the sheet was shown.
        testing::FlushEvents();
        ExpectWholeTexts(sheet);
        std::filesystem::create_directories(ORV_SCREENSHOT_DIR);
        shot = std::string(ORV_SCREENSHOT_DIR) + "/program-settings-sheet.png";
        EXPECT_TRUE(testing::GrabScreen().save(QString::fromStdString(shot)));
        // OK is pressed last, after the picture, so the grab shows the edited value with Apply
        // lit.
        QTest::mouseClick(sheet.GetButton(CNodeOptionsSheet::kOkId), Qt::LeftButton);
    });
    EXPECT_TRUE(shown);
    std::cout << "screenshot: " << shot << "\n";
    // The sheet object is still held by the mediator after OK.
    QSettingsSheet* sheet = mediator.OpenNodeSettings();
    // 100.0F is the "100" typed above, stored only because OK committed it.
    EXPECT_EQ(mediator.GetScanOptions()->GetStartFrequency(), 100.0F);
    ASSERT_NE(sheet, nullptr);
    EXPECT_FALSE(sheet->HasWindow()) << "OK closed it; the next Settings builds it anew";

    // The amplitude and description pages, each shown by its tab and written out.
    std::vector<std::string> shots;
    // A second sheet on the same node, built anew after the first closed with OK.
    EXPECT_TRUE(WithModalSheet(frame, kSettings, [&](CNodeOptionsSheet& sheet) {
        for (int index = 0; index < sheet.GetPageCount(); ++index) {
            CPropertyPage* page = sheet.GetPage(index);
            const bool amplitude = dynamic_cast<CPageAmplitudeAdjust*>(page) != nullptr;
            // Pages other than the amplitude and description pages are skipped without a picture.
            if (!amplitude && dynamic_cast<CPageNodeDescription*>(page) == nullptr) {
                continue;
            }
            // The page is chosen the way a user chooses it, by a click at the centre of its tab,
            // and GetActiveIndex must then follow the click.
            QTest::mouseClick(&sheet.GetTabCtrl(), Qt::LeftButton, Qt::NoModifier,
                              sheet.GetTabCtrl().tabRect(index).center());
            EXPECT_EQ(sheet.GetActiveIndex(), index);
            testing::FlushEvents();
            ExpectWholeTexts(sheet);
            shots.push_back(std::string(ORV_SCREENSHOT_DIR) + (amplitude
                                                                   ? "/program-settings-amplitude.png"
                                                                   : "/program-settings-description.png"));
            EXPECT_TRUE(testing::GrabScreen().save(QString::fromStdString(shots.back())));
        }
        // Cancel leaves the node as it was, so this round stores nothing.
        QTest::mouseClick(sheet.GetButton(CNodeOptionsSheet::kCancelId), Qt::LeftButton);
    }));
    // Exactly two pictures means the sheet held exactly two pages of those two kinds.
    EXPECT_EQ(shots.size(), 2U);
    for (const std::string& written : shots) {
        std::cout << "screenshot: " << written << "\n";
    }

    // A scan of the Spectral node with its peaks measured, then a Spatial node under it: its new
    // sheet opens on the spatial page with the scan and its frequencies listed.
    mediator.GetScanOptions()->SetMeasurePeaks(true);
    mediator.GetScanOptions()->SetMaxPeaks(10);
    // The scan command is sent only once the command table enables it; before that, OnCommand
    // could be refused.
    ASSERT_TRUE(testing::ProcessEventsUntil([&] { return frame.GetCommandTable().IsEnabled(kScanOnce); }));
    ASSERT_TRUE(frame.OnCommand(kScanOnce));
    // The scan is finished only when both hold: status pane 1 reports completion and the node
    // holds exactly one scan record, the one the spatial page lists as ID 1.
    ASSERT_TRUE(testing::ProcessEventsUntil([&] {
        return frame.GetMainStatusBar()->GetPaneText(1) == "Scan ...... Completed" &&
               mediator.GetScanDataCount() == 1;
    }));
    // The spectral node is selected again, so the spatial node is added under it rather than under
    // whatever the last command selected.
    tree.SelectTreeNode(node);
    EXPECT_TRUE(WithModalSheet(frame, kAddSpatial, [&](CNodeOptionsSheet& sheet) {
        auto* page = dynamic_cast<CPageSpatialScan*>(sheet.GetActivePage());
        ASSERT_NE(page, nullptr);
        // The spatial page preselects the only scan of the parent node.
        EXPECT_EQ(dynamic_cast<QComboBox&>(*page->GetControl(CPageSpatialScan::kScanIdList)).currentText(),
                  "Scan Data ID --- 1");
        // A non-empty peak list shows that the peaks measured in the scan reached the new node's
        // page.
        EXPECT_GT(dynamic_cast<QComboBox&>(*page->GetControl(CPageSpatialScan::kPeakList)).count(), 0);
        ASSERT_TRUE(testing::ProcessEventsUntil([&] { return sheet.isVisible() && sheet.isActiveWindow(); },
                                                orv::test::kHangGuard));
        testing::FlushEvents();
        ExpectWholeTexts(sheet);
        const std::string spatialShot = std::string(ORV_SCREENSHOT_DIR) + "/program-settings-spatial.png";
        EXPECT_TRUE(testing::GrabScreen().save(QString::fromStdString(spatialShot)));
        std::cout << "screenshot: " << spatialShot << "\n";
        QTest::mouseClick(sheet.GetButton(CNodeOptionsSheet::kCancelId), Qt::LeftButton);
    }));

    // A clean shutdown of the program returns 0.
    EXPECT_EQ(program.Close(), 0);
}

// Chooses the item of the next pop-up menu that the program shows, with the keyboard, as a user does.
class MenuChooser {
public:
    // Every 20 ms the timer looks for a visible active pop-up menu. On the first one it finds, it
    // records the menu's action texts in order, makes the action whose text equals m_item active,
    // and presses Return. If no action matches, Return goes to whatever action the menu already
    // has active. The chooser must be built before the gesture that opens the menu. The test reads
    // Offered right after the mouse release, so the menu is answered while that release is still
    // being handled.
    explicit MenuChooser(QString item) : m_item(std::move(item)) {
        m_watch.setInterval(20);
        QObject::connect(&m_watch, &QTimer::timeout, [this] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (menu == nullptr || !menu->isVisible()) {
                return;
            }
            // The timer stops before any key is sent, so one chooser answers exactly one menu and
            // a later tick cannot press Return a second time.
            m_watch.stop();
            for (QAction* action : menu->actions()) {
                m_offered.push_back(action->text());
                if (action->text() == m_item) {
                    menu->setActiveAction(action);
                }
            }
            QTest::keyClick(menu, Qt::Key_Return);
        });
        m_watch.start();
    }
    // Empty until a menu has been seen.
    const std::vector<QString>& Offered() const { return m_offered; }

private:
    QString m_item;
    // The timer belongs to the chooser, so polling ends when the chooser goes out of scope; the
    // test limits it to a block for that reason.
    QTimer m_watch;
    std::vector<QString> m_offered;
};

TEST_F(ProgramSettingsScreenshots, TheProbesPageOfASpectralSpatialNodeTakesDrags) {
    testing::ProgramRun program(m_driver.Options());
    ASSERT_TRUE(program.IsUp());
    CMainFrame& frame = program.Frame();
    CViewTreeWidget& tree = program.Tree();
    tree.SelectTreeNode(tree.GetRootItem());
    // Same pattern as the spectral tests: the new node's own sheet is cancelled, and the node
    // stays selected.
    EXPECT_TRUE(WithModalSheet(frame, kAddSpectralSpatial, [](CNodeOptionsSheet& sheet) {
        QTest::mouseClick(sheet.GetButton(CNodeOptionsSheet::kCancelId), Qt::LeftButton);
    }));
    CTreeItem* node = tree.GetSelectedTreeNode();
    ASSERT_NE(node, nullptr);
    ASSERT_EQ(node->m_kind, kTypeSpectralSpatialScanNode);
    QNodeMediator& mediator = *node->m_mediator;

    std::string shot;
    const bool shown = WithModalSheet(frame, kSettings, [&](CNodeOptionsSheet& sheet) {
        CTabCtrlPropertySheet& tabs = sheet.GetTabCtrl();
        // The probes page is tab 1 of this node's sheet; its title is checked after the click.
        QTest::mouseClick(&tabs, Qt::LeftButton, Qt::NoModifier, tabs.tabRect(1).center());
        auto* page = dynamic_cast<CPageScanProbes*>(sheet.GetActivePage());
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(tabs.tabText(1), "Spectral/Spatial Scan Probes");
        ASSERT_TRUE(testing::ProcessEventsUntil([&] { return page->isVisible() && sheet.isActiveWindow(); },
                                                orv::test::kHangGuard));
        // A cell's centre is the midpoint of its bounds. For example, left 100, right 110, top 40
        // and bottom 52 give the point (105, 46), in the page's coordinates, which is where the
        // mouse events below are sent.
        auto centre = [page](int row, int column) {
            const ProbeCell& cell = page->GetCell(row, column);
            return QPoint((cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2);
        };
        // Select None starts from an empty pattern, so the count checked below holds only what the
        // drags turn on.
        QTest::mouseClick(page->GetControl(CPageScanProbes::kSelectNone), Qt::LeftButton);
        // A drag down and to the right, answered with "Select Cells" in the program's own menu.
        {
            // The drag from cell (4, 6) through (6, 9) to (8, 12) spans rows 4 to 8 and columns 6
            // to 12, which is 5 × 7 = 35 cells. Choosing "Select Cells" turns all of them on.
            MenuChooser chooser("Select Cells");
            QTest::mousePress(page, Qt::LeftButton, Qt::NoModifier, centre(4, 6));
            QTest::mouseMove(page, centre(6, 9));
            QTest::mouseMove(page, centre(8, 12));
            QTest::mouseRelease(page, Qt::LeftButton, Qt::NoModifier, centre(8, 12));
            EXPECT_EQ(chooser.Offered(), (std::vector<QString>{"Select Cells", "Unselect Cells"}));
        }
        // A drag inside one cell toggles it; one up and to the left offers nothing.
        QTest::mousePress(page, Qt::LeftButton, Qt::NoModifier, centre(20, 30) - QPoint(3, 3));
        QTest::mouseMove(page, centre(20, 30) + QPoint(3, 3));
        QTest::mouseRelease(page, Qt::LeftButton, Qt::NoModifier, centre(20, 30) + QPoint(3, 3));
        // A drag from (25, 35) up and to the left to (22, 33) opens no menu and changes nothing,
        // so (25, 35) stays off.
        QTest::mousePress(page, Qt::LeftButton, Qt::NoModifier, centre(25, 35));
        QTest::mouseMove(page, centre(22, 33));
        QTest::mouseRelease(page, Qt::LeftButton, Qt::NoModifier, centre(22, 33));
        // 5 × 7 + 1 = 36 probes in the page's working pattern, before anything is committed.
        EXPECT_EQ(page->GetWorkingPattern().GetProbeOnCount(), 5U * 7U + 1U);
        // The hover box over a cell of the selection, for the picture.
        QMouseEvent hover(QEvent::MouseMove, centre(6, 9), page->mapToGlobal(centre(6, 9)), Qt::NoButton,
                          Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(page, &hover);
        ASSERT_TRUE(page->GetHoverBox().has_value());
        testing::FlushEvents();
        ExpectWholeTexts(sheet);
        std::filesystem::create_directories(ORV_SCREENSHOT_DIR);
        shot = std::string(ORV_SCREENSHOT_DIR) + "/program-probes-page.png";
        EXPECT_TRUE(testing::GrabScreen().save(QString::fromStdString(shot)));
        // OK copies the working pattern into the node's second probe pattern options, which are
        // checked after the sheet closes.
        QTest::mouseClick(sheet.GetButton(CNodeOptionsSheet::kOkId), Qt::LeftButton);
    });
    EXPECT_TRUE(shown);
    std::cout << "screenshot: " << shot << "\n";
    // The stored pattern must match the page exactly: both corners of the dragged rectangle are
    // on, the toggled cell is on, and the start of the refused drag is off.
    const QProbeScanPattern& stored = mediator.GetSecondProbePatternOptions()->GetPattern();
    EXPECT_EQ(stored.GetProbeOnCount(), 5U * 7U + 1U);
    EXPECT_TRUE(stored.IsProbeOn(4, 6));
    EXPECT_TRUE(stored.IsProbeOn(8, 12));
    EXPECT_TRUE(stored.IsProbeOn(20, 30));
    EXPECT_FALSE(stored.IsProbeOn(25, 35));

    EXPECT_EQ(program.Close(), 0);
}

// Every cell text of a report list shows whole in its column, and so does every header.
void ExpectWholeCells(QTreeWidget& list) {
    // Text widths are measured with the list's own font, the same one the view paints with.
    const QFontMetrics metrics = list.fontMetrics();
    for (int column = 0; column < list.columnCount(); ++column) {
        // Each column must be at least as wide as its header section asks for.
        EXPECT_GE(list.columnWidth(column), list.header()->sectionSizeHint(column)) << column;
        for (int row = 0; row < list.topLevelItemCount(); ++row) {
            const QString text = list.topLevelItem(row)->text(column);
            // The view leaves a margin of the focus frame and one pixel on each side of a text.
            const int margins = 2 * (list.style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1);
            EXPECT_GE(list.columnWidth(column), metrics.horizontalAdvance(text) + margins)
                << text.toStdString();
        }
    }
    // The viewport must hold the sum of columns 0, 1 and 2, so no part of them is scrolled out of
    // sight.
    EXPECT_GE(list.viewport()->width(), list.columnWidth(0) + list.columnWidth(1) + list.columnWidth(2))
        << "every column in sight";
}

// The number fields as a user meets them in the program: typing into any field of any page of a
// new node's sheet lights Apply; "99,5" is refused with the word that the decimal sign is a point
// and a number past a float with the word that it is too large, nothing stored of either; in Driver
// Parameters the units stand beside the edits, "500 us" in a millisecond field is refused rather
// than stored as 0 ms, and "3000 us" is stored as 3 ms.
TEST_F(ProgramSettingsScreenshots, NumberFieldsLightApplyAndRefuseWhatTheyCannotKeep) {
    testing::ProgramRun program(m_driver.Options());
    ASSERT_TRUE(program.IsUp());
    CMainFrame& frame = program.Frame();
    CViewTreeWidget& tree = program.Tree();
    // The driver's scripted prompt answers the program's message boxes and records each request,
    // so refusals are checked by counting requests and reading their text.
    ScriptedPrompt& prompt = m_driver.GetEnvironment().GetPrompt();
    std::filesystem::create_directories(ORV_SCREENSHOT_DIR);

    tree.SelectTreeNode(tree.GetRootItem());
    EXPECT_TRUE(WithModalSheet(frame, kAddSpectral, [](CNodeOptionsSheet& sheet) {
        QTest::mouseClick(sheet.GetButton(CNodeOptionsSheet::kCancelId), Qt::LeftButton);
    }));
    CTreeItem* node = tree.GetSelectedTreeNode();
    ASSERT_NE(node, nullptr);
    QNodeMediator& mediator = *node->m_mediator;

    // Keys typed as soon as the sheet is up go where the keyboard's focus is: into the page's first
    // field, whose text they replace, lighting Apply (on the page itself they were lost). So also on
    // a page shown by its tab.
    EXPECT_TRUE(WithModalSheet(frame, kSettings, [&](CNodeOptionsSheet& sheet) {
        ASSERT_TRUE(
            testing::ProcessEventsUntil([&] { return sheet.isActiveWindow(); }, orv::test::kHangGuard));
        auto* page = dynamic_cast<CPageSpectralScan*>(sheet.GetActivePage());
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(QApplication::focusWidget(), page->GetControl(CPageSpectralScan::kStartEdit));
        QTest::keyClicks(QApplication::focusWidget(), "125");
        EXPECT_EQ(dynamic_cast<QLineEdit&>(*page->GetControl(CPageSpectralScan::kStartEdit)).text(), "125");
        EXPECT_TRUE(sheet.GetButton(CNodeOptionsSheet::kApplyId)->isEnabled());
        QTest::mouseClick(sheet.GetButton(CNodeOptionsSheet::kCancelId), Qt::LeftButton);
    }));
    // The description page is the last tab; after it is chosen by its tab, focus goes to its name
    // field.
    EXPECT_TRUE(WithModalSheet(frame, kSettings, [&](CNodeOptionsSheet& sheet) {
        ASSERT_TRUE(
            testing::ProcessEventsUntil([&] { return sheet.isActiveWindow(); }, orv::test::kHangGuard));
        const int description = sheet.GetPageCount() - 1;
        QTest::mouseClick(&sheet.GetTabCtrl(), Qt::LeftButton, Qt::NoModifier,
                          sheet.GetTabCtrl().tabRect(description).center());
        auto* page = dynamic_cast<CPageNodeDescription*>(sheet.GetActivePage());
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(QApplication::focusWidget(), page->GetControl(CPageNodeDescription::kNameEdit));
        QTest::keyClicks(QApplication::focusWidget(), "Board B");
        EXPECT_TRUE(sheet.GetButton(CNodeOptionsSheet::kApplyId)->isEnabled());
        QTest::mouseClick(sheet.GetButton(CNodeOptionsSheet::kCancelId), Qt::LeftButton);
    }));

    // Each field the user can type into, on each page, on a sheet of its own: one key lights Apply.
    int typed = 0;
    // For each of the first four pages, fields are taken one at a time, each on a fresh sheet
    // closed with Cancel, so Apply always starts unlit and no earlier edit can light it.
    for (int index = 0; index < 4; ++index) {
        // The field loop ends on the first sheet whose page has no field at this position.
        for (int field = 0;; ++field) {
            bool reached = false;
            EXPECT_TRUE(WithModalSheet(frame, kSettings, [&](CNodeOptionsSheet& sheet) {
                QTest::mouseClick(&sheet.GetTabCtrl(), Qt::LeftButton, Qt::NoModifier,
                                  sheet.GetTabCtrl().tabRect(index).center());
                QWidget& page = *sheet.GetActivePage();
                std::vector<QWidget*> fields;
                // A typeable field is a QLineEdit that is not read-only, or a QPlainTextEdit, and
                // it must also be visible and enabled. The order is that of findChildren, and it
                // stays the same across the fresh sheets because each sheet is built the same way.
                for (QWidget* child : page.findChildren<QWidget*>()) {
                    const auto* line = qobject_cast<QLineEdit*>(child);
                    if (((line != nullptr && !line->isReadOnly()) ||
                         qobject_cast<QPlainTextEdit*>(child) != nullptr) &&
                        child->isVisible() && child->isEnabled()) {
                        fields.push_back(child);
                    }
                }
                if (field < static_cast<int>(fields.size())) {
                    reached = true;
                    QWidget& edit = *fields[static_cast<size_t>(field)];
                    SCOPED_TRACE(page.objectName().toStdString() + " " + edit.objectName().toStdString());
                    QPushButton& apply = *sheet.GetButton(CNodeOptionsSheet::kApplyId);
                    EXPECT_FALSE(apply.isEnabled());
                    edit.setFocus();
                    // End first, so the 5 is appended and the text always differs from what the
                    // field held, whatever that was.
                    QTest::keyClick(&edit, Qt::Key_End);
                    QTest::keyClick(&edit, Qt::Key_5);
                    EXPECT_TRUE(apply.isEnabled());
                    ++typed;
                }
                QTest::mouseClick(sheet.GetButton(CNodeOptionsSheet::kCancelId), Qt::LeftButton);
            }));
            if (!reached) {
                break;
            }
        }
    }
    // At least seven typeable fields across the four pages; the message names the ones expected.
    EXPECT_GE(typed, 7) << "start, stop, reference level, peaks, the amplitude box, name, description";

    // A decimal comma and a number past a float: each refused with its reason, nothing stored.
    const float start = mediator.GetScanOptions()->GetStartFrequency();
    const float stop = mediator.GetScanOptions()->GetStopFrequency();
    for (const auto& [id, text, reason] :
         {std::tuple{CPageSpectralScan::kStartEdit, "99,5",
                     "The decimal sign of the Start Frequency is a point, not a comma: type 99.5 for 99,5."},
          std::tuple{
              CPageSpectralScan::kStopEdit, "3.4e39",
              "The Stop Frequency is too large: the field holds numbers up to 3.40282e+38 MHz in size."}}) {
        // The prompt count from before this sheet; the refusal must add exactly one request.
        const size_t asked = prompt.Requests().size();
        EXPECT_TRUE(WithModalSheet(frame, kSettings, [&](CNodeOptionsSheet& sheet) {
            auto* page = dynamic_cast<CPageSpectralScan*>(sheet.GetActivePage());
            ASSERT_NE(page, nullptr);
            testing::TypeInto(*page->GetControl(id), text);
            // Apply triggers the check; the refusal keeps the sheet open, and Cancel then closes
            // it without storing.
            QTest::mouseClick(sheet.GetButton(CNodeOptionsSheet::kApplyId), Qt::LeftButton);
            EXPECT_TRUE(sheet.isVisible()) << "the refused page stays open";
            QTest::mouseClick(sheet.GetButton(CNodeOptionsSheet::kCancelId), Qt::LeftButton);
        }));
        // Exactly one box per refused entry, and its text carries the reason given in the tuple.
        ASSERT_EQ(prompt.Requests().size(), asked + 1) << text;
        EXPECT_EQ(prompt.Requests().back().text, reason);
        EXPECT_EQ(mediator.GetScanOptions()->GetStartFrequency(), start);
        EXPECT_EQ(mediator.GetScanOptions()->GetStopFrequency(), stop);
    }

    // Driver Parameters: the units beside the edits; a conversion the whole milliseconds would lose.
    ASSERT_TRUE(Driver::TriggerMenuItem(frame, 32966));
    auto* parameters = dynamic_cast<CDlgSetupDriverParameters*>(frame.GetDriverParametersWindow());
    ASSERT_NE(parameters, nullptr);
    ASSERT_TRUE(testing::ProcessEventsUntil([&] { return parameters->isVisible(); }, orv::test::kHangGuard));
    ASSERT_NE(frame.GetEngineObjects(), nullptr);
    SetupScan& setup = frame.GetEngineObjects()->GetSetupScan();
    // The switch time before any edit, to prove the refused entry leaves it as it was.
    const int32_t kept = setup.GetManualSwitchTime();
    const size_t asked = prompt.Requests().size();
    // 500 us is 0.5 ms, which is not a whole number of milliseconds, so Apply must refuse it
    // instead of storing 0.
    testing::TypeInto(parameters->GetSwitchDelayEdit(), "500 us");
    testing::FlushEvents();
    const std::string shot = std::string(ORV_SCREENSHOT_DIR) + "/program-driver-parameters-units.png";
    // The picture is taken before Apply, so it shows the typed text beside the field's unit.
    EXPECT_TRUE(testing::GrabScreen().save(QString::fromStdString(shot)));
    QTest::mouseClick(&parameters->GetApplyButton(), Qt::LeftButton);
    ASSERT_EQ(prompt.Requests().size(), asked + 1);
    EXPECT_EQ(prompt.Requests().back().text, "The Delay After Switch is kept in whole ms: 0.5 ms would be "
                                             "stored as 0 ms. Type a whole number of ms.");
    EXPECT_EQ(setup.GetManualSwitchTime(), kept);
    EXPECT_TRUE(parameters->GetApplyButton().isEnabled()) << "left on for the correction";
    // 3000 us is exactly 3 ms, so it is accepted and stored as 3.
    testing::TypeInto(parameters->GetSwitchDelayEdit(), "3000 us");
    QTest::mouseClick(&parameters->GetApplyButton(), Qt::LeftButton);
    EXPECT_EQ(setup.GetManualSwitchTime(), 3);
    // The accepted value adds no prompt, so the count stays at the one refusal.
    EXPECT_EQ(prompt.Requests().size(), asked + 1);
    // Rejecting closes the dialog, and the frame then drops its pointer to it once events run.
    parameters->reject();
    EXPECT_TRUE(testing::ProcessEventsUntil([&] { return frame.GetDriverParametersWindow() == nullptr; }));
    std::cout << "screenshot: " << shot << "\n";

    EXPECT_EQ(program.Close(), 0);
}

TEST_F(ProgramSettingsScreenshots, ThePreferencesDisplayPageAndAScriptNodesSegments) {
    testing::ProgramRun program(m_driver.Options());
    ASSERT_TRUE(program.IsUp());
    CChildFrame* project = program.Project();
    CMainFrame& frame = program.Frame();
    std::filesystem::create_directories(ORV_SCREENSHOT_DIR);
    std::vector<std::string> shots;
    // Records each path and saves a grab of the whole screen to it; the paths are printed together
    // at the end.
    auto shoot = [&shots](const char* name) {
        shots.push_back(std::string(ORV_SCREENSHOT_DIR) + "/" + name);
        EXPECT_TRUE(testing::GrabScreen().save(QString::fromStdString(shots.back())));
    };

    // Preferences: the display page by its tab; checking compensation looks for the scanner's
    // correction set beside the program, which is not there: the warning (the driver's prompt
    // answers the program's boxes and records them).
    std::string warning;
    // Preferences comes from the project child frame, not the main frame, so the generic
    // WithModalSheet is called directly with that trigger.
    const bool preferences = testing::WithModalSheet(
        [&] { EXPECT_TRUE(project->OnCommand(ProjectCommand::kPreferences)); },
        [&](CNodeOptionsSheet& sheet) {
            EXPECT_EQ(sheet.windowTitle(), "Preferences");
            CTabCtrlPropertySheet& tabs = sheet.GetTabCtrl();
            // Keeps the index of the last tab titled "Display Options", or -1 when there is none.
            int display = -1;
            for (int i = 0; i < tabs.count(); ++i) {
                display = tabs.tabText(i) == "Display Options" ? i : display;
            }
            EXPECT_EQ(display, tabs.count() - 1) << "the last page";
            QTest::mouseClick(&tabs, Qt::LeftButton, Qt::NoModifier, tabs.tabRect(display).center());
            auto* page = dynamic_cast<CPagePreferenceSpectralDisplay*>(sheet.GetActivePage());
            ASSERT_NE(page, nullptr);
            ASSERT_TRUE(
                testing::ProcessEventsUntil([&] { return page->isVisible() && sheet.isActiveWindow(); }));
            testing::FlushEvents();
            ExpectWholeTexts(sheet);
            shoot("program-preferences-display.png");

            const size_t asked = m_driver.GetEnvironment().GetPrompt().Requests().size();
            // The click lands 8 px in from the control's left edge at half its height, on the
            // check box itself rather than past its label.
            QTest::mouseClick(
                page->GetControl(CPagePreferenceSpectralDisplay::kCompensation), Qt::LeftButton,
                Qt::NoModifier,
                QPoint(8, page->GetControl(CPagePreferenceSpectralDisplay::kCompensation)->height() / 2));
            // The requests are copied, so the count and the last entry are read from one snapshot.
            const std::vector<PromptRequest> requests = m_driver.GetEnvironment().GetPrompt().Requests();
            ASSERT_EQ(requests.size(), asked + 1);
            warning = requests.back().text;
            EXPECT_EQ(requests.back().caption, "Warning");
            // Turning compensation on enables the threshold field and disables the peak-only
            // option.
            EXPECT_TRUE(page->GetControl(CPagePreferenceSpectralDisplay::kThresholdEdit)->isEnabled());
            EXPECT_FALSE(page->GetControl(CPagePreferenceSpectralDisplay::kPeakOnly)->isEnabled());
            testing::FlushEvents();
            ExpectWholeTexts(sheet);
            shoot("program-preferences-display-compensation.png");
            QTest::mouseClick(sheet.GetButton(CNodeOptionsSheet::kCancelId), Qt::LeftButton);
        });
    EXPECT_TRUE(preferences);
    // rfind with position 0 returns 0 only when the warning starts with this text.
    EXPECT_EQ(warning.rfind("No correction file was found for \"", 0), 0U) << warning;
    EXPECT_NE(warning.find("/correctiondata/"), std::string::npos) << warning;

    // A scripting node under the project node: its segments entered on its own page.
    TfrmMainApp* projectApp = frame.FindProjectById(project->GetProjectId());
    ASSERT_NE(projectApp, nullptr);
    CViewTreeWidget& tree = program.Tree();
    tree.SelectTreeNode(tree.GetRootItem());
    QNodeMediator* scripting = projectApp->AddNodeToSelected(kTypeSpectralSpatialScriptingModuleNode);
    ASSERT_NE(scripting, nullptr);
    // The scripting node is selected in the tree, so kSettings opens its sheet.
    tree.SelectNodeItem(tree.GetRootItem(), scripting);
    const bool scripts = WithModalSheet(frame, kSettings, [&](CNodeOptionsSheet& sheet) {
        CTabCtrlPropertySheet& tabs = sheet.GetTabCtrl();
        EXPECT_EQ(tabs.tabText(2), "Define Scripts");
        QTest::mouseClick(&tabs, Qt::LeftButton, Qt::NoModifier, tabs.tabRect(2).center());
        auto* page = dynamic_cast<CPageSpectralSpatialDefineScripting*>(sheet.GetActivePage());
        ASSERT_NE(page, nullptr);
        ASSERT_TRUE(testing::ProcessEventsUntil([&] { return page->isVisible() && sheet.isActiveWindow(); },
                                                orv::test::kHangGuard));
        // Enters one segment: the start and stop texts each replace their field's whole text, the
        // RBW entry at index rbw is chosen, and Add appends the segment to the list.
        auto enter = [page](const char* start, const char* stop, int rbw) {
            for (const auto& [id, text] : {std::pair{CPageSpectralSpatialDefineScripting::kStartEdit, start},
                                           std::pair{CPageSpectralSpatialDefineScripting::kStopEdit, stop}}) {
                QWidget& edit = *page->GetControl(id);
                edit.setFocus();
                QTest::keyClick(&edit, Qt::Key_A, Qt::ControlModifier);
                QTest::keyClicks(&edit, text);
            }
            dynamic_cast<QComboBox&>(*page->GetControl(CPageSpectralSpatialDefineScripting::kRbwList))
                .setCurrentIndex(rbw);
            QTest::mouseClick(page->GetControl(CPageSpectralSpatialDefineScripting::kAdd), Qt::LeftButton);
        };
        // The 1000 to 2500.5 segment is entered first, yet the checks below find the 30 MHz
        // segment in row 0, so the list orders its rows by start frequency.
        enter("1000", "2500.5", 13);
        enter("30", "300", 8);
        auto& list =
            dynamic_cast<QTreeWidget&>(*page->GetControl(CPageSpectralSpatialDefineScripting::kList));
        ASSERT_EQ(list.topLevelItemCount(), 2);
        // The numbers are right-aligned with three decimals to one width: "   30.000" and "
        // 2500.500" both take 9 characters before " MHz".
        EXPECT_EQ(list.topLevelItem(0)->text(0), "   30.000 MHz");
        EXPECT_EQ(list.topLevelItem(1)->text(1), " 2500.500 MHz");
        // The RBW column shows the text of the entry chosen at index 13.
        EXPECT_EQ(list.topLevelItem(1)->text(2), "5 MHz");
        testing::FlushEvents();
        ExpectWholeTexts(sheet);
        ExpectWholeCells(list);
        shoot("program-define-scripts.png");
        QTest::mouseClick(sheet.GetButton(CNodeOptionsSheet::kOkId), Qt::LeftButton);
    });
    EXPECT_TRUE(scripts);
    // OK stores both segments on the node, and the open project holds two child mediators under
    // the scripting node.
    ASSERT_EQ(scripting->GetScriptDefinitions().size(), 2U);
    EXPECT_EQ(projectApp->GetOpenProject()->GetChildMediators(*scripting).size(), 2U);
    for (const std::string& written : shots) {
        std::cout << "screenshot: " << written << "\n";
    }

    EXPECT_EQ(program.Close(), 0);
}

} // namespace
} // namespace orv

namespace orv {
namespace {

// The report generator's sheet is modeless and stays above the program: the user goes on in the
// project tree while it is open, and its ticks still take clicks.
TEST_F(ProgramSettingsScreenshots, TheReportGeneratorSheetStaysUsableBesideTheMainWindow) {
    testing::ProgramRun program(m_driver.Options());
    ASSERT_TRUE(program.IsUp());
    CChildFrame* project = program.Project();
    CMainFrame& frame = program.Frame();
    CViewTreeWidget& tree = program.Tree();
    tree.SelectTreeNode(tree.GetRootItem());
    EXPECT_TRUE(WithModalSheet(frame, kAddSpectral, [](CNodeOptionsSheet& sheet) {
        QTest::mouseClick(sheet.GetButton(CNodeOptionsSheet::kCancelId), Qt::LeftButton);
    }));
    CTreeItem* spectral = tree.GetSelectedTreeNode();
    ASSERT_NE(spectral, nullptr);
    // The report sheet comes up without any modal wrapper; the tests here reach it through the
    // report and page that OpenNewReportSheet returns.
    const auto [report, page] = program.OpenNewReportSheet();
    ASSERT_NE(report, nullptr);
    ASSERT_NE(page, nullptr);
    CNodeOptionsSheet& sheet = *page->GetSheet();
    ASSERT_TRUE(testing::ProcessEventsUntil([&] { return sheet.isVisible() && sheet.isActiveWindow(); },
                                            orv::test::kHangGuard));
    // A modeless sheet: no modal widget is active while it is open, and it carries the stay-on-top
    // flag, so it is not hidden behind the main window.
    EXPECT_FALSE(sheet.isModal());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(sheet.windowFlags().testFlag(Qt::WindowStaysOnTopHint));

    // A click into the main window's tree selects there while the sheet stays open and shown.
    const QRect spectralRow = tree.visualItemRect(spectral->m_item);
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, spectralRow.center());
    testing::FlushEvents();
    EXPECT_EQ(tree.GetSelectedTreeNode(), spectral);
    EXPECT_TRUE(sheet.isVisible());
    // Back in the sheet, a tick of the Spectral node takes.
    QTreeWidgetItem* item = page->FindTreeItem(spectral->m_mediator);
    ASSERT_NE(item, nullptr);
    QTest::mouseClick(
        page->GetTree().viewport(), Qt::LeftButton, {},
        CPageReportGenerator::ItemPartRect(page->GetTree(), *item, QStyle::SE_ItemViewItemCheckIndicator)
            .center());
    testing::FlushEvents();
    EXPECT_EQ(item->checkState(0), Qt::Checked);
    // Checking one node gives a selection of exactly one.
    ASSERT_EQ(page->GetSelection().size(), 1U);

    // The click into the main tree moved activation away from the sheet, so the sheet is raised
    // and activated again before the layout check and the grab.
    sheet.raise();
    sheet.activateWindow();
    ASSERT_TRUE(testing::ProcessEventsUntil([&] { return sheet.isActiveWindow(); }, orv::test::kHangGuard));
    testing::FlushEvents();
    ExpectWholeTexts(sheet);
    std::filesystem::create_directories(ORV_SCREENSHOT_DIR);
    const std::string shot = std::string(ORV_SCREENSHOT_DIR) + "/program-report-generator.png";
    EXPECT_TRUE(testing::GrabScreen().save(QString::fromStdString(shot)));
    std::cout << "screenshot: " << shot << "\n";
    // While it is open the project offers no operation. The report is written and handed to the
    // desktop (here a recording opener), the program steps aside and the sheet closes with OK.
    EXPECT_TRUE(project->GetProject()->IsReportGeneratorOpen());
    std::vector<QString> opened;
    bool openerFails = true;
    // The recording opener keeps every path it is handed and reports failure while openerFails is
    // true, so the first Generate takes the failure path and the second the success path.
    const ScopedDesktopOpenerInstall opener([&opened, &openerFails](const QString& path) {
        opened.push_back(path);
        return !openerFails;
    });
    // An opener that fails (no program for the document): a box names the written file and offers
    // its folder, the log says so, and the main window and the sheet stay for another try.
    const size_t boxes = m_driver.GetEnvironment().GetPrompt().Requests().size();
    QTest::mouseClick(&page->GetGenerateButton(), Qt::LeftButton);
    testing::FlushEvents();
    ASSERT_EQ(opened.size(), 1U);
    const std::vector<PromptRequest> asked = m_driver.GetEnvironment().GetPrompt().Requests();
    ASSERT_EQ(asked.size(), boxes + 1);
    EXPECT_EQ(asked.back().caption, CWordAutomation::kNotShownCaption);
    // The box names the path handed to the opener, and that path is a regular file that was
    // written.
    EXPECT_NE(asked.back().text.find(opened.front().toStdString()), std::string::npos) << asked.back().text;
    EXPECT_TRUE(std::filesystem::is_regular_file(opened.front().toStdString()));
    // Named when written, and the failure logged once, by the warning box, which names it again.
    const std::string log = m_driver.GetEnvironment().LogText();
    const std::string logged =
        std::string("Message box \"") + CWordAutomation::kNotShownCaption + "\": " + asked.back().text;
    EXPECT_NE(log.find(logged), std::string::npos) << log;
    // find and rfind agree only when the logged box line occurs exactly once.
    EXPECT_EQ(log.find(logged), log.rfind(logged)) << log;
    const std::string writtenLine = "The report was written to '" + opened.front().toStdString() + "'.";
    EXPECT_NE(log.find(writtenLine), std::string::npos) << log;
    // After the failure, the main window is not minimized, the sheet is still shown, and the
    // project still counts the generator as open, ready for another try.
    EXPECT_FALSE(frame.isMinimized());
    EXPECT_TRUE(sheet.isVisible());
    EXPECT_TRUE(project->GetProject()->IsReportGeneratorOpen());
    opened.clear();
    // The second Generate succeeds: the frame minimizes, the sheet closes, the project no longer
    // counts it as open, and the report holds one buffer.
    openerFails = false;
    QTest::mouseClick(&page->GetGenerateButton(), Qt::LeftButton);
    testing::FlushEvents();
    EXPECT_EQ(opened.size(), 1U);
    EXPECT_TRUE(frame.isMinimized());
    EXPECT_FALSE(sheet.isVisible());
    EXPECT_FALSE(project->GetProject()->IsReportGeneratorOpen());
    EXPECT_EQ(report->GetReportBuffers().size(), 1U);
    // The frame is restored from its minimized state before Close.
    frame.showNormal();

    EXPECT_EQ(program.Close(), 0);
}

} // namespace
} // namespace orv
