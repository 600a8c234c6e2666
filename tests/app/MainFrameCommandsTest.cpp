#include "analyzers/CInstrumentInfo.h"
#include "app/AppMessages.h"
#include "app/CFrameDialogs.h"
#include "app/CMainFrame.h"
#include "app/CSoundEffectPlayer.h"
#include "app/MessageBoxPrompt.h"
#include "app/controls/CMainToolBar.h"
#include "app/panes/CInformationMessages.h"
#include "core/QScanOptions.h"
#include "core/QScannerContext.h"
#include "core/TypeIds.h"
#include "dialogs/CDlgSearchForZeltp.h"
#include "dialogs/CStopScanWindow.h"
#include "platform/log/InformationLog.h"
#include "platform/sound/Sound.h"
#include "project/nodes/QNodeMediator.h"
#include "protocol/CMainFrameLink.h"
#include "protocol/QUIBBStateController.h"
#include "support/ProjectFrameFixture.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDockWidget>
#include <QFile>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <array>
#include <functional>
#include <iterator>
#include <map>
#include <thread>

namespace orv {
namespace {

using testing::ProjectFrameFixture;

constexpr uint32_t kScan = CMainFrame::kScanCommand;
constexpr uint32_t kScanContinuously = CMainFrame::kScanContinuouslyCommand;
constexpr uint32_t kSettings = CMainFrame::kSettingsCommand;
constexpr uint32_t kAddCommands[] = {32809, 32810, 32811, 32778, 32899, 32908, 32818, 32906, 32940, 32943};

class MainFrameCommandsTest : public ProjectFrameFixture {
protected:
    // The add commands enabled now, as a set of ids.
    std::vector<uint32_t> EnabledAddCommands() {
        std::vector<uint32_t> enabled;
        for (const uint32_t id : kAddCommands) {
            if (m_frame->GetCommandTable().IsEnabled(id)) {
                enabled.push_back(id);
            }
        }
        return enabled;
    }
    bool Enabled(uint32_t id) { return m_frame->GetCommandTable().IsEnabled(id); }
    QNodeMediator* Selected(CChildFrame& frame) { return Tree(frame).GetSelectedTreeNode()->m_mediator; }
};

TEST_F(MainFrameCommandsTest, AddCommandsFollowTheSelectedKindAndAddUnderIt) {
    CChildFrame* frame = NewProject();
    CViewTreeWidget& tree = Tree(*frame);
    tree.SelectTreeNode(tree.GetRootItem());
    ASSERT_EQ(tree.GetSelectedTreeNode()->m_kind, kTypeProjectNode);
    EXPECT_EQ(EnabledAddCommands(),
              (std::vector<uint32_t>{32809, 32810, 32811, 32778, 32899, 32908, 32818, 32906, 32940, 32943}));

    // Through the tree: the spectral node is added under the project and selected.
    frame->GetDocument().SetModifiedFlag(false);
    EXPECT_TRUE(m_frame->OnCommand(32809));
    ASSERT_EQ(tree.GetSelectedTreeNode()->m_kind, kTypeSpectralScanNode);
    EXPECT_TRUE(testing::ProcessEventsUntil([&] { return frame->GetDocument().IsModified(); }));
    // Under a spectral node: a spatial node, a spectral comparison and overlay only.
    EXPECT_EQ(EnabledAddCommands(), (std::vector<uint32_t>{32810, 32908, 32818}));

    EXPECT_TRUE(m_frame->OnCommand(32810));
    ASSERT_EQ(tree.GetSelectedTreeNode()->m_kind, kTypeSpatialScanNode);
    // Under a spatial node no spatial node, but the spatial comparison and blind-spot reduction.
    EXPECT_EQ(EnabledAddCommands(), (std::vector<uint32_t>{32906, 32940}));

    // Through the project: the comparison goes under the selected spatial node, the project is
    // marked modified once it was added.
    QNodeMediator* spatial = Selected(*frame);
    frame->GetDocument().SetModifiedFlag(false);
    EXPECT_TRUE(m_frame->OnCommand(32906));
    EXPECT_TRUE(testing::ProcessEventsUntil([&] { return frame->GetDocument().IsModified(); }));
    std::vector<QNodeMediator*> children;
    tree.GetChildNodeMediators(static_cast<uint32_t>(spatial->GetNodeID()), children);
    ASSERT_EQ(children.size(), 1U);
    EXPECT_EQ(children[0]->GetKind(), kTypeSpatialComparisonNode);

    // Under a module node everything but the report node, which goes under the project only.
    tree.SelectTreeNode(tree.GetRootItem());
    EXPECT_TRUE(m_frame->OnCommand(32899));
    for (CTreeItem* item = tree.GetFirstChildItem(tree.GetRootItem()); item != nullptr;
         item = tree.GetNextSiblingItem(item)) {
        if (item->m_kind == kTypeModuleNode) {
            tree.SelectTreeNode(item);
        }
    }
    ASSERT_EQ(tree.GetSelectedTreeNode()->m_kind, kTypeModuleNode);
    EXPECT_EQ(EnabledAddCommands(),
              (std::vector<uint32_t>{32809, 32810, 32811, 32778, 32899, 32908, 32818, 32906, 32940}));
}

TEST_F(MainFrameCommandsTest, ScanCommandsFollowTheControllerStateAndTheInterleavedFlag) {
    CChildFrame* frame = NewProject();
    CViewTreeWidget& tree = Tree(*frame);
    tree.SelectTreeNode(tree.GetRootItem());
    ASSERT_TRUE(m_frame->OnCommand(32809));
    ASSERT_TRUE(m_frame->OnCommand(32810));
    QNodeMediator* spatial = Selected(*frame);

    struct Case {
        int32_t state;
        bool interleaved;
        bool scan;
        bool continuously;
    };
    const Case cases[] = {
        {0, false, false, false}, {2, false, true, true},   {12, false, false, false},
        {2, true, true, false},   {12, true, false, false}, {0, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.state) + (c.interleaved ? " interleaved" : ""));
        m_engine.state = c.state;
        spatial->GetScanOptions()->SetInterleavedScan(c.interleaved ? 1 : 0);
        EXPECT_EQ(Enabled(kScan), c.scan);
        EXPECT_EQ(Enabled(kScanContinuously), c.continuously);
        EXPECT_TRUE(Enabled(kSettings));
    }
    spatial->GetScanOptions()->SetInterleavedScan(0);

