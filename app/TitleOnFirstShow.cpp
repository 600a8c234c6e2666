/*
 * Defers a window title through a HeldTitle child. The child filters the window's events until the
 * first Show, then sets the title and deletes itself. SetTitleOnFirstShow finds that child by its
 * object name, either to replace the held title or to drop it.
 */
#include "app/TitleOnFirstShow.h"

#include <QEvent>
#include <QObject>
#include <QWidget>

namespace orv {

namespace {

// Held by the window until its first show, then gone.
class HeldTitle : public QObject {
public:
    HeldTitle(QWidget& window, QString title)
        : QObject(&window), m_window(window), m_title(std::move(title)) {
        setObjectName(kName);
        window.installEventFilter(this);
    }

    static constexpr const char* kName = "orv-title-on-first-show";

    void Replace(QString title) { m_title = std::move(title); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &m_window && event->type() == QEvent::Show) {
            // The filter is removed before deleteLater, so a second Show arriving before the
            // deletion does not set the title again.
            m_window.removeEventFilter(this);
            m_window.setWindowTitle(m_title);
            deleteLater();
        }
        // Returning false lets the Show reach the window as usual.
        return false;
    }

private:
    QWidget& m_window;
    QString m_title;
};

} // namespace

void SetTitleOnFirstShow(QWidget& window, const QString& title) {
    auto* held = window.findChild<HeldTitle*>(HeldTitle::kName, Qt::FindDirectChildrenOnly);
    if (window.isVisible()) {
        // A visible window takes the title now. Any held title is discarded so that it cannot
        // overwrite this one on a later Show.
        delete held;
        window.setWindowTitle(title);
        return;
    }
    if (held != nullptr) {
        held->Replace(title);
        return;
    }
    new HeldTitle(window, title);
}

} // namespace orv
