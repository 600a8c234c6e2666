// The real program on an X server of its own with a desktop's window manager (openbox) on it, driven
// with the X server's own pointer and keyboard: its boxes, sheets and the windows it opens beside
// another stack as the user needs them, read from what the window manager reports
// (_NET_CLIENT_LIST_STACKING, WM_TRANSIENT_FOR), not from Qt's parents.
//  - A box comes above the report generator's sheet, which stays on top of the program, although
//    writing the report brings another node's view and the main window forward; Enter answers it.
//  - A node's settings sheet (Alt+Return) and its refusal come above that sheet too.
//  - The overlay editor stays above the window that opened it (the map's main window, a settings
//    sheet's probes page) after a click on that window, and goes with the sheet's Cancel.
//  - Every window opened beside another is transient for its opener.

#include "app/CDlgScanDataDescription.h"
#include "app/CFrameDialogs.h"
#include "app/CHalvionApp.h"
#include "app/CMainFrame.h"
#include "app/CStitchDialogMaker.h"
#include "app/MessageBoxPrompt.h"
#include "app/controls/CCustomListCtrl.h"
#include "app/controls/CMainStatusBar.h"
#include "app/controls/CTabCtrlPropertySheet.h"
#include "app/panes/CViewTreeWidget.h"
#include "app/projectwindows/CChildFrame.h"
#include "app/projectwindows/CFormViewFactory.h"
#include "core/TypeIds.h"
#include "dialogs/CDesktopOpener.h"
#include "dialogs/CNodeOptionsSheet.h"
#include "dialogs/CPageReportGenerator.h"
#include "dialogs/CPageScanProbes.h"
#include "dialogs/CPageSpectralScan.h"
#include "dialogs/CScanDataDescriptionDialog.h"
#include "dialogs/CSettingsSheetMaker.h"
#include "dialogs/CStopScanWindow.h"
#include "overlay/CDlgStitcher.h"
#include "overlay/COverlayView.h"
#include "overlay/COverlayViewFrame.h"
#include "overlay/CWebcamDlg.h"
#include "platform/ui/Prompt.h"
#include "project/nodes/QNodeMediator.h"
#include "project/workspace/TfrmMainApp.h"
#include "scandata/display/CSpatialScanData.h"
#include "tests/app/support/AcceptanceDriver.h"
#include "tests/app/support/ProgramScreens.h"
#include "tests/app/support/ProgramUnderWindowManager.h"
#include "tests/app/support/QtTestApplication.h"
#include "tests/app/support/StackingWindowManager.h"
#include "tests/app/support/XTestKeys.h"
#include "tests/app/support/XTestPointer.h"
#include "tests/dialogs/support/ScannedMap.h"
#include "tests/dialogs/support/SheetTestSupport.h"
#include "tests/platform/support/HangGuard.h"
#include "tests/platform/support/PlatTestFolder.h"
#include "tests/views/support/ProgramMapWindow.h"
#include "views/spatial/CSpatialView.h"
#include "views/spatial/CViewFrameMaker.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace orv {
namespace {

using namespace std::chrono_literals;

constexpr uint32_t kAddSpectral = TreeCommand::kAddSpectral;
constexpr uint32_t kSettings = 32892;
constexpr int kTries = 10;

using WindowId = testing::StackingWindowManager::WindowId;

WindowId Id(const QWidget& window) {
    return static_cast<WindowId>(window.window()->winId());
}

// The program's windows as it saw each made active, in order, with the time since the trail began:
// told with a click that did not make its window active.
class ActivationTrail : public QObject {
public:
    ActivationTrail() {
        m_clock.start();
        QApplication::instance()->installEventFilter(this);
    }
    ~ActivationTrail() override { QApplication::instance()->removeEventFilter(this); }
    ActivationTrail(const ActivationTrail&) = delete;
    ActivationTrail& operator=(const ActivationTrail&) = delete;

    void Mark(const std::string& what) {
        m_trail += " | " + what + " at " + std::to_string(m_clock.elapsed());
    }
    const std::string& Text() const { return m_trail; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::WindowActivate && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->isWindow()) {
            m_trail += " | \"" + static_cast<QWidget*>(watched)->windowTitle().toStdString() +
                       "\" active at " + std::to_string(m_clock.elapsed());
        }
        return false;
    }

private:
    QElapsedTimer m_clock;
    std::string m_trail;
};

class ProgramStackingXvfb : public testing::ProgramUnderWindowManagerTest {
protected:
    void SetUp() override {
        ProgramUnderWindowManagerTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        CSettingsSheetMaker::Install();
        // Left by a run that was stopped, its opener's pipe too.
        std::filesystem::remove_all(m_folder);
        std::filesystem::create_directories(m_folder);
        // As the desktop's opener says when no program takes the file (nothing is shown), once the
        // test lets it go on.
        ASSERT_EQ(mkfifo(m_goOn.c_str(), 0600), 0);
        const std::filesystem::path opener = m_folder / "no-program";
        std::ofstream(opener) << "#!/bin/sh\nread line < '" << m_goOn.string() << "'\nexit 3\n";
        std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
        m_previousOpener = CDesktopOpener::InstallProgram(QString::fromStdString(opener.string()), 8000ms);
    }
    void TearDown() override {
        if (m_previousOpener) {
            CDesktopOpener::InstallProgram(*m_previousOpener, CDesktopOpener::kOpenerBound);
        }
        std::filesystem::remove_all(m_folder);
        CFormViewFactory::SetSettingsMaker({});
        ProgramUnderWindowManagerTest::TearDown();
    }