    // With the information window active every project command is disabled; the toggles are not.
    m_engine.state = 2;
    m_frame->GetMdiArea()->setActiveSubWindow(m_frame->GetInformationWindow());
    ASSERT_EQ(m_frame->GetActiveChildFrame(), nullptr);
    for (const uint32_t id : {kScan, kScanContinuously, kSettings, 32809u, 32810u, 32906u, 32943u}) {
        EXPECT_FALSE(Enabled(id)) << id;
    }
    for (const uint32_t id : {32978u, 32988u, 32989u, 32990u, 101u}) {
        EXPECT_TRUE(Enabled(id)) << id;
    }
    m_frame->GetMdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(frame->parentWidget()));
    ASSERT_EQ(m_frame->GetActiveChildFrame(), frame);

    // Scan runs a scan node once through the controller; the project node is refused with a box.
    EXPECT_TRUE(m_frame->OnCommand(kScan));
    ASSERT_EQ(m_engine.runs.size(), 1U);
    EXPECT_EQ(m_engine.runs[0].first, spatial);
    EXPECT_FALSE(m_engine.runs[0].second);
    EXPECT_TRUE(m_frame->OnCommand(kScanContinuously));
    ASSERT_EQ(m_engine.runs.size(), 2U);
    EXPECT_TRUE(m_engine.runs[1].second);
    tree.SelectTreeNode(tree.GetRootItem());
    EXPECT_TRUE(m_frame->OnCommand(kScan));
    EXPECT_EQ(m_engine.runs.size(), 2U);
    EXPECT_EQ(m_environment.GetPrompt().Texts().back(), CMainFrame::kNoScanForNodeText);
}

// The information window shown by anything but its View command (the frame's first show shows it
// after the project window when it stands above it) leaves the project window the active one, and
// Scan keeps its project; shown by its command, it is the user's choice and the active window.
TEST_F(MainFrameCommandsTest, TheInformationWindowTakesNoProjectsPlaceUnlessTheUserAsksForIt) {
    CChildFrame* frame = NewProject();
    CViewTreeWidget& tree = Tree(*frame);
    tree.SelectTreeNode(tree.GetRootItem());
    ASSERT_TRUE(m_frame->OnCommand(32809));
    m_engine.state = 2;
    auto* project = qobject_cast<QMdiSubWindow*>(frame->parentWidget());
    QMdiSubWindow* information = m_frame->GetInformationWindow();
    QMdiArea& area = *m_frame->GetMdiArea();
    ASSERT_EQ(area.currentSubWindow(), project);
    ASSERT_TRUE(Enabled(kScan));

    information->hide();
    information->raise();
    information->show();
    testing::ProcessEventsUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(area.currentSubWindow(), project) << "shown by the program";
    EXPECT_EQ(m_frame->GetActiveChildFrame(), frame);
    // The window's keyboard too: the window's next activation would otherwise make the information
    // window the active one again.
    EXPECT_TRUE(project->isAncestorOf(m_frame->focusWidget())) << "the keyboard stays in the project window";
    EXPECT_TRUE(Enabled(kScan));

    // The View command hides it, and shows it again as the active window.
    ASSERT_TRUE(m_frame->OnCommand(CMainFrame::kInformationWindowCommand));
    ASSERT_FALSE(information->isVisible());
    ASSERT_TRUE(m_frame->OnCommand(CMainFrame::kInformationWindowCommand));
    testing::ProcessEventsUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(area.currentSubWindow(), information) << "shown by its command";
    EXPECT_FALSE(Enabled(kScan));
}

// A project window closed while another project is open, by each way a user closes one: the other
// project is the active window again, with the keyboard, its commands offered, and F5 runs its node; the
// information window is not made active in its place.
TEST_F(MainFrameCommandsTest, TheProjectLeftOpenIsActiveAgainHoweverTheOtherProjectWindowCloses) {
    CChildFrame* first = NewProject();
    CViewTreeWidget& tree = Tree(*first);
    tree.SelectTreeNode(tree.GetRootItem());
    ASSERT_TRUE(m_frame->OnCommand(32809));
    QNodeMediator* node = Selected(*first);
    first->GetDocument().SetModifiedFlag(false);
    m_engine.state = QUIBBStateController::kReady;
    QMdiArea& area = *m_frame->GetMdiArea();
    auto* firstWindow = qobject_cast<QMdiSubWindow*>(first->parentWidget());
    struct Way {
        const char* name;
        std::function<void(QMdiSubWindow&)> close;
    };
    const std::vector<Way> ways = {
        {"Ctrl+W",
         [](QMdiSubWindow& window) {
             QWidget* keyboard = QApplication::focusWidget();
             QTest::keyClick(keyboard != nullptr ? keyboard : window.widget(), Qt::Key_W,
                             Qt::ControlModifier);
         }},
        {"its close button", [](QMdiSubWindow& window) { window.close(); }},
        {"No to its save question",
         [&](QMdiSubWindow& window) {
             static_cast<CChildFrame*>(window.widget())->GetDocument().SetModifiedFlag(true);
             m_environment.GetPrompt().Script(PromptAnswer::No);
             window.close();
         }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        CChildFrame* second = NewProject();
        second->GetDocument().SetModifiedFlag(false);
        QPointer<QMdiSubWindow> secondWindow = qobject_cast<QMdiSubWindow*>(second->parentWidget());
        m_frame->activateWindow();
        second->setFocus();
        ASSERT_TRUE(testing::ProcessEventsUntil([&] { return QApplication::focusWidget() != nullptr; }));
        way.close(*secondWindow);
        // As the program's event loop deletes the closed window.
        ASSERT_TRUE(testing::ProcessEventsUntil([&] {
            testing::FlushEvents();
            return secondWindow == nullptr;
        }));
        testing::ProcessEventsUntil([] { return false; }, std::chrono::milliseconds(200));
        EXPECT_EQ(area.currentSubWindow(), firstWindow);
        EXPECT_EQ(m_frame->GetActiveChildFrame(), first);
        EXPECT_TRUE(firstWindow->isAncestorOf(QApplication::focusWidget())) << "the keyboard is in it";
        EXPECT_TRUE(Enabled(kScan));
        const size_t runs = m_engine.runs.size();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F5);
        ASSERT_TRUE(testing::ProcessEventsUntil([&] { return m_engine.runs.size() == runs + 1; }));
        EXPECT_EQ(m_engine.runs.back().first, node);
        m_engine.state = QUIBBStateController::kReady;
    }
}

