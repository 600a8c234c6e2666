#include "dialogs/CNodeOptionsSheet.h"

#include "app/QtConversions.h"
#include "app/controls/CTabCtrlPropertySheet.h"
#include "dialogs/CPropertyPage.h"
#include "project/nodes/QNodeMediator.h"
#include "project/windowinterfaces/QMainFrame.h"
#include "project/windowinterfaces/QProjectWindow.h"
#include "protocol/QScanEngineLinkOverController.h"
#include "protocol/QUIBBStateController.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEvent>
#include <QFont>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace orv {
namespace {

// The pages' area: as large as the largest page wants where the screen has room for it, scrolled where
// it has not (a small screen, a large scale), so that the sheet's buttons stay on the screen.
class PageScrollArea final : public QScrollArea {
public:
    using QScrollArea::QScrollArea;

    QSize sizeHint() const override {
        const QWidget* pages = widget();
        if (pages == nullptr) {
            return QScrollArea::sizeHint();
        }
        const int frame = 2 * frameWidth();
        return pages->sizeHint().expandedTo(pages->minimumSizeHint()) + QSize(frame, frame);
    }
    QSize minimumSizeHint() const override {
        // A few lines of a page and the scroll bars.
        const int line = fontMetrics().height();
        return {12 * line, 6 * line};
    }
};

} // namespace

CNodeOptionsSheet::CNodeOptionsSheet(const std::string& caption, QWidget* parent, int32_t firstPage)
    : QDialog(parent), m_caption(caption), m_firstPage(firstPage), m_tabs(new CTabCtrlPropertySheet(this)),
      m_stack(new QStackedWidget), m_ok(new QPushButton("OK", this)),
      m_cancel(new QPushButton("Cancel", this)), m_apply(new QPushButton("&Apply", this)) {
    setWindowTitle(CodePageToQString(caption));
    setObjectName("CNodeOptionsSheet");
    m_tabs->setObjectName("tabs");
    m_ok->setObjectName(QString::number(kOkId));
    m_cancel->setObjectName(QString::number(kCancelId));
    m_apply->setObjectName(QString::number(kApplyId));
    m_ok->setDefault(true);
    m_apply->setEnabled(false);

    m_pagesArea = new PageScrollArea(this);
    m_pagesArea->setObjectName("pages");
    m_pagesArea->setFrameShape(QFrame::NoFrame);
    m_pagesArea->setWidgetResizable(true);
    m_pagesArea->setWidget(m_stack);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs);
    layout->addWidget(m_pagesArea, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (QPushButton* button : {m_ok, m_cancel, m_apply}) {
        button->setMinimumWidth(90);
        buttons->addWidget(button);
    }
    layout->addLayout(buttons);

    // Never narrower than its title: a sheet of one small page would show its title cut in the
    // title bar ("Node Settings... pare Spectral"). A strut of the layout's, so that the layout still
    // keeps the sheet as wide as its widest page needs.
    layout->addStrut(TitleBarWidth(*this, windowTitle()));

    connect(m_tabs, &QTabBar::currentChanged, this, [this](int index) { OnTabChanged(index); });
    connect(m_ok, &QPushButton::clicked, this, [this] { PressOK(); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { PressCancel(); });
    connect(m_apply, &QPushButton::clicked, this, [this] { PressApply(); });
}

CNodeOptionsSheet::~CNodeOptionsSheet() {
    if (m_watchingCursor) {
        qApp->removeEventFilter(this);
    }
    // The pages belong to the node mediator, not to the dialog's widget tree.
    RemoveAllPages();
}

int CNodeOptionsSheet::TitleBarWidth(const QWidget& window, const QString& title) {
    // Title bars draw their text bold and seldom smaller than the program's own text; the icon and
    // each button take about a title bar's height, and the bar keeps a margin at either end.
    QFont bold = window.font();
    bold.setBold(true);
    const int text = QFontMetrics(bold).horizontalAdvance(title);
    const int button = window.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &window);
    constexpr int kIconAndButtons = 4;
    constexpr int kMargins = 2;
    return text + (kIconAndButtons + kMargins) * button;
}