    // Closes an overlay editor and waits until it is gone (it deletes itself once closed).
    static bool Closed(QPointer<COverlayViewFrame>& editor) {
        editor->close();
        return testing::ProcessEventsUntil([&] {
            testing::FlushEvents();
            return editor == nullptr;
        });
    }
    // While the desktop's opener runs, a program step brings the main window forward (as drawing
    // the report's charts may); then the opener ends and says it showed nothing. False when the
    // opener did not start or the main window did not come forward.
    bool MainForwardThenNoProgram(QWidget& main) {
        int fifo = -1;
        if (!testing::ProcessEventsUntil([&] {
                fifo = open(m_goOn.c_str(), O_WRONLY | O_NONBLOCK);
                return fifo >= 0;
            })) {
            return false;
        }
        main.raise();
        main.activateWindow();
        const bool forward = MadeActive(main);
        const bool told = write(fifo, "\n", 1) == 1;
        close(fifo);
        return forward && told;
    }

    // A point of the window's title bar, where the window manager alone takes a click, that
    // `clear` (a window over it) leaves uncovered; in the screen's coordinates as the window manager
    // placed both.
    std::optional<QPoint> TitleBarPoint(const QWidget& window, const QWidget* clear = nullptr) {
        const auto placed = Manager().PlacementOf(Id(window));
        const auto over = clear != nullptr ? std::optional(Manager().PlacementOf(Id(*clear))) : std::nullopt;
        const int y = placed.y - std::max(placed.frameTop, 2) / 2;
        for (const int x : {placed.x + placed.width / 3, placed.x + 60, placed.x + placed.width / 2}) {
            if (!over || !over->Contains(x, y)) {
                return QPoint(x, y);
            }
        }
        return std::nullopt;
    }
    // Where the windows lie and which one is active, for a click that did not do what it should.
    std::string Scene(const QPoint& clicked, std::initializer_list<const QWidget*> windows) {
        std::ostringstream text;
        text << "clicked at (" << clicked.x() << ", " << clicked.y() << "); active window "
             << Manager().Active();
        for (const QWidget* window : windows) {
            const auto placed = Manager().PlacementOf(Id(*window));
            text << "; \"" << window->windowTitle().toStdString() << "\" " << Id(*window) << " at ("
                 << placed.x << ", " << placed.y << ") " << placed.width << "x" << placed.height
                 << ", frame top " << placed.frameTop
                 << (placed.Contains(clicked.x(), clicked.y()) ? ", under the click" : "");
        }
        return text.str();
    }
    // The middle of a widget, in the screen's coordinates as the window manager placed its window.
    QPoint PlacedCentre(const QWidget& widget) {
        const auto placed = Manager().PlacementOf(Id(widget));
        return QPoint(placed.x, placed.y) + widget.mapTo(widget.window(), widget.rect().center());
    }

    // A click on a window manager's frame (a title bar), which the program never receives.
    void ClickAt(const QPoint& at) {
        m_pointer.MoveTo(at.x(), at.y());
        m_pointer.Press();
        m_pointer.Release();
    }
    using ProgramUnderWindowManagerTest::ClickAt;
    // A click on the middle of a widget; `effect` as for ClickAt.
    void ClickOn(const QWidget& widget, const std::function<bool()>& effect = {}) {
        ClickAt(widget, widget.rect().center(), effect);
    }

    // A spectral node scanned once and, beside it, a report generator node whose sheet is open with
    // the spectral node's scan chosen; the spectral node's view is the one in front. Writing the
    // report draws the scan's chart in that view, which brings it and the main window forward.
    CNodeOptionsSheet* OpenReportSheet(testing::ProgramRun& program, QNodeMediator*& spectral) {
        CViewTreeWidget& tree = program.Tree();
        tree.SelectTreeNode(tree.GetRootItem());
        EXPECT_TRUE(testing::WithModalSheet(
            [&] { spectral = program.AddNodeAndScan(kAddSpectral, kTypeSpectralScanNode); },
            [](CNodeOptionsSheet& sheet) {
                QTest::mouseClick(sheet.GetButton(CNodeOptionsSheet::kOkId), Qt::LeftButton);
            }));
        if (spectral == nullptr) {
            return nullptr;
        }
        CTreeItem* spectralItem = tree.GetRecords().FindByMediator(spectral);
        tree.SelectTreeNode(tree.GetRootItem());
        QNodeMediator* report = program.Project()->GetProject()->AddNodeToSelected(kTypeWordReportNode);
        if (report == nullptr || spectralItem == nullptr) {
            return nullptr;
        }
        tree.SelectTreeNode(tree.GetRecords().FindByMediator(report));
        tree.OpenReportGenerator();
        auto* page =
            dynamic_cast<CPageReportGenerator*>(report->FindPage(QSettingsPageKind::ReportGenerator));
        if (page == nullptr) {
            return nullptr;
        }
        m_reportPage = page;
        CNodeOptionsSheet& sheet = *page->GetSheet();
        if (!Managed(sheet) || !MadeActive(sheet)) {
            return nullptr;
        }
        QTreeWidgetItem* item = page->FindTreeItem(spectral);
        if (item == nullptr) {
            return nullptr;
        }
        item->setCheckState(0, Qt::Checked);
        for (int row = 0; row < page->GetList().topLevelItemCount(); ++row) {
            page->GetList().topLevelItem(row)->setCheckState(0, Qt::Checked);
        }
        EXPECT_EQ(page->GetList().topLevelItemCount(), 1) << "the spectral node's scan is listed";
        // Back to the spectral node: its view is the one in front, the report node's is not.
        tree.SelectTreeNode(spectralItem);
        testing::FlushEvents();
        return &sheet;
    }