// Every command with a key: its key, its menu entry and its tool-bar button (where it has one) are
// one action, so they show one enabled state and do one thing, in each phase of a run as the frame
// shows it. Each route is taken after the phase changed with nothing refreshed in between (the menu
// last opened in the phase before): a key pressed then acts on the phase it is pressed in. The key is
// typed in each kind of window, and acts there by the row written out for it below: Stop everywhere
// (a modal dialog and a box included, where the toolkit matches no key of the frame); the keys that
// start a run only where the main window or a project window has the keyboard and no menu entry is
// being chosen (a menu open, or the menu bar with the keyboard);
// the others wherever no modal window holds the program. Where a key does not act nothing runs,
// starts or moves, and a box keeps its own answer.
TEST_F(MainFrameCommandsTest, EachKeyIsItsMenuEntryAndItsButtonInEveryPhaseOfARunAndEveryWindow) {
    using Run = QUIBBStateController;
    CChildFrame* frame = NewProject();
    CViewTreeWidget& tree = Tree(*frame);
    tree.SelectTreeNode(tree.GetRootItem());
    ASSERT_TRUE(m_frame->OnCommand(32809));
    ASSERT_EQ(tree.GetSelectedTreeNode()->m_kind, kTypeSpectralScanNode);

    // Where each key acts, by the place it is typed in (the places' order below).
    enum Place : size_t {
        kTree,
        kFloatedPane,
        kSheet,
        kToolWindow,
        kOwnWindow,
        kModalDialog,
        kBox,
        kMenuOpen,
        kMenuBar
    };
    constexpr size_t kPlaces = 9;
    const std::map<uint32_t, std::array<bool, kPlaces>> acts = {
        //                              tree  pane  sheet tool  own   modal box   menu  bar
        {57648, /* Ctrl+N */ {true, true, true, true, true, false, false, true, true}},
        {57601, /* Ctrl+O */ {true, true, true, true, true, false, false, true, true}},
        {57603, /* Ctrl+S */ {true, true, true, true, true, false, false, true, true}},
        {57604, /* Ctrl+Shift+S */ {true, true, true, true, true, false, false, true, true}},
        {CMainFrame::kExitCommand, {true, true, true, true, true, false, false, true, true}},
        {kScan, /* F5 */ {true, true, false, false, false, false, false, false, false}},
        {kScanContinuously, /* ^F5 */ {true, true, false, false, false, false, false, false, false}},
        {ProjectCommand::kStop, {true, true, true, true, true, true, true, true, true}},
        // Return is an open menu's own key, as it is a box's.
        {kSettings, /* Alt+Return */ {true, true, true, true, true, false, false, false, true}},
        {ProjectCommand::kPreferences, {true, true, true, true, true, false, false, true, true}},
    };
    ASSERT_EQ(acts.size(), CMainFrame::CommandKeys().size());

    // Each command records that it ran and keeps its own rule; Scan, Scan Continuously and Stop Scan
    // also do their own work, which the engine link records.
    std::vector<uint32_t> ran;
    for (const auto& [id, key] : CMainFrame::CommandKeys()) {
        const CCommandTable::Command* command = m_frame->GetCommandTable().Find(id);
        ASSERT_NE(command, nullptr) << id;
        CCommandTable::Handler original = command->handler;
        CCommandTable::Handler recorder;
        if (original) {
            const bool ownWork = id == kScan || id == kScanContinuously || id == ProjectCommand::kStop;
            recorder = [&ran, id, original, ownWork] {
                ran.push_back(id);
                if (ownWork) {
                    original();
                }
            };
        }
        m_frame->GetCommandTable().SetHandler(id, recorder, command->enabled);
    }
    const auto menuEntry = [&](uint32_t id) -> std::pair<QMenu*, QAction*> {
        for (QAction* item : m_frame->menuBar()->actions()) {
            if (item->menu() == nullptr) {
                continue;
            }
            for (QAction* entry : item->menu()->actions()) {
                if (entry->data().toUInt() == id) {
                    return {item->menu(), entry};
                }
            }
        }
        return {nullptr, nullptr};
    };
    const auto button = [&](uint32_t id) -> std::pair<CMainToolBar*, QAction*> {
        for (CMainToolBar* bar : m_frame->GetToolBars()) {
            if (QAction* found = bar->FindCommandButton(id)) {
                return {bar, found};
            }
        }
        return {nullptr, nullptr};
    };

    // The windows a key is typed in, each with the widget that has the keyboard there.
    QDialog sheet(m_frame.get());
    sheet.setWindowTitle("Report");
    auto* nameField = new QLineEdit(&sheet);
    QWidget editor(m_frame.get(), Qt::Tool);
    editor.setFocusPolicy(Qt::StrongFocus);
    editor.resize(200, 100);
    QWidget ownWindow(nullptr, Qt::Tool);
    ownWindow.setFocusPolicy(Qt::StrongFocus);
    ownWindow.resize(200, 100);
    // A node's settings sheet: modal, shown without a loop of its own here.
    QDialog modal(m_frame.get());
    modal.setWindowTitle("Node Settings");
    modal.setWindowModality(Qt::ApplicationModal);
    auto* startField = new QLineEdit(&modal);
    // A box the run raised, up while the run goes on.
    QMessageBox box(QMessageBox::Warning, "Warning", "The scan's disk is nearly full.", QMessageBox::Ok,
                    m_frame.get());
    box.setWindowModality(Qt::ApplicationModal);
    QMenu* fileMenu = menuEntry(57603).first;
    ASSERT_NE(fileMenu, nullptr);
    QDockWidget& pane = *frame->GetProjectPane();
    struct Where {
        const char* name;
        QWidget* window;
        QWidget* focus;
    };
    const std::array<Where, kPlaces> places = {{
        {"the project window's tree", m_frame.get(), &tree},
        {"the project window's pane floated off it", &pane, &tree},
        {"a sheet's name field beside the frame", &sheet, nameField},
        {"a tool window of the frame", &editor, &editor},
        {"a window of its own", &ownWindow, &ownWindow},
        {"a modal sheet's field", &modal, startField},
        {"a box", &box, nullptr},
        {"the File menu, open", fileMenu, fileMenu},
        // As Escape out of an open menu leaves it: a title chosen, the keyboard the menu bar's.
        {"the menu bar, with the keyboard", m_frame.get(), m_frame->menuBar()},
    }};
    const auto leave = [&] {
        fileMenu->hide();
        for (QWidget* other : std::initializer_list<QWidget*>{&sheet, &editor, &ownWindow, &modal, &box}) {
            other->hide();
        }
    };
    const auto typeIn = [&](size_t at) {
        const Where& place = places[at];
        leave();
        pane.setFloating(at == kFloatedPane);
        if (at == kMenuOpen) {
            m_frame->activateWindow();
            tree.setFocus();
            fileMenu->popup(m_frame->mapToGlobal(QPoint(10, 30)));
            ASSERT_TRUE(
                testing::ProcessEventsUntil([&] { return QApplication::activePopupWidget() == fileMenu; }));
            return;
        }
        place.window->show();
        place.window->activateWindow();
        QWidget* focus = place.focus != nullptr ? place.focus : box.defaultButton();
        if (focus == nullptr) {
            focus = box.button(QMessageBox::Ok);
        }
        focus->setFocus();
        ASSERT_TRUE(testing::ProcessEventsUntil([&] {
            return QApplication::activeWindow() == place.window && QApplication::focusWidget() == focus;
        })) << place.name;
    };

    struct Phase {
        const char* name;
        int32_t state;
        std::function<void()> show;
        // The scan commands enabled in the phase: Scan, Scan Continuously, Stop Scan.
        std::array<bool, 3> scanCommands;
    };
    const std::vector<Phase> phases = {
        {"set-up",
         Run::kSettingUp,
         [&] { m_frame->ShowScanStatus(Run::kStatusAnalyzerBeingSet); },
         {false, false, true}},
        {"sweeping",
         Run::kScanning,
         [&] {
             m_frame->ShowScanStatus(Run::kStatusScanStarted);
             m_frame->ShowScanningProgress(40);
         },
         {false, false, true}},
        {"the sweep's end",
         Run::kScanning,
         [&] { m_frame->ShowScanningProgress(100); },
         {false, false, true}},
        {"peak detection",
         Run::kScanning,
         [&] { m_frame->ShowPeakDetectionProgress(11); },
         {false, false, true}},
        {"the run's end",
         Run::kReady,
         [&] { m_frame->ShowScanStatus(QUIBBStateController::kStatusScanCompleted); },
         {true, true, false}},
    };
    enum class Route { Key, Menu, Button };
    int phaseBefore = static_cast<int>(phases.size()) - 1;
    size_t rows = 0;
    for (size_t at = 0; at < phases.size(); ++at) {
        const Phase& phase = phases[at];
        for (const auto& [id, key] : CMainFrame::CommandKeys()) {
            QAction* action = m_frame->GetCommandAction(id);
            ASSERT_NE(action, nullptr) << id;
            const auto [menu, entry] = menuEntry(id);
            const auto [bar, onBar] = button(id);
            for (const Route route : {Route::Key, Route::Menu, Route::Button}) {
                if (route == Route::Button && bar == nullptr) {
                    continue;
                }
                for (size_t where = 0; where < kPlaces; ++where) {
                    // The menu and the buttons are the main window's own.
                    if (route != Route::Key && where != kTree) {
                        continue;
                    }
                    const Where& place = places[where];
                    SCOPED_TRACE(::testing::Message() << phase.name << ", command " << id << " by "
                                                      << (route == Route::Key    ? "its key in "
                                                          : route == Route::Menu ? "its menu in "
                                                                                 : "its button in ")
                                                      << place.name);
                    typeIn(where);
                    // The phase before, as the menu showed it when last opened; then this phase comes.
                    m_engine.state = phases[static_cast<size_t>(phaseBefore)].state;
                    ASSERT_NE(menu, nullptr);
                    emit menu->aboutToShow();
                    emit menu->aboutToHide();
                    m_engine.state = phase.state;
                    phase.show();
                    const bool rule = m_frame->GetCommandTable().IsEnabled(id);
                    const bool reaches = route != Route::Key || acts.at(id)[where];
                    const bool ranExpected = rule && reaches;
                    ran.clear();
                    const int stops = m_engine.stops;
                    const size_t runs = m_engine.runs.size();
                    bool shownEnabled = false;
                    const QAbstractButton* boxAnswer = box.clickedButton();
                    switch (route) {
                    case Route::Key: {
                        EXPECT_EQ(action->shortcut(), key.key);
                        QWidget* typedIn = where == kMenuOpen ? fileMenu : QApplication::focusWidget();
                        ASSERT_NE(typedIn, nullptr);
                        QTest::keyClick(typedIn, key.key[0].key(), key.key[0].keyboardModifiers());
                        shownEnabled = action->isEnabled();
                        break;
                    }
                    case Route::Menu:
                        EXPECT_EQ(entry, action);
                        emit menu->aboutToShow();
                        shownEnabled = entry->isEnabled();
                        entry->trigger();
                        emit menu->aboutToHide();
                        break;
                    case Route::Button:
                        EXPECT_EQ(onBar, action);
                        bar->UpdateCommandUI();
                        shownEnabled = onBar->isEnabled();
                        onBar->trigger();
                        break;
                    }
                    if (reaches) {
                        EXPECT_EQ(shownEnabled, rule);
                    }
                    EXPECT_EQ(ran, ranExpected ? std::vector<uint32_t>{id} : std::vector<uint32_t>{});
                    if (id == ProjectCommand::kStop) {
                        EXPECT_EQ(rule, phase.scanCommands[2]);
                        EXPECT_EQ(m_engine.stops - stops, ranExpected ? 1 : 0);
                    } else {
                        if (id == kScan || id == kScanContinuously) {
                            EXPECT_EQ(rule, phase.scanCommands[id == kScan ? 0 : 1]);
                        }
                        // No key typed where it does not reach starts a run.
                        EXPECT_EQ(m_engine.runs.size() - runs,
                                  ranExpected && (id == kScan || id == kScanContinuously) ? 1U : 0U);
                    }
                    if (route == Route::Key && where == kBox && key.key[0].key() != Qt::Key_Return) {
                        // A command's key is no answer to the box: it keeps its own (Return is the box's).
                        EXPECT_TRUE(box.isVisible());
                        EXPECT_EQ(box.clickedButton(), boxAnswer);
                    }
                    if (route == Route::Key && where == kMenuOpen &&
                        (id == kScan || id == kScanContinuously)) {
                        EXPECT_TRUE(fileMenu->isVisible()) << "the menu is still being chosen from";
                    }
                    ++rows;
                }
            }
        }
        phaseBefore = static_cast<int>(at);
    }
    leave();
    // Ten keys typed in each place, each with its menu entry; seven of their commands have a button.
    EXPECT_EQ(rows, phases.size() * (10 * kPlaces + 10 + 7));
}

