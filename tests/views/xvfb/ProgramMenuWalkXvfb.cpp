// The real program on a real X server (Xvfb) with its built-in devices, walked as a new user walks it:
// a project gets one node of each kind the menus add, through the menu bar itself; then every enabled
// entry of every menu of the menu bar, every enabled button of the tool bars, every entry of the
// project tree's popup for each node kind, of the scan-data list's menu and of the menus of every
// kind of view (spectral, spatial, spectral/spatial, comparison, overlay) is chosen with the keys a
// user presses in the open menu (or the button is clicked, or the key pressed).
//
// Each entry is looked up in a table that names the effect it must have: a dialog or window of a
// given kind, a node of a given kind added, a state of the scan controller, a file written, the
// scan-data list, the clipboard, a view's picture or an entry's check mark changed. The "before"
// picture is taken once the menu is open (the click that opens it may itself move the focus or the
// front window), and the effect is looked for in the "after" picture only. An enabled entry the
// table has no effect for fails the walk, as does an entry whose effect does not come.

#include "app/CHalvionApp.h"
#include "app/CMainFrame.h"
#include "app/controls/CMainToolBar.h"
#include "app/controls/CProjectView.h"
#include "app/panes/CInformationMessages.h"
#include "app/panes/CViewList.h"
#include "app/panes/CViewTreeWidget.h"
#include "app/projectwindows/CChildFrame.h"
#include "app/projectwindows/CFormViewFactory.h"
#include "core/TypeIds.h"
#include "dialogs/CNodeOptionsSheet.h"
#include "dialogs/CPropertyPage.h"
#include "dialogs/CReportFileOpener.h"
#include "dialogs/CScanDataDescriptionDialog.h"
#include "dialogs/CSettingsSheetMaker.h"
#include "overlay/CDlgStitcher.h"
#include "project/nodes/QNodeMediator.h"
#include "project/nodes/QScanEngineLink.h"
#include "project/workspace/TfrmMainApp.h"
#include "protocol/QUIBBStateController.h"
#include "tests/app/support/AcceptanceDriver.h"
#include "tests/app/support/ProgramOnXServer.h"
#include "tests/app/support/ProgramScreens.h"
#include "tests/app/support/QtTestApplication.h"
#include "views/spatial/CSpatialSidePanel.h"
#include "views/spatial/CViewFrameMaker.h"
#include "views/spectral/CSpectralSidePanel.h"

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
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cxxabi.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <typeinfo>
#include <vector>

