// Every box is owned by the window the user is in when it comes (the one whose command asked), shows
// above it active, and leaves that window in front when it closes; asked on the window thread or
// from a worker alike. A box that
// came while a settings sheet stayed on top of the program, owned by the main window, opened under
// the sheet; one that came from the overlay editor, owned by the main window, left the editor behind
// the main window when it closed.

#include "app/CDialogFocusReturn.h"
#include "app/MessageBoxPrompt.h"
#include "app/stacking/BoxOwner.h"
#include "app/stacking/WindowBesideOpener.h"
#include "dialogs/CNodeOptionsSheet.h"
#include "dialogs/CStopScanWindow.h"
#include "overlay/COverlayViewFrame.h"
#include "platform/ui/Prompt.h"
#include "tests/app/support/QtTestApplication.h"
#include "tests/platform/support/HangGuard.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

namespace orv {
namespace {

using namespace std::chrono_literals;

QMessageBox* ShownBox() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(widget); box != nullptr && box->isVisible()) {
            return box;
        }
    }
    return nullptr;
}

// What a box showed as: its owner and whether it was the active window.
struct SeenBox {
    QWidget* owner = nullptr;
    bool active = false;
    bool staysOnTop = false;
};

// Answers each box that comes, from the event loop that runs then (the box's own, once it shows):
// notes it once it is active and presses its default button. A box that never becomes active is
// noted as such and answered after a second.
class BoxAnswerer {
public:
    BoxAnswerer() {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Look(); });
        m_timer.start();
    }
    const std::vector<SeenBox>& Seen() const { return m_seen; }

private:
    void Look() {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || !box->isVisible()) {
            return;
        }
        if (box != m_waiting) {
            m_waiting = box;
            m_since.restart();
        }
        // Until it is active, which it must be: at the hang guard it counts as not.
        if (!box->isActiveWindow() && std::chrono::milliseconds(m_since.elapsed()) < orv::test::kHangGuard) {
            return;
        }
        m_seen.push_back({box->parentWidget(), box->isActiveWindow(),
                          box->windowFlags().testFlag(Qt::WindowStaysOnTopHint)});
        m_waiting = nullptr;
        box->defaultButton() != nullptr ? box->defaultButton()->click() : box->accept();
    }

    QTimer m_timer;
    QPointer<QMessageBox> m_waiting;
    QElapsedTimer m_since;
    std::vector<SeenBox> m_seen;
};

void Activate(QWidget& window) {
    window.show();
    window.raise();
    window.activateWindow();
    ASSERT_TRUE(testing::ProcessEventsUntil([&] { return window.isActiveWindow(); }, orv::test::kHangGuard));
}

class WindowStackingTest : public testing::QtWidgetTest {
protected:
    WindowStackingTest() {
        m_previous = InstallPrompt(std::make_shared<MessageBoxPrompt>());
        MessageBoxPrompt::SetOwnerWindow(&m_main);
        m_main.resize(800, 600);
        Activate(m_main);
    }
    ~WindowStackingTest() override {
        MessageBoxPrompt::SetOwnerWindow(nullptr);
        InstallPrompt(m_previous);
    }

    CDialogFocusReturn m_focusReturn;
    QMainWindow m_main;
    std::shared_ptr<Prompt> m_previous;
};

