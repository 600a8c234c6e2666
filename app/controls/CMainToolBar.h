#pragma once

// A tool bar of command buttons. Its buttons are enabled, and their commands handled, by its owner
// window or, without one, by its parent: a tool bar inside a project pane is thus served by the frame
// that handles its commands, not by the pane.

#include <QPointer>
#include <QTimer>
#include <QToolBar>

#include <cstdint>
#include <functional>

namespace orv {

class CCommandTarget;

class CMainToolBar : public QToolBar {
public:
    explicit CMainToolBar(QWidget* parent = nullptr);

    // The window that handles the commands (null: the parent).
    void SetOwner(QWidget* owner) { m_owner = owner; }
    QAction* AddCommandButton(uint32_t commandId, const QIcon& icon, const QString& text);
    // A button that is the owner's own action for the command (its number in the action's data):
    // the owner runs it, and the button shares the action's enabled state with the owner's menu
    // entry and key.
    void AddCommandAction(QAction* action);
    QAction* FindCommandButton(uint32_t commandId) const;
    // Asks the handling window which buttons are available (also done every 250 ms while shown).
    void UpdateCommandUI();
    // What the 250 ms refresh does in place of UpdateCommandUI: a window whose commands also stand
    // in menus, keys and other bars brings them all up at once, so that no two of them ever show
    // the command differently.
    void SetRefresh(std::function<void()> refresh) { m_refresh = std::move(refresh); }

private:
    CCommandTarget* GetCommandTarget() const;

    QPointer<QWidget> m_owner;
    QTimer m_updateTimer;
    std::function<void()> m_refresh;
};

} // namespace orv
