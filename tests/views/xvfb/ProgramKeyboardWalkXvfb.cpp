// The real program on a real X server (Xvfb), walked with the keyboard alone: every key goes through
// the X server (XTest) to whichever window has the keyboard, as a user's keyboard does. A new project
// (Ctrl+N), its "Project" node selected with the keys, a Spectral node added from the Node menu (Alt+N,
// Return) and its settings sheet closed with Return, its settings opened again (Alt+Return) and closed
// with Escape, opened once more and walked with Ctrl+Tab to its description page, where the node is
// renamed and the sheet closed with Return (the tree shows the new name), a continuous run started (Ctrl+F5)
// and stopped (Shift+F5), the project saved through the Save dialog (Ctrl+S, a name typed, Return); after
// every dialog the keys work at once in the window that opened it. The saved file holds the node and its
// scans. The screen is written out at each step.

#include "app/CHalvionApp.h"
#include "app/CMainFrame.h"
#include "app/controls/CProjectView.h"
#include "app/panes/CViewTreeWidget.h"
#include "app/projectwindows/CChildFrame.h"
#include "app/projectwindows/CHalvionDoc.h"
#include "app/projectwindows/CProjectDocumentKind.h"
#include "app/projectwindows/CProjectWindows.h"
#include "core/TypeIds.h"
#include "dialogs/CNodeOptionsSheet.h"
#include "dialogs/CPageNodeDescription.h"
#include "dialogs/CSettingsSheetMaker.h"
#include "project/nodes/QNodeMediator.h"
#include "project/nodes/QScanEngineLink.h"
#include "protocol/QUIBBStateController.h"
#include "tests/app/support/AcceptanceDriver.h"
#include "tests/app/support/ProgramOnXServer.h"
#include "tests/app/support/ProgramScreens.h"
#include "tests/app/support/QtTestApplication.h"
#include "tests/app/support/XTestKeys.h"
#include "tests/platform/support/HangGuard.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenu>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

namespace orv {
namespace {

using namespace std::chrono_literals;
using Driver = testing::AcceptanceDriver;
namespace fs = std::filesystem;

// One step of the walk: once `ready` holds, `act` presses its keys; the walk moves on.
struct Step {
    std::string what;
    std::function<bool()> ready;
    std::function<void()> act;
};

// Runs the steps from a timer, so that a step whose keys open a modal dialog (a nested event loop)
// does not hold up the next one: the dialog's keys come from the same timer inside that loop.
class Walk {
public:
    explicit Walk(std::vector<Step> steps) : m_steps(std::move(steps)) {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Tick(); });
    }
    // True when every step ran within the bound; otherwise the step that never became ready.
    bool Run(std::chrono::milliseconds bound, std::string& stuck) {
        m_deadline = std::chrono::steady_clock::now() + bound;
        m_timer.start();
        testing::ProcessEventsUntil([this] { return m_next == m_steps.size() || m_timedOut; }, bound + 10s);
        m_timer.stop();
        if (m_next < m_steps.size()) {
            stuck = m_steps[m_next].what;
            return false;
        }
        return true;
    }

private:
    void Tick() {
        if (m_busy || m_next >= m_steps.size()) {
            return;
        }
        if (std::chrono::steady_clock::now() > m_deadline) {
            // A step that never came: the dialog or menu its keys left open is closed, so that its
            // loop, and the walk's wait under it, end.
            m_timedOut = true;
            if (QWidget* popup = QApplication::activePopupWidget()) {
                popup->close();
            }
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                dialog->reject();
            }
            return;
        }
        m_busy = true;
        Step& step = m_steps[m_next];
        if (!step.ready || step.ready()) {
            ++m_next;
            if (step.act) {
                step.act();
            }
        }
        m_busy = false;
    }

    std::vector<Step> m_steps;
    size_t m_next = 0;
    bool m_busy = false;
    bool m_timedOut = false;
    std::chrono::steady_clock::time_point m_deadline;
    QTimer m_timer;
};

class ProgramKeyboardWalk : public testing::ProgramOnXServerTest {
protected:
    void SetUp() override {
        ProgramOnXServerTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        CSettingsSheetMaker::Install();
        if (!m_keys.IsAvailable()) {
            GTEST_SKIP() << "no XTest on this X server";
        }
    }
    void TearDown() override {
        CFormViewFactory::SetSettingsMaker({});
        ProgramOnXServerTest::TearDown();
    }

    std::string Screen(const std::string& name) {
        return testing::SaveScreen(ORV_SCREENSHOT_DIR, "keyboard-walk-" + name + ".png");
    }

