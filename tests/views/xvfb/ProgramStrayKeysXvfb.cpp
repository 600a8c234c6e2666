// The real program on an X server of its own (Xvfb), its keys typed on the server's keyboard (XTest),
// which delivers them to whichever window has the input focus: F5 and Ctrl+F5 typed in the report
// sheet's name field or in a map's overlay editor start nothing, while the same F5 typed in the
// project window's tree scans; Shift+F5 typed there during a run stops it, and the log says it was
// stopped.

#include "app/CHalvionApp.h"
#include "app/CMainFrame.h"
#include "app/controls/CMainStatusBar.h"
#include "app/panes/CViewTreeMenu.h"
#include "app/panes/CViewTreeWidget.h"
#include "app/panes/TTreeNodeList.h"
#include "app/projectwindows/CChildFrame.h"
#include "app/projectwindows/CFormViewFactory.h"
#include "core/TypeIds.h"
#include "dialogs/CNodeOptionsSheet.h"
#include "dialogs/CPageNodeDescription.h"
#include "dialogs/CPageReportGenerator.h"
#include "dialogs/CSettingsSheetMaker.h"
#include "overlay/COverlayViewFrame.h"
#include "platform/log/InformationLog.h"
#include "project/nodes/QNodeMediator.h"
#include "project/nodes/QScanEngineLink.h"
#include "project/workspace/TfrmMainApp.h"
#include "protocol/QUIBBStateController.h"
#include "tests/app/support/AcceptanceDriver.h"
#include "tests/app/support/ProgramOnXServer.h"
#include "tests/app/support/ProgramScreens.h"
#include "tests/app/support/QtTestApplication.h"
#include "tests/app/support/XTestDisplay.h"
#include "tests/app/support/XTestKeys.h"
#include "tests/platform/support/HangGuard.h"
#include "tests/views/support/ProgramMapWindow.h"
#include "views/spatial/CSpatialView.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace orv {
namespace {

using namespace std::chrono_literals;
using Run = QUIBBStateController;

// The F5 presses the program's widgets were offered, with the top-level window each went to: every
// press is first offered to the focus widget as a shortcut override, in the window it was typed in;
// a press that a shortcut took never reaches a widget as a key press.
class F5Deliveries : public QObject {
public:
    F5Deliveries() { qApp->installEventFilter(this); }
    ~F5Deliveries() override { qApp->removeEventFilter(this); }
    F5Deliveries(const F5Deliveries&) = delete;
    F5Deliveries& operator=(const F5Deliveries&) = delete;

    // Typed in the window (offered there).
    bool Offered(QWidget* window, Qt::KeyboardModifiers modifiers) const {
        return Seen(QEvent::ShortcutOverride, window, modifiers);
    }
    // Reached the window as a key press: no shortcut took it.
    bool Reached(QWidget* window, Qt::KeyboardModifiers modifiers) const {
        return Seen(QEvent::KeyPress, window, modifiers);
    }
    void Clear() { m_seen.clear(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* widget = qobject_cast<QWidget*>(watched);
        if ((event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) &&
            widget != nullptr) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_F5) {
                m_seen.push_back({event->type(), widget->window(), key->modifiers() & ~Qt::KeypadModifier});
            }
        }
        return false;
    }

private:
    struct Delivery {
        QEvent::Type type;
        QWidget* window;
        Qt::KeyboardModifiers modifiers;
    };
    bool Seen(QEvent::Type type, QWidget* window, Qt::KeyboardModifiers modifiers) const {
        return std::any_of(m_seen.begin(), m_seen.end(), [&](const Delivery& seen) {
            return seen.type == type && seen.window == window && seen.modifiers == modifiers;
        });
    }

    std::vector<Delivery> m_seen;
};

class ProgramStrayKeysXvfb : public testing::ProgramOnXServerTest {
protected:
    void SetUp() override {
        ProgramOnXServerTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        if (!m_keys.IsAvailable()) {
            GTEST_SKIP() << "the XTest extension (libXtst) is needed";
        }
        m_setInputFocus = m_x.X11<SetInputFocus>("XSetInputFocus");
        m_x.Open(m_setInputFocus != nullptr);
        if (!m_x.IsOpen()) {
            m_setInputFocus = nullptr;
        }
    }
    void TearDown() override {
        CFormViewFactory::SetSettingsMaker({});
        ProgramOnXServerTest::TearDown();
    }

