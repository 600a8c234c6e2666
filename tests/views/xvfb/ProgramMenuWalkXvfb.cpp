// The real program on a real X server (Xvfb) with its built-in devices, walked as a new user walks it:
// a project gets one node of each kind the menus add, through the menu bar itself; then every enabled
// entry of every menu of the menu bar, every enabled button of the tool bars, every entry of the
// project tree's popup for each node kind, of the scan-data list's menu, and of the spectral and
// spatial views' menus is chosen with the keys a user presses in the open menu (or the button is
// clicked), and each must change something the user sees: a window, dialog, sheet or box opens, the
// tree or the list changes, a file is written, the clipboard, a window's pixels or the scan state
// change. Between entries the program is put back (dialogs closed, the devices connected, the scan
// stopped, the project window in front).

#include "app/CHalvionApp.h"
#include "app/CMainFrame.h"
#include "app/controls/CMainToolBar.h"
#include "app/controls/CProjectView.h"
#include "app/panes/CViewList.h"
#include "app/panes/CViewTreeWidget.h"
#include "app/project/CChildFrame.h"
#include "app/project/CFormViewFactory.h"
#include "app/project/CHalvionDoc.h"
#include "core/TypeIds.h"
#include "dialogs/CNodeOptionsSheet.h"
#include "dialogs/CPropertyPage.h"
#include "dialogs/CReportFileOpener.h"
#include "dialogs/CScanDataDescriptionDialog.h"
#include "dialogs/CSettingsSheetMaker.h"
#include "overlay/CDlgStitcher.h"
#include "project/QNodeMediator.h"
#include "tests/app/support/AcceptanceDriver.h"
#include "tests/app/support/ProgramScreens.h"
#include "tests/app/support/QtTestApplication.h"
#include "views/spatial/CSpatialSidePanel.h"
#include "views/spatial/CSpatialView.h"
#include "views/spatial/CSpectralSpatialViewFrame.h"
#include "views/spatial/CViewFrameMaker.h"
#include "views/spectral/CSpectralSidePanel.h"
#include "views/spectral/CSpectralView.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCryptographicHash>
#include <QDialog>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace orv {
namespace {

using namespace std::chrono_literals;
using Driver = testing::AcceptanceDriver;
namespace fs = std::filesystem;

constexpr uint32_t kScan = 32893;
constexpr uint32_t kConnect = 1013;
constexpr uint32_t kStop = 1011;
constexpr uint32_t kRun = 1010;

// An entry of a menu: the captions from the top menu down to it.
using MenuPath = std::vector<QString>;

std::string Describe(const MenuPath& path) {
    std::string text;
    for (const QString& caption : path) {
        text += (text.empty() ? "" : " > ") + QString(caption).remove(QLatin1Char('&')).toStdString();
    }
    return text;
}

// Every entry of the menu that a user can choose (enabled, not a separator), submenus walked.
void CollectEntries(const QMenu& menu, MenuPath prefix, std::vector<MenuPath>& entries) {
    for (const QAction* action : menu.actions()) {
        if (action->isSeparator() || !action->isVisible() || !action->isEnabled()) {
            continue;
        }
        MenuPath path = prefix;
        path.push_back(action->text());
        if (action->menu() != nullptr) {
            CollectEntries(*action->menu(), path, entries);
        } else {
            entries.push_back(path);
        }
    }
}

QAction* FindCaption(const QMenu& menu, const QString& caption) {
    for (QAction* action : menu.actions()) {
        if (!action->isSeparator() && action->text() == caption) {
            return action;
        }
    }
    return nullptr;
}

// What the user sees of the program, as far as an entry of a menu can change it.
struct Seen {
    std::set<QWidget*> windows;
    QMdiSubWindow* activeWindow = nullptr;
    // The front window of each project window's own area of view frames.
    std::vector<QMdiSubWindow*> frontFrames;
    int mdiWindows = 0;
    size_t dialogs = 0;
    size_t boxes = 0;
    size_t treeItems = 0;
    int listRows = 0;
    int listSelected = 0;
    std::vector<bool> barsShown;
    int state = 0;
    std::string title;
    size_t files = 0;
    QWidget* focus = nullptr;
    QByteArray clipboard;
    QByteArray pixels;