// The question whether to keep waiting for the analyser takes the run's Stop key as its Cancel (which
// ends the run as a Stop, and nothing else is done for the key); every other box keeps its own answer,
// and the key is the Stop command there.
TEST_F(MainFrameCommandsTest, TheStopKeyInABoxIsTheKeepWaitingQuestionsCancelAndElsewhereTheStop) {
    CChildFrame* frame = NewProject();
    CViewTreeWidget& tree = Tree(*frame);
    tree.SelectTreeNode(tree.GetRootItem());
    ASSERT_TRUE(m_frame->OnCommand(32809));
    m_engine.state = QUIBBStateController::kScanning;
    MessageBoxPrompt prompt;
    struct Row {
        const char* what;
        PromptButtons buttons;
        bool stopKeyCancels;
        // After the Stop key, then Escape where the key was no answer.
        PromptAnswer expected;
        int stops;
    };
    const Row rows[] = {
        {"keep waiting, OK/Cancel", PromptButtons::OkCancel, true, PromptAnswer::Cancel, 0},
        {"keep waiting, Retry/Cancel", PromptButtons::RetryCancel, true, PromptAnswer::Cancel, 0},
        {"keep waiting, a lone OK", PromptButtons::Ok, true, PromptAnswer::Ok, 0},
        {"another question, Yes/No", PromptButtons::YesNo, false, PromptAnswer::No, 1},
        {"another question, OK/Cancel", PromptButtons::OkCancel, false, PromptAnswer::Cancel, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const int stops = m_engine.stops;
        bool stillUpAfterTheKey = false;
        bool seen = false;
        QTimer watch;
        watch.setInterval(20);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            auto* shown = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (shown == nullptr || seen || !shown->isActiveWindow()) {
                return;
            }
            seen = true;
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_F5, Qt::ShiftModifier);
            QCoreApplication::processEvents();
            stillUpAfterTheKey = shown->isVisible();
            if (stillUpAfterTheKey) {
                QTest::keyClick(shown, Qt::Key_Escape);
            }
        });
        watch.start();
        PromptRequest request{"The Spectrum Analyzer is still scanning", "Timeout", row.buttons,
                              PromptIcon::Warning};
        request.stopKeyCancels = row.stopKeyCancels;
        std::atomic<bool> done{false};
        PromptAnswer answer = PromptAnswer::Yes;
        std::thread worker([&] {
            answer = prompt.Ask(request, {}, PromptAnswer::Abort);
            done = true;
        });
        const bool finished = testing::ProcessEventsUntil([&] { return done.load(); });
        worker.join();
        ASSERT_TRUE(finished);
        EXPECT_TRUE(seen);
        EXPECT_EQ(stillUpAfterTheKey, !row.stopKeyCancels) << "the key answered the box";
        EXPECT_EQ(answer, row.expected);
        EXPECT_EQ(m_engine.stops - stops, row.stops);
    }
}

