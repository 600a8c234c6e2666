#include "app/panes/CViewList.h"

#include "app/CDlgScanDataDescription.h"
#include "app/CStitchDialogMaker.h"
#include "app/QtConversions.h"
#include "app/controls/ClipboardFormats.h"
#include "app/controls/RemoveDuplicateMenuSeparators.h"
#include "app/controls/WrapToWidth.h"
#include "app/panes/CViewTreeMenu.h"
#include "app/panes/CViewTreeWidget.h"
#include "core/QDataReader.h"
#include "core/QDataWriter.h"
#include "core/QScanOptions.h"
#include "core/TypeIds.h"
#include "platform/CLocale.h"
#include "platform/msg/MessageTarget.h"
#include "platform/ui/Prompt.h"
#include "project/nodes/QNodeMediator.h"
#include "project/windowinterfaces/QProjectFormView.h"
#include "project/workspace/TfrmMainApp.h"
#include "scandata/display/CHandHeldProbeScanData.h"
#include "scandata/display/CSpatialScanData.h"
#include "scandata/display/CSpectralScanData.h"
#include "scandata/display/CSpectralSpatialScanData.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QCursor>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QToolTip>

#include <algorithm>
#include <initializer_list>
#include <utility>

namespace orv {
namespace {

constexpr int kDateColumn = 1;
constexpr int kDescriptionColumn = 2;

// The scan's own texts: the description texts are filled only when the scan is prepared for a view,
// which a live scan or a reopened project's scans may never have been.
const std::string& DateOf(const CScanData& scan) {
    return scan.m_DateText;
}

const std::string& DescriptionOf(const CScanData& scan) {
    return scan.m_UserText;
}

bool IsTwoSourceKind(uint16_t kind) {
    return kind == kTypeSpectralComparisonNode || kind == kTypeSpatialComparisonNode ||
           kind == kTypeSpectralOverlayNode || kind == kTypeBlindSpotReductionNode;
}

// Menu 350, popup 0: every action carries its command id as its data.
std::unique_ptr<QMenu> BuildScanPopup() {
    using namespace ScanListCommand;
    auto menu = std::make_unique<QMenu>(QString::fromLatin1(CViewList::kScanPopupName));
    const auto add = [](QMenu& into, uint32_t id, const char* caption) {
        into.addAction(QString::fromLatin1(caption))->setData(QVariant::fromValue<uint>(id));
    };
    add(*menu, kCopy, "Copy");
    add(*menu, kDelete, "Delete");
    add(*menu, kExportSpatialData, "Export Spatial Data");
    QMenu* spectral = menu->addMenu(QString::fromLatin1(CViewList::kExportSpectralDataCaption));
    add(*spectral, kExportAllData, "All Data");
    add(*spectral, kExportAllPeaks, "All Peaks");
    menu->addSeparator();
    add(*menu, kOpenScanDataDescription, "Open Scan Data Description");
    add(*menu, kReorderScanData, "Re-Order Scan Data");
    add(*menu, kStitch, "Stitch");
    return menu;
}

void RemoveFirstSeparator(QMenu& menu) {
    for (QAction* action : menu.actions()) {
        if (action->isSeparator()) {
            menu.removeAction(action);
            if (action->parent() == &menu) {
                delete action;
            }
            return;
        }
    }
}

} // namespace

CViewList::CViewList(QWidget* parent) : QTableView(parent) {
    setModel(&m_rows);
    // What the user's own input moves is taken as their pick when that input has been handled (see
    // AsUserInput); the program's selections (a sweep's, a view's) are not picks.
    const auto noteMove = [this] {
        if (m_userInputDepth > 0) {
            m_userMovedSelection = true;
        }
    };
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, noteMove);
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this, noteMove);
    InsertColumns();
    SetListStyles();
    setMouseTracking(true);
    // Rows are dragged out to other windows; nothing is dropped here.
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
    // Scrolling by the user (the bar, its thumb dragged, the wheel) leaves the tree's current node
    // and decides whether the list follows its newest row. The slider's position is the one the
    // action goes to; its value follows after this.
    connect(verticalScrollBar(), &QAbstractSlider::actionTriggered, this, [this](int) {
        if (m_tree != nullptr) {
            m_tree->SetCurrentNode(nullptr);
        }
        NoteUserPlace(verticalScrollBar()->sliderPosition());
    });
    // The thumb's moves are the list's own while it is held (see MoveHeldThumb).
    verticalScrollBar()->installEventFilter(this);
    connect(verticalScrollBar(), &QAbstractSlider::sliderPressed, this, [this] {
        m_thumb.held = true;
        m_thumb.value = verticalScrollBar()->value();
    });
    connect(verticalScrollBar(), &QAbstractSlider::sliderReleased, this, [this] { m_thumb.held = false; });
    m_tipTimer.setSingleShot(true);
    m_tipTimer.setInterval(kTipDelayMs);
    connect(&m_tipTimer, &QTimer::timeout, this, [this] { ShowToolTipNow(); });
    m_menuRunner = [](QMenu& menu, const QPoint& globalPoint) { return menu.exec(globalPoint); };
}