    QPointer<CPageReportGenerator> m_reportPage;
    std::optional<QString> m_previousOpener;
    // A folder of this test alone, made unguessable (no other local user can place a link or a pipe
    // there beforehand), removed with the test.
    const test::PlatTestFolder m_ownFolder;
    const std::filesystem::path m_folder = m_ownFolder.Path();
    const std::filesystem::path m_goOn = m_folder / "go-on";
};

// The probes page of a node's settings sheet, brought forward by a click on its tab; null when the
// sheet's second page is not the probes page.
CPageScanProbes* ShowProbesPage(CNodeOptionsSheet& sheet) {
    CTabCtrlPropertySheet& tabs = sheet.GetTabCtrl();
    QTest::mouseClick(&tabs, Qt::LeftButton, Qt::NoModifier, tabs.tabRect(1).center());
    return dynamic_cast<CPageScanProbes*>(sheet.GetActivePage());
}

// Closes a modal sheet still open when a script on it stops early (a failed assertion), so that the
// test goes on rather than waits in the sheet's own event loop.
class CancelSheetOnLeaving {
public:
    explicit CancelSheetOnLeaving(CNodeOptionsSheet& sheet) : m_sheet(&sheet) {}
    ~CancelSheetOnLeaving() {
        if (m_sheet != nullptr && m_sheet->isVisible()) {
            m_sheet->reject();
        }
    }
    CancelSheetOnLeaving(const CancelSheetOnLeaving&) = delete;
    CancelSheetOnLeaving& operator=(const CancelSheetOnLeaving&) = delete;

private:
    QPointer<CNodeOptionsSheet> m_sheet;
};

// What the window manager showed of a box as it stood.
struct StackedBox {
    std::string text;
    // Above each window it has to be above.
    std::vector<bool> above;
    bool active = false;
    // The window it is transient for, as the window manager reads it.
    testing::StackingWindowManager::WindowId transientFor = testing::StackingWindowManager::kNoWindow;
};

// Notes each box the program shows once the window manager manages it: whether it lies above each
// of `under` and whether the window manager made it active; then answers it with the X server's
// Enter key, which goes to the window that has the input focus. Works from a timer, so also inside
// the box's own event loop.
class BoxStackingWatch {
public:
    BoxStackingWatch(const testing::StackingWindowManager& manager, std::vector<QPointer<QWidget>> under,
                     std::string shot = {})
        : m_manager(manager), m_under(std::move(under)), m_shot(std::move(shot)) {
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Look(); });
        m_timer.start();
    }
    const std::vector<StackedBox>& Seen() const { return m_seen; }
    void SetUnder(std::vector<QPointer<QWidget>> under) { m_under = std::move(under); }

private:
    void Look() {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || box == m_done || !box->isVisible()) {
            return;
        }
        if (box != m_waiting) {
            m_waiting = box;
            m_since.restart();
        }
        const WindowId id = Id(*box);
        if (!m_manager.IsManaged(id)) {
            return;
        }
        const bool active = m_manager.Active() == id;
        // Until the window manager made it active, which it must: at the hang guard it counts as not.
        if (!active && std::chrono::milliseconds(m_since.elapsed()) < orv::test::kHangGuard) {
            return;
        }
        m_done = box;
        StackedBox seen{box->text().toStdString(), {}, active, m_manager.TransientFor(id)};
        for (const QPointer<QWidget>& window : m_under) {
            seen.above.push_back(window != nullptr && m_manager.IsAbove(id, Id(*window)));
        }
        if (!m_shot.empty()) {
            std::cout << "screenshot: " << testing::SaveScreen(ORV_SCREENSHOT_DIR, m_shot) << "\n";
            m_shot.clear();
        }
        m_seen.push_back(std::move(seen));
        EXPECT_TRUE(m_keys.Press(XK_Return));
    }

    const testing::StackingWindowManager& m_manager;
    std::vector<QPointer<QWidget>> m_under;
    std::string m_shot;
    std::vector<StackedBox> m_seen;
    QPointer<QMessageBox> m_waiting;
    QPointer<QMessageBox> m_done;
    QElapsedTimer m_since;
    testing::XTestKeys m_keys;
    QTimer m_timer;
};

