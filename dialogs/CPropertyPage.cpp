/*
 * Holds the base page's bookkeeping. The modified flag drives the sheet's Apply button. Window
 * creation is done once and runs OnInitDialog. On activation the keyboard focus is placed on the
 * page.
 */
#include "dialogs/CPropertyPage.h"

#include "app/controls/CTabCtrlPropertySheet.h"
#include "dialogs/CNodeOptionsSheet.h"

#include <QApplication>

namespace orv {

CPropertyPage::CPropertyPage(QSettingsPageKind kind, const QString& caption)
    : m_kind(kind), m_caption(caption) {
    setObjectName(caption);
}

CPropertyPage::~CPropertyPage() = default;

void CPropertyPage::SetModified(bool changed) {
    // The flag is set before the sheet is told, so the sheet's Apply update sees this page's new
    // state.
    m_modified = changed;
    if (m_sheet != nullptr) {
        m_sheet->UpdateApplyButton();
    }
}

void CPropertyPage::CreatePageWindow() {
    if (m_hasWindow) {
        return;
    }
    // The flag is set before OnInitDialog, so a second call returns at once, even one made from
    // inside it.
    m_hasWindow = true;
    OnInitDialog();
}

bool CPropertyPage::OnSetActive() {
    // The user's place on the page stays, and a keyboard user walking the tabs stays on them.
    const QWidget* focus = QApplication::focusWidget();
    const QWidget* tabs = m_sheet != nullptr ? &m_sheet->GetTabCtrl() : nullptr;
    // Focus already on a control inside the page (not on the page itself), or on the sheet's tab
    // bar, is left where it is.
    if (focus != nullptr && ((focus != this && isAncestorOf(focus)) || focus == tabs)) {
        return true;
    }
    // Walks the focus chain from the page until it comes back round to the page. It takes the
    // first descendant that is visible, enabled and accepts Tab focus.
    for (QWidget* next = nextInFocusChain(); next != nullptr && next != this;
         next = next->nextInFocusChain()) {
        if (isAncestorOf(next) && next->isVisibleTo(this) && next->isEnabled() &&
            (next->focusPolicy() & Qt::TabFocus) != 0) {
            next->setFocus(Qt::TabFocusReason);
            return true;
        }
    }
    // No such control: the page itself takes the focus.
    setFocus(Qt::OtherFocusReason);
    return true;
}

bool CPropertyPage::OnApply() {
    OnOK();
    return true;
}

void CPropertyPage::RaiseSheet() {
    if (m_sheet != nullptr) {
        m_sheet->raise();
        m_sheet->activateWindow();
    }
}

} // namespace orv
