#include "app/CDialogFocusReturn.h"
#include "support/QtTestApplication.h"
#include "tests/platform/support/HangGuard.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orv {
namespace {

using namespace std::chrono_literals;

// A window with two fields, the second one holding the keyboard, as a user left it before a dialog.
class Opener : public QWidget {
public:
    Opener() {
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(first);
        layout->addWidget(second);
        show();
        activateWindow();
        second->setFocus();
    }
    QLineEdit* first = new QLineEdit(this);
    QLineEdit* second = new QLineEdit(this);
};

class DialogFocusReturnTest : public testing::QtWidgetTest {
protected:
    // Runs the dialog modally, closes it from inside its loop once it is active, and has the window
    // system then leave no window active, as a bare X server does when a dialog's window goes (or
    // activate `after` instead, as a window manager or the user may).
    void RunAndClose(QDialog& dialog, QWidget* after) {
        QObject::connect(&dialog, &QDialog::finished, &dialog,
                         [after] { QApplication::setActiveWindow(after); });
        QTimer::singleShot(0, &dialog, [&dialog] {
            EXPECT_TRUE(
                testing::ProcessEventsUntil([&] { return dialog.isActiveWindow(); }, orv::test::kHangGuard));
            dialog.reject();
        });
        dialog.exec();
        testing::FlushEvents();
    }

    CDialogFocusReturn m_rule;
};

TEST_F(DialogFocusReturnTest, EveryKindOfDialogGivesTheKeyboardBackToItsOpener) {
    Opener opener;
    ASSERT_TRUE(
        testing::ProcessEventsUntil([&] { return opener.second->hasFocus(); }, orv::test::kHangGuard));
    const std::vector<std::pair<std::string, std::function<std::unique_ptr<QDialog>()>>> dialogs = {
        {"dialog", [&] { return std::make_unique<QDialog>(&opener); }},
        {"box",
         [&] {
             return std::make_unique<QMessageBox>(QMessageBox::Warning, "Orvilant", "Text", QMessageBox::Ok,
                                                  &opener);
         }},
        {"file chooser",
         [&] {
             auto chooser = std::make_unique<QFileDialog>(&opener, "Save As");
             chooser->setOption(QFileDialog::DontUseNativeDialog);
             return chooser;
         }},
        // A dialog with no parent goes back to the window that was active when it came.
        {"parentless dialog", [] { return std::make_unique<QDialog>(); }},
    };
    for (const auto& [what, make] : dialogs) {
        SCOPED_TRACE(what);
        std::unique_ptr<QDialog> dialog = make();
        RunAndClose(*dialog, nullptr);
        EXPECT_TRUE(
            testing::ProcessEventsUntil([&] { return opener.isActiveWindow(); }, orv::test::kHangGuard));
        EXPECT_EQ(QApplication::focusWidget(), opener.second);
    }
}

TEST_F(DialogFocusReturnTest, AWindowActivatedSinceKeepsTheKeyboard) {
    Opener opener;
    Opener other;
    opener.activateWindow();
    ASSERT_TRUE(testing::ProcessEventsUntil([&] { return opener.isActiveWindow(); }, orv::test::kHangGuard));
    QDialog dialog(&opener);
    RunAndClose(dialog, &other);
    testing::FlushEvents();
    EXPECT_TRUE(other.isActiveWindow());
}

} // namespace
} // namespace orv