// Generate Report pressed with the pointer, no program for the report: the main window comes forward
// before the desktop's opener answers, and still the "Report Not Opened"
// box, and the one about its folder after Enter answered Yes, lie above the sheet, are active and take Enter.
// Ten times in a row.
TEST_F(ProgramStackingXvfb, TheReportSheetsBoxesAreAboveTheSheetAndTakeEnter) {
    testing::ProgramRun program(WithRealBoxes());
    ASSERT_TRUE(program.IsUp());
    QNodeMediator* spectral = nullptr;
    CNodeOptionsSheet* sheet = OpenReportSheet(program, spectral);
    ASSERT_NE(sheet, nullptr);
    ASSERT_NE(m_reportPage, nullptr);
    QPushButton& generate = m_reportPage->GetGenerateButton();

    BoxStackingWatch watch(Manager(), {sheet, &program.Frame()}, "stacking-report-not-opened.png");
    int aboveBoth = 0;
    for (int attempt = 0; attempt < kTries; ++attempt) {
        SCOPED_TRACE("attempt " + std::to_string(attempt + 1));
        ASSERT_TRUE(testing::ProcessEventsUntil([&] { return generate.isEnabled(); }, orv::test::kHangGuard));
        const size_t before = watch.Seen().size();
        ClickOn(generate);
        ASSERT_TRUE(MainForwardThenNoProgram(program.Frame()));
        ASSERT_TRUE(testing::ProcessEventsUntil([&] { return watch.Seen().size() == before + 1; },
                                                orv::test::kHangGuard));
        // Enter answered Yes: the folder goes to the desktop's opener, which shows nothing either.
        ASSERT_TRUE(MainForwardThenNoProgram(program.Frame()));
        ASSERT_TRUE(testing::ProcessEventsUntil(
            [&] { return watch.Seen().size() == before + 2 && QApplication::activeModalWidget() == nullptr; },
            orv::test::kHangGuard))
            << watch.Seen().size() - before << " boxes seen";
        const StackedBox& notOpened = watch.Seen()[before];
        const StackedBox& folder = watch.Seen()[before + 1];
        EXPECT_NE(notOpened.text.find("Open the folder"), std::string::npos) << notOpened.text;
        EXPECT_NE(folder.text.find("folder"), std::string::npos) << "Enter answered Yes: " << folder.text;
        for (const StackedBox* box : {&notOpened, &folder}) {
            EXPECT_TRUE(box->above[0]) << "above the report sheet: " << box->text;
            EXPECT_TRUE(box->above[1]) << "above the main window: " << box->text;
            EXPECT_TRUE(box->active) << box->text;
        }
        aboveBoth += notOpened.above[0] && folder.above[0] ? 1 : 0;
    }
    std::cout << "both boxes above the report sheet: " << aboveBoth << " of " << kTries << "\n";
    EXPECT_EQ(aboveBoth, kTries);
    QTest::mouseClick(sheet->GetButton(CNodeOptionsSheet::kCancelId), Qt::LeftButton);
    EXPECT_EQ(program.Close(), 0);
}