CViewList::~CViewList() {
    m_tipTimer.stop();
    // The rows go before the view's own parts.
    setModel(nullptr);
}

void CViewList::InsertColumns() {
    // The column titles are the row model's.
    horizontalHeader()->resizeSection(0, kIdWidth);
    // At least wide enough for a whole date in the list's own font.
    const int dateWidth = fontMetrics().horizontalAdvance(QStringLiteral("0000-00-00,  00:00:00")) + 12;
    horizontalHeader()->resizeSection(kDateColumn, std::max(kDateWidth, dateWidth));
    horizontalHeader()->resizeSection(kDescriptionColumn, kDescriptionWidth);
}

void CViewList::SetListStyles() {
    // A report list: rows of one height without row titles, grid lines, whole rows selected,
    // columns that can be dragged, and the selection shown also without the focus.
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    setShowGrid(true);
    setGridStyle(Qt::SolidLine);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsMovable(true);
    horizontalHeader()->setStretchLastSection(false);
    QPalette colours = palette();
    colours.setColor(QPalette::Inactive, QPalette::Highlight,
                     colours.color(QPalette::Active, QPalette::Highlight));
    colours.setColor(QPalette::Inactive, QPalette::HighlightedText,
                     colours.color(QPalette::Active, QPalette::HighlightedText));
    setPalette(colours);
}

void CViewList::AddRow(const std::string& text, const std::string& date, const std::string& description) {
    const int32_t id = ParseInt32C(text).value_or(-1);
    m_largestRowId = std::max(m_largestRowId, id);
    WidenColumnsFor(text, date);
    m_rows.InsertTop(CScanListModel::Row(text, date, description, id));
    if (m_selectedRow >= 0) {
        ++m_selectedRow;
    }
}

void CViewList::KeepPlaceAfterInsert() {
    if (IsFollowingNewest()) {
        return;
    }
    // The scroll range grows with the row only at the next layout: it is brought up to date first.
    updateGeometries();
    QScrollBar& bar = *verticalScrollBar();
    const int step = verticalScrollMode() == QAbstractItemView::ScrollPerItem ? 1 : rowHeight(0);
    bar.setValue(bar.value() + step);
    // A held thumb moves on from where the rows on show went.
    if (m_thumb.held) {
        m_thumb.value = bar.value();
    }
    // The row went in above the rows on show and the scroll moved them back: nothing on show moved,
    // and the whole view is drawn again rather than shifted by the scroll.
    viewport()->update();
}

void CViewList::NoteUserPlace(int scrollPosition) {
    const int first = FirstSelectedRow();
    SetFollowingNewest(scrollPosition <= verticalScrollBar()->minimum() && first <= 0);
}

bool CViewList::IsFollowingNewest() const {
    return m_owner != nullptr ? m_owner->FollowsNewestScan() : m_followNewest;
}

void CViewList::SetFollowingNewest(bool follow) {
    if (m_owner != nullptr) {
        m_owner->SetFollowsNewestScan(follow);
    } else {
        m_followNewest = follow;
    }
}

void CViewList::PickRow(int row) {
    SetFollowingNewest(row == 0);
}

