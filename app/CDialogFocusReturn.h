#pragma once

// The keyboard comes back to where it was when a dialog closes: the window that was active when the
// dialog (or any modal window: a box, a file chooser, a settings sheet) was shown is activated again
// and the widget that had the focus there gets it back, so the user's shortcuts and keys work at
// once. A window system without a window manager (or one that gives the focus to the pointer)
// leaves no window active after the dialog's own window goes, and nothing would take the keys until
// a window was clicked.
//
// Installed once on the application; every dialog of every layer passes it. User-interface thread
// only.

#include <QHash>
#include <QObject>
#include <QPointer>

class QWidget;

namespace orv {

class CDialogFocusReturn : public QObject {
public:
    explicit CDialogFocusReturn(QObject* parent = nullptr);
    ~CDialogFocusReturn() override;
    CDialogFocusReturn(const CDialogFocusReturn&) = delete;
    CDialogFocusReturn& operator=(const CDialogFocusReturn&) = delete;

    // Whether the widget is a window the rule covers: a dialog, or any modal window.
    static bool IsDialogWindow(const QWidget& widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Opener {
        QPointer<QWidget> window;
        QPointer<QWidget> focus;
    };
    void OnShown(QWidget& dialog);
    void OnHidden(QWidget& dialog);

    // By dialog: the window and the focus it was opened from.
    QHash<const QWidget*, Opener> m_openers;
};

} // namespace orv