// A project window's Connect, Disconnect, Run and Stop buttons are the frame's Connect, Disconnect,
// Run Selected Node (and Scan) and Stop Scan for that project: right after each phase change of a run
// as the frame is told of it, with no refresh of their own in between, each button of every project
// window is enabled exactly when the frame's command is, and a click on it does what the command does.
TEST_F(MainFrameCommandsTest, AProjectWindowsButtonsAreTheFramesCommandsInEveryPhaseOfARun) {
    using Run = QUIBBStateController;
    using namespace ProjectCommand;
    CChildFrame* other = NewProject();
    CChildFrame* frame = NewProject();
    CViewTreeWidget& tree = Tree(*frame);
    tree.SelectTreeNode(tree.GetRootItem());
    ASSERT_TRUE(m_frame->OnCommand(32809));
    ASSERT_EQ(tree.GetSelectedTreeNode()->m_kind, kTypeSpectralScanNode);

    struct Button {
        uint32_t id;
        // What the command does, as the engine link counts it.
        std::function<size_t()> effect;
    };
    // Connect last: once chosen, Run waits for the connection it makes.
    const Button buttons[] = {
        {kDisconnect, [&] { return static_cast<size_t>(m_engine.driverDisconnections); }},
        {kRun, [&] { return m_engine.runs.size(); }},
        {kStop, [&] { return static_cast<size_t>(m_engine.stops); }},
        {kConnect, [&] { return static_cast<size_t>(m_engine.driverConnections); }},
    };
    struct Phase {
        const char* name;
        int32_t state;
        int32_t status;
        // Disconnect, Run, Stop, Connect.
        std::array<bool, 4> enabled;
    };
    const Phase phases[] = {
        {"set-up", Run::kSettingUp, Run::kStatusAnalyzerBeingSet, {false, false, true, false}},
        {"sweeping", Run::kScanning, Run::kStatusScanStarted, {false, false, true, false}},
        {"the run's end", Run::kReady, Run::kStatusScanCompleted, {true, true, false, false}},
        {"set-up again", Run::kSettingUp, Run::kStatusAnalyzerBeingSet, {false, false, true, false}},
        {"set-up stopped", Run::kReady, Run::kStatusSetupAborted, {true, true, false, false}},
        {"sweeping again", Run::kScanning, Run::kStatusScanStarted, {false, false, true, false}},
        {"the connection lost", Run::kIdle, Run::kStatusScanAborted, {false, false, false, true}},
    };
    int32_t stateBefore = Run::kReady;
    for (const Phase& phase : phases) {
        for (size_t b = 0; b < std::size(buttons); ++b) {
            const Button& button = buttons[b];
            SCOPED_TRACE(::testing::Message() << phase.name << ", button " << button.id);
            // Every button shows the phase before; then this phase comes, as the run tells the frame.
            m_engine.state = stateBefore;
            m_frame->UpdateCommandStates();
            m_engine.state = phase.state;
            m_frame->ShowScanStatus(phase.status);

            const bool enabled = phase.enabled[b];
            EXPECT_EQ(m_frame->GetCommandTable().IsEnabled(button.id), enabled);
            if (button.id == kRun) {
                EXPECT_EQ(m_frame->GetCommandTable().IsEnabled(kScan), enabled);
            }
            if (QAction* command = m_frame->GetCommandAction(button.id)) {
                EXPECT_EQ(command->isEnabled(), enabled);
            }
            for (CChildFrame* window : {frame, other}) {
                QAction* onBar = window->GetToolBar()->FindCommandButton(button.id);
                ASSERT_NE(onBar, nullptr);
                EXPECT_EQ(onBar->isEnabled(), enabled) << (window == frame ? "active" : "other") << " window";
            }

            // The click on the active window's button, then the frame's command: the same effect.
            QAction* onBar = frame->GetToolBar()->FindCommandButton(button.id);
            const size_t before = button.effect();
            QTest::mouseClick(frame->GetToolBar()->widgetForAction(onBar), Qt::LeftButton);
            const size_t byButton = button.effect() - before;
            m_engine.state = phase.state;
            m_frame->OnCommand(button.id);
            const size_t byCommand = button.effect() - before - byButton;
            EXPECT_EQ(byButton, enabled ? 1U : 0U);
            EXPECT_EQ(byCommand, byButton);
        }
        stateBefore = phase.state;
    }
}