namespace orv {
namespace {

using namespace std::chrono_literals;
using Driver = testing::AcceptanceDriver;
namespace fs = std::filesystem;

constexpr int32_t kIdle = QUIBBStateController::kIdle;
constexpr int32_t kReady = QUIBBStateController::kReady;
constexpr int32_t kScanning = QUIBBStateController::kScanning;

// An entry of a menu: the captions from the top menu down to it.
using MenuPath = std::vector<QString>;

std::string Plain(const QString& caption) {
    return QString(caption).remove(QLatin1Char('&')).toStdString();
}

std::string Describe(const MenuPath& path) {
    std::string text;
    for (const QString& caption : path) {
        text += (text.empty() ? "" : " > ") + Plain(caption);
    }
    return text;
}

// Every entry of the menu that a user can choose (enabled, not a separator), submenus walked.
void CollectEntries(const QMenu& menu, const MenuPath& prefix, std::vector<MenuPath>& entries) {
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

// The object's own class (a window class without its own meta-object shows its base's name there).
std::string ClassOf(const QObject* object) {
    if (object == nullptr) {
        return "";
    }
    int status = 0;
    char* name = abi::__cxa_demangle(typeid(*object).name(), nullptr, nullptr, &status);
    std::string text = status == 0 && name != nullptr ? name : object->metaObject()->className();
    std::free(name);
    return text;
}

// What the user sees of the program, as far as an entry can change it.
struct Seen {
    // The dialogs the watch looked at and closed, and the boxes asked, so far.
    std::vector<std::string> dialogs;
    std::vector<std::string> boxes;
    // Visible top-level windows: class name and title.
    std::map<QWidget*, std::string> windows;
    // The project window in front of the main area, and each project's front view frame.
    QWidget* activeWindow = nullptr;
    std::string activeTitle;
    std::set<QMdiSubWindow*> frames;
    std::vector<QMdiSubWindow*> frontFrames;
    std::multiset<uint16_t> nodeKinds;
    size_t scans = 0;
    int listRows = 0;
    bool listFocused = false;
    std::vector<bool> barsShown;
    bool informationShown = false;
    int32_t state = 0;
    std::map<std::string, fs::file_time_type> files;
    QByteArray clipboard;
    // The scan the project holds as copied (the list's Copy), by its node and id.
    std::pair<QNodeMediator*, int32_t> copiedScan{nullptr, -1};
    QByteArray pixels;
    std::vector<std::string> desktopOpened;
};

// What an entry must bring about, judged on the picture taken with its menu open and the one after.
struct Effect {
    std::string what;
    std::function<bool(const Seen& before, const Seen& after)> happened;
    // The entry's own check mark is set after it (a mode of a view); judged by opening the menu again.
    bool checkMark = false;
};

// A dialog (closed by the watch at once) or a window of its own whose class or title holds `text`.
Effect Dialog(const std::string& text) {
    return {"a dialog or window \"" + text + "\"", [text](const Seen& before, const Seen& after) {
                for (size_t i = before.dialogs.size(); i < after.dialogs.size(); ++i) {
                    if (after.dialogs[i].find(text) != std::string::npos) {
                        return true;
                    }
                }
                for (const auto& [window, name] : after.windows) {
                    if (before.windows.count(window) == 0 && name.find(text) != std::string::npos) {
                        return true;
                    }
                }
                return false;
            }};
}

// A message box whose text or caption holds `text`.
Effect Box(const std::string& text) {
    return {"a box \"" + text + "\"", [text](const Seen& before, const Seen& after) {
                for (size_t i = before.boxes.size(); i < after.boxes.size(); ++i) {
                    if (after.boxes[i].find(text) != std::string::npos) {
                        return true;
                    }
                }
                return false;
            }};
}

Effect NodeAdded(uint16_t kind) {
    return {"a node of kind " + std::to_string(kind) + " added",
            [kind](const Seen& before, const Seen& after) {
                return after.nodeKinds.count(kind) == before.nodeKinds.count(kind) + 1;
            }};
}

Effect ControllerIn(int32_t state) {
    return {"the scan controller in state " + std::to_string(state),
            [state](const Seen& before, const Seen& after) {
                return before.state != state && after.state == state;
            }};
}

// A run began: the controller left Ready for a run's states, or a scan already arrived.
Effect RunStarted() {
    return {"a run started", [](const Seen& before, const Seen& after) {
                return (before.state == kReady && QUIBBStateController::IsRunUsingNodes(after.state)) ||
                       after.scans > before.scans;
            }};
}

// The stop was taken: the controller leaves the scanning state.
Effect StopTaken() {
    return {"the scan stopped", [](const Seen& before, const Seen& after) {
                return before.state == kScanning && after.state != kScanning;
            }};
}

Effect FileWritten() {
    return {"a file written", [](const Seen& before, const Seen& after) {
                for (const auto& [path, time] : after.files) {
                    const auto found = before.files.find(path);
                    if (found == before.files.end() || found->second != time) {
                        return true;
                    }
                }
                return false;
            }};
}

Effect Clipboard() {
    return {"the clipboard filled", [](const Seen& before, const Seen& after) {
                return !after.clipboard.isEmpty() && after.clipboard != before.clipboard;
            }};
}

Effect ScanCopied() {
    return {"the scan held as copied", [](const Seen& before, const Seen& after) {
                return after.copiedScan.first != nullptr && after.copiedScan != before.copiedScan;
            }};
}

Effect ToolBarToggled() {
    return {"a tool bar shown or hidden",
            [](const Seen& before, const Seen& after) { return after.barsShown != before.barsShown; }};
}

Effect InformationToggled() {
    return {"the information window shown or hidden", [](const Seen& before, const Seen& after) {
                return after.informationShown != before.informationShown;
            }};
}

// A view frame came to the top of the project window (the walk closes the frames before an entry).
Effect FrameInFront() {
    return {"a view frame in front", [](const Seen& before, const Seen& after) {
                return after.frontFrames != before.frontFrames &&
                       std::any_of(after.frontFrames.begin(), after.frontFrames.end(),
                                   [](QMdiSubWindow* frame) { return frame != nullptr; });
            }};
}

Effect NewProjectWindow() {
    return {"a project window opened", [](const Seen& before, const Seen& after) {
                return after.activeWindow != before.activeWindow &&
                       ClassOf(after.activeWindow).find("CChildFrame") != std::string::npos;
            }};
}

// The main area's front window is one whose title holds `text`, and was not before.
Effect WindowInFront(const std::string& text) {
    return {"the window \"" + text + "\" in front", [text](const Seen& before, const Seen& after) {
                return after.activeWindow != before.activeWindow &&
                       after.activeTitle.find(text) != std::string::npos;
            }};
}

// The node's scans listed and the list ready for the keys.
Effect ListShown() {
    return {"the scan-data list shown with the keyboard",
            [](const Seen& before, const Seen& after) { return !before.listFocused && after.listFocused; }};
}

Effect DesktopOpened(const std::string& name) {
    return {"\"" + name + "\" handed to the desktop", [name](const Seen& before, const Seen& after) {
                for (size_t i = before.desktopOpened.size(); i < after.desktopOpened.size(); ++i) {
                    const std::string& path = after.desktopOpened[i];
                    if (fs::path(path).filename() == name && fs::exists(path)) {
                        return true;
                    }
                }
                return false;
            }};
}

Effect PixelsChanged() {
    return {"the view drawn anew", [](const Seen& before, const Seen& after) {
                return !after.pixels.isEmpty() && after.pixels != before.pixels;
            }};
}

Effect CheckMark() {
    return {"its check mark set", [](const Seen&, const Seen&) { return true; }, true};
}

Effect Either(const Effect& first, const Effect& second) {
    return {first.what + " or " + second.what, [first, second](const Seen& before, const Seen& after) {
                return first.happened(before, after) || second.happened(before, after);
            }};
}

// One row of the table: the entries it covers (a pattern over "<menu>: <path>") and their effect.
struct Rule {
    std::regex entries;
    Effect effect;
};

class ProgramMenuWalk : public testing::ProgramOnXServerTest {
protected:
    void SetUp() override {
        ProgramOnXServerTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        // As the program's start installs them (the view frames are the fixture's).
        CSpatialSidePanel::Install();
        CSpectralSidePanel::Install();
        CSettingsSheetMaker::Install();
        CReportFileOpener::Install();
        CDlgStitcher::InstallMaker();
        CScanDataDescriptionDialog::Install();
        // The agreement as the build puts it beside the program.
        const std::string folder = m_driver.GetEnvironment().ExecutableFolder();
        fs::create_directories(folder);
        fs::copy_file(std::string(ORV_PROGRAM_DIR) + "/EULA 18feb11.rtf", folder + "/EULA 18feb11.rtf",
                      fs::copy_options::overwrite_existing);
        // Documents handed to the desktop are recorded, not opened: the desktop's opener found first on
        // the path writes down what it was given.
        const std::string bin = m_driver.GetEnvironment().Root() + "/desktop";
        fs::create_directories(bin);
        m_desktopLog = bin + "/opened.txt";
        std::ofstream(bin + "/xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << m_desktopLog << "'\n";
        fs::permissions(bin + "/xdg-open", fs::perms::owner_all);
        m_path = qgetenv("PATH");
        qputenv("PATH", QByteArray::fromStdString(bin) + ":" + m_path);
        // Every dialog an entry opens modally is looked at and closed, the settings sheets with the
        // captions of their pages.
        m_dialogWatch.setInterval(20);
        QObject::connect(&m_dialogWatch, &QTimer::timeout, [this] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (dialog == nullptr || !dialog->isVisible() || QApplication::activePopupWidget() != nullptr) {
                return;
            }
            std::string seen = ClassOf(dialog) + " \"" + dialog->windowTitle().toStdString() + "\"";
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
    void TearDown() override {
        if (!m_path.isEmpty()) {
            qputenv("PATH", m_path);
        }
        ProgramOnXServerTest::TearDown();
    }

    CChildFrame& Project() { return *m_project; }
    CViewTreeWidget& Tree() { return *m_project->GetProjectPane()->GetTree(); }
    CViewList& List() { return *m_project->GetProjectPane()->GetList(); }

    int32_t State() {
        QScanEngineLink* link = m_frame->GetScanEngineLink();
        return link != nullptr ? link->GetWorkflowState() : kIdle;
    }

    std::map<std::string, fs::file_time_type> Files() {
        std::map<std::string, fs::file_time_type> files;
        std::error_code error;
        for (const std::string& root :
             {m_driver.GetRepository(), m_driver.GetEnvironment().UserDataFolder()}) {
            for (auto it = fs::recursive_directory_iterator(root, error); !error && it != fs::end(it);
                 it.increment(error)) {
                if (it->is_regular_file(error) && it->path().filename() != "log.txt") {
                    files[it->path().string()] = it->last_write_time(error);
                }
            }
        }
        return files;
    }

    Seen Look(QWidget* watched = nullptr) {
        Seen seen;
        seen.dialogs = m_dialogs;
        for (const PromptRequest& request : m_driver.GetEnvironment().GetPrompt().Requests()) {
            seen.boxes.push_back(request.caption + ": " + request.text);
        }
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window->isVisible() && qobject_cast<QMenu*>(window) == nullptr) {
                seen.windows[window] = ClassOf(window) + " \"" + window->windowTitle().toStdString() + "\"";
            }
        }
        QMdiArea& area = *m_frame->GetMdiArea();
        if (QMdiSubWindow* active = area.activeSubWindow()) {
            seen.activeWindow = active->widget() != nullptr ? active->widget() : active;
            seen.activeTitle = active->windowTitle().toStdString();
        }
        for (QMdiArea* inner : m_frame->findChildren<QMdiArea*>()) {
            if (inner == &area) {
                continue;
            }
            // The view frame on top of each project window's area, as the user sees it.
            QMdiSubWindow* top = nullptr;
            for (QMdiSubWindow* window : inner->subWindowList(QMdiArea::StackingOrder)) {
                top = window->isVisible() ? window : top;
            }
            seen.frontFrames.push_back(top);
        }
        Tree().GetRecords().ForEach([&seen](CTreeItem& record) {
            seen.nodeKinds.insert(record.m_kind);
            if (record.m_mediator != nullptr) {
                seen.scans += record.m_mediator->GetScanDataCount();
            }
        });
        seen.listRows = List().GetRowCount();
        seen.listFocused = QApplication::focusWidget() == &List();
        for (CMainToolBar* bar : m_frame->findChildren<CMainToolBar*>()) {
            seen.barsShown.push_back(bar->isVisible());
        }
        if (auto* information = m_frame->findChild<CInformationMessages*>()) {
            seen.informationShown = information->isVisible();
        }
        seen.state = State();
        seen.files = Files();
        if (const QMimeData* data = QGuiApplication::clipboard()->mimeData()) {
            for (const QString& format : data->formats()) {
                seen.clipboard += format.toUtf8() + data->data(format);
            }
            if (data->hasImage()) {
                seen.clipboard += QByteArray::number(qvariant_cast<QImage>(data->imageData()).cacheKey());
            }
        }
        if (TfrmMainApp* project = Project().GetProject()) {
            QNodeMediator* node = nullptr;
            int32_t id = -1;
            if (project->GetCopiedScanData(node, id)) {
                seen.copiedScan = {node, id};
            }
        }
        if (watched != nullptr && watched->isVisible()) {
            const QImage image = watched->grab().toImage();
            seen.pixels = QCryptographicHash::hash(QByteArrayView(image.constBits(), image.sizeInBytes()),
                                                   QCryptographicHash::Sha1);
        }
        std::ifstream opened(m_desktopLog);
        for (std::string line; std::getline(opened, line);) {
            seen.desktopOpened.push_back(QUrl(QString::fromStdString(line)).toLocalFile().toStdString());
        }
        return seen;
    }

    // Opens the menu with `open` and chooses the entry at `path` with the keys a user presses;
    // `opened` runs once the menu shows, before any key. An empty path lists the menu's entries into
    // `entries` and closes it. `checked`, when given, receives the entry's check mark and the menu is
    // closed without choosing. False when no menu opened or the entry is not offered.
    bool UseMenu(const std::function<void()>& open, const MenuPath& path, std::vector<MenuPath>* entries,
                 const std::function<void()>& opened = {}, bool* checked = nullptr) {
        // The menus opened along `path`, the first the one `open` shows.
        std::vector<QPointer<QMenu>> levels;
        bool done = false;
        bool closing = false; // left without choosing: every menu still open is closed with Escape
        bool found = true;
        bool seenOpen = false;
        const auto leave = [&](QMenu& menu) {
            done = true;
            closing = true;
            QTest::keyClick(&menu, Qt::Key_Escape);
        };
        QTimer watch;
        watch.setInterval(15);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (menu == nullptr || !menu->isVisible()) {
                return;
            }
            if (done) {
                // Escape closes one menu: a submenu's parent, a context menu held open by its caller
                // among them, is closed in turn as the user would close it.
                if (closing) {
                    QTest::keyClick(menu, Qt::Key_Escape);
                }
                return;
            }
            if (!seenOpen) {
                seenOpen = true;
                levels.emplace_back(menu);
                if (opened) {
                    opened();
                }
            }
            if (entries != nullptr) {
                CollectEntries(*menu, {}, *entries);
                leave(*menu);
                return;
            }
            // A submenu that closed again (the pointer over its parent's entries takes it away) is
            // opened again from the menu now in front.
            const auto at = std::find(levels.begin(), levels.end(), QPointer<QMenu>(menu));
            if (at == levels.end()) {
                // A menu not seen yet: the submenu of the entry chosen last, or another menu in front.
                if (levels.size() > path.size() || levels.back() == nullptr ||
                    levels.back()->activeAction() == nullptr ||
                    levels.back()->activeAction()->menu() != menu) {
                    return;
                }
                levels.emplace_back(menu);
            } else {
                levels.erase(at + 1, levels.end());
            }
            const size_t level = levels.size() - 1;
            QAction* action = level < path.size() ? FindCaption(*menu, path[level]) : nullptr;
            if (action == nullptr) {
                found = false;
                leave(*menu);
                return;
            }
            menu->setActiveAction(action);
            if (action->menu() != nullptr) {
                QTest::keyClick(menu, Qt::Key_Right);
                return;
            }
            found = action->isEnabled();
            if (checked != nullptr) {
                *checked = action->isChecked();
            }
            // A greyed entry is not taken: the menus are closed as the user would close them.
            if (found && checked == nullptr) {
                done = true;
                QTest::keyClick(menu, Qt::Key_Return);
            } else {
                leave(*menu);
            }
        });
        watch.start();
        open();
        testing::ProcessEventsUntil([&] { return done && QApplication::activePopupWidget() == nullptr; });
        // A menu bar's menu left open.
        while (QWidget* popup = QApplication::activePopupWidget()) {
            popup->close();
        }
        return done && found;
    }

    void WaitUntilIdle() {
        testing::ProcessEventsUntil(
            [&] {
                return !QUIBBStateController::IsRunUsingNodes(State()) &&
                       State() != QUIBBStateController::kConnecting;
            },
            90s);
    }

    // The program as the walk starts each entry from: no dialog, connected and Ready, the project
    // window in front with `node` selected, no view frame in front, the tree in focus, the clipboard
    // empty.
    void PutBack(CTreeItem* node) {
        testing::ProcessEventsUntil([] { return QApplication::activeModalWidget() == nullptr; });
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window->isVisible() && window != m_frame && m_baseline.count(window) == 0 &&
                qobject_cast<QMenu*>(window) == nullptr) {
                window->close();
            }
        }
        // A run still detecting or setting up is let reach its scan (a single run may end meanwhile):
        // a continuous one would otherwise still run under the next entry.
        testing::ProcessEventsUntil(
            [&] { return !QUIBBStateController::IsRunUsingNodes(State()) || State() == kScanning; }, 90s);
        if (State() == kScanning) {
            Project().OnCommand(ProjectCommand::kStop);
        }
        WaitUntilIdle();
        testing::ProcessEventsUntil([] { return QApplication::activeModalWidget() == nullptr; });
        if (State() == kIdle) {
            Project().OnCommand(ProjectCommand::kConnect);
            EXPECT_TRUE(testing::ProcessEventsUntil([&] { return State() == kReady; })) << "reconnecting";
        }
        for (CMainToolBar* bar : m_frame->findChildren<CMainToolBar*>()) {
            bar->show();
        }
        if (auto* information = m_frame->findChild<CInformationMessages*>()) {
            information->show();
        }
        m_frame->GetMdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(Project().parentWidget()));
        // No view frame open where opening one is the effect looked for. A stopped run's last sweeps,
        // still on their way to the window when the run went idle, open their node's frame as they
        // come in: frames are closed until a pass over the waiting events leaves none open.
        for (int pass = 0; m_closeFrames && pass < 100 && CloseViewFrames(); ++pass) {
            testing::FlushEvents();
        }
        if (node != nullptr && Tree().GetRecords().Find(node->m_item) == node) {
            Tree().SelectTreeNode(node);
        }
        QGuiApplication::clipboard()->clear();
        if (TfrmMainApp* project = Project().GetProject()) {
            QNodeMediator* copied = nullptr;
            int32_t id = -1;
            if (project->GetCopiedScanData(copied, id)) {
                project->ForgetCopiedScanData(copied);
            }
        }
        m_frame->activateWindow();
        Tree().setFocus();
        testing::FlushEvents();
    }

    // Closes the project windows' open view frames; false when none was open.
    bool CloseViewFrames() {
        bool closed = false;
        for (QMdiArea* inner : m_frame->findChildren<QMdiArea*>()) {
            for (QMdiSubWindow* window : inner->subWindowList()) {
                if (inner != m_frame->GetMdiArea() && window->isVisible()) {
                    window->close();
                    closed = true;
                }
            }
        }
        return closed;
    }

    // The key as the user presses it: to the widget with the keyboard, in the program's window.
    void PressKey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus != nullptr ? focus : m_frame, key, modifiers);
    }

    const Effect* FindEffect(const std::string& where) const {
        for (const Rule& rule : m_rules) {
            if (std::regex_match(where, rule.entries)) {
                return &rule.effect;
            }
        }
        return nullptr;
    }

    // Judges the entry: its effect must show in what is seen after it, measured from `before`.
    void Judge(const std::string& where, const Effect& effect, const Seen& before, QWidget* watched) {
        ++m_chosen;
        Seen after;
        const bool happened = testing::ProcessEventsUntil([&] {
            after = Look(watched);
            return effect.happened(before, after);
        });
        std::cout << "entry: " << where << " -> " << effect.what << (happened ? "" : "  NOT SEEN")
                  << std::endl;
        if (!happened) {
            // What came instead, to tell a wrong effect from none.
            std::string instead;
            for (size_t i = before.dialogs.size(); i < after.dialogs.size(); ++i) {
                instead += " dialog " + after.dialogs[i] + ";";
            }
            for (size_t i = before.boxes.size(); i < after.boxes.size(); ++i) {
                instead += " box " + after.boxes[i] + ";";
            }
            for (const auto& [window, name] : after.windows) {
                instead += before.windows.count(window) == 0 ? " window " + name + ";" : "";
            }
            instead += after.state != before.state ? " state " + std::to_string(after.state) + ";" : "";
            m_missed.push_back(where + ": " + effect.what + " (instead:" + instead + ")");
        }
    }

    // Chooses a menu entry and judges it by the table's effect. `open` opens the menu; the "before"
    // picture is taken with it open.
    void ChooseEntry(const std::string& where, const std::function<void()>& open, const MenuPath& path,
                     QWidget* watched, const std::function<void()>& putBack) {
        const Effect* effect = FindEffect(where);
        if (effect == nullptr) {
            m_unnamed.push_back(where);
            return;
        }
        putBack();
        if (effect->checkMark) {
            // A mode already on is left first through another unchecked mode of the same menu, so
            // that choosing it must set its mark.
            bool on = false;
            UseMenu(open, path, nullptr, {}, &on);
            if (on) {
                std::vector<MenuPath> entries;
                UseMenu(open, {}, &entries);
                for (const MenuPath& other : entries) {
                    bool otherOn = true;
                    const Effect* otherEffect =
                        FindEffect(where.substr(0, where.find(": ") + 2) + Describe(other));
                    if (other != path && otherEffect != nullptr && otherEffect->checkMark &&
                        UseMenu(open, other, nullptr, {}, &otherOn) && !otherOn) {
                        putBack();
                        UseMenu(open, other, nullptr);
                        break;
                    }
                }
                putBack();
                UseMenu(open, path, nullptr, {}, &on);
                if (on) {
                    m_missed.push_back(where + ": its mode could not be left to show its check mark");
                    return;
                }
            }
            putBack();
            ++m_chosen;
            if (!UseMenu(open, path, nullptr)) {
                m_unreached.push_back(where);
                return;
            }
            testing::FlushEvents();
            putBack();
            UseMenu(open, path, nullptr, {}, &on);
            std::cout << "entry: " << where << " -> " << effect->what << (on ? "" : "  NOT SEEN")
                      << std::endl;
            if (!on) {
                m_missed.push_back(where + ": " + effect->what);
            }
            return;
        }
        Seen before;
        if (!UseMenu(open, path, nullptr, [&] { before = Look(watched); })) {
            // Offered when listed, greyed a moment later (a run still ending): once more when settled.
            WaitUntilIdle();
            putBack();
            if (!UseMenu(open, path, nullptr, [&] { before = Look(watched); })) {
                m_unreached.push_back(where);
                return;
            }
        }
        Judge(where, *effect, before, watched);
    }

    // Every enabled entry of the context menu that `open` opens, each chosen once.
    void WalkContextMenu(const std::string& name, const std::function<void()>& open, CTreeItem* node,
                         QWidget* watched) {
        const auto putBack = [this, node] {
            PutBack(node);
            // Asked, and answered Cancel: the box is what the user sees.
            m_driver.GetEnvironment().GetPrompt().Script(PromptAnswer::Cancel);
        };
        PutBack(node);
        std::vector<MenuPath> entries;
        // A menu whose entries are all greyed (a comparison view with nothing to paste) is walked
        // through: nothing in it can be chosen.
        EXPECT_TRUE(UseMenu(open, {}, &entries)) << name << ": no menu";
        for (const MenuPath& path : entries) {
            ChooseEntry(name + ": " + Describe(path), open, path, watched, putBack);
        }
    }

    CMainFrame* m_frame = nullptr;
    CChildFrame* m_project = nullptr;
    QTimer m_dialogWatch;
    std::string m_desktopLog;
    QByteArray m_path;
    std::vector<std::string> m_dialogs;
    std::set<QWidget*> m_baseline;
    std::vector<Rule> m_rules;
    std::vector<std::string> m_missed;
    std::vector<std::string> m_unnamed;
    std::vector<std::string> m_unreached;
    int m_chosen = 0;
    bool m_closeFrames = true;
};