    auto Tie() const {
        return std::tie(windows, activeWindow, frontFrames, mdiWindows, dialogs, boxes, treeItems, listRows,
                        listSelected, barsShown, state, title, files, focus, clipboard, pixels);
    }
    bool operator==(const Seen& other) const { return Tie() == other.Tie(); }
};

class ProgramMenuWalk : public testing::QtWidgetTest {
protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != QStringLiteral("xcb")) {
            GTEST_SKIP() << "runs on an X server (Xvfb)";
        }
        // As the program's start installs them.
        CViewFrameMaker::Install();
        CSpatialSidePanel::Install();
        CSpectralSidePanel::Install();
        CSettingsSheetMaker::Install();
        CReportFileOpener::Install();
        CDlgStitcher::InstallMaker();
        CScanDataDescriptionDialog::Install();
        // Every dialog an entry opens modally is looked at and closed, the settings sheets with the
        // captions of their pages.
        m_dialogWatch.setInterval(20);
        QObject::connect(&m_dialogWatch, &QTimer::timeout, [this] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (dialog == nullptr || !dialog->isVisible() || QApplication::activePopupWidget() != nullptr) {
                return;
            }
            std::string seen = dialog->metaObject()->className() + std::string(" \"") +
                               dialog->windowTitle().toStdString() + "\"";
            if (auto* sheet = dynamic_cast<CNodeOptionsSheet*>(dialog)) {
                for (int i = 0; i < sheet->GetPageCount(); ++i) {
                    seen += " [" + sheet->GetPage(i)->GetCaption().toStdString() + "]";
                }
            }
            m_dialogs.push_back(seen);
            dialog->reject();
        });
        m_dialogWatch.start();
    }
    void TearDown() override { CFormViewFactory::SetFrameMaker({}); }

    CChildFrame& Project() { return *m_project; }
    CViewTreeWidget& Tree() { return *m_project->GetProjectPane()->GetTree(); }
    CViewList& List() { return *m_project->GetProjectPane()->GetList(); }

    int State() {
        if (Project().IsCommandEnabled(kStop).value_or(false)) {
            return 12;
        }
        return Project().IsCommandEnabled(kConnect).value_or(false) ? 0 : 2;
    }

    size_t FileCount() {
        size_t count = 0;
        std::error_code error;
        for (const std::string& root :
             {m_driver.GetRepository(), m_driver.GetEnvironment().UserDataFolder()}) {
            for (auto it = fs::recursive_directory_iterator(root, error); !error && it != fs::end(it);
                 it.increment(error)) {
                count += it->is_regular_file(error) ? 1 : 0;
            }
        }
        return count;
    }

    Seen Look(QWidget* watched = nullptr) {
        Seen seen;
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window->isVisible() && qobject_cast<QMenu*>(window) == nullptr) {
                seen.windows.insert(window);
            }
        }
        QMdiArea& area = *m_frame->GetMdiArea();
        seen.activeWindow = area.activeSubWindow();
        for (QMdiArea* inner : m_frame->findChildren<QMdiArea*>()) {
            if (inner != &area) {
                seen.frontFrames.push_back(inner->activeSubWindow());
            }
        }
        for (QMdiSubWindow* window : area.subWindowList()) {
            seen.mdiWindows += window->isVisible() ? 1 : 0;
        }
        seen.dialogs = m_dialogs.size();
        seen.boxes = m_driver.GetEnvironment().GetPrompt().Requests().size();
        seen.treeItems = Tree().GetRecords().GetCount();
        seen.listRows = List().GetRowCount();
        seen.listSelected = static_cast<int>(List().GetSelectedIds().size());
        for (CMainToolBar* bar : m_frame->findChildren<CMainToolBar*>()) {
            seen.barsShown.push_back(bar->isVisible());
        }
        seen.state = State();
        seen.title = Project().GetDocument().GetTitle();
        seen.files = FileCount();
        seen.focus = QApplication::focusWidget();
        if (const QMimeData* data = QGuiApplication::clipboard()->mimeData()) {
            for (const QString& format : data->formats()) {
                seen.clipboard += format.toUtf8() + data->data(format);
            }
            if (data->hasImage()) {
                seen.clipboard += QByteArray::number(qvariant_cast<QImage>(data->imageData()).cacheKey());
            }
        }
        if (watched != nullptr && watched->isVisible()) {
            const QImage image = watched->grab().toImage();
            seen.pixels = QCryptographicHash::hash(QByteArrayView(image.constBits(), image.sizeInBytes()),
                                                   QCryptographicHash::Sha1);
        }
        return seen;
    }

    // Opens the menu with `open` and chooses the entry at `path` with the keys a user presses; an
    // empty path lists the menu's entries into `entries` and closes it. False when no menu opened or
    // the entry is not offered.
    bool UseMenu(const std::function<void()>& open, const MenuPath& path, std::vector<MenuPath>* entries) {
        size_t level = 0;
        bool done = false;
        bool found = true;
        QTimer watch;
        watch.setInterval(15);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (menu == nullptr || !menu->isVisible() || done) {
                return;
            }
            if (entries != nullptr) {
                CollectEntries(*menu, {}, *entries);
                done = true;
                QTest::keyClick(menu, Qt::Key_Escape);
                return;
            }
            QAction* action = level < path.size() ? FindCaption(*menu, path[level]) : nullptr;
            if (action == nullptr) {
                // The open menu is another (a submenu not yet shown): wait for the next tick.
                if (level > 0 && menu->menuAction() != nullptr &&
                    menu->menuAction()->text() != path[level - 1]) {
                    return;
                }
                found = false;
                done = true;
                QTest::keyClick(menu, Qt::Key_Escape);
                return;
            }
            menu->setActiveAction(action);
            if (action->menu() != nullptr) {
                QTest::keyClick(menu, Qt::Key_Right);
                ++level;
                return;
            }
            done = true;
            found = action->isEnabled();
            // A greyed entry is not taken: the menu is closed as the user would close it.
            QTest::keyClick(menu, found ? Qt::Key_Return : Qt::Key_Escape);
        });
        watch.start();
        open();
        testing::ProcessEventsUntil([&] { return done && QApplication::activePopupWidget() == nullptr; },
                                    10s);
        // A menu bar's menu left open.
        while (QWidget* popup = QApplication::activePopupWidget()) {
            popup->close();
        }
        return done && found;
    }

    // The program as the walk starts each entry from: no dialog, connected and idle, the project
    // window in front with `node` selected and the tree in focus.
    void PutBack(CTreeItem* node) {
        testing::ProcessEventsUntil([] { return QApplication::activeModalWidget() == nullptr; }, 10s);
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window->isVisible() && window != m_frame && m_baseline.count(window) == 0 &&
                qobject_cast<QMenu*>(window) == nullptr) {
                window->close();
            }
        }
        if (State() == 12) {
            Project().OnCommand(kStop);
        }
        // Until the run has ended altogether (Run is offered again), or the devices went.
        testing::ProcessEventsUntil(
            [&] { return Project().IsCommandEnabled(kRun).value_or(false) || State() == 0; }, 60s);
        testing::ProcessEventsUntil([] { return QApplication::activeModalWidget() == nullptr; }, 10s);
        if (State() == 0) {
            Project().OnCommand(kConnect);
            EXPECT_TRUE(testing::ProcessEventsUntil(
                [&] { return Project().IsCommandEnabled(kRun).value_or(false); }, 30s))
                << "reconnecting";
        }
        for (CMainToolBar* bar : m_frame->findChildren<CMainToolBar*>()) {
            bar->show();
        }
        m_frame->GetMdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(Project().parentWidget()));
        // No view frame in front: opening a node's view shows.
        for (QMdiArea* inner : m_frame->findChildren<QMdiArea*>()) {
            if (inner != m_frame->GetMdiArea()) {
                inner->setActiveSubWindow(nullptr);
            }
        }
        if (node != nullptr && Tree().GetRecords().Find(node->m_item) == node) {
            Tree().SelectTreeNode(node);
        }
        Tree().setFocus();
        testing::FlushEvents();
    }

    // Chooses the entry and waits for what the user sees to change; records the entry when nothing did.
    void Expect(const std::string& where, const std::function<bool()>& choose, QWidget* watched = nullptr) {
        std::cout << "entry: " << where << std::endl;
        Seen before = Look(watched);
        if (!choose()) {
            // Offered when listed, greyed a moment later (a run still ending): once more when settled.
            testing::ProcessEventsUntil([&] { return Project().IsCommandEnabled(kRun).value_or(false); },
                                        10s);
            before = Look(watched);
            if (!choose()) {
                m_unreached.push_back(where);
                return;
            }
        }
        Seen after;
        const bool changed = testing::ProcessEventsUntil(
            [&] {
                after = Look(watched);
                return !(after == before);
            },
            5s);
        ++m_chosen;
        if (!changed) {
            m_silent.push_back(where);
        }
    }

    // Every enabled entry of the context menu that `open` opens, each chosen once.
    void WalkContextMenu(const std::string& name, const std::function<void()>& open, CTreeItem* node,
                         QWidget* watched, const std::set<std::string>& leftOut = {}) {
        PutBack(node);
        std::vector<MenuPath> entries;
        UseMenu(open, {}, &entries);
        EXPECT_FALSE(entries.empty()) << name << ": no menu";
        for (const MenuPath& path : entries) {
            if (leftOut.count(Describe(path)) != 0) {
                continue;
            }
            PutBack(node);
            if (Describe(path).find("Delete") != std::string::npos) {
                // Asked, and answered Cancel: the box is what the user sees.
                m_driver.GetEnvironment().GetPrompt().Script(PromptAnswer::Cancel);
            }
            Expect(
                name + ": " + Describe(path), [&] { return UseMenu(open, path, nullptr); }, watched);
        }
    }

    Driver m_driver;
    CMainFrame* m_frame = nullptr;
    CChildFrame* m_project = nullptr;
    QTimer m_dialogWatch;
    std::vector<std::string> m_dialogs;
    std::set<QWidget*> m_baseline;
    std::vector<std::string> m_silent;
    std::vector<std::string> m_unreached;
    int m_chosen = 0;
};