// A run asked for while Connect is on its way, by each of its ways (the key, the menu entry, the
// frame's button, the project window's Run button, Scan Continuously's key): it waits, the status pane
// says so, and it runs on the node once the connection is ready; a node that cannot be scanned is
// refused at once, not after the wait.
TEST_F(MainFrameCommandsTest, AScanAskedForWhileConnectingRunsOnceTheConnectionIsReady) {
    using Run = QUIBBStateController;
    CChildFrame* frame = NewProject();
    CViewTreeWidget& tree = Tree(*frame);
    tree.SelectTreeNode(tree.GetRootItem());
    ASSERT_TRUE(m_frame->OnCommand(32809));
    CTreeItem* spectral = tree.GetSelectedTreeNode();
    ASSERT_EQ(spectral->m_kind, kTypeSpectralScanNode);
    m_frame->activateWindow();
    tree.setFocus();
    ASSERT_TRUE(testing::ProcessEventsUntil([&] { return QApplication::activeWindow() == m_frame.get(); }));

    const auto menuEntry = [&](uint32_t id) -> QAction* {
        for (QAction* item : m_frame->menuBar()->actions()) {
            for (QAction* entry : item->menu() != nullptr ? item->menu()->actions() : QList<QAction*>()) {
                if (entry->data().toUInt() == id) {
                    emit item->menu()->aboutToShow();
                    return entry;
                }
            }
        }
        return nullptr;
    };
    struct Way {
        const char* name;
        std::function<void()> ask;
        bool continuous;
    };
    const Way ways[] = {
        {"F5", [&] { QTest::keyClick(&tree, Qt::Key_F5); }, false},
        {"the Scan menu entry", [&] { menuEntry(kScan)->trigger(); }, false},
        {"the frame's Scan button",
         [&] {
             for (CMainToolBar* bar : m_frame->GetToolBars()) {
                 if (QAction* button = bar->FindCommandButton(kScan)) {
                     bar->UpdateCommandUI();
                     QTest::mouseClick(bar->widgetForAction(button), Qt::LeftButton);
                 }
             }
         },
         false},
        {"the project window's Run button",
         [&] {
             frame->GetToolBar()->UpdateCommandUI();
             QTest::mouseClick(frame->GetToolBar()->widgetForAction(
                                   frame->GetToolBar()->FindCommandButton(ProjectCommand::kRun)),
                               Qt::LeftButton);
         },
         false},
        {"Ctrl+F5", [&] { QTest::keyClick(&tree, Qt::Key_F5, Qt::ControlModifier); }, true},
    };
    const auto connect = [&] {
        m_engine.state = Run::kIdle;
        m_frame->UpdateCommandStates();
        ASSERT_TRUE(m_frame->OnCommand(ProjectCommand::kConnect));
        m_engine.state = Run::kDetectingScanner;
        ASSERT_TRUE(frame->IsConnecting());
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        connect();
        const size_t runs = m_engine.runs.size();
        way.ask();
        testing::FlushEvents();
        EXPECT_EQ(m_engine.runs.size(), runs) << "not before the connection is ready";
        EXPECT_TRUE(frame->HasRunWaitingForConnect());
        EXPECT_EQ(m_frame->GetStatusMessage(), CChildFrame::kRunWaitsText);
        m_engine.state = Run::kReady;
        ASSERT_TRUE(testing::ProcessEventsUntil([&] { return m_engine.runs.size() == runs + 1; }));
        EXPECT_EQ(m_engine.runs.back().first, spectral->m_mediator);
        EXPECT_EQ(m_engine.runs.back().second, way.continuous);
        EXPECT_FALSE(frame->HasRunWaitingForConnect());
        testing::FlushEvents();
        EXPECT_NE(m_frame->GetStatusMessage(), CChildFrame::kRunWaitsText);
        EXPECT_EQ(m_engine.runs.size(), runs + 1) << "once";
    }

    // Disconnect chosen as the connection became ready, before the run was started: the run is
    // dropped, and the status pane says so.
    connect();
    const size_t runs = m_engine.runs.size();
    QTest::keyClick(&tree, Qt::Key_F5);
    ASSERT_TRUE(frame->HasRunWaitingForConnect());
    m_engine.state = Run::kReady;
    ASSERT_TRUE(m_frame->OnCommand(ProjectCommand::kDisconnect));
    EXPECT_FALSE(frame->HasRunWaitingForConnect());
    testing::FlushEvents();
    EXPECT_EQ(m_frame->GetStatusMessage().toStdString().find(CChildFrame::kRunDroppedText), 0U)
        << m_frame->GetStatusMessage().toStdString();
    EXPECT_EQ(m_engine.runs.size(), runs);

    // The project node cannot be scanned: said at once.
    connect();
    tree.SelectTreeNode(tree.GetRootItem());
    QTest::keyClick(&tree, Qt::Key_F5);
    EXPECT_EQ(m_environment.GetPrompt().Texts().back(), CMainFrame::kNoScanForNodeText);
    EXPECT_FALSE(frame->HasRunWaitingForConnect());
}

TEST_F(MainFrameCommandsTest, WindowTogglesShowAndHideWithTheirCheckMarks) {
    CInformationMessages* information = m_frame->GetInformationWindow();
    ASSERT_TRUE(information->isVisible());
    EXPECT_EQ(m_frame->IsCommandChecked(32978), std::optional<bool>(true));
    EXPECT_TRUE(m_frame->OnCommand(32978));
    EXPECT_FALSE(information->isVisible());
    EXPECT_EQ(m_frame->IsCommandChecked(32978), std::optional<bool>(false));
    EXPECT_TRUE(m_frame->OnCommand(32978));
    EXPECT_TRUE(information->isVisible());
    EXPECT_EQ(m_frame->GetMdiArea()->currentSubWindow(), information);

    // 32988, 32990 and 32989: the bars 129, 364 and 365.
    const std::map<uint32_t, size_t> bars = {{32988, 0}, {32990, 1}, {32989, 2}};
    for (const auto& [id, index] : bars) {
        CMainToolBar* bar = m_frame->GetToolBars()[index];
        ASSERT_TRUE(bar->isVisible());
        EXPECT_TRUE(m_frame->OnCommand(id));
        EXPECT_FALSE(bar->isVisible()) << id;
        EXPECT_EQ(m_frame->IsCommandChecked(id), std::optional<bool>(false));
        EXPECT_TRUE(m_frame->OnCommand(id));
        EXPECT_TRUE(bar->isVisible()) << id;
    }
    EXPECT_EQ(m_frame->IsCommandChecked(kScan), std::nullopt);
}