    testing::XTestKeys m_keys;
};

template <typename T> T* ActiveModal() {
    return dynamic_cast<T*>(QApplication::activeModalWidget());
}

TEST_F(ProgramKeyboardWalk, NewProjectNodeSettingsRunStopAndSaveWithTheKeysAlone) {
    testing::ProgramRun program(m_driver.Options());
    ASSERT_TRUE(program.IsUp());
    CMainFrame& frame = program.Frame();
    auto& kind = static_cast<CProjectDocumentKind&>(*frame.GetDocumentFactory());
    const std::vector<CChildFrame*> before = kind.GetWindows().GetFrames();
    // The program has the keyboard, as a desktop gives it to the program just started.
    frame.activateWindow();
    ASSERT_TRUE(testing::ProcessEventsUntil([&] { return QApplication::activeWindow() == &frame; },
                                            orv::test::kHangGuard));

    CChildFrame* project = nullptr;
    CViewTreeWidget* tree = nullptr;
    QNodeMediator* node = nullptr;
    QWidget* focusBefore = nullptr;
    int tabs = 0;
    size_t scansAtStop = 0;
    const std::string path = m_driver.GetRepository() + "/keys.ovp";
    QScanEngineLink* engine = frame.GetScanEngineLink();
    ASSERT_NE(engine, nullptr);
    const auto keysWorkIn = [&](QWidget* widget) {
        return QApplication::activeWindow() == &frame && QApplication::activeModalWidget() == nullptr &&
               QApplication::focusWidget() == widget;
    };
    // The window's title as the user reads it at a step (the sub-window's, which the tab and a
    // maximised main frame show too).
    std::vector<std::pair<std::string, std::string>> titles;
    std::vector<std::string> mainTitles;
    const auto noteTitle = [&](const std::string& moment) {
        QWidget* outer = project->parentWidget() != nullptr ? project->parentWidget() : project;
        titles.emplace_back(moment, outer->windowTitle().toStdString());
        mainTitles.push_back(frame.windowTitle().toStdString());
    };
    const auto pressTab = [&] {
        focusBefore = QApplication::focusWidget();
        ++tabs;
        m_keys.Press(XK_Tab);
    };

    std::vector<Step> steps = {
        {"the program", nullptr,
         [&] {
             m_keys.Chord({XK_Control_L, XK_n});
         }},
        {"a new project window",
         [&] {
             const std::vector<CChildFrame*> frames = kind.GetWindows().GetFrames();
             if (frames.size() <= before.size()) {
                 return false;
             }
             // Built once its pane holds the tree.
             project = frames.back();
             tree = project->GetProjectPane() != nullptr ? project->GetProjectPane()->GetTree() : nullptr;
             return tree != nullptr && project->isVisible();
         },
         nullptr},
    };
    // Tab until the project tree has the keyboard: each press waits for the focus to move.
    for (int i = 0; i < 12; ++i) {
        steps.push_back({"Tab " + std::to_string(i),
                         [&] { return tabs == 0 || QApplication::focusWidget() != focusBefore; },
                         [&] {
                             if (QApplication::focusWidget() != tree) {
                                 pressTab();
                             }
                         }});
    }
    const std::vector<Step> rest = {
        {"the project tree with the keyboard", [&] { return tree != nullptr && tree->hasFocus(); },
         [&] {
             Screen("1-tree-focused");
             noteTitle("a new project");
             m_keys.Press(XK_Down);
         }},
        {"\"Project\" selected by Down",
         [&] {
             return tree->GetSelectedTreeNode() != nullptr &&
                    tree->GetSelectedTreeNode() == tree->GetRootItem();
         },
         [&] {
             m_keys.Chord({XK_Alt_L, XK_n});
         }},
        {"the Node menu open on an enabled \"Add a Spectral Scan Node\"",
         [&] {
             auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
             if (menu == nullptr) {
                 return false;
             }
             // A menu the keys open has its first entry active.
             const QAction* active = menu->activeAction();
             return active != nullptr && active->data().toUInt() == 32809 && active->isEnabled();
         },
         [&] {
             Screen("2-node-menu");
             m_keys.Press(XK_Return);
         }},
        {"the new node's settings sheet",
         [&] {
             CNodeOptionsSheet* sheet = ActiveModal<CNodeOptionsSheet>();
             return sheet != nullptr && sheet->isActiveWindow();
         },
         [&] {
             Screen("3-settings-of-the-added-node");
             m_keys.Press(XK_Return);
         }},
        {"a Spectral node selected, the sheet closed and the tree with the keyboard again",
         [&] {
             const CTreeItem* selected = tree->GetSelectedTreeNode();
             if (selected == nullptr || selected->m_kind != kTypeSpectralScanNode) {
                 return false;
             }
             node = selected->m_mediator;
             return keysWorkIn(tree);
         },
         [&] {
             noteTitle("a node added");
             m_keys.Chord({XK_Alt_L, XK_Return});
         }},
        {"its settings opened again",
         [&] {
             CNodeOptionsSheet* sheet = ActiveModal<CNodeOptionsSheet>();
             return sheet != nullptr && sheet->isActiveWindow();
         },
         [&] {
             Screen("4-settings-again");
             m_keys.Press(XK_Escape);
         }},
        {"the sheet closed by Escape, the tree with the keyboard", [&] { return keysWorkIn(tree); },
         [&] {
             m_keys.Chord({XK_Alt_L, XK_Return});
         }},
        {"its settings opened a third time, on the first page",
         [&] {
             CNodeOptionsSheet* sheet = ActiveModal<CNodeOptionsSheet>();
             return sheet != nullptr && sheet->isActiveWindow() && sheet->GetActiveIndex() == 0;
         },
         [&] {
             m_keys.Chord({XK_Control_L, XK_Tab});
         }},
    };
    steps.insert(steps.end(), rest.begin(), rest.end());
    // Ctrl+Tab, page by page, to the last page: the node's description with its name.
    for (int page = 1; page <= 3; ++page) {
        steps.push_back({"page " + std::to_string(page) + " by Ctrl+Tab",
                         [&, page] {
                             CNodeOptionsSheet* sheet = ActiveModal<CNodeOptionsSheet>();
                             return sheet != nullptr && sheet->GetActiveIndex() == page &&
                                    sheet->GetActivePage()->isAncestorOf(QApplication::focusWidget());
                         },
                         [&, page] {
                             if (page < 3) {
                                 m_keys.Chord({XK_Control_L, XK_Tab});
                             }
                         }});
    }
    const std::vector<Step> renamed = {
        {"the description page with the node's name field, its text selected",
         [&] {
             CNodeOptionsSheet* sheet = ActiveModal<CNodeOptionsSheet>();
             auto* name = qobject_cast<QLineEdit*>(QApplication::focusWidget());
             return sheet != nullptr &&
                    sheet->GetActivePage()->GetCaption() ==
                        QString::fromLatin1(CPageNodeDescription::kCaption) &&
                    name != nullptr && name->hasSelectedText() && name->selectedText() == name->text();
         },
         [&] {
             Screen("4a-description-page");
             for (const unsigned long key : {XK_B, XK_o, XK_a, XK_r, XK_d, XK_7}) {
                 if (key == XK_B) {
                     m_keys.Chord({XK_Shift_L, XK_b});
                 } else {
                     m_keys.Press(key);
                 }
             }
         }},
        {"the new name typed",
         [&] {
             auto* name = qobject_cast<QLineEdit*>(QApplication::focusWidget());
             return name != nullptr && name->text() == QStringLiteral("Board7");
         },
         [&] {
             Screen("4b-name-typed");
             m_keys.Press(XK_Return);
         }},
        {"the sheet closed by OK and the node renamed in the tree",
         [&] {
             const CTreeItem* selected = tree->GetSelectedTreeNode();
             return keysWorkIn(tree) && selected != nullptr && selected->m_mediator == node &&
                    node->GetName() == "Board7" && selected->m_item->text(0) == QStringLiteral("Board7");
         },
         [&] { Screen("4c-renamed"); }},
        {"the sheet closed, the tree with the keyboard, the analyser ready",
         [&] { return keysWorkIn(tree) && frame.GetCommandTable().IsEnabled(CMainFrame::kScanCommand); },
         [&] {
             m_keys.Chord({XK_Control_L, XK_F5});
         }},
        {"a continuous run's sweeps listed",
         [&] {
             return engine->GetWorkflowState() == QUIBBStateController::kScanning &&
                    node->IsContinuousRun() && node->GetScanDataCount() >= 1;
         },
         [&] {
             Screen("5-running");
             m_keys.Chord({XK_Shift_L, XK_F5});
         }},
        {"the run stopped",
         [&] {
             return engine->GetWorkflowState() == QUIBBStateController::kReady && !node->IsScanning() &&
                    !node->IsScanInProgress();
         },
         [&] {
             scansAtStop = node->GetScanDataCount();
             Screen("6-stopped");
             noteTitle("a run stopped");
             m_keys.Chord({XK_Control_L, XK_s});
         }},
        {"the Save dialog",
         [&] {
             auto* dialog = ActiveModal<QFileDialog>();
             return dialog != nullptr && dialog->isActiveWindow() &&
                    qobject_cast<QLineEdit*>(QApplication::focusWidget()) != nullptr;
         },
         [&] {
             Screen("7-save-dialog");
             m_keys.Chord({XK_Control_L, XK_a});
             for (const unsigned long key : {XK_k, XK_e, XK_y, XK_s, XK_period, XK_o, XK_v, XK_p}) {
                 m_keys.Press(key);
             }
         }},
        {"the name typed",
         [&] {
             auto* edit = qobject_cast<QLineEdit*>(QApplication::focusWidget());
             return edit != nullptr && edit->text() == QStringLiteral("keys.ovp");
         },
         [&] { m_keys.Press(XK_Return); }},
        {"the project saved and the tree with the keyboard again",
         [&] { return fs::exists(path) && !project->GetDocument().IsModified() && keysWorkIn(tree); },
         [&] {
             Screen("8-saved");
             noteTitle("saved");
             // The keys reach the tree at once: Up goes back to "Project".
             m_keys.Press(XK_Up);
         }},
        {"\"Project\" selected by Up after the dialog",
         [&] { return tree->GetSelectedTreeNode() == tree->GetRootItem(); }, nullptr},
    };
    steps.insert(steps.end(), renamed.begin(), renamed.end());

    Walk walk(std::move(steps));
    std::string stuck;
    const bool done = walk.Run(180s, stuck);
    std::cout << "screenshot: " << Screen("9-end") << "\n";
    ASSERT_TRUE(done) << "the walk stopped waiting for: " << stuck;

    // The unsaved-changes mark came with the node and stayed through the run; the save took it.
    const std::vector<std::pair<std::string, bool>> marked = {
        {"a new project", false}, {"a node added", true}, {"a run stopped", true}, {"saved", false}};
    ASSERT_EQ(titles.size(), marked.size());
    for (size_t i = 0; i < marked.size(); ++i) {
        SCOPED_TRACE(marked[i].first);
        EXPECT_EQ(titles[i].first, marked[i].first);
        EXPECT_EQ(titles[i].second.ends_with(" *"), marked[i].second) << titles[i].second;
        // The maximised project window's title is the main frame's too.
        EXPECT_TRUE(mainTitles[i].ends_with("[" + titles[i].second + "]")) << mainTitles[i];
        std::cout << marked[i].first << ": \"" << titles[i].second << "\", main frame \"" << mainTitles[i]
                  << "\"\n";
    }
    // The saved file holds the node with the scans listed at the stop.
    EXPECT_EQ(project->windowTitle().toStdString().find('*'), std::string::npos)
        << project->windowTitle().toStdString();
    ASSERT_GE(scansAtStop, 1U);
    // Closed (nothing to ask: it is saved) and opened again from the file.
    ASSERT_TRUE(testing::ProcessEventsUntil(
        [&] { return frame.GetCommandTable().IsEnabled(CMainFrame::kScanCommand); }));
    ASSERT_TRUE(qobject_cast<QMdiSubWindow*>(project->parentWidget())->close());
    ASSERT_TRUE(testing::ProcessEventsUntil([&] {
        testing::FlushEvents();
        const std::vector<CChildFrame*> frames = kind.GetWindows().GetFrames();
        return std::find(frames.begin(), frames.end(), project) == frames.end();
    }));
    const std::vector<CChildFrame*> open = kind.GetWindows().GetFrames();
    ASSERT_TRUE(program.App().OpenDocumentFile(path));
    CChildFrame* reopened = Driver::WaitForBuiltProject(kind, open);
    ASSERT_NE(reopened, nullptr);
    CViewTreeWidget& again = *reopened->GetProjectPane()->GetTree();
    CTreeItem* first = again.GetFirstChildItem(again.GetRootItem());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->m_kind, kTypeSpectralScanNode);
    ASSERT_NE(first->m_mediator, nullptr);
    EXPECT_EQ(first->m_mediator->GetScanDataCount(), scansAtStop);
    // Opening is no change: the reopened window carries no mark once its events have run.
    testing::FlushEvents();
    QWidget* outer = reopened->parentWidget() != nullptr ? reopened->parentWidget() : reopened;
    EXPECT_FALSE(outer->windowTitle().endsWith(QStringLiteral(" *"))) << outer->windowTitle().toStdString();
    std::cout << "reopened: \"" << outer->windowTitle().toStdString() << "\"\n";
    EXPECT_EQ(program.Close(), 0);
}

} // namespace
} // namespace orv