// With the report sheet open, the spectral node's settings sheet opened by Alt+Return in the tree
// comes above the report sheet, and so does its refusal of "99,5" typed in the Start Frequency; Enter
// answers the refusal and the sheet's Cancel closes it. Ten times in a row.
TEST_F(ProgramStackingXvfb, ASettingsSheetAndItsRefusalAreAboveTheReportSheet) {
    testing::ProgramRun program(WithRealBoxes());
    ASSERT_TRUE(program.IsUp());
    QNodeMediator* spectral = nullptr;
    CNodeOptionsSheet* report = OpenReportSheet(program, spectral);
    ASSERT_NE(report, nullptr);
    CViewTreeWidget& tree = program.Tree();
    // Out of the tree's way, at the screen's right.
    report->move(program.Frame().geometry().right() - report->frameGeometry().width() - 10, 120);
    CTreeItem* item = tree.GetRecords().FindByMediator(spectral);
    ASSERT_NE(item, nullptr);

    BoxStackingWatch watch(Manager(), {report});
    int sheetsAbove = 0;
    int refusalsAbove = 0;
    for (int attempt = 0; attempt < kTries; ++attempt) {
        SCOPED_TRACE("attempt " + std::to_string(attempt + 1));
        tree.scrollToItem(item->m_item);
        const QRect row = tree.visualItemRect(item->m_item);
        ASSERT_FALSE(row.isEmpty());
        const auto placed = Manager().PlacementOf(Id(tree));
        const QPoint rowAt = QPoint(placed.x, placed.y) + tree.viewport()->mapTo(tree.window(), row.center());
        ASSERT_FALSE(Manager().PlacementOf(Id(*report)).Contains(rowAt.x(), rowAt.y()));
        ClickAt(*tree.viewport(), row.center(), [&] { return tree.GetSelectedTreeNode() == item; });
        // The tree in the main window has the keyboard: Alt+Return goes to it.
        ASSERT_TRUE(MadeActive(program.Frame()));
        ASSERT_TRUE(testing::ProcessEventsUntil(
            [&] { return tree.GetSelectedTreeNode() == item && tree.hasFocus(); }));
        bool done = false;
        const bool shown = testing::WithModalSheet(
            [&] {
                m_keys.Chord({XK_Alt_L, XK_Return});
                testing::ProcessEventsUntil([&] { return done; });
            },
            [&](CNodeOptionsSheet& sheet) {
                const CancelSheetOnLeaving leaving(sheet);
                const QPointer<CNodeOptionsSheet> settings(&sheet);
                ASSERT_TRUE(Managed(sheet));
                const bool sheetAbove = Manager().IsAbove(Id(sheet), Id(*report));
                EXPECT_TRUE(sheetAbove) << "the settings sheet is above the report sheet";
                sheetsAbove += sheetAbove ? 1 : 0;
                auto* page = dynamic_cast<CPageSpectralScan*>(sheet.GetActivePage());
                ASSERT_NE(page, nullptr);
                QWidget& start = *page->GetControl(CPageSpectralScan::kStartEdit);
                ASSERT_TRUE(MadeActive(sheet));
                ClickOn(start, [&] { return start.hasFocus(); });
                ASSERT_TRUE(
                    testing::ProcessEventsUntil([&] { return start.hasFocus(); }, orv::test::kHangGuard));
                auto& edit = dynamic_cast<QLineEdit&>(start);
                // Emptied key by key from its end, then typed: no selection for a late focus change
                // to undo.
                m_keys.Press(XK_End);
                for (qsizetype key = 0; key < edit.text().size() + 2; ++key) {
                    m_keys.Press(XK_BackSpace);
                }
                ASSERT_TRUE(
                    testing::ProcessEventsUntil([&] { return edit.text().isEmpty(); }, orv::test::kHangGuard))
                    << edit.text().toStdString();
                for (const unsigned long key : {XK_9, XK_9, XK_comma, XK_5}) {
                    m_keys.Press(key);
                }
                ASSERT_TRUE(testing::ProcessEventsUntil([&] {
                    return dynamic_cast<QLineEdit&>(start).text() == "99,5";
                })) << dynamic_cast<QLineEdit&>(start).text().toStdString()
                    << " focus in "
                    << (QApplication::focusWidget() != nullptr
                            ? QApplication::focusWidget()->metaObject()->className()
                            : "none");
                watch.SetUnder({report, settings.data()});
                const size_t before = watch.Seen().size();
                ClickOn(*sheet.GetButton(CNodeOptionsSheet::kOkId),
                        [&] { return watch.Seen().size() == before + 1; });
                ASSERT_TRUE(testing::ProcessEventsUntil([&] { return watch.Seen().size() == before + 1; },
                                                        orv::test::kHangGuard));
                const StackedBox& refusal = watch.Seen().back();
                EXPECT_EQ(
                    refusal.text,
                    "The decimal sign of the Start Frequency is a point, not a comma: type 99.5 for 99,5.");
                EXPECT_TRUE(refusal.above[0]) << "the refusal is above the report sheet";
                EXPECT_TRUE(refusal.above[1]) << "the refusal is above its settings sheet";
                EXPECT_TRUE(refusal.active);
                refusalsAbove += refusal.above[0] && refusal.above[1] ? 1 : 0;
                ASSERT_TRUE(testing::ProcessEventsUntil([&] {
                    return settings != nullptr && settings->isActiveWindow();
                })) << "the sheet stays for the correction";
                ClickOn(*sheet.GetButton(CNodeOptionsSheet::kCancelId),
                        [&] { return settings == nullptr || !settings->isVisible(); });
                EXPECT_TRUE(testing::ProcessEventsUntil(
                    [&] { return settings == nullptr || !settings->isVisible(); }));
                done = true;
            });
        ASSERT_TRUE(shown) << "Alt+Return opened the settings sheet";
    }
    std::cout << "settings sheet above the report sheet: " << sheetsAbove << " of " << kTries
              << "; its refusal: " << refusalsAbove << " of " << kTries << "\n";
    EXPECT_EQ(sheetsAbove, kTries);
    EXPECT_EQ(refusalsAbove, kTries);
    QTest::mouseClick(report->GetButton(CNodeOptionsSheet::kCancelId), Qt::LeftButton);
    EXPECT_EQ(program.Close(), 0);
}

// A box asked now from a worker thread of the program (as a run's steps ask theirs), answered as the
// watch answers it; true once it was answered.
bool AskFromAWorker(const BoxStackingWatch& watch, const std::string& text) {
    const size_t before = watch.Seen().size();
    std::atomic<bool> done{false};
    std::thread worker([&] {
        ShowPrompt({text, "Stacking", PromptButtons::Ok, PromptIcon::Information});
        done = true;
    });
    const bool answered = testing::ProcessEventsUntil([&] { return done.load(); });
    worker.join();
    return answered && watch.Seen().size() == before + 1;
}