void CNodeOptionsSheet::SetNodeMediator(QNodeMediator* mediator) {
    if (mediator == nullptr) {
        return;
    }
    m_pMediator = mediator;
    QMainFrame* frame = mediator->GetMainFrame();
    auto* link =
        dynamic_cast<QScanEngineLinkOverController*>(frame != nullptr ? frame->GetScanEngineLink() : nullptr);
    m_pController = link != nullptr ? &link->GetController() : nullptr;
}

void CNodeOptionsSheet::RemoveAllPages() {
    const QSignalBlocker blockTabs(m_tabs);
    for (const QPointer<CPropertyPage>& page : m_pages) {
        if (page != nullptr) {
            m_stack->removeWidget(page);
            page->setParent(nullptr);
            page->AttachToSheet(nullptr);
        }
    }
    m_pages.clear();
    while (m_tabs->count() > 0) {
        m_tabs->removeTab(0);
    }
    m_active = -1;
}

void CNodeOptionsSheet::AddPage(QSettingsPage& page) {
    auto* propertyPage = dynamic_cast<CPropertyPage*>(&page);
    if (propertyPage == nullptr) {
        return;
    }
    const QSignalBlocker blockTabs(m_tabs);
    propertyPage->AttachToSheet(this);
    m_stack->addWidget(propertyPage);
    m_tabs->addTab(propertyPage->GetCaption());
    m_pages.emplace_back(propertyPage);
}

CPropertyPage* CNodeOptionsSheet::GetPage(int index) const {
    if (index < 0 || index >= GetPageCount()) {
        return nullptr;
    }
    return m_pages[static_cast<size_t>(index)];
}

QPushButton* CNodeOptionsSheet::GetButton(int id) const {
    switch (id) {
    case kOkId:
        return m_ok;
    case kCancelId:
        return m_cancel;
    case kApplyId:
        return m_apply;
    default:
        return nullptr;
    }
}

void CNodeOptionsSheet::OnInitDialog() {
    m_hasWindow = true;
    if (!m_watchingCursor) {
        qApp->installEventFilter(this);
        m_watchingCursor = true;
    }
    if (GetPageCount() > 0) {
        ShowPage(std::clamp(m_firstPage, 0, GetPageCount() - 1));
    }
    UpdateApplyButton();
    UpdateCursor();
}

void CNodeOptionsSheet::OnDestroy() {
    if (!m_hasWindow) {
        return;
    }
    m_hasWindow = false;
    for (const QPointer<CPropertyPage>& page : m_pages) {
        if (page != nullptr && page->HasWindow()) {
            page->OnDestroy();
        }
    }
    if (m_watchingCursor) {
        qApp->removeEventFilter(this);
        m_watchingCursor = false;
    }
}

void CNodeOptionsSheet::ShowModal() {
    if (!m_hasWindow) {
        OnInitDialog();
    }
    FitToScreen();
    exec();
}

QRect CNodeOptionsSheet::RoomOnScreen() const {
    const QWidget* over = parentWidget() != nullptr ? parentWidget()->window() : nullptr;
    const QScreen* shownOn = over != nullptr ? over->screen() : screen();
    if (shownOn == nullptr) {
        return {};
    }
    // The window manager's frame around the sheet: as around the window it opens over, where that one
    // is framed already; else a title bar and a thin border.
    QMargins frame;
    if (over != nullptr && over->isVisible() && over->frameGeometry() != over->geometry()) {
        const QRect outer = over->frameGeometry();
        const QRect inner = over->geometry();
        frame = QMargins(inner.left() - outer.left(), inner.top() - outer.top(),
                         outer.right() - inner.right(), outer.bottom() - inner.bottom());
    } else {
        constexpr int kBorder = 4;
        const int titleBar = style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this);
        frame = QMargins(kBorder, titleBar + kBorder, kBorder, kBorder);
    }
    return shownOn->availableGeometry().marginsRemoved(frame);
}