bool CViewList::MoveHeldThumb(int pointerY) {
    QScrollBar& bar = *verticalScrollBar();
    // The thumb's travel in pixels, laid out as the bar's style lays it out.
    QStyleOptionSlider option;
    option.initFrom(&bar);
    option.subControls = QStyle::SC_None;
    option.activeSubControls = QStyle::SC_None;
    option.orientation = Qt::Vertical;
    option.minimum = bar.minimum();
    option.maximum = bar.maximum();
    option.sliderPosition = bar.sliderPosition();
    option.sliderValue = bar.value();
    option.singleStep = bar.singleStep();
    option.pageStep = bar.pageStep();
    const QRect groove =
        bar.style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarGroove, &bar);
    const QRect thumb =
        bar.style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, &bar);
    const int64_t travel = groove.height() - thumb.height();
    if (travel <= 0) {
        return false;
    }
    const int64_t range = static_cast<int64_t>(bar.maximum()) - bar.minimum();
    const int64_t moved = (static_cast<int64_t>(pointerY) - m_thumb.pointerY) * range / travel;
    if (moved == 0) {
        // Less than one step yet: the pointer's place stays the thumb's reference.
        return true;
    }
    const int64_t wanted = std::clamp<int64_t>(m_thumb.value + moved, bar.minimum(), bar.maximum());
    bar.setSliderPosition(static_cast<int>(wanted));
    m_thumb.pointerY = pointerY;
    m_thumb.value = bar.value();
    return true;
}

bool CViewList::eventFilter(QObject* watched, QEvent* event) {
    if (watched != verticalScrollBar()) {
        return QTableView::eventFilter(watched, event);
    }
    // Qt moves a held thumb to the value its pointer's height stands for in the range now; rows
    // added at the top while it was held grew the range and moved the rows on show along, so the
    // first move would jump back by them. The list moves it by the pointer's move instead.
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* press = static_cast<QMouseEvent*>(event);
        m_thumb.held = false;
        m_thumb.pointerY = press->position().toPoint().y();
        break;
    }
    case QEvent::MouseMove: {
        auto* move = static_cast<QMouseEvent*>(event);
        if (m_thumb.held && verticalScrollBar()->isSliderDown() && (move->buttons() & Qt::LeftButton) != 0) {
            return MoveHeldThumb(move->position().toPoint().y());
        }
        break;
    }
    case QEvent::MouseButtonRelease:
        m_thumb.held = false;
        break;
    default:
        break;
    }
    return QTableView::eventFilter(watched, event);
}

void CViewList::FollowNewest() {
    m_showAtRelease = false;
    SetFollowingNewest(true);
    if (m_rows.rowCount() == 0) {
        return;
    }
    SelectAlone(0);
    scrollToTop();
    if (m_owner != nullptr) {
        m_owner->ShowScanData(ItemDataOf(0));
    }
}

bool CViewList::HoldsUnshownPick() const {
    // A view showing what it showed before the press (a sweep's showing queued before it) must not
    // take the user's row from under the button; the views show the pick at the release.
    return m_showAtRelease;
}

void CViewList::SelectNewRow(const std::string& text) {
    if (HoldsUnshownPick()) {
        return;
    }
    // A list that follows has the newest row selected: a live scan's showing that comes once newer
    // rows have gone in above (a burst of sweeps listed before the view caught up) names a row the
    // list has moved past, and selecting it as well would leave an older sweep highlighted.
    if (IsFollowingNewest() && m_rows.GetRow(0) != nullptr && GetRowText(0, 0) == text) {
        AddRowToSelection(0);
    }
}

void CViewList::SelectRow(const std::string& text) {
    if (HoldsUnshownPick()) {
        return;
    }
    AddRowToSelection(m_rows.FindByText(text));
}

void CViewList::SelectOnlyRow(const std::string& text) {
    if (HoldsUnshownPick()) {
        return;
    }
    const int row = m_rows.FindByText(text);
    if (row < 0) {
        return;
    }
    SelectAlone(row);
    scrollTo(m_rows.index(row, 0));
}

void CViewList::InsertTopRow(const CScanData& scan) {
    AddRow(FormatC("%d", static_cast<int32_t>(scan.m_ScanId)), DateOf(scan), DescriptionOf(scan));
    // A scan added while the list is on show, not one of a fill.
    KeepPlaceAfterInsert();
}

void CViewList::SelectNewestAlone() {
    SelectAlone(0);
    // A run starts following wherever the list was scrolled to.
    scrollToTop();
}

void CViewList::SelectAlone(int row) {
    clearSelection();
    AddRowToSelection(row);
    selectionModel()->setCurrentIndex(m_rows.index(row, 0), QItemSelectionModel::NoUpdate);
    m_selectedRow = row;
}

