/*
 * Routes each button's command number, kept in its action's data, to a window found at click time,
 * and polls that window every 250 ms to enable or disable the buttons. The owner is asked first
 * while it is alive, then the parent. If neither is a command target, clicks and updates do
 * nothing.
 */
#include "app/controls/CMainToolBar.h"

#include "app/controls/CCommandTarget.h"

#include <QAction>

namespace orv {

CMainToolBar::CMainToolBar(QWidget* parent) : QToolBar(parent) {
    setMovable(false);
    // In place of the idle-time update of the buttons.
    m_updateTimer.setInterval(250);
    // While hidden, the poll does nothing. A refresh set by SetRefresh replaces the tool bar's own
    // update.
    QObject::connect(&m_updateTimer, &QTimer::timeout, this, [this] {
        if (!isVisible()) {
            return;
        }
        if (m_refresh) {
            m_refresh();
        } else {
            UpdateCommandUI();
        }
    });
    m_updateTimer.start();
}

CCommandTarget* CMainToolBar::GetCommandTarget() const {
    // m_owner is a QPointer, so a destroyed owner reads as null and the parent takes over.
    QWidget* handler = m_owner != nullptr ? m_owner.data() : parentWidget();
    return dynamic_cast<CCommandTarget*>(handler);
}

QAction* CMainToolBar::AddCommandButton(uint32_t commandId, const QIcon& icon, const QString& text) {
    QAction* action = addAction(icon, text);
    action->setData(QVariant::fromValue(commandId));
    QObject::connect(action, &QAction::triggered, this, [this, commandId] {
        if (CCommandTarget* target = GetCommandTarget()) {
            target->OnCommand(commandId);
        }
    });
    return action;
}

void CMainToolBar::AddCommandAction(QAction* action) {
    addAction(action);
}

QAction* CMainToolBar::FindCommandButton(uint32_t commandId) const {
    for (QAction* action : actions()) {
        // Actions with no data, such as separators, are skipped, and the first match wins.
        if (action->data().isValid() && action->data().value<uint32_t>() == commandId) {
            return action;
        }
    }
    return nullptr;
}

void CMainToolBar::UpdateCommandUI() {
    CCommandTarget* target = GetCommandTarget();
    if (target == nullptr) {
        return;
    }
    for (QAction* action : actions()) {
        if (!action->data().isValid()) {
            continue;
        }
        // An empty answer leaves the button's enabled state as it is.
        if (const auto enabled = target->IsCommandEnabled(action->data().value<uint32_t>())) {
            action->setEnabled(*enabled);
        }
    }
}

} // namespace orv