    // The window comes in front with the keyboard in `field` (or, without one, wherever the window
    // puts it).
    bool GiveKeyboard(QWidget& window, QWidget* field) {
        window.raise();
        window.activateWindow();
        // With no window manager the server keeps the focus where a later focus change put it (the
        // report sheet's own, stamped after the program's last event): it is moved as of now, as a
        // click gives it under a window manager.
        if (m_setInputFocus != nullptr) {
            m_setInputFocus(m_x.Get(), window.winId(), kRevertToParent, kCurrentTime);
            m_x.Sync();
        }
        if (field != nullptr) {
            field->setFocus();
        }
        const bool given = testing::ProcessEventsUntil([&] {
            QWidget* focus = QApplication::focusWidget();
            // A window without a focus widget takes the keys itself.
            return QApplication::activeWindow() == &window &&
                   (field != nullptr ? focus == field : focus == nullptr || focus->window() == &window);
        });
        if (!given) {
            QWidget* active = QApplication::activeWindow();
            QWidget* focus = QApplication::focusWidget();
            ADD_FAILURE() << "the keyboard is not in " << window.windowTitle().toStdString() << ": active "
                          << (active != nullptr ? active->windowTitle().toStdString() : "none") << ", focus "
                          << (focus != nullptr ? focus->metaObject()->className() : "none");
        }
        return given;
    }

    using SetInputFocus = int (*)(void*, unsigned long, int, unsigned long);
    static constexpr int kRevertToParent = 2;
    static constexpr unsigned long kCurrentTime = 0;

    testing::XTestKeys m_keys;
    testing::XTestDisplay m_x;
    SetInputFocus m_setInputFocus = nullptr;
};