TEST_F(ProgramMenuWalk, EveryEnabledEntryOfEveryMenuToolBarAndPopupHasTheEffectItNames) {
    testing::ProgramRun program(m_driver.Options());
    ASSERT_TRUE(program.IsUp());
    m_project = program.Project();
    m_frame = &program.Frame();
    QMenuBar& bar = *m_frame->menuBar();
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible()) {
            m_baseline.insert(window);
        }
    }
    const auto openMenu = [&bar](const QString& title) {
        return [&bar, title] {
            for (QAction* action : bar.actions()) {
                if (action->text() == title) {
                    bar.setActiveAction(action);
                }
            }
        };
    };

    const Effect sheet = Dialog("CNodeOptionsSheet");
    const Effect deleteAsked = Box("Delete");
    const Effect exportDialog = Either(Dialog("FileDialog"), Dialog("Export"));
    const Effect description = Dialog("ScanDataDescription");
    const Effect viewOrSheet = Either(FrameInFront(), Either(Dialog("CNodeOptionsSheet"), Box("")));
    // What each entry must do. The first row whose pattern matches "<menu>: <entry>" holds.
    m_rules = {
        // The menu bar.
        {std::regex("menu bar: File > New( Project)?"), NewProjectWindow()},
        {std::regex("menu bar: File > Open\\.\\.\\."), Dialog("QFileDialog")},
        // A project never saved asks where, as Save As does.
        {std::regex("menu bar: File > Save"), Either(FileWritten(), Dialog("QFileDialog"))},
        {std::regex("menu bar: File > Save As\\.\\.\\."), Either(Dialog("QFileDialog"), FileWritten())},
        {std::regex("menu bar: File > [0-9]+ .*"), Either(NewProjectWindow(), Box(""))},
        {std::regex("menu bar: View > Information Window"), InformationToggled()},
        {std::regex("menu bar: View > .* Toolbar"), ToolBarToggled()},
        {std::regex("menu bar: Scan > Connect"), ControllerIn(kReady)},
        {std::regex("menu bar: Scan > Disconnect"), ControllerIn(kIdle)},
        {std::regex("menu bar: Scan > (Scan|Scan Continuously|Run Selected Node)"), RunStarted()},
        {std::regex("menu bar: Scan > Stop Scan"), StopTaken()},
        {std::regex("menu bar: Scan > Settings"), sheet},
        {std::regex("menu bar: Scan > Preferences\\.\\.\\."), Dialog("[Scanner Type]")},
        {std::regex("menu bar: Node > Add a Spectral Scan Node"), NodeAdded(kTypeSpectralScanNode)},
        {std::regex("menu bar: Node > Add a Spatial Scan Node"), NodeAdded(kTypeSpatialScanNode)},
        {std::regex("menu bar: Node > Add a Spectral/Spatial Scan Node"),
         NodeAdded(kTypeSpectralSpatialScanNode)},
        {std::regex("menu bar: Node > Add a Handheld Probe Node"), NodeAdded(kTypeHandHeldProbeScanNode)},
        {std::regex("menu bar: Node > Add a Module Node"), NodeAdded(kTypeModuleNode)},
        {std::regex("menu bar: Node > Add a Spectral Comparison Node"),
         NodeAdded(kTypeSpectralComparisonNode)},
        {std::regex("menu bar: Node > Add a Spectral Overlay Node"), NodeAdded(kTypeSpectralOverlayNode)},
        {std::regex("menu bar: Node > Add a Spatial Comparison Node"), NodeAdded(kTypeSpatialComparisonNode)},
        {std::regex("menu bar: Node > Add a Spatial Blindspot Reduction Node"),
         NodeAdded(kTypeBlindSpotReductionNode)},
        {std::regex("menu bar: Node > Add a Report Node"), NodeAdded(kTypeWordReportNode)},
        {std::regex("menu bar: Node > Delete (Node|Scan Data)"), deleteAsked},
        {std::regex("menu bar: Window > Windows\\.\\.\\."), Dialog("CWindowsDialog")},
        {std::regex("menu bar: Window > [0-9]+ Information Messages"), WindowInFront("Information Messages")},
        {std::regex("menu bar: Window > [0-9]+ (.*)"), WindowInFront("Project")},
        {std::regex("menu bar: Help > About Orvilant\\.\\.\\."), Dialog("About")},
        {std::regex("menu bar: Help > End-User Agreement"), DesktopOpened("EULA 18feb11.rtf")},
        {std::regex("menu bar: Help > Find Scanner.*"), Dialog("CDlgSearchForZeltp")},
        {std::regex("menu bar: Help > Driver Parameters\\.\\.\\."), Dialog("DriverParameters")},
        // The tool bars: the main window's as the menu's entries, the project window's own.
        {std::regex("tool bar: New( Project)?"), NewProjectWindow()},
        {std::regex("tool bar: Open.*"), Dialog("QFileDialog")},
        {std::regex("tool bar: Save"), Either(FileWritten(), Dialog("QFileDialog"))},
        {std::regex("tool bar: (Scan|Scan Continuously|Run)"), RunStarted()},
        {std::regex("tool bar: Stop( Scan)?"), StopTaken()},
        {std::regex("tool bar: Settings"), sheet},
        {std::regex("tool bar: Connect"), ControllerIn(kReady)},
        {std::regex("tool bar: Disconnect"), ControllerIn(kIdle)},
        {std::regex("tool bar: Add a Spectral Scan Node"), NodeAdded(kTypeSpectralScanNode)},
        {std::regex("tool bar: Add a Spatial Scan Node"), NodeAdded(kTypeSpatialScanNode)},
        {std::regex("tool bar: Add a Spectral/Spatial Scan Node"), NodeAdded(kTypeSpectralSpatialScanNode)},
        {std::regex("tool bar: Add a Handheld Probe Node"), NodeAdded(kTypeHandHeldProbeScanNode)},
        {std::regex("tool bar: Add a Module Node"), NodeAdded(kTypeModuleNode)},
        {std::regex("tool bar: Add a Spectral Comparison Node"), NodeAdded(kTypeSpectralComparisonNode)},
        {std::regex("tool bar: Add a Spectral Overlay Node"), NodeAdded(kTypeSpectralOverlayNode)},
        {std::regex("tool bar: Add a Spatial Comparison Node"), NodeAdded(kTypeSpatialComparisonNode)},
        {std::regex("tool bar: Add a Report Node"), NodeAdded(kTypeWordReportNode)},
        {std::regex("key: Shift\\+F5"), StopTaken()},
        // The project tree's popups.
        // A spatial run with the placeholder analyser of running without one says why it cannot run.
        {std::regex("tree popup.*: Run (Once|Continuously)"), Either(RunStarted(), Box("Error#"))},
        {std::regex("tree popup of report.*: (Open View|Node Views)"), Dialog("CNodeOptionsSheet")},
        {std::regex("tree popup.*: (Open View|Node Views)"), viewOrSheet},
        {std::regex("tree popup.*: Add Node > Spectral"), NodeAdded(kTypeSpectralScanNode)},
        {std::regex("tree popup.*: Add Node > Spatial"), NodeAdded(kTypeSpatialScanNode)},
        {std::regex("tree popup.*: Add Node > Spectral/Spatial"), NodeAdded(kTypeSpectralSpatialScanNode)},
        {std::regex("tree popup.*: Add Node > Hand-Held Probe"), NodeAdded(kTypeHandHeldProbeScanNode)},
        {std::regex("tree popup.*: Add Node > Module"), NodeAdded(kTypeModuleNode)},
        {std::regex("tree popup.*: Add Node > Spectral Comparison"), NodeAdded(kTypeSpectralComparisonNode)},
        {std::regex("tree popup.*: Add Node > Spatial Comparison"), NodeAdded(kTypeSpatialComparisonNode)},
        {std::regex("tree popup.*: Add Node > Spectral Overlay"), NodeAdded(kTypeSpectralOverlayNode)},
        {std::regex("tree popup.*: Add Node > Report Generator"), NodeAdded(kTypeWordReportNode)},
        {std::regex("tree popup.*: Delete Node"), deleteAsked},
        {std::regex("tree popup.*: (Settings|Properties)"), sheet},
        // The list filled raises the node's view frame, which may take the keyboard.
        {std::regex("tree popup.*: Node Scan Data"), Either(ListShown(), FrameInFront())},
        // The scan-data list's menu.
        {std::regex("scan-data list: Copy"), ScanCopied()},
        {std::regex("scan-data list: Delete"), deleteAsked},
        {std::regex("scan-data list: Export.*"), exportDialog},
        {std::regex("scan-data list: Open Scan Data Description"), description},
        {std::regex("scan-data list: Re-Order Scan Data"), Dialog("")},
        {std::regex("scan-data list: Stitch"), Dialog("Stitch")},
        // The views' menus.
        {std::regex(".* view: Run (Once|Continuously)"), Either(RunStarted(), Box("Error#"))},
        {std::regex(".* view: (Clear Selected .*|Paste)"), PixelsChanged()},
        {std::regex(".* view: Settings"), sheet},
        {std::regex(".* view: (Delta Marker Select|Single Frequency Marker Select|Multi-Frequency Markers "
                    "Select|Single Cell Select|Multi-Cells Select|Single Cell Excluding|Multi-Cells "
                    "Excluding)"),
         CheckMark()},
        {std::regex(".* view: Copy Image"), Clipboard()},
        {std::regex(".* view: Copy Scan Data"), Either(ScanCopied(), Clipboard())},
        {std::regex(".* view: Export.*"), exportDialog},
        {std::regex(".* view: Open Scan Data Description"), description},
        {std::regex(".* view: Edit Overlay"), Dialog("Overlay")},
        // Asked first (answered Cancel by the walk).
        {std::regex(".* view: Add User Composite Node"),
         Either(NodeAdded(kTypeSpectralSpatialUserCompositeNode), Box("User Composite"))},
    };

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
        Tree().GetRecords().ForEach([&, kind = kind](CTreeItem& record) {
            if (record.m_kind == kind) {
                nodes[kind] = &record;
            }
        });
        ASSERT_EQ(nodes.count(kind), 1U) << caption.toStdString();
    }

    // The Spectral node scanned through the Scan menu, and a Spectral/Spatial node for the map.
    CTreeItem* spectral = nodes[kTypeSpectralScanNode];
    CTreeItem* split = nodes[kTypeSpectralSpatialScanNode];
    for (CTreeItem* node : {spectral, split}) {
        PutBack(node);
        ASSERT_TRUE(UseMenu(openMenu("&Scan"), {"Scan"}, nullptr));
        ASSERT_TRUE(
            testing::ProcessEventsUntil([&] { return node->m_mediator->GetScanDataCount() == 1; }, 120s));
        WaitUntilIdle();
    }

    // Disconnect, then Connect: the controller back at Ready, and F5 runs the node again.
    const auto scanMenuEntry = [&](const QString& caption, const std::function<void()>& prepare) {
        PutBack(spectral);
        prepare();
        const std::string where = "menu bar: Scan > " + Plain(caption);
        Seen before;
        if (!UseMenu(openMenu("&Scan"), {caption}, nullptr, [&] { before = Look(); })) {
            m_unreached.push_back(where);
            return;
        }
        Judge(where, *FindEffect(where), before, nullptr);
    };
    const auto noPreparation = [] {};
    const auto disconnected = [&] {
        Project().OnCommand(ProjectCommand::kDisconnect);
        testing::ProcessEventsUntil([&] { return State() == kIdle; });
    };
    const auto scanning = [&] {
        m_frame->GetCommandTable().Execute(CMainFrame::kScanContinuouslyCommand);
        EXPECT_TRUE(testing::ProcessEventsUntil([&] { return State() == kScanning; })) << "scanning";
    };
    scanMenuEntry("&Disconnect", noPreparation);
    {
        // Connect straight after the Disconnect entry, as a user does.
        const std::string where = "menu bar: Scan > Connect";
        testing::ProcessEventsUntil([&] { return State() == kIdle; });
        Seen before;
        if (UseMenu(openMenu("&Scan"), {"&Connect"}, nullptr, [&] { before = Look(); })) {
            Judge(where, ControllerIn(kReady), before, nullptr);
        } else {
            m_unreached.push_back(where);
        }
        const size_t scans = spectral->m_mediator->GetScanDataCount();
        PutBack(spectral);
        PressKey(Qt::Key_F5);
        EXPECT_TRUE(testing::ProcessEventsUntil(
            [&] { return spectral->m_mediator->GetScanDataCount() == scans + 1; }, 120s))
            << "F5 after Disconnect and Connect";
    }
    scanMenuEntry("Stop Scan", scanning);
    scanMenuEntry("&Run Selected Node", noPreparation);
    {
        // Stop Scan with its key.
        PutBack(spectral);
        scanning();
        Seen before = Look();
        PressKey(Qt::Key_F5, Qt::ShiftModifier);
        Judge("key: Shift+F5", *FindEffect("key: Shift+F5"), before, nullptr);
    }

    // Every menu of the menu bar with the scanned Spectral node and its scan selected; the entries of
    // the Scan menu walked above are not chosen twice.
    const std::set<std::string> walkedOrLeftOut = {
        // Ends the program (its own tests close the program).
        "menu bar: File > Exit",      "menu bar: Scan > Connect",           "menu bar: Scan > Disconnect",
        "menu bar: Scan > Stop Scan", "menu bar: Scan > Run Selected Node",
    };
    const auto putBackWithScan = [&] {
        PutBack(spectral);
        Tree().ShowSelectedNodeScanData();
        testing::FlushEvents();
        if (List().GetRowCount() > 0) {
            List().selectionModel()->setCurrentIndex(
                List().model()->index(0, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        }
        Tree().setFocus();
        m_driver.GetEnvironment().GetPrompt().Script(PromptAnswer::Cancel);
    };
    for (QAction* menu : bar.actions()) {
        const QString title = menu->text();
        putBackWithScan();
        std::vector<MenuPath> entries;
        UseMenu(openMenu(title), {}, &entries);
        for (const MenuPath& path : entries) {
            const std::string where = "menu bar: " + Plain(title) + " > " + Describe(path);
            if (walkedOrLeftOut.count(where) != 0) {
                continue;
            }
            // The window list's entry of a project may name the window in front: another is put in
            // front first.
            const bool projectEntry =
                title == "&Window" && Plain(path.back()).find("Project") != std::string::npos;
            ChooseEntry(where, openMenu(title), path, nullptr, [&] {
                putBackWithScan();
                if (!projectEntry) {
                    return;
                }
                // Another window in front first (another project's, where there is one), with the
                // keyboard: the area brings back the window that holds it.
                QMdiSubWindow* other = nullptr;
                for (QMdiSubWindow* window : m_frame->GetMdiArea()->subWindowList()) {
                    const bool named =
                        Plain(path.back()).find(window->windowTitle().toStdString()) != std::string::npos;
                    if (window->isVisible() && !named &&
                        (other == nullptr || dynamic_cast<CChildFrame*>(window->widget()) != nullptr)) {
                        other = window;
                    }
                }
                if (other != nullptr) {
                    m_frame->GetMdiArea()->setActiveSubWindow(other);
                    (other->widget() != nullptr ? other->widget() : other)->setFocus(Qt::OtherFocusReason);
                    testing::FlushEvents();
                }
            });
        }
    }

    // Every enabled button of the main window's and the project window's tool bars, clicked.
    for (CMainToolBar* toolBar : m_frame->findChildren<CMainToolBar*>()) {
        // The main window's bars and the walked project's own (another project window opened by
        // File > New stands behind it).
        if (toolBar->parentWidget() != m_frame && toolBar->parentWidget() != &Project()) {
            continue;
        }
        const QList<QAction*> buttons = toolBar->actions();
        for (QAction* button : buttons) {
            const std::string where = "tool bar: " + Plain(button->text());
            const bool stop = button->text().startsWith(QStringLiteral("Stop"));
            const bool connect = button->text() == QStringLiteral("Connect");
            PutBack(spectral);
            if (stop) {
                scanning();
            } else if (connect) {
                disconnected();
            }
            toolBar->UpdateCommandUI();
            auto* widget = qobject_cast<QToolButton*>(toolBar->widgetForAction(button));
            if (widget == nullptr || !widget->isVisible()) {
                continue;
            }
            if (!button->isEnabled()) {
                // Every button is offered in the state it is for.
                EXPECT_FALSE(stop || connect) << where << " greyed in its own state";
                continue;
            }
            const Effect* effect = FindEffect(where);
            if (effect == nullptr) {
                m_unnamed.push_back(where);
                continue;
            }
            const Seen before = Look();
            QTest::mouseClick(widget, Qt::LeftButton);
            Judge(where, *effect, before, nullptr);
        }
    }

    // The project tree's popup for each node kind, opened with the right click on its item.
    const std::map<uint16_t, std::string> kindNames = {
        {kTypeProjectNode, "project"},
        {kTypeSpectralScanNode, "spectral"},
        {kTypeSpatialScanNode, "spatial"},
        {kTypeSpectralSpatialScanNode, "spectral/spatial"},
        {kTypeHandHeldProbeScanNode, "hand-held"},
        {kTypeModuleNode, "module"},
        {kTypeSpectralComparisonNode, "spectral comparison"},
        {kTypeSpectralOverlayNode, "spectral overlay"},
        {kTypeSpatialComparisonNode, "spatial comparison"},
        {kTypeBlindSpotReductionNode, "blind spot"},
        {kTypeWordReportNode, "report"},
    };
    for (const auto& [kind, node] : nodes) {
        const auto open = [this, node = node] {
            const QPoint at = Tree().visualItemRect(node->m_item).center();
            QContextMenuEvent click(QContextMenuEvent::Mouse, at, Tree().viewport()->mapToGlobal(at));
            QApplication::sendEvent(Tree().viewport(), &click);
        };
        WalkContextMenu("tree popup of " + kindNames.at(kind), open, node, nullptr);
    }

    // The scan-data list's menu on the Spectral node's scan.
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

    // The menus of every kind of view, each opened with the right button on the view's middle.
    const auto openView = [](QWidget* view) {
        return [view] {
            const QPoint at = view->rect().center();
            QWidget* target = view->childAt(at) != nullptr ? view->childAt(at) : view;
            QTest::mouseClick(target, Qt::RightButton, {}, target->mapFrom(view, at));
        };
    };
    const auto viewOf = [](CTreeItem* node, bool spatial) -> QWidget* {
        node->m_mediator->ViewNode();
        QWidget* view = nullptr;
        testing::ProcessEventsUntil([&] {
            view = spatial ? dynamic_cast<QWidget*>(node->m_mediator->GetSpatialView())
                           : dynamic_cast<QWidget*>(node->m_mediator->GetSpectralView());
            return view != nullptr && view->isVisible();
        });
        return view;
    };
    const std::vector<std::tuple<std::string, uint16_t, bool>> views = {
        {"spectral view", kTypeSpectralScanNode, false},
        {"spatial view", kTypeSpatialScanNode, true},
        {"spectral/spatial heat map view", kTypeSpectralSpatialScanNode, true},
        {"spectral/spatial spectrum view", kTypeSpectralSpatialScanNode, false},
        {"spectral comparison view", kTypeSpectralComparisonNode, false},
        {"spatial comparison view", kTypeSpatialComparisonNode, true},
        {"spectral overlay view", kTypeSpectralOverlayNode, false},
    };
    // The views stay open under their own menus.
    m_closeFrames = false;
    for (const auto& [name, kind, spatial] : views) {
        CTreeItem* node = nodes[kind];
        PutBack(node);
        QWidget* view = viewOf(node, spatial);
        if (view == nullptr) {
            ADD_FAILURE() << name << ": no view";
            continue;
        }
        WalkContextMenu(name, openView(view), node, view);
    }

    std::cout << "entries chosen: " << m_chosen << "\n";
    EXPECT_GT(m_chosen, 100);
    EXPECT_TRUE(m_missed.empty()) << "entries whose effect did not come:\n"
                                  << ::testing::PrintToString(m_missed);
    EXPECT_TRUE(m_unnamed.empty()) << "entries offered with no effect named:\n"
                                   << ::testing::PrintToString(m_unnamed);
    EXPECT_TRUE(m_unreached.empty()) << "entries offered but not chosen:\n"
                                     << ::testing::PrintToString(m_unreached);
    PutBack(root);
    std::cout << "screenshot: " << testing::SaveScreen(ORV_SCREENSHOT_DIR, "program-menu-walk.png") << "\n";
    EXPECT_EQ(program.App().ExitInstance(), 0);
}

} // namespace
} // namespace orv