void CNodeOptionsSheet::FitToScreen() {
    const QRect room = RoomOnScreen();
    if (room.isEmpty()) {
        return;
    }
    if (layout() != nullptr) {
        layout()->activate();
    }
    // As large as its largest page wants, where the screen has room: first shown, grown for a page
    // made later, or too large for the screen it is on now.
    QSize wanted = sizeHint();
    if (m_fitted) {
        // Never smaller than the user made it.
        wanted = wanted.expandedTo(size());
    }
    wanted = wanted.boundedTo(room.size()).expandedTo(minimumSizeHint());
    if (!m_fitted || wanted != size()) {
        resize(wanted);
    }
    m_fitted = true;
    // Once it has a place of its own; else the dialog's own placing puts it over its owner first.
    if (isVisible() || testAttribute(Qt::WA_Moved)) {
        PlaceOnScreen();
    }
}

void CNodeOptionsSheet::PlaceOnScreen() {
    const QRect room = RoomOnScreen();
    if (room.isEmpty()) {
        return;
    }
    // The frame as the window manager drew it, where it has; the room's margins where not yet.
    const QPoint frameOffset =
        frameGeometry() != geometry() ? geometry().topLeft() - frameGeometry().topLeft() : QPoint(0, 0);
    QRect placed(pos() + frameOffset, size());
    placed.moveRight(std::min(placed.right(), room.right()));
    placed.moveBottom(std::min(placed.bottom(), room.bottom()));
    placed.moveLeft(std::max(placed.left(), room.left()));
    placed.moveTop(std::max(placed.top(), room.top()));
    if (placed.topLeft() - frameOffset != pos()) {
        move(placed.topLeft() - frameOffset);
    }
}

void CNodeOptionsSheet::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Placed over its owner as a dialog is, then kept on the screen.
    PlaceOnScreen();
}

void CNodeOptionsSheet::ShowModeless(QProjectWindow* centreOver) {
    if (!m_hasWindow) {
        // The report generator's sheet stands on its own above the program, so that the user can go
        // on in the main window while it is open.
        m_bModeless = 1;
        setParent(nullptr, Qt::Dialog | Qt::WindowStaysOnTopHint);
        setModal(false);
        OnInitDialog();
    }
    FitToScreen();
    show();
    raise();
    activateWindow();
    if (auto* over = dynamic_cast<QWidget*>(centreOver)) {
        const QPoint centre = over->mapToGlobal(over->rect().center());
        move(centre - QPoint(width() / 2, height() / 2));
    }
    FitToScreen();
}

void CNodeOptionsSheet::DestroyWindow() {
    if (m_hasWindow) {
        QDialog::done(QDialog::Rejected);
        OnDestroy();
    }
}

void CNodeOptionsSheet::done(int result) {
    if (m_waiting) {
        return; // the page that waits goes on once the wait ends
    }
    QDialog::done(result);
    OnDestroy();
}

void CNodeOptionsSheet::reject() {
    if (m_waiting) {
        return;
    }
    PressCancel();
}