TEST_F(MainFrameCommandsTest, ScannerSearchAndDriverParametersMessages) {
    // AppMessage::kScannerSearch runs the search dialog; a search from it lists two scanners and the second
    // is picked.
    int dialogsSeen = 0;
    std::vector<std::string> rowsOnOpen;
    // Answers the dialog once it runs (the frame opens it when it handles the posted message).
    QTimer poll;
    bool pickNext = false;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = dynamic_cast<CDlgSearchForZeltp*>(QApplication::activeModalWidget());
        if (dialog == nullptr) {
            return;
        }
        poll.stop();
        ++dialogsSeen;
        rowsOnOpen = dialog->GetScannerIps();
        if (!pickNext) {
            dialog->reject();
            return;
        }
        dialog->SetSearchFunction([](std::vector<std::string>& addresses, std::vector<std::string>& ids) {
            addresses = {"10.1.1.1", "10.1.1.2"};
            ids = {"111", "222"};
        });
        dialog->SearchAgain();
        dialog->GetList().topLevelItem(1)->setSelected(true);
        dialog->Select();
    });
    auto answerDialog = [&](bool pick) {
        pickNext = pick;
        poll.start();
    };
    m_engine.state = 2;
    answerDialog(true);
    m_frame->Post(AppMessage::kScannerSearch);
    EXPECT_TRUE(testing::ProcessEventsUntil([&] {
        return m_frame->GetStatusMessage() ==
               "Trying to connect to the Scanner:  ID = 222;  IP = 10.1.1.2......";
    }));
    EXPECT_EQ(dialogsSeen, 1);
    EXPECT_TRUE(rowsOnOpen.empty());
    EXPECT_EQ(m_engine.state, 0);
    EXPECT_EQ(m_frame->GetChosenScannerAddress(), "10.1.1.2");
    // The next search opens with what the last one found; Cancel connects nothing new.
    answerDialog(false);
    m_frame->Post(AppMessage::kScannerSearch);
    EXPECT_TRUE(testing::ProcessEventsUntil([&] { return dialogsSeen == 2; }));
    EXPECT_EQ(rowsOnOpen, (std::vector<std::string>{"10.1.1.1", "10.1.1.2"}));
    EXPECT_FALSE(m_frame->GetCommandTable().IsEnabled(32944)) << "Find Scanner stays disabled in the menu";

    // The chosen scanner: its status text, the server address cleared, the controller back to 0.
    m_engine.state = 2;
    m_frame->ConnectToChosenScanner("192.168.1.20", "ZX-7");
    EXPECT_EQ(m_engine.state, 0);
    EXPECT_TRUE(testing::ProcessEventsUntil([&] {
        return m_frame->GetStatusMessage() ==
               "Trying to connect to the Scanner:  ID = ZX-7;  IP = 192.168.1.20......";
    }));

    // Driver Parameters: one top-most window, raised again by a second command; its Cancel has the
    // frame destroy it (AppMessage::kDriverParametersClosed).
    ASSERT_TRUE(m_frame->GetCommandTable().Execute(32966));
    QPointer<QWidget> window = m_frame->GetDriverParametersWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), "Driver Parameters");
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->windowFlags() & Qt::WindowStaysOnTopHint);
    ASSERT_TRUE(m_frame->GetCommandTable().Execute(32966));
    EXPECT_EQ(m_frame->GetDriverParametersWindow(), window.data());
    QTest::mouseClick(window->findChild<QPushButton*>("2"), Qt::LeftButton);
    EXPECT_TRUE(testing::ProcessEventsUntil([&] { return window == nullptr; }));
    EXPECT_EQ(m_frame->GetDriverParametersWindow(), nullptr);

    // About: the modal box over the frame.
    QString aboutTitle;
    QTimer::singleShot(0, [&] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            aboutTitle = modal->windowTitle();
            modal->close();
        }
    });
    ASSERT_TRUE(m_frame->GetCommandTable().Execute(57664));
    EXPECT_EQ(aboutTitle, "About Orvilant");
}

TEST_F(MainFrameCommandsTest, AStatusTextPostedBeforeTheFirstLayoutOutlivesIt) {
    // The first layout comes after the scanner was chosen, as it may when the window's first paint is
    // slow: the chosen scanner's text stays in the pane.
    ASSERT_EQ(m_frame->GetProgressControl(), nullptr);
    m_frame->ConnectToChosenScanner("10.1.1.3", "333");
    ASSERT_TRUE(testing::ProcessEventsUntil([&] { return m_frame->GetProgressControl() != nullptr; }));
    testing::FlushEvents();
    EXPECT_EQ(m_frame->GetStatusMessage().toStdString(),
              "Trying to connect to the Scanner:  ID = 333;  IP = 10.1.1.3......");
}

TEST_F(MainFrameCommandsTest, StatusTextNamesTheSelectedAnalyzerOfTheActiveProject) {
    CInstrumentInfo& info = GetInstrumentInfo();
    info.BuildSupportedAnalyzerTable();
    const int32_t previous = info.GetSelectedAnalyzerID();
    // Without a project and an analyser an empty status text says the program is ready.
    info.SetSelectedAnalyzerID(CInstrumentInfo::kNoAnalyzerSelected);
    info.SetStatusText({});
    m_frame->SetStatusMessage("before");
    m_frame->Post(CMainFrameLink::kMsgStatusTextChanged);
    testing::FlushEvents();
    EXPECT_EQ(m_frame->GetStatusMessage(), CMainFrame::kReadyText);

    // A project's window built: its preferences name the analyser, also while none is selected.
    NewProject();
    EXPECT_EQ(m_frame->GetStatusMessage(), "  Selected Analyzer:  Unknown or no supported analyzer.");
    _SupportedAnalyzerInfo row;
    ASSERT_TRUE(info.FindAnalyzerByID(900, row));
    info.SetSelectedAnalyzerID(900);
    m_frame->Post(CMainFrameLink::kMsgStatusTextChanged);
    testing::FlushEvents();
    EXPECT_EQ(m_frame->GetStatusMessage().toStdString(), "  Selected Analyzer:  " + row.m_DisplayName);
    info.SetSelectedAnalyzerID(123456);
    m_frame->Post(CMainFrameLink::kMsgStatusTextChanged);
    testing::FlushEvents();
    EXPECT_EQ(m_frame->GetStatusMessage(), "  Selected Analyzer:  Unknown or no supported analyzer.");
    // A status text of its own goes first.
    m_frame->PostStatusText("Connecting...");
    testing::FlushEvents();
    EXPECT_EQ(m_frame->GetStatusMessage(), "Connecting...");
    info.SetStatusText({});
    info.SetSelectedAnalyzerID(previous);
}