void CViewList::AddRowToSelection(int row) {
    if (m_rows.GetRow(row) == nullptr) {
        return;
    }
    selectionModel()->select(m_rows.index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

bool CViewList::IsRowSelected(int row) const {
    return m_rows.GetRow(row) != nullptr && selectionModel()->isRowSelected(row, QModelIndex());
}

QRect CViewList::GetRowRect(int row) const {
    if (m_rows.GetRow(row) == nullptr) {
        return {};
    }
    const QRect first = visualRect(m_rows.index(row, 0));
    const QRect last = visualRect(m_rows.index(row, CScanListModel::kColumns - 1));
    return first.united(last);
}

void CViewList::AddOrUpdateTop(const CScanData& scan, bool select, bool updateTop) {
    if (updateTop) {
        m_rows.SetText(0, kDateColumn, DateOf(scan));
        return;
    }
    InsertTopRow(scan);
    if (select && IsFollowingNewest()) {
        SelectNewestAlone();
    }
}

void CViewList::AddSpectralScanData(const CSpectralScanData& scan, bool select, bool updateTop) {
    const auto scanId = static_cast<int32_t>(scan.m_ScanId);
    if (const int listed = MayBeListed(scanId) ? m_rows.FindById(scanId) : -1; listed >= 0) {
        m_rows.SetText(listed, kDateColumn, DateOf(scan));
        return;
    }
    AddOrUpdateTop(scan, select, updateTop);
}

void CViewList::AddSpatialScanData(const CSpatialScanData& scan, bool select, bool updateTop) {
    AddOrUpdateTop(scan, select, updateTop);
}

void CViewList::AddListedOnce(const CScanData& scan, bool select) {
    const auto scanId = static_cast<int32_t>(scan.m_ScanId);
    if (MayBeListed(scanId) && m_rows.FindById(scanId) >= 0) {
        return;
    }
    InsertTopRow(scan);
    if (select && IsFollowingNewest()) {
        SelectNewestAlone();
        viewport()->repaint();
    }
}

void CViewList::AddSpectralSpatialScanData(const CSpectralSpatialScanData& scan, bool select) {
    AddListedOnce(scan, select);
}

void CViewList::AddHandHeldProbeScanData(const CHandHeldProbeScanData& scan, bool select) {
    AddListedOnce(scan, select);
}

void CViewList::RemoveAllScanData() {
    m_rows.RemoveAll();
    m_selectedRow = -1;
    m_showAtRelease = false;
    // A list filled anew (another node's, or this one's again) follows as its node does; one without
    // a node starts at its newest row.
    m_followNewest = true;
    m_largestRowId = std::numeric_limits<int32_t>::min();
}

void CViewList::AddSourceRow(const std::string& text, int32_t source, const CScanData& scan) {
    const std::string date = DateOf(scan);
    WidenColumnsFor(text, date);
    m_rows.InsertTop(CScanListModel::Row(text, date, DescriptionOf(scan), source));
    if (m_selectedRow >= 0) {
        ++m_selectedRow;
    }
}

void CViewList::WidenColumnsFor(const std::string& id, const std::string& date) {
    // A row's id ("Reference") and date are read whole: their columns grow to them, never shrink.
    const int margin = 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1) + 4;
    const std::pair<int, const std::string*> columns[] = {{0, &id}, {kDateColumn, &date}};
    for (const auto& [column, text] : columns) {
        const int needed = fontMetrics().horizontalAdvance(QString::fromStdString(*text)) + margin;
        if (needed > horizontalHeader()->sectionSize(column)) {
            horizontalHeader()->resizeSection(column, needed);
        }
    }
}

void CViewList::SelectScanDataByIdNoClear(int32_t scanId) {
    const int row = m_rows.FindById(scanId);
    if (row < 0) {
        return;
    }
    AddRowToSelection(row);
    scrollTo(m_rows.index(row, 0));
}

void CViewList::SelectScanDataById(int32_t scanId) {
    clearSelection();
    const int row = m_rows.FindById(scanId);
    if (row < 0) {
        return;
    }
    SelectAlone(row);
    scrollTo(m_rows.index(row, 0));
}

std::string CViewList::GetDescriptionById(int32_t scanId) const {
    const CScanListModel::Row* row = m_rows.GetRow(m_rows.FindByItemData(scanId));
    return row != nullptr ? row->GetDescription() : std::string();
}

bool CViewList::SetDescriptionByItemData(int32_t itemData, const std::string& description) {
    const int row = m_rows.FindByItemData(itemData);
    if (row < 0) {
        return false;
    }
    m_rows.SetText(row, kDescriptionColumn, description);
    return true;
}

bool CViewList::SetDescriptionById(int32_t scanId, const std::string& description) {
    const int row = m_rows.FindById(scanId);
    if (row < 0) {
        return false;
    }
    m_rows.SetText(row, kDescriptionColumn, description);
    return true;
}

int32_t CViewList::GetRowId(int row) const {
    const CScanListModel::Row* found = m_rows.GetRow(row);
    return found != nullptr ? found->m_ItemData : -1;
}

int32_t CViewList::ItemDataOf(int row) const {
    return GetRowId(row);
}

std::string CViewList::GetRowText(int row, int column) const {
    const CScanListModel::Row* found = m_rows.GetRow(row);
    if (found == nullptr) {
        return {};
    }
    switch (column) {
    case 0:
        return found->GetText();
    case kDateColumn:
        return found->GetDate();
    case kDescriptionColumn:
        return found->GetDescription();
    default:
        return {};
    }
}

std::vector<int32_t> CViewList::GetSelectedIds() const {
    // The selection's own rows, not a walk over every row of a long list.
    QModelIndexList selected = selectionModel()->selectedRows(0);
    std::sort(selected.begin(), selected.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    std::vector<int32_t> ids;
    ids.reserve(static_cast<size_t>(selected.size()));
    for (const QModelIndex& index : selected) {
        ids.push_back(ItemDataOf(index.row()));
    }
    return ids;
}

int CViewList::FirstSelectedRow() const {
    int first = -1;
    for (const QModelIndex& index : selectionModel()->selectedRows(0)) {
        if (first < 0 || index.row() < first) {
            first = index.row();
        }
    }
    return first;
}

TfrmMainApp* CViewList::GetProject() const {
    return m_tree != nullptr ? m_tree->GetProject() : nullptr;
}

// --- Following the selection, opening ---

void CViewList::FollowSelection() {
    TakePick(false);
}

void CViewList::TakePick(bool buttonHeld) {
    const int row = FirstSelectedRow();
    // A current row moved away from the selection (Ctrl with the arrows) is where the user is: a
    // sweep that selected the newest row would take it from under them.
    const int current = currentIndex().isValid() ? currentIndex().row() : row;
    SetFollowingNewest(row <= 0 && current <= 0);
    if (row < 0 || row == m_selectedRow) {
        return;
    }
    m_selectedRow = row;
    // Showing a scan raises its node's frame: a press may go on into a drag of the row onto another
    // window, whose frame would go under it. The views show the pick when the button is let go
    // without a drag, as a click.
    if (buttonHeld) {
        m_showAtRelease = true;
        return;
    }
    ShowPick();
}

void CViewList::ShowPick() {
    m_showAtRelease = false;
    if (m_owner != nullptr && m_selectedRow >= 0) {
        m_owner->ShowScanData(ItemDataOf(m_selectedRow));
    }
}

template <class Handle> void CViewList::AsUserInput(Handle handle, bool buttonHeld) {
    const bool outermost = m_userInputDepth == 0;
    if (outermost) {
        m_userMovedSelection = false;
    }
    ++m_userInputDepth;
    handle();
    --m_userInputDepth;
    if (outermost && m_userMovedSelection) {
        m_userMovedSelection = false;
        TakePick(buttonHeld);
    }
}

void CViewList::OpenSelectedScanData() {
    const int first = FirstSelectedRow();
    if (first < 0 || m_owner == nullptr) {
        return;
    }
    QNodeMediator* owner = m_owner;
    PickRow(first);
    owner->ViewScanData(ItemDataOf(first));
    if (m_tree != nullptr) {
        m_tree->SetCurrentNode(owner);
    }
}

void CViewList::mousePressEvent(QMouseEvent* event) {
    // A press starts a new hover for the tip.
    m_tipRow = -1;
    if (event->button() == Qt::LeftButton) {
        m_grabbed = indexAt(event->position().toPoint());
    }
    AsUserInput([&] { QTableView::mousePressEvent(event); }, event->buttons() != Qt::NoButton);
}

void CViewList::mouseReleaseEvent(QMouseEvent* event) {
    // A press on a row of a selection of several selects it alone only now.
    const bool buttonHeld = event->buttons() != Qt::NoButton;
    AsUserInput([&] { QTableView::mouseReleaseEvent(event); }, buttonHeld);
    if (event->button() == Qt::LeftButton) {
        m_grabbed = QPersistentModelIndex();
    }
    // The pick taken at the press (or as the button swept over the rows), wherever the sweeps listed
    // since have moved its row.
    if (!buttonHeld && m_showAtRelease) {
        ShowPick();
    }
}

void CViewList::keyPressEvent(QKeyEvent* event) {
    // The newest row stands at the top; Ctrl+End, the key for "the latest" in lists that grow
    // downwards, and Ctrl+Home both take the user back to it, and the list follows it again.
    if ((event->key() == Qt::Key_End || event->key() == Qt::Key_Home) &&
        (event->modifiers() & Qt::ControlModifier) != 0) {
        FollowNewest();
        event->accept();
        return;
    }
    AsUserInput([&] { QTableView::keyPressEvent(event); }, false);
}

QModelIndex CViewList::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) {
    if (cursorAction == MoveHome || cursorAction == MoveEnd) {
        const int rows = model() != nullptr ? model()->rowCount() : 0;
        if (rows == 0) {
            return {};
        }
        // Whole rows are selected: the row's id column is the one kept in sight.
        return model()->index(cursorAction == MoveHome ? 0 : rows - 1, 0);
    }
    return QTableView::moveCursor(cursorAction, modifiers);
}

void CViewList::focusOutEvent(QFocusEvent* event) {
    // A box or window that took the keys (and the pointer) before the release: the pick is shown now.
    if (m_showAtRelease) {
        ShowPick();
    }
    QTableView::focusOutEvent(event);
}

void CViewList::mouseDoubleClickEvent(QMouseEvent* event) {
    AsUserInput([&] { QTableView::mouseDoubleClickEvent(event); }, event->buttons() != Qt::NoButton);
    if (event->button() == Qt::LeftButton) {
        OpenSelectedScanData();
    }
}

// --- Context menu ---

bool CViewList::CanDeleteScanData() const {
    return m_owner != nullptr && !m_owner->IsScanning() && !m_owner->IsScanInProgress();
}

void CViewList::ShowFirstSelectedByKind() {
    const int first = FirstSelectedRow();
    if (first < 0 || m_owner == nullptr) {
        return;
    }
    const int32_t scanId = ItemDataOf(first);
    switch (m_owner->GetKind()) {
    case kTypeSpectralScanNode:
        m_owner->ShowSpectralScanData(scanId);
        break;
    case kTypeSpatialScanNode:
        m_owner->ShowSpatialScanData(scanId);
        break;
    case kTypeSpectralSpatialScanNode:
        m_owner->ShowSpectralSpatialScanData(scanId, false);
        break;
    case kTypeHandHeldProbeScanNode:
        m_owner->ShowHandHeldProbeScanData(scanId, false);
        break;
    default:
        break;
    }
}

std::unique_ptr<QMenu> CViewList::BuildContextMenu() {
    using namespace ScanListCommand;
    const std::vector<int32_t> selected = GetSelectedIds();
    if (selected.empty() || m_owner == nullptr) {
        return nullptr;
    }
    std::unique_ptr<QMenu> menu = BuildScanPopup();
    const uint16_t kind = m_owner->GetKind();
    if (selected.size() == 1) {
        if (m_owner->GetCurrentScanPointCount() < 1) {
            CViewTreeMenu::EnableCommand(*menu, kExportAllPeaks, false);
        }
        if (kind == kTypeSpectralScanNode) {
            CViewTreeMenu::RemoveCommand(*menu, kExportSpatialData);
        } else if (kind == kTypeSpatialScanNode) {
            CViewTreeMenu::RemoveSubmenu(*menu, kExportSpectralDataCaption);
        } else if (IsTwoSourceKind(kind)) {
            CViewTreeMenu::RemoveCommand(*menu, kExportSpatialData);
            CViewTreeMenu::RemoveSubmenu(*menu, kExportSpectralDataCaption);
        }
    } else {
        CViewTreeMenu::RemoveCommand(*menu, kCopy);
        CViewTreeMenu::RemoveCommand(*menu, kExportSpatialData);
        CViewTreeMenu::RemoveSubmenu(*menu, kExportSpectralDataCaption);
        RemoveFirstSeparator(*menu);
        CViewTreeMenu::RemoveCommand(*menu, kOpenScanDataDescription);
    }
    // Re-ordering is never offered.
    CViewTreeMenu::RemoveCommand(*menu, kReorderScanData);
    RemoveDuplicateMenuSeparators(menu.get());
    return menu;
}

void CViewList::ShowContextMenu(const QPoint& viewportPoint) {
    if (FirstSelectedRow() < 0 || m_owner == nullptr) {
        return;
    }
    ShowFirstSelectedByKind();
    const QPoint at = viewport()->mapToGlobal(viewportPoint);
    const TfrmMainApp* project = GetProject();
    const bool reportOpen = project != nullptr && project->IsReportGeneratorOpen();
    if (reportOpen || !CanDeleteScanData()) {
        // Nothing to choose: the popup only says why.
        std::unique_ptr<QMenu> notice = CViewTreeMenu::BuildPopup(
            reportOpen ? CViewTreeMenu::kReportGeneratorPopup : CViewTreeMenu::kOngoingScanPopup);
        m_menuRunner(*notice, at);
        return;
    }
    std::unique_ptr<QMenu> menu = BuildContextMenu();
    if (menu == nullptr) {
        return;
    }
    const uint32_t command = CViewTreeMenu::CommandOf(m_menuRunner(*menu, at));
    menu.reset();
    if (command != 0) {
        OnMenuCommand(command);
    }
}

void CViewList::contextMenuEvent(QContextMenuEvent* event) {
    const QPoint point = event->reason() == QContextMenuEvent::Mouse
                             ? event->pos()
                             : viewport()->mapFromGlobal(QCursor::pos());
    ShowContextMenu(point);
    event->accept();
}

void CViewList::ExportSpectral(int32_t scanId, bool allPeaks) {
    QScanOptions* options = m_owner->GetScanOptions();
    if (!allPeaks || options == nullptr) {
        m_owner->ExportSpectralTo(scanId);
        return;
    }
    // The switch is cleared however the export ends.
    class ClearAllPeaks {
    public:
        explicit ClearAllPeaks(QScanOptions& options) : m_options(options) {
            m_options.SetExportAllPeaks(true);
        }
        ~ClearAllPeaks() { m_options.SetExportAllPeaks(false); }
        ClearAllPeaks(const ClearAllPeaks&) = delete;
        ClearAllPeaks& operator=(const ClearAllPeaks&) = delete;

    private:
        QScanOptions& m_options;
    } clear(*options);
    m_owner->ExportSpectralTo(scanId);
}

void CViewList::OnMenuCommand(uint32_t command) {
    using namespace ScanListCommand;
    const int first = FirstSelectedRow();
    if (first < 0 || m_owner == nullptr) {
        return;
    }
    const int32_t id = ItemDataOf(first);
    switch (command) {
    case kCopy:
        if (TfrmMainApp* project = GetProject()) {
            project->SetCopiedScanData(m_owner, id);
        }
        break;
    case kDelete:
        if (ShowPrompt(kDeleteText, kDeleteCaption, PromptButtons::OkCancel, PromptIcon::Information) !=
            PromptAnswer::Cancel) {
            DeleteSelectedScanData();
        }
        break;
    case kExportSpatialData:
        m_owner->ExportSpatialTo(id);
        break;
    case kExportAllData:
        ExportSpectral(id, false);
        break;
    case kExportAllPeaks:
        ExportSpectral(id, true);
        break;
    case kOpenScanDataDescription:
        // A two-scan node's row names its source: 1 the reference or lower scan, 0 the other.
        CDlgScanDataDescription::Run(*m_owner, id, IsTwoSourceKind(m_owner->GetKind()) ? id : 0, this);
        break;
    case kStitch:
        CStitchDialogMaker::Run(*m_owner, this);
        break;
    default:
        break;
    }
}

// --- Deleting ---

bool CViewList::DeleteOne(int32_t itemData) {
    QNodeMediator& owner = *m_owner;
    const uint16_t kind = owner.GetKind();
    if (kind == kTypeSpectralSpatialScanNode && owner.CountNodesLinkedToScan(itemData) > 0) {
        if (ShowPrompt(kLinkedDeleteText, kDeleteCaption, PromptButtons::OkCancel, PromptIcon::Information) ==
            PromptAnswer::Cancel) {
            return false;
        }
    }
    m_rows.RemoveListRow(m_rows.FindByItemData(itemData));
    const bool first = itemData == kFirstSourceRow;
    switch (kind) {
    case kTypeSpectralScanNode:
        owner.DeleteSpectralScanData(itemData);
        break;
    case kTypeSpatialScanNode:
        owner.DeleteSpatialScanData(itemData);
        break;
    case kTypeSpectralSpatialScanNode:
        owner.CloseViewsOfNodesLinkedToScan(itemData);
        owner.DeleteSpectralSpatialScanData(itemData);
        break;
    case kTypeHandHeldProbeScanNode:
        owner.DeleteHandHeldProbeScanData(itemData);
        break;
    case kTypeSpectralComparisonNode:
        owner.RemoveSpectralComparisonScan(first);
        break;
    case kTypeSpectralOverlayNode:
        owner.RemoveSpectralOverlayScan(first);
        break;
    case kTypeSpatialComparisonNode:
        owner.RemoveSpatialComparisonScan(first);
        break;
    case kTypeBlindSpotReductionNode:
        owner.RemoveBlindSpotReductionScan(first);
        break;
    default:
        break;
    }
    return true;
}

bool CViewList::DeleteSelectedScanData() {
    if (!CanDeleteScanData()) {
        return false;
    }
    // By id: the rows move up as rows above them go.
    const std::vector<int32_t> ids = GetSelectedIds();
    bool deleted = false;
    for (int32_t id : ids) {
        if (!DeleteOne(id)) {
            break;
        }
        deleted = true;
    }
    m_selectedRow = -1;
    // What went before a cancelled question has gone: the project is modified all the same.
    if (deleted) {
        PostProjectModified(m_documentView);
    }
    return deleted;
}

// --- Dragging ---

void CViewList::startDrag(Qt::DropActions /*supportedActions*/) {
    BeginDrag();
}

void CViewList::BeginDrag() {
    // The row under the press, wherever the sweeps listed since have moved it; a sweep may have
    // moved the selection and the current row to the newest row meanwhile.
    int row = FirstSelectedRow();
    if (m_grabbed.isValid()) {
        row = m_grabbed.row();
    } else if (currentIndex().isValid() && IsRowSelected(currentIndex().row())) {
        row = currentIndex().row();
    }
    if (row < 0) {
        return;
    }
    m_selectedRow = row;
    // A drag shows nothing, also at its end.
    m_showAtRelease = false;
    m_dragId = ItemDataOf(row);
    SetDraggedScanData(m_owner, m_dragId);
    // The drag runs its own loop, in which sweeps come: what they select is not the user's input.
    const int depth = std::exchange(m_userInputDepth, 0);
    int32_t effect = 0;
    DragSerializedObject(*this, kDragFormat, this, &effect);
    m_userInputDepth = depth;
    m_grabbed = QPersistentModelIndex();
    ClearDraggedScanData();
}

void CViewList::StoreClipboardData(QDataWriter& writer) const {
    writer.WriteI32(m_dragId);
}

void CViewList::LoadClipboardData(QDataReader& reader) {
    m_dragId = reader.ReadI32();
}

// --- Tool-tip ---

void CViewList::mouseMoveEvent(QMouseEvent* event) {
    // With the button held over the rows: the selection swept out, or the drag of a row.
    AsUserInput([&] { QTableView::mouseMoveEvent(event); }, event->buttons() != Qt::NoButton);
    const QPoint point = event->position().toPoint();
    const QModelIndex item = indexAt(point);
    // The label is the row's first column.
    const bool overLabel = item.isValid() && item.column() == 0;
    if (!overLabel) {
        HideToolTip();
        return;
    }
    const int row = item.row();
    if (row == m_tipRow) {
        return;
    }
    m_tipRow = row;
    const QString description = IsRowSelected(row) && row == m_selectedRow
                                    ? CodePageToQString(GetRowText(row, kDescriptionColumn))
                                    : QString();
    m_tipTimer.stop();
    QToolTip::hideText();
    if (description.isEmpty()) {
        m_tipText.clear();
        return;
    }
    m_tipText = WrapToWidth(description, QToolTip::font(), kTipMaxWidth);
    m_tipPoint = event->globalPosition().toPoint();
    m_tipTimer.start();
}

void CViewList::leaveEvent(QEvent* event) {
    HideToolTip();
    QTableView::leaveEvent(event);
}

void CViewList::HideToolTip() {
    m_tipTimer.stop();
    m_tipRow = -1;
    m_tipText.clear();
    QToolTip::hideText();
}

void CViewList::ShowToolTipNow() {
    QPalette palette = QToolTip::palette();
    palette.setColor(QPalette::ToolTipBase, ColorRefToQColor(kTipBackground));
    palette.setColor(QPalette::ToolTipText, Qt::black);
    QToolTip::setPalette(palette);
    QToolTip::showText(m_tipPoint, m_tipText, this, QRect(), 10 * kTipDelayMs);
}

} // namespace orv