TEST_F(ProgramMenuWalk, EveryEnabledEntryOfEveryMenuToolBarAndContextMenuDoesSomethingVisible) {
    CHalvionApp app({"-NoSA"}, m_driver.Options());
    m_project = testing::StartWithMaximisedProject(app);
    ASSERT_NE(m_project, nullptr);
    m_frame = app.GetMainFrame();
    QMenuBar& bar = *m_frame->menuBar();
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible()) {
            m_baseline.insert(window);
        }
    }
    const auto openMenu = [&](const QString& title) {
        return [&bar, title] {
            for (QAction* action : bar.actions()) {
                if (action->text() == title) {
                    bar.setActiveAction(action);
                }
            }
        };
    };

    // The menu bar offers the scan and node commands; Preferences shows its three pages.
    std::vector<QString> titles;
    for (QAction* action : bar.actions()) {
        titles.push_back(action->text());
    }
    EXPECT_EQ(titles, (std::vector<QString>{"&File", "&View", "&Scan", "&Node", "&Window", "&Help"}));

    // One node of each kind the menus add, each added under the project through the Node menu.
    CTreeItem* root = Tree().GetRootItem();
    const std::vector<std::pair<QString, uint16_t>> adds = {
        {"Add a Spectral Scan Node", kTypeSpectralScanNode},
        {"Add a Spatial Scan Node", kTypeSpatialScanNode},
        {"Add a Spectral/Spatial Scan Node", kTypeSpectralSpatialScanNode},
        {"Add a Handheld Probe Node", kTypeHandHeldProbeScanNode},
        {"Add a Module Node", kTypeModuleNode},
        {"Add a Spectral Comparison Node", kTypeSpectralComparisonNode},
        {"Add a Spectral Overlay Node", kTypeSpectralOverlayNode},
        {"Add a Spatial Comparison Node", kTypeSpatialComparisonNode},
        {"Add a Spatial Blindspot Reduction Node", kTypeBlindSpotReductionNode},
        {"Add a Report Node", kTypeWordReportNode},
    };
    std::map<uint16_t, CTreeItem*> nodes = {{kTypeProjectNode, root}};
    for (const auto& [caption, kind] : adds) {
        PutBack(root);
        const size_t before = Tree().GetRecords().GetCount();
        ASSERT_TRUE(UseMenu(openMenu("&Node"), {caption}, nullptr)) << caption.toStdString();
        ASSERT_TRUE(testing::ProcessEventsUntil([&] { return Tree().GetRecords().GetCount() == before + 1; }))
            << caption.toStdString();
        CTreeItem* added = nullptr;
        Tree().GetRecords().ForEach([&](CTreeItem& record) {
            if (record.m_kind == kind) {
                added = &record;
            }
        });
        ASSERT_NE(added, nullptr) << caption.toStdString();
        nodes[kind] = added;
    }
    // Its settings sheet opened with each node.
    EXPECT_GE(m_dialogs.size(), adds.size() - 1) << ::testing::PrintToString(m_dialogs);

    // Preferences from its menu entry: the analyser, scanner-type and display pages.
    PutBack(root);
    m_dialogs.clear();
    ASSERT_TRUE(UseMenu(openMenu("&Scan"), {"&Preferences..."}, nullptr));
    ASSERT_TRUE(testing::ProcessEventsUntil([&] { return !m_dialogs.empty(); }));
    EXPECT_NE(m_dialogs.front().find("[Analyzer]"), std::string::npos) << m_dialogs.front();
    EXPECT_NE(m_dialogs.front().find("[Scanner Type]"), std::string::npos) << m_dialogs.front();
    EXPECT_NE(m_dialogs.front().find("[Display Options]"), std::string::npos) << m_dialogs.front();

    // The Spectral node scanned through the Scan menu, and a Spectral/Spatial node for the map.
    CTreeItem* spectral = nodes[kTypeSpectralScanNode];
    PutBack(spectral);
    ASSERT_TRUE(UseMenu(openMenu("&Scan"), {"Scan"}, nullptr));
    ASSERT_TRUE(
        testing::ProcessEventsUntil([&] { return spectral->m_mediator->GetScanDataCount() == 1; }, 60s));
    CTreeItem* split = nodes[kTypeSpectralSpatialScanNode];
    PutBack(split);
    ASSERT_TRUE(UseMenu(openMenu("&Scan"), {"Scan"}, nullptr));
    ASSERT_TRUE(
        testing::ProcessEventsUntil([&] { return split->m_mediator->GetScanDataCount() == 1; }, 120s));
    testing::ProcessEventsUntil([&] { return State() == 2; }, 60s);

    // Every menu of the menu bar with the scanned Spectral node and its scan selected.
    const std::set<std::string> leftOutOfBar = {
        // Ends the program (its own tests close the program).
        "File > Exit",
        // After it, Connect does not bring the scan controller back to ready: the walk could not go on.
        "Scan > Disconnect",
        // Right after the continuous run the walk stops, the project window's Run stays greyed for a
        // while; the same command is chosen from the project window's tool bar (Run) below.
        "Scan > Run Selected Node",
    };
    for (QAction* menu : bar.actions()) {
        const QString title = menu->text();
        PutBack(spectral);
        std::vector<MenuPath> entries;
        UseMenu(openMenu(title), {}, &entries);
        for (const MenuPath& path : entries) {
            const std::string where = Describe(MenuPath{title}) + " > " + Describe(path);
            if (leftOutOfBar.count(where) != 0) {
                continue;
            }
            PutBack(spectral);
            Tree().ShowSelectedNodeScanData();
            testing::FlushEvents();
            if (List().GetRowCount() > 0) {
                List().selectionModel()->setCurrentIndex(List().model()->index(0, 0),
                                                         QItemSelectionModel::ClearAndSelect |
                                                             QItemSelectionModel::Rows);
            }
            if (where.find("Delete") != std::string::npos) {
                m_driver.GetEnvironment().GetPrompt().Script(PromptAnswer::Cancel);
            }
            // The window list's entry of the window in front already is in front.
            const std::string shown = Project().GetDocument().GetTitle();
            if (QString(path.back()).contains(QString::fromStdString(shown.substr(0, shown.find(" *")))) &&
                title == "&Window" && path.back() != "&Windows...") {
                continue;
            }
            Expect(where, [&] { return UseMenu(openMenu(title), path, nullptr); });
        }
    }

    // Every enabled button of the main window's and the project window's tool bars, clicked.
    for (CMainToolBar* toolBar : m_frame->findChildren<CMainToolBar*>()) {
        const QList<QAction*> buttons = toolBar->actions();
        for (QAction* button : buttons) {
            PutBack(spectral);
            toolBar->UpdateCommandUI();
            auto* widget = qobject_cast<QToolButton*>(toolBar->widgetForAction(button));
            // Disconnect left out as in the menu (above).
            if (widget == nullptr || !button->isEnabled() || !widget->isVisible() ||
                button->text() == QStringLiteral("Disconnect")) {
                continue;
            }
            Expect("tool bar: " + button->text().toStdString(), [&] {
                QTest::mouseClick(widget, Qt::LeftButton);
                return true;
            });
        }
    }

    // The project tree's popup for each node kind, opened with the right click on its item.
    for (const auto& [kind, node] : nodes) {
        const auto open = [this, node = node] {
            const QPoint at = Tree().visualItemRect(node->m_item).center();
            QContextMenuEvent click(QContextMenuEvent::Mouse, at, Tree().viewport()->mapToGlobal(at));
            QApplication::sendEvent(Tree().viewport(), &click);
        };
        // A report node holds no scan data: its "Node Scan Data" shows the list empty as it already was.
        const std::set<std::string> leftOut =
            kind == kTypeWordReportNode ? std::set<std::string>{"Node Scan Data"} : std::set<std::string>{};
        WalkContextMenu("tree popup of " + std::to_string(kind), open, node, nullptr, leftOut);
    }

    // The scan-data list's menu on the Spectral node's scan.
    PutBack(spectral);
    const auto openList = [this] {
        Tree().ShowSelectedNodeScanData();
        testing::FlushEvents();
        if (List().GetRowCount() == 0) {
            return;
        }
        const QPoint at = List().GetRowRect(0).topLeft() + QPoint(10, 4);
        QTest::mouseClick(List().viewport(), Qt::LeftButton, {}, at);
        QContextMenuEvent click(QContextMenuEvent::Mouse, at, List().viewport()->mapToGlobal(at));
        QApplication::sendEvent(List().viewport(), &click);
    };
    WalkContextMenu("scan-data list", openList, spectral, nullptr);

    // The spectral view's menu on the Spectral node's trace, and the heat map's on the Spectral/Spatial
    // node's map.
    PutBack(spectral);
    spectral->m_mediator->ViewNode();
    auto* trace = dynamic_cast<CSpectralView*>(spectral->m_mediator->GetSpectralView());
    ASSERT_NE(trace, nullptr);
    const auto openView = [](QWidget* view) {
        return [view] {
            const QPoint at = view->rect().center();
            QWidget* target = view->childAt(at) != nullptr ? view->childAt(at) : view;
            const QPoint local = target->mapFrom(view, at);
            // The views open their menus on the right button itself.
            QTest::mouseClick(target, Qt::RightButton, {}, local);
        };
    };
    WalkContextMenu("spectral view", openView(trace), spectral, trace);
    auto* splitFrame =
        dynamic_cast<CSpectralSpatialViewFrame*>(split->m_mediator->GetFrame(QFrameClass::SpectralSpatial));
    ASSERT_NE(splitFrame, nullptr);
    CSpatialView* map = splitFrame->GetSpatialPane();
    ASSERT_NE(map, nullptr);
    WalkContextMenu("heat map", openView(map), split, map);

    std::cout << "entries chosen: " << m_chosen << "\n";
    EXPECT_GT(m_chosen, 60);
    EXPECT_TRUE(m_silent.empty()) << "entries that changed nothing a user sees:\n"
                                  << ::testing::PrintToString(m_silent);
    EXPECT_TRUE(m_unreached.empty()) << "entries offered but not chosen:\n"
                                     << ::testing::PrintToString(m_unreached);
    PutBack(root);
    std::cout << "screenshot: " << testing::SaveScreen(ORV_SCREENSHOT_DIR, "program-menu-walk.png") << "\n";
    EXPECT_EQ(app.ExitInstance(), 0);
}

} // namespace
} // namespace orv