TEST_F(MainFrameCommandsTest, CellTextsUseLabelsOrNumbers) {
    const QScannerContext& context = GetScannerContext();
    EXPECT_EQ(CMainFrame::FormatProbeCellText(3, 12, false), "Row = 3,  Col = 12");
    EXPECT_EQ(CMainFrame::FormatProbeCellText(3, 12, true),
              "Row = " + context.GetRowLabel(3).m_text + ",  Col = " + context.GetColumnLabel(12).m_text);
    // Beyond the label tables the number shows.
    EXPECT_EQ(CMainFrame::FormatProbeCellText(29, 42, true), "Row = 29,  Col = 42");
    EXPECT_EQ(CMainFrame::FormatProbeCellText(-1, 0, true),
              "Row = -1,  Col = " + context.GetColumnLabel(0).m_text);
}

TEST_F(MainFrameCommandsTest, TheStopWindowStopsOnceUntilShownAgain) {
    int scanStops = 0;
    int armStops = 0;
    std::vector<bool> armAnswers = {true, false};
    // The arm answers later, from a thread of its own.
    CStopScanWindow window({[&] { ++scanStops; },
                            [&](std::function<void(bool)> confirmed) {
                                const bool answer = armAnswers[static_cast<std::size_t>(armStops++)];
                                std::thread([confirmed, answer] { confirmed(answer); }).join();
                            }});
    window.SetStoppedPause(std::chrono::milliseconds(0));
    window.ShowAtTopRight();
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.size(), QSize(CStopScanWindow::kWidth, CStopScanWindow::kHeight));
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(window.pos(), QPoint(available.right() + 1 - window.width(), available.top()));

    testing::SendMouse(window, QEvent::MouseButtonPress, QPoint(10, 10), Qt::LeftButton, Qt::LeftButton);
    testing::SendMouse(window, QEvent::MouseButtonRelease, QPoint(10, 10), Qt::LeftButton, Qt::NoButton);
    EXPECT_TRUE(testing::ProcessEventsUntil([&] { return !window.isVisible(); }));
    EXPECT_EQ(scanStops, 1);
    EXPECT_EQ(armStops, 1);
    EXPECT_TRUE(testing::ProcessEventsUntil(
        [&] { return window.GetArmStop() == CStopScanWindow::ArmStop::kConfirmed; }));
    EXPECT_EQ(m_environment.GetPrompt().Texts(), std::vector<std::string>{CStopScanWindow::kStoppedText});

    // Closing does nothing; shown again it stops again.
    window.ShowAtTopRight();
    window.close();
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(window.IsStopped());
    window.EmergencyStop();
    EXPECT_EQ(scanStops, 2);
    // An arm that did not confirm its stop is said to have not.
    EXPECT_TRUE(testing::ProcessEventsUntil(
        [&] { return window.GetArmStop() == CStopScanWindow::ArmStop::kNotConfirmed; }));
    const std::vector<std::string> shown = m_environment.GetPrompt().Texts();
    EXPECT_NE(std::find(shown.begin(), shown.end(), CStopScanWindow::kArmNotConfirmedText), shown.end());
}

TEST_F(MainFrameCommandsTest, SoundsFromAnyThreadPlayTheProgramsWaveFiles) {
    CSoundEffectPlayer* player = m_frame->GetSoundPlayer();
    ASSERT_NE(player, nullptr);
    for (const int32_t id : {CSoundEffectPlayer::kDeviceConnectSound, CSoundEffectPlayer::kSetupSound,
                             CSoundEffectPlayer::kScanEndSound}) {
        const QString file = CSoundEffectPlayer::WaveFileOf(id);
        QFile wave(file);
        ASSERT_TRUE(wave.open(QIODevice::ReadOnly)) << file.toStdString();
        const QByteArray header = wave.read(12);
        EXPECT_TRUE(header.startsWith("RIFF") && header.endsWith("WAVE")) << file.toStdString();
        // Read by the program's own reader from the compiled-in file.
        ASSERT_NE(player->GetEffect(id), nullptr) << file.toStdString();
        EXPECT_EQ(player->GetEffect(id)->GetSource(), QUrl("qrc" + file));
    }
    std::thread worker([] {
        PlaySoundResource(CSoundEffectPlayer::kSetupSound);
        PlaySoundResource(CSoundEffectPlayer::kScanEndSound);
        PlaySoundResource(12345);
    });
    worker.join();
    EXPECT_TRUE(testing::ProcessEventsUntil(
        [&] { return player->GetPlayCount(CSoundEffectPlayer::kScanEndSound) == 1; }));
    EXPECT_EQ(player->GetPlayCount(CSoundEffectPlayer::kSetupSound), 1U);

    // The devices-connected message plays its sound.
    m_frame->Post(CMainFrameLink::kMsgAnalyzerConnected);
    EXPECT_TRUE(testing::ProcessEventsUntil(
        [&] { return player->GetPlayCount(CSoundEffectPlayer::kDeviceConnectSound) == 1; }));
}

TEST_F(MainFrameCommandsTest, WithoutTheDialogMakersTheFrameLogsWhatItCannotShow) {
    std::vector<std::string> lines;
    InformationLog::Sink previousSink = InformationLog::Instance().SetSink(
        [&lines](uint8_t /*kind*/, const std::string& line) { lines.push_back(line); });
    CFrameDialogs::Makers installed = CFrameDialogs::Install({});
    m_frame->ShowAboutBox();
    m_frame->RunScannerSearch();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    CFrameDialogs::Install(std::move(installed));
    InformationLog::Instance().SetSink(std::move(previousSink));
    const auto logged = [&lines](const std::string& text) {
        return std::count_if(lines.begin(), lines.end(), [&text](const std::string& line) {
            return line.find(text) != std::string::npos;
        });
    };
    EXPECT_EQ(logged("The about box is not available."), 1);
    EXPECT_EQ(logged("The scanner search is not available."), 1);
}

} // namespace
} // namespace orv