// With no window of the program on top, where a box goes is its owner's rule alone, as the window
// manager reads it (transient for the owner, above it), ten times each way: a box asked while a node's
// settings sheet (opened by Alt+Return in the tree) is up belongs to the sheet, though the user's last
// key was in the main window; a box asked after the user clicked in the map's overlay editor, while a
// program step made the main window the active one, belongs to the editor.
TEST_F(ProgramStackingXvfb, WithNoWindowOnTopABoxGoesToTheOwnerItsRuleNames) {
    testing::ProgramRun program(WithRealBoxes());
    ASSERT_TRUE(program.IsUp());
    CMainFrame& frame = program.Frame();
    const auto [node, map] = testing::AddShownScannedMap(program);
    ASSERT_NE(map, nullptr);
    CViewTreeWidget& tree = program.Tree();
    CTreeItem* item = tree.GetRecords().FindByMediator(node);
    ASSERT_NE(item, nullptr);
    BoxStackingWatch watch(Manager(), {});

    int toTheSheet = 0;
    for (int attempt = 0; attempt < kTries; ++attempt) {
        SCOPED_TRACE("the settings sheet, attempt " + std::to_string(attempt + 1));
        tree.SelectTreeNode(item);
        frame.activateWindow();
        ASSERT_TRUE(MadeActive(frame));
        tree.setFocus();
        ASSERT_TRUE(testing::ProcessEventsUntil([&] { return tree.hasFocus(); }, orv::test::kHangGuard));
        bool done = false;
        EXPECT_TRUE(testing::WithModalSheet(
            [&] {
                m_keys.Chord({XK_Alt_L, XK_Return});
                testing::ProcessEventsUntil([&] { return done; });
            },
            [&](CNodeOptionsSheet& sheet) {
                const CancelSheetOnLeaving leaving(sheet);
                ASSERT_TRUE(Managed(sheet));
                ASSERT_TRUE(MadeActive(sheet));
                watch.SetUnder({&sheet});
                ASSERT_TRUE(AskFromAWorker(watch, "A box while the settings sheet is up."));
                const StackedBox& box = watch.Seen().back();
                EXPECT_EQ(box.transientFor, Id(sheet)) << "the box belongs to the modal sheet";
                EXPECT_TRUE(box.above[0]) << "above the sheet";
                toTheSheet += box.transientFor == Id(sheet) && box.above[0] ? 1 : 0;
                sheet.reject();
                done = true;
            }));
    }

    QPointer<COverlayViewFrame> editor = testing::OpenEditorOfMap(*map);
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(Managed(*editor));
    int toTheEditor = 0;
    for (int attempt = 0; attempt < kTries; ++attempt) {
        SCOPED_TRACE("the overlay editor, attempt " + std::to_string(attempt + 1));
        // The user clicks in the editor; then a program step brings the main window forward.
        ClickOn(*editor->GetOverlayView(), [&] { return QApplication::activeWindow() == editor; });
        ASSERT_TRUE(MadeActive(*editor));
        ASSERT_TRUE(testing::ProcessEventsUntil([&] { return QApplication::activeWindow() == editor; },
                                                orv::test::kHangGuard));
        ASSERT_TRUE(BroughtForward(frame));
        watch.SetUnder({editor.data()});
        ASSERT_TRUE(AskFromAWorker(watch, "A box after a click in the overlay editor."));
        const StackedBox& box = watch.Seen().back();
        EXPECT_EQ(box.transientFor, Id(*editor)) << "the box belongs to the window the user clicked in";
        EXPECT_TRUE(box.above[0]) << "above the editor";
        toTheEditor += box.transientFor == Id(*editor) && box.above[0] ? 1 : 0;
    }
    std::cout << "box owned by the modal sheet: " << toTheSheet << " of " << kTries
              << "; by the window clicked in: " << toTheEditor << " of " << kTries << "\n";
    EXPECT_EQ(toTheSheet, kTries);
    EXPECT_EQ(toTheEditor, kTries);
    ASSERT_TRUE(Closed(editor));
    EXPECT_EQ(program.Close(), 0);
}