TEST_F(ProgramStrayKeysXvfb, RunKeysTypedBesideTheFrameStartNothingAndStopActsThere) {
    testing::ProgramRun program(m_driver.Options());
    ASSERT_TRUE(program.IsUp());
    CMainFrame& frame = program.Frame();
    CViewTreeWidget& tree = program.Tree();
    QScanEngineLink* engine = frame.GetScanEngineLink();
    ASSERT_NE(engine, nullptr);
    InformationLog& log = InformationLog::Instance();

    // A scanned Spectral node for the continuous runs, a scanned Spectral/Spatial node with its map
    // and the map's overlay editor.
    QNodeMediator* spectral = program.AddNodeAndScan(TreeCommand::kAddSpectral, kTypeSpectralScanNode);
    ASSERT_NE(spectral, nullptr);
    QNodeMediator* node =
        program.AddNodeAndScan(TreeCommand::kAddSpectralSpatial, kTypeSpectralSpatialScanNode);
    ASSERT_NE(node, nullptr);
    CSpatialView* map = testing::WaitForShownSpectralSpatialMap(*node);
    ASSERT_NE(map, nullptr);
    CTreeItem* scanned = tree.GetRecords().FindByMediator(node);
    ASSERT_NE(scanned, nullptr);
    map->OpenOverlayEditor();
    COverlayViewFrame* editor = map->GetOverlayFrame();
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(testing::ProcessEventsUntil([&] { return editor->isVisible(); }, orv::test::kHangGuard));
    editor->move(60, 60);

    // A report node with its sheet open, on its Description page (the sheets are the program's own
    // from here on: the nodes above were added without their modal sheets).
    CSettingsSheetMaker::Install();
    const auto [report, page] = program.OpenNewReportSheet();
    ASSERT_NE(report, nullptr);
    ASSERT_NE(page, nullptr);
    CNodeOptionsSheet& sheet = *page->GetSheet();
    ASSERT_TRUE(testing::ProcessEventsUntil([&] { return sheet.isVisible(); }, orv::test::kHangGuard));
    for (int index = 0; index < sheet.GetPageCount(); ++index) {
        if (sheet.GetPage(index)->objectName() == QLatin1String(CPageNodeDescription::kCaption)) {
            ASSERT_TRUE(sheet.SetActivePage(index));
        }
    }
    auto* name = sheet.findChild<QLineEdit*>(QString::number(CPageNodeDescription::kNameEdit));
    ASSERT_NE(name, nullptr);
    ASSERT_TRUE(testing::ProcessEventsUntil([&] { return name->isVisible(); }, orv::test::kHangGuard));

    // The scanned node is the selected one: a key that reached the frame would scan it.
    tree.SelectTreeNode(scanned);
    struct Place {
        const char* name;
        QWidget* window;
        QWidget* field;
    };
    const Place places[] = {
        {"the report sheet's name field", &sheet, name},
        {"the overlay editor", editor, nullptr},
    };
    F5Deliveries deliveries;
    const auto runStarted = [&] { return engine->GetWorkflowState() != Run::kReady; };

    // F5 typed where the project window has the keyboard scans the node, once: the keys reach the
    // program and the node can be scanned.
    {
        // Once the node's first scan has ended its steps: Scan is not offered before.
        ASSERT_TRUE(testing::ProcessEventsUntil([&] { return !runStarted(); }));
        ASSERT_TRUE(GiveKeyboard(frame, &tree));
        const size_t scans = node->GetScanDataCount();
        ASSERT_TRUE(m_keys.Press(XK_F5));
        const std::vector<std::string> panes = testing::AcceptanceDriver::WatchPaneOne(frame, [&] {
            return frame.GetMainStatusBar()->GetPaneText(1) == "Scan ...... Completed" &&
                   node->GetScanDataCount() == scans + 1 && !runStarted();
        });
        EXPECT_EQ(node->GetScanDataCount(), scans + 1) << ::testing::PrintToString(panes);
    }

    // F5 and Ctrl+F5 typed beside the frame: both reach the window they were typed in, and nothing
    // runs, neither then nor once they were handled.
    for (const Place& place : places) {
        SCOPED_TRACE(place.name);
        ASSERT_TRUE(GiveKeyboard(*place.window, place.field));
        deliveries.Clear();
        const size_t scans = node->GetScanDataCount();
        const uint64_t mark = log.GetLineCount();
        std::vector<int32_t> states;
        QTimer sample;
        QObject::connect(&sample, &QTimer::timeout, [&] { states.push_back(engine->GetWorkflowState()); });
        sample.start(5);
        ASSERT_TRUE(m_keys.Press(XK_F5));
        ASSERT_TRUE(m_keys.Chord({XK_Control_L, XK_F5}));
        const std::vector<std::string> panes = testing::AcceptanceDriver::WatchPaneOne(frame, [&] {
            return deliveries.Reached(place.window, Qt::NoModifier) &&
                   deliveries.Reached(place.window, Qt::ControlModifier);
        });
        EXPECT_TRUE(deliveries.Reached(place.window, Qt::NoModifier)) << "F5 reached " << place.name;
        EXPECT_TRUE(deliveries.Reached(place.window, Qt::ControlModifier))
            << "Ctrl+F5 reached " << place.name;
        // What a run would have started by now, had one been asked: its status, its log line
        // (a bound for what must not happen: load can only make it pass).
        EXPECT_FALSE(testing::ProcessEventsUntil(runStarted, 1s));
        sample.stop();
        states.push_back(engine->GetWorkflowState());
        EXPECT_TRUE(std::all_of(states.begin(), states.end(), [](int32_t state) {
            return state == Run::kReady;
        })) << ::testing::PrintToString(states);
        EXPECT_EQ(std::count_if(panes.begin(), panes.end(),
                                [](const std::string& text) {
                                    return text.find("Setting the SA") != std::string::npos ||
                                           text.find("Scanning") != std::string::npos;
                                }),
                  0)
            << ::testing::PrintToString(panes);
        EXPECT_EQ(log.FindLastLineSince(mark, "Trying to run"), std::nullopt);
        EXPECT_EQ(node->GetScanDataCount(), scans);
        EXPECT_TRUE(frame.GetCommandTable().IsEnabled(CMainFrame::kScanCommand)) << "the keys were live";
    }

    // A continuous run of the Spectral node started from the tree, then Shift+F5 typed beside the
    // frame: the run ends, its log line says it was stopped, and nothing is measured after.
    for (const Place& place : places) {
        SCOPED_TRACE(place.name);
        tree.SelectTreeNode(tree.GetRecords().FindByMediator(spectral));
        ASSERT_TRUE(GiveKeyboard(frame, &tree));
        ASSERT_TRUE(m_keys.Chord({XK_Control_L, XK_F5}));
        ASSERT_TRUE(testing::ProcessEventsUntil(
            [&] { return engine->GetWorkflowState() == Run::kScanning && spectral->IsContinuousRun(); }));
        ASSERT_TRUE(GiveKeyboard(*place.window, place.field));
        ASSERT_EQ(engine->GetWorkflowState(), Run::kScanning) << "still running as the key is typed";
        const uint64_t mark = log.GetLineCount();
        deliveries.Clear();
        ASSERT_TRUE(m_keys.Chord({XK_Shift_L, XK_F5}));
        ASSERT_TRUE(testing::ProcessEventsUntil([&] {
            return engine->GetWorkflowState() == Run::kReady && !spectral->IsScanning() &&
                   !spectral->IsScanInProgress();
        }));
        EXPECT_TRUE(deliveries.Offered(place.window, Qt::ShiftModifier)) << "typed in " << place.name;
        EXPECT_FALSE(deliveries.Reached(place.window, Qt::ShiftModifier)) << "Stop took it";
        EXPECT_EQ(frame.GetMainStatusBar()->GetPaneText(1), "Scan ...... Terminated");
        EXPECT_EQ(log.FindLastLineSince(mark, "Get the terminator packet"),
                  std::optional<std::string>("Get the terminator packet(0). The scan was stopped."));
        const size_t scans = spectral->GetScanDataCount();
        // No scan after the stop (a bound for what must not happen: load can only make it pass).
        EXPECT_FALSE(testing::ProcessEventsUntil([&] { return spectral->GetScanDataCount() != scans; }, 1s));
        std::cout << "screenshot: "
                  << testing::SaveScreen(ORV_SCREENSHOT_DIR,
                                         std::string("program-stray-keys-stopped-") +
                                             (place.field != nullptr ? "sheet" : "editor") + ".png")
                  << "\n";
    }

    sheet.close();
    editor->close();
    EXPECT_EQ(program.Close(), 0);
}

} // namespace
} // namespace orv