// A window of each kind the program opens, shown and active: the box comes over it, from the window
// thread and from a worker, and the window is active again once the box is answered.
TEST_F(WindowStackingTest, EveryBoxIsOwnedByTheWindowTheUserIsInAndLeavesItInFront) {
    struct Kind {
        const char* name;
        std::function<QWidget*(QWidget& main)> open;
        // A window kept on top of the program gives its boxes the same.
        bool onTop;
    };
    const Kind kinds[] = {
        {"the main window", [](QWidget& main) { return &main; }, false},
        {"a modal settings sheet",
         [](QWidget& main) {
             auto* sheet = new CNodeOptionsSheet("Spectral", &main, 0);
             sheet->setAttribute(Qt::WA_DeleteOnClose);
             sheet->setModal(true);
             return sheet;
         },
         false},
        // The report generator's sheet: on its own, above the program.
        {"a modeless sheet on top",
         [](QWidget& /*main*/) {
             auto* sheet = new CNodeOptionsSheet("Report Generator", nullptr, 0);
             sheet->setAttribute(Qt::WA_DeleteOnClose);
             sheet->setParent(nullptr, Qt::Dialog | Qt::WindowStaysOnTopHint);
             return sheet;
         },
         true},
        {"the overlay editor",
         [](QWidget& main) {
             auto* editor = new COverlayViewFrame(nullptr, "Overlay View", 0);
             WindowBesideOpener::Place(*editor, main);
             return editor;
         },
         false},
        {"a dialog",
         [](QWidget& main) {
             auto* dialog = new QDialog(&main);
             dialog->setAttribute(Qt::WA_DeleteOnClose);
             dialog->setModal(true);
             return dialog;
         },
         false},
    };
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        QPointer<QWidget> window = kind.open(m_main);
        Activate(*window);
        for (const bool fromWorker : {false, true}) {
            SCOPED_TRACE(fromWorker ? "asked from a worker" : "asked on the window thread");
            BoxAnswerer answerer;
            const auto ask = [] {
                return ShowPrompt("Text", "Orvilant", PromptButtons::Ok, PromptIcon::Warning);
            };
            if (fromWorker) {
                std::future<PromptAnswer> answer = std::async(std::launch::async, ask);
                ASSERT_TRUE(testing::ProcessEventsUntil(
                    [&] { return answer.wait_for(0s) == std::future_status::ready; }, orv::test::kHangGuard));
                EXPECT_EQ(answer.get(), PromptAnswer::Ok);
            } else {
                EXPECT_EQ(ask(), PromptAnswer::Ok);
            }
            ASSERT_EQ(answerer.Seen().size(), 1U);
            const SeenBox seen = answerer.Seen()[0];
            EXPECT_EQ(seen.owner, window.data());
            EXPECT_TRUE(seen.active) << "the box takes the keyboard";
            EXPECT_EQ(seen.staysOnTop, kind.onTop);
            EXPECT_TRUE(
                testing::ProcessEventsUntil([&] { return window->isActiveWindow(); }, orv::test::kHangGuard))
                << "the window is in front again";
        }
        if (window != &m_main) {
            window->close();
            delete window.data();
        }
        testing::FlushEvents();
    }
}

// The box belongs to the window whose command asked (the user's last click or key there), not to a
// window a program step brought forward meanwhile: the report sheet's Generate Report pressed, the
// report's view brought the main window forward, and the box still comes over the sheet. A later
// click in the main window makes the main window the one that asks.
TEST_F(WindowStackingTest, TheBoxBelongsToTheWindowWhoseCommandAsked) {
    auto* sheet = new CNodeOptionsSheet("Report Generator", nullptr, 0);
    sheet->setParent(nullptr, Qt::Dialog | Qt::WindowStaysOnTopHint);
    auto* generate = new QPushButton("Generate Report", sheet);
    auto* mainButton = new QPushButton("Scan", &m_main);
    m_main.setCentralWidget(mainButton);
    Activate(*sheet);
    struct Case {
        const char* name;
        QWidget* clicked;
        QWidget* owner;
    };
    const Case cases[] = {
        {"pressed in the sheet", generate, sheet},
        {"pressed in the main window", mainButton, &m_main},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::FlushEvents();
        Activate(*sheet);
        QTest::mouseClick(c.clicked, Qt::LeftButton);
        // A program step brings the main window forward before the box comes.
        Activate(m_main);
        BoxAnswerer answerer;
        ShowPrompt("Report Not Opened", "Orvilant", PromptButtons::Ok, PromptIcon::Warning);
        ASSERT_EQ(answerer.Seen().size(), 1U);
        EXPECT_EQ(answerer.Seen()[0].owner, c.owner);
    }
    delete sheet;
}