void CNodeOptionsSheet::closeEvent(QCloseEvent* event) {
    if (m_waiting) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void CNodeOptionsSheet::SetWaiting(bool waiting) {
    m_waiting = waiting;
    m_tabs->setEnabled(!waiting);
    for (QPushButton* button : {m_ok, m_cancel, m_apply}) {
        button->setEnabled(!waiting);
    }
    if (!waiting) {
        UpdateApplyButton();
    }
}

void CNodeOptionsSheet::OnTabChanged(int index) {
    if (index == m_active) {
        return;
    }
    if (!SetActivePage(index)) {
        const QSignalBlocker blockTabs(m_tabs);
        m_tabs->setCurrentIndex(m_active);
    }
}

bool CNodeOptionsSheet::SetActivePage(int index) {
    if (GetPage(index) == nullptr) {
        return false;
    }
    if (index == m_active) {
        return true;
    }
    if (CPropertyPage* current = GetActivePage(); current != nullptr && !current->OnKillActive()) {
        return false;
    }
    ShowPage(index);
    return true;
}

int CNodeOptionsSheet::PageStepOfKey(int key, Qt::KeyboardModifiers modifiers) {
    modifiers &= ~Qt::KeypadModifier;
    if (modifiers == Qt::ControlModifier) {
        switch (key) {
        case Qt::Key_Tab:
        case Qt::Key_PageDown:
            return 1;
        case Qt::Key_PageUp:
            return -1;
        default:
            return 0;
        }
    }
    // Shift turns Tab into Backtab on most keyboards, not on all.
    if (modifiers == (Qt::ControlModifier | Qt::ShiftModifier) &&
        (key == Qt::Key_Backtab || key == Qt::Key_Tab)) {
        return -1;
    }
    return 0;
}

bool CNodeOptionsSheet::StepPage(int step) {
    const int count = GetPageCount();
    if (m_waiting || count < 2 || step == 0 || m_active < 0) {
        return false;
    }
    const int index = ((m_active + step) % count + count) % count;
    return SetActivePage(index);
}

void CNodeOptionsSheet::ShowPage(int index) {
    CPropertyPage* page = GetPage(index);
    if (page == nullptr) {
        return;
    }
    // The keyboard leaves the page being left: hidden with it, it would drift to whatever control
    // comes next, and the page shown would take that for the user's own place.
    if (CPropertyPage* leaving = GetActivePage(); leaving != nullptr && leaving != page) {
        if (QWidget* focus = QApplication::focusWidget(); focus != nullptr && leaving->isAncestorOf(focus)) {
            focus->clearFocus();
        }
    }
    m_active = index;
    {
        const QSignalBlocker blockTabs(m_tabs);
        m_tabs->setCurrentIndex(index);
    }
    m_stack->setCurrentWidget(page);
    page->CreatePageWindow();
    page->OnSetActive();
    // A page made now may want more room than the sheet has: it grows as far as the screen lets it.
    if (isVisible()) {
        FitToScreen();
    }
}

bool CNodeOptionsSheet::ApplyPages() {
    if (CPropertyPage* current = GetActivePage(); current != nullptr && !current->OnKillActive()) {
        return false;
    }
    for (int i = 0; i < GetPageCount(); ++i) {
        CPropertyPage* page = GetPage(i);
        if (page == nullptr || !page->HasWindow()) {
            continue;
        }
        if (!page->OnApply()) {
            if (i != m_active) {
                ShowPage(i);
            }
            return false;
        }
    }
    for (const QPointer<CPropertyPage>& page : m_pages) {
        if (page != nullptr) {
            page->SetModified(false);
        }
    }
    return true;
}

bool CNodeOptionsSheet::PressOK() {
    if (!ApplyPages()) {
        return false;
    }
    done(QDialog::Accepted);
    return true;
}

bool CNodeOptionsSheet::PressApply() {
    return ApplyPages();
}

void CNodeOptionsSheet::PressCancel() {
    for (const QPointer<CPropertyPage>& page : m_pages) {
        if (page != nullptr && page->HasWindow()) {
            page->OnCancel();
        }
    }
    done(QDialog::Rejected);
}

void CNodeOptionsSheet::UpdateApplyButton() {
    const bool modified =
        std::any_of(m_pages.begin(), m_pages.end(), [](const QPointer<CPropertyPage>& page) {
            return page != nullptr && page->IsModified();
        });
    m_apply->setEnabled(modified);
}

Qt::CursorShape CNodeOptionsSheet::CurrentCursorShape() const {
    return m_pController != nullptr && m_pController->HasWaitCursor() ? Qt::WaitCursor : Qt::ArrowCursor;
}

void CNodeOptionsSheet::UpdateCursor() {
    if (CurrentCursorShape() == Qt::WaitCursor) {
        setCursor(Qt::WaitCursor);
    } else {
        unsetCursor();
    }
}

bool CNodeOptionsSheet::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress: {
        // Taken before the control with the keyboard sees them: a text field or a list would
        // otherwise keep Ctrl+Tab or Ctrl+PageDown for itself.
        const auto* key = static_cast<QKeyEvent*>(event);
        if (!watched->isWidgetType() || static_cast<QWidget*>(watched)->window() != this) {
            break;
        }
        const int step = PageStepOfKey(key->key(), key->modifiers());
        if (step == 0) {
            break;
        }
        event->accept();
        if (event->type() == QEvent::KeyPress) {
            StepPage(step);
        }
        return true;
    }
    case QEvent::MouseMove:
    case QEvent::MouseButtonPress:
    case QEvent::Enter:
    case QEvent::HoverEnter:
    case QEvent::HoverMove:
        if (watched->isWidgetType() && static_cast<QWidget*>(watched)->window() == this) {
            UpdateCursor();
        }
        break;
    default:
        break;
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace orv