// The overlay editor from the map and from a settings sheet's probes page: transient for the
// opener's window; a click on the opener (its title bar, where the window manager alone takes it)
// leaves the editor above it, ten times each; the sheet's Cancel takes the editor with it.
TEST_F(ProgramStackingXvfb, TheOverlayEditorStaysAboveItsOpenerAndGoesWithTheSheet) {
    testing::ProgramRun program(WithRealBoxes());
    ASSERT_TRUE(program.IsUp());
    CMainFrame& frame = program.Frame();
    const auto [node, map] = testing::AddShownScannedMap(program);
    ASSERT_NE(map, nullptr);

    // From the map: over the main window.
    QPointer<COverlayViewFrame> editor = testing::OpenEditorOfMap(*map);
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(Managed(*editor));
    EXPECT_EQ(Manager().TransientFor(Id(*editor)), Id(frame));
    ASSERT_TRUE(MadeActive(*editor));
    int aboveMain = 0;
    for (int attempt = 0; attempt < kTries; ++attempt) {
        const std::optional<QPoint> title = TitleBarPoint(frame, editor);
        ASSERT_TRUE(title.has_value());
        ClickAt(*title);
        EXPECT_TRUE(MadeActive(frame)) << Scene(*title, {&frame, editor.data()});
        aboveMain += Manager().IsAbove(Id(*editor), Id(frame)) ? 1 : 0;
        // A click inside the main window, on its status bar, too.
        ClickOn(*frame.GetMainStatusBar());
        EXPECT_TRUE(MadeActive(frame));
        aboveMain += Manager().IsAbove(Id(*editor), Id(frame)) ? 1 : 0;
    }
    std::cout << "editor from the map above the main window after a click on it: " << aboveMain << " of "
              << 2 * kTries << "\n";
    EXPECT_EQ(aboveMain, 2 * kTries);
    ASSERT_TRUE(Closed(editor));

    // From the probes page of the node's settings sheet: over the sheet, and gone with its Cancel.
    int aboveSheet = 0;
    WindowId editorId = testing::StackingWindowManager::kNoWindow;
    bool closedWithSheet = false;
    EXPECT_TRUE(testing::WithModalSheet(
        [&] { EXPECT_TRUE(frame.OnCommand(kSettings)); },
        [&](CNodeOptionsSheet& sheet) {
            const CancelSheetOnLeaving leaving(sheet);
            CPageScanProbes* page = ShowProbesPage(sheet);
            ASSERT_NE(page, nullptr);
            // Clicked once it is shown where the window manager placed it, as a user clicks it.
            ASSERT_TRUE(Managed(sheet));
            ASSERT_TRUE(MadeActive(sheet));
            ASSERT_TRUE(
                testing::ProcessEventsUntil([&] { return page->isVisible(); }, orv::test::kHangGuard));
            ClickOn(*page->GetControl(CPageScanProbes::kOverlayEditor),
                    [&] { return page->GetOverlayFrame() != nullptr; });
            ASSERT_TRUE(testing::ProcessEventsUntil([&] { return page->GetOverlayFrame() != nullptr; },
                                                    orv::test::kHangGuard));
            QPointer<COverlayViewFrame> fromPage = page->GetOverlayFrame();
            ASSERT_TRUE(Managed(*fromPage));
            editorId = Id(*fromPage);
            EXPECT_EQ(Manager().TransientFor(editorId), Id(sheet));
            ASSERT_TRUE(MadeActive(*fromPage));
            ActivationTrail trail;
            for (int attempt = 0; attempt < kTries; ++attempt) {
                const std::optional<QPoint> title = TitleBarPoint(sheet, fromPage);
                ASSERT_TRUE(title.has_value());
                trail.Mark("click " + std::to_string(attempt));
                ClickAt(*title);
                EXPECT_TRUE(MadeActive(sheet)) << Scene(*title, {&sheet, fromPage.data()}) << trail.Text();
                aboveSheet += Manager().IsAbove(editorId, Id(sheet)) ? 1 : 0;
            }
            std::cout << "screenshot: "
                      << testing::SaveScreen(ORV_SCREENSHOT_DIR, "stacking-probes-editor.png") << "\n";
            QPushButton& cancel = *sheet.GetButton(CNodeOptionsSheet::kCancelId);
            const QPoint cancelAt = PlacedCentre(cancel);
            if (!Manager().PlacementOf(editorId).Contains(cancelAt.x(), cancelAt.y())) {
                std::cout << "the sheet's Cancel clicked\n";
                ClickOn(cancel, [&] { return !sheet.isVisible(); });
            } else {
                std::cout << "the sheet's Cancel by its key (the editor lies over the button)\n";
                // Where the window manager put the editor over the button: the sheet's Cancel key.
                const std::optional<QPoint> title = TitleBarPoint(sheet, fromPage);
                ASSERT_TRUE(title.has_value());
                ClickAt(*title);
                ASSERT_TRUE(MadeActive(sheet));
                m_keys.Press(XK_Escape);
            }
            testing::ProcessEventsUntil([&] { return !sheet.isVisible(); });
            closedWithSheet = testing::ProcessEventsUntil([&] {
                return (fromPage == nullptr || !fromPage->isVisible()) && !Manager().IsManaged(editorId);
            });
        }));
    std::cout << "editor from the probes page above the sheet after a click on it: " << aboveSheet << " of "
              << kTries << "\n";
    EXPECT_EQ(aboveSheet, kTries);
    EXPECT_TRUE(closedWithSheet) << "the sheet's Cancel leaves no editor behind the main window";
    EXPECT_FALSE(Manager().IsManaged(editorId));
    EXPECT_EQ(program.Close(), 0);
}