// A box, a modal sheet or a modal dialog shown while a window of the program stays on top is made
// transient for that window (the window manager keeps it above), whatever its owner; shown again
// once that window has gone, it is transient for its owner again. Windows opened beside another are
// dialogs transient for the opener's window, which a window manager is told, and close with it.
TEST_F(WindowStackingTest, ModalWindowsStackAboveAWindowOnTopAndWindowsBesideGoWithTheirOpener) {
    auto* onTop = new QDialog(nullptr, Qt::Dialog | Qt::WindowStaysOnTopHint);
    onTop->setAttribute(Qt::WA_DeleteOnClose);
    Activate(*onTop);
    QDialog modal(&m_main);
    modal.setModal(true);
    modal.show();
    ASSERT_NE(modal.windowHandle(), nullptr);
    EXPECT_EQ(modal.windowHandle()->transientParent(), onTop->windowHandle());
    QWindow* seenOwner = nullptr;
    QTimer::singleShot(0, [&] {
        ASSERT_TRUE(testing::ProcessEventsUntil([] { return ShownBox() != nullptr; }, orv::test::kHangGuard));
        QMessageBox* box = ShownBox();
        EXPECT_EQ(box->parentWidget(), &modal) << "owned by the modal window on top";
        seenOwner = box->windowHandle()->transientParent();
        box->accept();
    });
    ShowPrompt("Text", "Orvilant", PromptButtons::Ok, PromptIcon::None);
    EXPECT_EQ(seenOwner, modal.windowHandle()) << "above its owner, which is above the window on top";
    modal.hide();
    delete onTop;
    modal.show();
    EXPECT_EQ(modal.windowHandle()->transientParent(), m_main.windowHandle());
    modal.hide();

    // Beside a modal sheet: an ordinary window made a dialog (with its own title bar buttons) of the
    // sheet's window, closed when the sheet closes.
    QDialog opener(&m_main);
    auto* page = new QWidget(&opener);
    testing::FlushEvents();
    Activate(opener);
    QPointer<COverlayViewFrame> editor = new COverlayViewFrame(nullptr, "Overlay View", 0);
    WindowBesideOpener::Place(*editor, *page);
    EXPECT_EQ(editor->windowType(), Qt::Dialog);
    EXPECT_TRUE(editor->windowFlags().testFlag(Qt::WindowMinMaxButtonsHint));
    editor->show();
    ASSERT_NE(editor->windowHandle(), nullptr);
    EXPECT_EQ(editor->windowHandle()->transientParent(), opener.windowHandle());
    opener.reject();
    testing::FlushEvents();
    EXPECT_EQ(editor, nullptr) << "the editor went with the sheet";
}

// A box asked while another is up goes over that one; a box asked once the STOP window has gone goes
// over the window the user was in before it, not over the hidden window.
TEST_F(WindowStackingTest, ABoxOverABoxAndABoxAfterItsWindowWent) {
    QPointer<QMessageBox> outer;
    bool innerAsked = false;
    QTimer::singleShot(0, [&] {
        ASSERT_TRUE(testing::ProcessEventsUntil([&] { return (outer = ShownBox()) != nullptr; },
                                                orv::test::kHangGuard));
        BoxAnswerer answerer;
        ShowPrompt("Inner", "Orvilant", PromptButtons::Ok, PromptIcon::None);
        ASSERT_EQ(answerer.Seen().size(), 1U);
        EXPECT_EQ(answerer.Seen()[0].owner, outer.data()) << "the inner box is owned by the outer one";
        EXPECT_TRUE(answerer.Seen()[0].active);
        EXPECT_EQ(outer->parentWidget(), &m_main);
        innerAsked = true;
        outer->accept();
    });
    ShowPrompt("Outer", "Orvilant", PromptButtons::OkCancel, PromptIcon::None);
    EXPECT_TRUE(innerAsked);

    CStopScanWindow stop(CStopScanFrame::Actions{});
    stop.SetStoppedPause(0ms);
    WindowBesideOpener::Place(stop, m_main);
    EXPECT_EQ(stop.parentWidget(), &m_main);
    EXPECT_TRUE(stop.windowFlags().testFlag(Qt::WindowStaysOnTopHint)) << "the window keeps its kind";
    EXPECT_TRUE(stop.isWindow());
    stop.ShowAtTopRight();
    BoxAnswerer answerer;
    stop.EmergencyStop();
    ASSERT_TRUE(testing::ProcessEventsUntil([&] { return !answerer.Seen().empty(); }, orv::test::kHangGuard));
    EXPECT_EQ(answerer.Seen()[0].owner, &m_main);
    EXPECT_FALSE(stop.isVisible());
}

// The window a box belongs to going while the box is up takes the box with it: the asker gets the
// answer of a closed box and nothing is left pointing at the gone box.
TEST_F(WindowStackingTest, ABoxWhoseWindowGoesAnswersAsClosed) {
    auto* dialog = new QDialog(&m_main);
    Activate(*dialog);
    QTimer::singleShot(0, [&] {
        ASSERT_TRUE(testing::ProcessEventsUntil([] { return ShownBox() != nullptr; }, orv::test::kHangGuard));
        EXPECT_EQ(ShownBox()->parentWidget(), dialog);
        delete dialog;
    });
    EXPECT_EQ(ShowPrompt("Text", "Orvilant", PromptButtons::YesNo, PromptIcon::Question), PromptAnswer::No);
    EXPECT_EQ(ShownBox(), nullptr);
}

} // namespace
} // namespace orv