// Every window the program opens beside another is transient for its opener's window as the window
// manager reads it, so that it stays above that window.
TEST_F(ProgramStackingXvfb, EveryWindowBesideAnotherIsTransientForItsOpener) {
    testing::ProgramRun program(WithRealBoxes());
    ASSERT_TRUE(program.IsUp());
    CMainFrame& frame = program.Frame();
    const CStitchDialogMaker::Maker previousStitcher = CStitchDialogMaker::Install({});
    CDlgStitcher::InstallMaker();
    const auto previousDescription = CDlgScanDataDescription::InstallMaker({});
    CScanDataDescriptionDialog::Install();
    const auto [node, map] = testing::AddShownScannedMap(program);
    ASSERT_NE(map, nullptr);
    const std::vector<int32_t> scanIds = node->GetScanIDs(node->GetKind());
    ASSERT_FALSE(scanIds.empty());
    const int32_t scanId = scanIds.front();

    struct Row {
        std::string window;
        WindowId transientFor = testing::StackingWindowManager::kNoWindow;
        WindowId opener = testing::StackingWindowManager::kNoWindow;
    };
    std::vector<Row> rows;
    const auto note = [&](const std::string& name, const QWidget& window, const QWidget& opener) {
        rows.push_back(
            {name,
             Managed(window) ? Manager().TransientFor(Id(window)) : testing::StackingWindowManager::kNoWindow,
             Id(opener)});
    };

    // The overlay editor from the map, and the webcam dialog from that editor.
    QPointer<COverlayViewFrame> editor = testing::OpenEditorOfMap(*map);
    ASSERT_NE(editor, nullptr);
    note("overlay editor from the map", *editor, frame);
    EXPECT_TRUE(testing::WithModalWindow<CWebcamDlg>(
        [&] { editor->GetOverlayView()->OnCommand(OverlayCommand::kImportWebcamImage); },
        [&](CWebcamDlg& webcam) {
            note("webcam dialog", webcam, *editor);
            webcam.reject();
        }));
    ASSERT_TRUE(Closed(editor));

    // The description dialog from the map, and the overlay editor from the dialog.
    EXPECT_TRUE(testing::WithModalWindow<CScanDataDescriptionDialog>(
        [&] { CDlgScanDataDescription::Run(*node, scanId, 0, &frame); },
        [&](CScanDataDescriptionDialog& description) {
            note("description dialog", description, frame);
            ASSERT_TRUE(MadeActive(description));
            ClickOn(*description.GetControl(CScanDataDescriptionDialog::kOverlayEditorButton),
                    [&] { return description.GetOverlayFrame() != nullptr; });
            if (testing::ProcessEventsUntil([&] { return description.GetOverlayFrame() != nullptr; })) {
                note("overlay editor from the description dialog", *description.GetOverlayFrame(),
                     description);
            }
            description.reject();
        }));

    // The overlay editor from the probes page of the node's settings sheet.
    EXPECT_TRUE(testing::WithModalSheet(
        [&] { EXPECT_TRUE(frame.OnCommand(kSettings)); },
        [&](CNodeOptionsSheet& sheet) {
            const CancelSheetOnLeaving leaving(sheet);
            CPageScanProbes* page = ShowProbesPage(sheet);
            ASSERT_NE(page, nullptr);
            page->OpenOverlayEditor();
            ASSERT_NE(page->GetOverlayFrame(), nullptr);
            note("overlay editor from the probes page", *page->GetOverlayFrame(), sheet);
            QTest::mouseClick(sheet.GetButton(CNodeOptionsSheet::kCancelId), Qt::LeftButton);
        }));

    // The STOP window and the driver parameters, beside the main window.
    std::unique_ptr<CStopScanFrame> stop =
        CFrameDialogs::MakeStopScanFrame(CStopScanFrame::Actions{}, &frame);
    auto* stopWindow = dynamic_cast<CStopScanWindow*>(stop.get());
    ASSERT_NE(stopWindow, nullptr);
    stopWindow->ShowAtTopRight();
    note("STOP window", *stopWindow, frame);
    stop.reset();
    frame.ShowDriverParameters();
    QWidget* parameters = frame.GetDriverParametersWindow();
    ASSERT_NE(parameters, nullptr);
    note("driver parameters", *parameters, frame);
    parameters->close();

    // The stitcher, from the map.
    EXPECT_TRUE(testing::WithModalWindow<CDlgStitcher>([&] { CStitchDialogMaker::Run(*node, map); },
                                                       [&](CDlgStitcher& stitcher) {
                                                           note("stitcher dialog", stitcher, frame);
                                                           stitcher.reject();
                                                       }));

    std::cout << "window | WM_TRANSIENT_FOR | opener's window\n";
    for (const Row& row : rows) {
        std::cout << row.window << " | 0x" << std::hex << row.transientFor << " | 0x" << row.opener
                  << std::dec << (row.transientFor == row.opener ? "  (the opener)" : "  (NOT the opener)")
                  << "\n";
        EXPECT_EQ(row.transientFor, row.opener) << row.window;
    }
    EXPECT_EQ(rows.size(), 8U);
    CStitchDialogMaker::Install(previousStitcher);
    CDlgScanDataDescription::InstallMaker(previousDescription);
    EXPECT_EQ(program.Close(), 0);
}

} // namespace
} // namespace orv
