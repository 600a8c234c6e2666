/*
 * Lets the user tick project nodes, and single scans of scan nodes, for a report, and then builds
 * that report as a word-processor document. The ticks are kept in m_selection as records of a node
 * ID and its scan IDs. The records are copied from the node's report buffers when the page opens
 * and written back on Apply. The page's tree mirrors the project tree, and the list shows the
 * scans of the node that is current in it. GenerateReport types a title block and then walks the
 * tree depth first, writing one section for each node that has a record. The generating and
 * handing-over flags let OK or Cancel leave the sheet safely while a report is still being written
 * or is being handed to the desktop.
 */
#include "dialogs/CPageReportGenerator.h"

#include "app/CMainFrame.h"
#include "app/QtConversions.h"
#include "app/controls/CCustomListCtrl.h"
#include "app/controls/CCustomTreeCtrl.h"
#include "app/panes/CNodeImageList.h"
#include "app/panes/CViewTreeWidget.h"
#include "core/TypeIds.h"
#include "dialogs/CNodeOptionsSheet.h"
#include "dialogs/CWordAutomation.h"
#include "platform/CLocale.h"
#include "platform/ui/Prompt.h"
#include "platform/ui/WaitCursor.h"
#include "project/format/QMediatorFileFields.h"
#include "project/nodes/QNodeMediator.h"
#include "project/workspace/QMediatorProjectFileModel.h"
#include "project/workspace/TfrmMainApp.h"
#include "scandata/display/CHandHeldProbeScanData.h"
#include "scandata/display/CScanData.h"
#include "scandata/display/CSpatialScanData.h"
#include "scandata/display/CSpectralScanData.h"
#include "scandata/display/CSpectralSpatialScanData.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyleOptionViewItem>
#include <QTreeWidgetItemIterator>

#include <algorithm>
#include <ctime>

namespace orv {
namespace {

// Both roles are the same Qt user role. The tree's items keep their node's mediator there and the
// list's rows keep their scan ID, and no item belongs to both views.
constexpr int kMediatorRole = Qt::UserRole;
constexpr int kScanIdRole = Qt::UserRole;
// These are the list's designed column widths. FillList never narrows a column below them, and the
// constructor's minimum list width is their sum plus 24.
constexpr int kIdColumnWidth = 45;
constexpr int kDateColumnWidth = 120;
constexpr int kDescriptionColumnWidth = 350;
// Typed as a one-character text after the title block and after each node's or scan's section.
constexpr char kFormFeed = '\f';

// These four kinds are the nodes whose own scans are listed one by one, so their records keep
// single scan IDs.
bool IsScanKind(uint16_t kind) {
    return kind == kTypeSpectralScanNode || kind == kTypeSpatialScanNode ||
           kind == kTypeSpectralSpatialScanNode || kind == kTypeHandHeldProbeScanNode;
}

// These nodes are built from two compared scans. Their sections read those scans through
// GetComparedScan, not through the record's IDs.
bool IsTwoScanKind(uint16_t kind) {
    return kind == kTypeSpectralComparisonNode || kind == kTypeSpatialComparisonNode ||
           kind == kTypeSpectralOverlayNode || kind == kTypeBlindSpotReductionNode;
}

// The kinds whose records keep whatever scan IDs they hold: their scans are not their own list's.
bool KeepsEveryScanId(uint16_t kind) {
    // PruneSelection leaves the IDs of these kinds' records untouched and clears the IDs of every
    // other kind that is not a scan kind.
    return kind == kTypeModuleNode || kind == kTypeProjectNode ||
           kind == kTypeSpectralSpatialScriptingModuleNode || IsTwoScanKind(kind);
}

// The node's scan of its own kind without making it whole: the texts are all that is read of it.
const CScanData* FindOwnKindScan(const QNodeMediator& mediator, int32_t scanId) {
    // Returns nullptr for every kind that is not a scan kind and for an ID the node does not find.
    // FillList then leaves a row's date and description blank, and the report skips that scan.
    switch (mediator.GetKind()) {
    case kTypeSpectralScanNode:
        return (mediator.FindSpectralScanData(scanId));
    case kTypeSpatialScanNode:
        return (mediator.FindSpatialScanData(scanId));
    case kTypeSpectralSpatialScanNode:
        return (mediator.FindSpectralSpatialScanData(scanId));
    case kTypeHandHeldProbeScanNode:
        return (mediator.FindHandHeldProbeScanData(scanId));
    default:
        return nullptr;
    }
}

// Only asks whether the ID is present, so an ID held twice counts the same as one held once.
bool Holds(const _ReportGeneratorDataBuffer& record, int32_t scanId) {
    return std::find(record.m_ScanIds.begin(), record.m_ScanIds.end(), scanId) != record.m_ScanIds.end();
}

// Narrows the node's unsigned ID to the signed width that records store. FindRecord and
// RemoveRecord cast the same way, so the comparisons agree.
int32_t NodeIdOf(QNodeMediator& mediator) {
    return static_cast<int32_t>(mediator.GetNodeID());
}

} // namespace

CPageReportGenerator::CPageReportGenerator(QNodeMediator& mediator)
    : CPropertyPage(QSettingsPageKind::ReportGenerator, kCaption), m_pMediator(&mediator),
      m_tree(new CCustomTreeCtrl(this)), m_list(new CCustomListCtrl(this)),
      m_generate(new QPushButton("Generate Report", this)), m_status(new QLabel("Static", this)) {
    // Each control is named with its numeric ID as text.
    m_tree->setObjectName(QString::number(kTreeId));
    m_list->setObjectName(QString::number(kListId));
    m_generate->setObjectName(QString::number(kGenerateId));
    m_status->setObjectName(QString::number(kStatusId));

    // The two captions sit in row 0 and the tree and list in row 1, which takes all extra height.
    // The status text and button share row 2 across both columns, and the two columns split the
    // width 2 to 3.
    auto* layout = new QGridLayout(this);
    layout->addWidget(new QLabel("Project Nodes", this), 0, 0);
    layout->addWidget(new QLabel("Scan Data List", this), 0, 1);
    layout->addWidget(m_tree, 1, 0);
    layout->addWidget(m_list, 1, 1);
    layout->setColumnStretch(0, 2);
    layout->setColumnStretch(1, 3);
    layout->setRowStretch(1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_status);
    buttons->addStretch(1);
    buttons->addWidget(m_generate);
    layout->addLayout(buttons, 2, 0, 1, 2);
    // The list shows its three columns whole, the tree a node's name beside it.
    m_list->setMinimumWidth(kIdColumnWidth + kDateColumnWidth + kDescriptionColumnWidth + 24);
    m_tree->setMinimumWidth(240);
    m_tree->setMinimumHeight(300);
    // The keyboard comes to the tree when the page is focused (the tree's open command raises it).
    setFocusProxy(m_tree);

    // All three change handlers are skipped while m_filling is set. Ticks the page sets itself
    // (filling, spreading a tick, undoing a refused tick) therefore never reach the records.
    connect(m_generate, &QPushButton::clicked, this, [this] { GenerateReport(); });
    connect(m_tree, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int) {
        if (!m_filling) {
            OnTreeItemChanged(item);
        }
    });
    connect(m_tree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item, QTreeWidgetItem*) {
        if (!m_filling && item != nullptr) {
            OnTreeSelectionChanged(item);
        }
    });
    connect(m_list, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* row, int) {
        if (!m_filling) {
            OnListItemChanged(row);
        }
    });
    // Double clicks reach the views' viewports, not the views, so the filter watches the
    // viewports.
    m_tree->viewport()->installEventFilter(this);
    m_list->viewport()->installEventFilter(this);
}

CPageReportGenerator::~CPageReportGenerator() {
    // A page that goes with its node while a report is held lets go of it without writing it.
    if (m_pWordAutomation != nullptr) {
        m_pWordAutomation->SetQuitOnRelease(true);
        m_pWordAutomation->Release();
    }
}

void CPageReportGenerator::SetSheet(QSettingsSheet& sheet) {
    // Yields nullptr when the sheet is another kind, and OnReportHandedOver then skips pressing
    // OK.
    m_pSheet = dynamic_cast<CNodeOptionsSheet*>(&sheet);
}

// Gives the index of the node's picture in CNodeImageList. Every kind not listed, the project node
// among them, gets index 0.
int32_t CPageReportGenerator::ImageOfKind(uint16_t kind) {
    switch (kind) {
    case kTypeModuleNode:
        return 9;
    case kTypeSpectralScanNode:
        return 1;
    case kTypeSpatialScanNode:
        return 2;
    case kTypeSpectralSpatialScanNode:
        return 3;
    case kTypeHandHeldProbeScanNode:
        return 4;
    case kTypeSpectralComparisonNode:
        return 5;
    case kTypeSpectralOverlayNode:
        return 6;
    case kTypeSpatialComparisonNode:
        return 7;
    case kTypeBlindSpotReductionNode:
        return 8;
    case kTypeSpectralSpatialScriptingModuleNode:
        return 11;
    default:
        return 0;
    }
}

// Works out where the style draws one part of the item's first column, such as the label, so that
// a double click can be placed. It returns an empty rectangle when the item has no visible row.
QRect CPageReportGenerator::ItemPartRect(const QTreeWidget& view, const QTreeWidgetItem& item,
                                         QStyle::SubElement part) {
    const QRect row = view.visualItemRect(&item);
    if (!row.isValid()) {
        return {};
    }
    QStyleOptionViewItem option;
    option.initFrom(&view);
    option.widget = &view;
    option.font = view.font();
    option.fontMetrics = view.fontMetrics();
    // The first column only: the row's rectangle covers every column.
    const QHeaderView* header = view.header();
    // With a single column the whole row is used. With more columns, the header's first section
    // gives the column's position and width.
    const int left = view.columnCount() > 1 ? header->sectionViewportPosition(0) : row.left();
    const int width = view.columnCount() > 1 ? header->sectionSize(0) : row.width();
    // The left edge is clamped to the row's own left edge, so the row's indentation stays inside
    // the rectangle.
    option.rect = QRect(std::max(left, row.left()), row.top(), width, row.height());
    option.features = QStyleOptionViewItem::HasDisplay;
    option.text = item.text(0);
    // The check box and the icon are added only when the item has them, because each one shifts
    // where the style puts the text.
    if (item.data(0, Qt::CheckStateRole).isValid()) {
        option.features |= QStyleOptionViewItem::HasCheckIndicator;
        option.checkState = item.checkState(0);
    }
    if (!item.icon(0).isNull()) {
        option.features |= QStyleOptionViewItem::HasDecoration;
        option.icon = item.icon(0);
        // Falls back to 16 by 16 when the view has no valid icon size.
        option.decorationSize = view.iconSize().isValid() ? view.iconSize() : QSize(16, 16);
    }
    return view.style()->subElementRect(part, &option, &view);
}

// Returns the stored pointer without checking it. NodeOf pairs it with IsLive before anything is
// done with it.
QNodeMediator* CPageReportGenerator::MediatorOf(const QTreeWidgetItem* item) {
    return item != nullptr ? static_cast<QNodeMediator*>(item->data(0, kMediatorRole).value<void*>())
                           : nullptr;
}

// Null when the project tree is not a CViewTreeWidget.
TfrmMainApp* CPageReportGenerator::ReportProject() const {
    auto* tree = dynamic_cast<CViewTreeWidget*>(m_pMediator->GetProjectTree());
    return tree != nullptr ? tree->GetProject() : nullptr;
}

// When no project is found, every non-null mediator counts as live.
bool CPageReportGenerator::IsLive(const QNodeMediator* mediator) const {
    if (mediator == nullptr) {
        return false;
    }
    // A node that left the project while the page was open (a scan's sub-nodes made anew) is gone.
    TfrmMainApp* project = ReportProject();
    return project == nullptr || project->IsNodeMediatorInProject(const_cast<QNodeMediator*>(mediator));
}

QNodeMediator* CPageReportGenerator::NodeOf(const QTreeWidgetItem* item) const {
    QNodeMediator* mediator = MediatorOf(item);
    return IsLive(mediator) ? mediator : nullptr;
}

// --- Initialise ---

bool CPageReportGenerator::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    // The tree and list are set up under m_filling, so no change handler runs during setup.
    m_filling = true;
    m_tree->setColumnCount(1);
    m_tree->setHeaderHidden(true);
    m_tree->setRootIsDecorated(true);
    m_tree->setIconSize(QSize(CNodeImageList::kImageSize, CNodeImageList::kImageSize));
    m_tree->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setColumnCount(3);
    m_list->setHeaderLabels({"ID", "Scan Date", "Description"});
    m_list->setRootIsDecorated(false);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->header()->setSectionsMovable(true);
    m_list->header()->resizeSection(0, kIdColumnWidth);
    m_list->header()->resizeSection(1, kDateColumnWidth);
    m_list->header()->resizeSection(2, kDescriptionColumnWidth);
    // Nothing is applied until the user changes a tick.
    m_changed = false;
    m_filling = false;

    // The label holds the node's stored report text and stays hidden. RecordWrittenReport replaces
    // the text after a report is written.
    const QMediatorFileFields* fields = QMediatorProjectFileModel::FindFileFields(*m_pMediator);
    m_status->setText(CodePageToQString(fields != nullptr ? fields->GetReportText() : std::string()));
    m_status->hide();

    // The records must be copied before the tree is filled, because FillTreeItem ticks each item
    // by whether a record exists. Pruning comes after, because it finds nodes through the tree's
    // items.
    m_selection = m_pMediator->GetReportBuffers();
    FillTree();
    PruneSelection();

    // Set again to false in OnDestroy.
    if (TfrmMainApp* project = ReportProject()) {
        project->SetReportGeneratorOpen(true);
    }
    return true;
}

// Rebuilds the tree from the project tree and makes the first top-level item both m_root and
// current. The current item is set under m_filling, so the selection handler does not run. The
// list is then filled explicitly, and it is enabled only when the root is ticked.
void CPageReportGenerator::FillTree() {
    m_filling = true;
    m_tree->clear();
    m_root = nullptr;
    m_current = nullptr;
    if (auto* projectTree = dynamic_cast<CViewTree*>(m_pMediator->GetProjectTree())) {
        FillTreeItem(projectTree->GetRootItem(), nullptr);
    }
    if (m_root != nullptr) {
        m_tree->setCurrentItem(m_root);
    }
    m_filling = false;
    if (m_root != nullptr) {
        m_current = MediatorOf(m_root);
        FillList(m_current, m_root->checkState(0) == Qt::Checked);
    }
}

// Called only from FillTree, after the project tree was found to be a CViewTree. A word-report
// node is skipped together with its whole subtree, because the function returns before visiting
// children.
void CPageReportGenerator::FillTreeItem(CTreeItem* projectItem, QTreeWidgetItem* parent) {
    auto* projectTree = dynamic_cast<CViewTree*>(m_pMediator->GetProjectTree());
    QNodeMediator* mediator = projectItem != nullptr ? projectTree->GetItemMediator(projectItem) : nullptr;
    if (mediator == nullptr || mediator->GetKind() == kTypeWordReportNode) {
        return;
    }
    auto* item = parent != nullptr ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(m_tree);
    // Only the first item made without a parent becomes the root that reports start from.
    if (parent == nullptr && m_root == nullptr) {
        m_root = item;
    }
    item->setText(0, CodePageToQString(mediator->GetName()));
    item->setData(0, kMediatorRole, QVariant::fromValue(static_cast<void*>(mediator)));
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    // An item is ticked only if the node has a record. A record with no scan IDs still ticks it.
    item->setCheckState(0, FindRecord(mediator->GetNodeID()) != nullptr ? Qt::Checked : Qt::Unchecked);
    item->setIcon(0, CNodeImageList::Instance().Icon(ImageOfKind(mediator->GetKind())));
    item->setExpanded(true);
    m_tree->scrollToItem(item);
    for (CTreeItem* child = projectTree->GetFirstChildItem(projectItem); child != nullptr;
         child = projectTree->GetNextSiblingItem(child)) {
        FillTreeItem(child, item);
    }
}

QTreeWidgetItem* CPageReportGenerator::FindTreeItem(const QNodeMediator* mediator) const {
    // Matches by pointer alone and does not check whether the node is live.
    for (QTreeWidgetItemIterator it(m_tree); *it != nullptr; ++it) {
        if (MediatorOf(*it) == mediator) {
            return *it;
        }
    }
    return nullptr;
}

// Drops every record whose node is not live in the tree. For scan kinds it keeps only the IDs the
// node still holds: record {node 5, IDs 3, 7, 9} with the node holding 3 and 9 becomes {node 5,
// IDs 3, 9}. Kept records stay in their order.
void CPageReportGenerator::PruneSelection() {
    std::vector<_ReportGeneratorDataBuffer> kept;
    for (_ReportGeneratorDataBuffer& record : m_selection) {
        QNodeMediator* node = nullptr;
        // The search stops at the first item whose node ID matches.
        for (QTreeWidgetItemIterator it(m_tree); *it != nullptr && node == nullptr; ++it) {
            QNodeMediator* mediator = NodeOf(*it);
            if (mediator != nullptr && NodeIdOf(*mediator) == record.m_NodeId) {
                node = mediator;
            }
        }
        if (node == nullptr) {
            continue;
        }
        const uint16_t kind = node->GetKind();
        if (IsScanKind(kind)) {
            const std::vector<int32_t> held = node->GetScanIDs(kind);
            std::erase_if(record.m_ScanIds,
                          [&](int32_t id) { return std::find(held.begin(), held.end(), id) == held.end(); });
        } else if (!KeepsEveryScanId(kind)) {
            record.m_ScanIds.clear();
        }
        kept.push_back(std::move(record));
    }
    m_selection = std::move(kept);
}

// The returned pointer points into m_selection. Any push_back or erase there may move or remove
// it, so callers use it at once and do not keep it.
_ReportGeneratorDataBuffer* CPageReportGenerator::FindRecord(uint32_t nodeId) {
    const auto id = static_cast<int32_t>(nodeId);
    const auto found =
        std::find_if(m_selection.begin(), m_selection.end(),
                     [id](const _ReportGeneratorDataBuffer& record) { return record.m_NodeId == id; });
    return found != m_selection.end() ? &*found : nullptr;
}

// Removes every record with that ID, duplicates included.
void CPageReportGenerator::RemoveRecord(uint32_t nodeId) {
    const auto id = static_cast<int32_t>(nodeId);
    std::erase_if(m_selection,
                  [id](const _ReportGeneratorDataBuffer& record) { return record.m_NodeId == id; });
}

// Rows are inserted at the top, so GetScanIDs order 4, 5, 6 is shown as 6, 5, 4. Each row is
// ticked when the node's record holds its ID. The list is greyed out when the node itself is not
// ticked, though its rows are still shown.
void CPageReportGenerator::FillList(QNodeMediator* mediator, bool enabled) {
    m_filling = true;
    const uint16_t kind = mediator != nullptr ? mediator->GetKind() : 0;
    // Every kind without scans of its own empties the list: rows of the node shown before would
    // take ticks into this node's record.
    m_list->clear();
    if (mediator != nullptr && IsScanKind(kind)) {
        const _ReportGeneratorDataBuffer* record = FindRecord(mediator->GetNodeID());
        for (const int32_t id : mediator->GetScanIDs(kind)) {
            const CScanData* scan = FindOwnKindScan(*mediator, id);
            auto* row = new QTreeWidgetItem;
            row->setText(0, QString::fromStdString(FormatC("%d", id)));
            if (scan != nullptr) {
                row->setText(1, CodePageToQString(scan->m_DateText));
                row->setText(2, CodePageToQString(scan->m_UserText));
            }
            row->setData(0, kScanIdRole, id);
            row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
            row->setCheckState(0, record != nullptr && Holds(*record, id) ? Qt::Checked : Qt::Unchecked);
            // The newest scan stands first.
            m_list->insertTopLevelItem(0, row);
        }
    }
    // The id (with its tick) and the date whole: a column is widened to its widest entry.
    for (const int column : {0, 1}) {
        // Worked example: with a designed width of 45, content needing 60 gives 60, while content
        // needing 30 keeps 45.
        const int designed = m_list->header()->sectionSize(column);
        m_list->resizeColumnToContents(column);
        m_list->header()->resizeSection(column, std::max(designed, m_list->header()->sectionSize(column)));
    }
    m_list->setEnabled(enabled);
    m_filling = false;
}

// --- Ticks ---

void CPageReportGenerator::OnTreeItemChanged(QTreeWidgetItem* item) {
    QNodeMediator* mediator = NodeOf(item);
    if (mediator == nullptr) {
        return;
    }
    SetModified(true);
    m_changed = true;
    const bool ticked = item->checkState(0) == Qt::Checked;
    m_filling = true;
    m_tree->setCurrentItem(item);
    ApplyTickToSubtree(item, ticked);
    // The ancestors only show that something below them is ticked; their records stay as they are.
    for (QTreeWidgetItem* parent = item->parent(); parent != nullptr; parent = parent->parent()) {
        parent->setCheckState(0, Qt::Checked);
    }
    m_filling = false;
    m_current = mediator;
    FillList(mediator, ticked);
}

// Ticking adds a record with no scans only when none exists, so an existing record keeps its scan
// ticks. Unticking removes the record and every scan tick it held. An item whose node is gone only
// has its box changed.
void CPageReportGenerator::ApplyTickToSubtree(QTreeWidgetItem* item, bool ticked) {
    if (QNodeMediator* mediator = NodeOf(item)) {
        if (ticked) {
            if (FindRecord(mediator->GetNodeID()) == nullptr) {
                m_selection.push_back({NodeIdOf(*mediator), {}});
            }
        } else {
            RemoveRecord(mediator->GetNodeID());
        }
    }
    item->setCheckState(0, ticked ? Qt::Checked : Qt::Unchecked);
    for (int i = 0; i < item->childCount(); ++i) {
        ApplyTickToSubtree(item->child(i), ticked);
    }
}

// m_current becomes null when the node has left the project, and FillList then leaves the list
// empty.
void CPageReportGenerator::OnTreeSelectionChanged(QTreeWidgetItem* item) {
    m_current = NodeOf(item);
    FillList(m_current, item->checkState(0) == Qt::Checked);
}

// A tick adds the row's ID once, and an untick removes its first occurrence. An untick with no
// record, or with the ID not held, changes nothing. The page is marked modified even when the tick
// is refused.
void CPageReportGenerator::OnListItemChanged(QTreeWidgetItem* row) {
    SetModified(true);
    m_changed = true;
    const int32_t id = row->data(0, kScanIdRole).toInt();
    // No record exists when the current node is gone or has no tick of its own.
    _ReportGeneratorDataBuffer* record = IsLive(m_current) ? FindRecord(m_current->GetNodeID()) : nullptr;
    if (row->checkState(0) == Qt::Checked) {
        if (record == nullptr) {
            // A node ticked for display only has no record to take the scan: the box says so.
            m_filling = true;
            row->setCheckState(0, Qt::Unchecked);
            m_filling = false;
        } else if (!Holds(*record, id)) {
            record->m_ScanIds.push_back(id);
        }
    } else if (record != nullptr) {
        const auto found = std::find(record->m_ScanIds.begin(), record->m_ScanIds.end(), id);
        if (found != record->m_ScanIds.end()) {
            record->m_ScanIds.erase(found);
        }
    }
}

// --- Double clicks ---

bool CPageReportGenerator::eventFilter(QObject* watched, QEvent* event) {
    // Only left double clicks are acted on. Every event still goes on to the base class, so the
    // views' normal handling continues.
    if (event->type() == QEvent::MouseButtonDblClick) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            if (watched == m_tree->viewport()) {
                OnTreeDoubleClicked(mouse->position().toPoint());
            } else if (watched == m_list->viewport()) {
                OnListDoubleClicked(mouse->position().toPoint());
            }
        }
    }
    return CPropertyPage::eventFilter(watched, event);
}

void CPageReportGenerator::OnTreeDoubleClicked(const QPoint& viewportPoint) {
    QTreeWidgetItem* item = m_tree->itemAt(viewportPoint);
    if (item == nullptr) {
        return;
    }
    // Only the label opens the node; the check box and the picture do not.
    const QRect text = ItemPartRect(*m_tree, *item, QStyle::SE_ItemViewItemText);
    // A click left of the label's start (indentation, check box or picture) is ignored.
    if (viewportPoint.x() < text.left()) {
        return;
    }
    QNodeMediator* mediator = NodeOf(item);
    if (mediator == nullptr) {
        return;
    }
    // The current node changes, but the list is not refilled and keeps the selected item's scans.
    m_current = mediator;
    mediator->ViewNode();
    mediator->SelectDisplayedScanInList();
    mediator->SelectInProjectTree();
}

void CPageReportGenerator::OnListDoubleClicked(const QPoint& viewportPoint) {
    QTreeWidgetItem* row = m_list->itemAt(viewportPoint);
    if (row == nullptr || !IsLive(m_current)) {
        return;
    }
    // Opens that scan of the node whose scans the list shows, then brings the node forward in the
    // main window's scan list and project tree.
    QNodeMediator* mediator = m_current;
    mediator->ViewScanData(row->data(0, kScanIdRole).toInt());
    mediator->SelectDisplayedScanInList();
    mediator->SelectInProjectTree();
}

// --- Apply, OK, Cancel, destroy ---

bool CPageReportGenerator::OnApply() {
    // The node's report buffers are replaced and the project is marked modified only after a tick
    // changed. The base class's answer is returned either way.
    if (m_changed) {
        m_pMediator->SetReportBuffers(m_selection);
        SetModified(false);
        m_changed = false;
        m_pMediator->MarkProjectModified();
    }
    return CPropertyPage::OnApply();
}

// OK and Cancel both let go of any held document in the same way.
void CPageReportGenerator::OnOK() {
    LetGoOfHeldDocument();
}

void CPageReportGenerator::OnCancel() {
    LetGoOfHeldDocument();
}

// While a hand-over is waiting, leaving is only noted, so the answer does not press OK. While a
// report is being built, the builder is told to let go itself. Otherwise the held document is
// released here.
void CPageReportGenerator::LetGoOfHeldDocument() {
    if (m_handingOver) {
        m_leftWhileHandingOver = true;
    }
    if (m_pWordAutomation == nullptr) {
        return;
    }
    if (m_generating) {
        // The handler that builds the report still writes through it, or is handing it to the desktop
        // (a wait that keeps the sheet's buttons live): it lets go of it when it sees this.
        m_leftWhileGenerating = true;
        return;
    }
    ReleaseLeftDocument(*m_pWordAutomation);
    m_pWordAutomation.reset();
}

// When a document exists, quitting on release is turned off before the release. Without one, the
// release follows whatever quit setting was already there.
void CPageReportGenerator::ReleaseLeftDocument(CWordAutomation& document) {
    if (document.HasDocument()) {
        document.SetQuitOnRelease(false);
    }
    document.Release();
}

// Clears the open flag set in OnInitDialog and drops the records, which were only written back if
// Apply ran.
void CPageReportGenerator::OnDestroy() {
    if (TfrmMainApp* project = ReportProject()) {
        project->SetReportGeneratorOpen(false);
    }
    m_selection.clear();
}

// --- The report ---

bool CPageReportGenerator::StillWriting() const {
    return m_pWordAutomation != nullptr && !m_leftWhileGenerating;
}

void CPageReportGenerator::MinimiseMainFrame() {
    if (CMainFrame* frame = CMainFrame::GetMainFrame()) {
        frame->showMinimized();
    }
}

void CPageReportGenerator::GenerateReport() {
    // A second click while a report is being built does nothing.
    if (m_generating) {
        return;
    }
    const WaitCursorGuard wait;
    // The leave flag is cleared here, so a leave from an earlier report cannot stop this one.
    m_generating = true;
    m_leftWhileGenerating = false;
    m_pWordAutomation = std::make_unique<CWordAutomation>();
    CWordAutomation& document = *m_pWordAutomation;

    std::string error;
    // Each failure releases and drops the document and clears m_generating before the prompt, so
    // another report can be tried. The error text is cleared between the two steps, so the second
    // prompt shows only its own message.
    if (document.Create(error) != S_OK) {
        document.Release();
        m_pWordAutomation.reset();
        m_generating = false;
        ShowPrompt(kCreateFailedText + error, kWarningCaption, PromptButtons::Ok, PromptIcon::None);
        return;
    }
    error.clear();
    if (document.NewDocument(error) != S_OK) {
        document.Release();
        m_pWordAutomation.reset();
        m_generating = false;
        ShowPrompt(kNewDocumentFailedText + error, kWarningCaption, PromptButtons::Ok, PromptIcon::None);
        return;
    }

    TypeTitleBlock(document);
    if (m_root != nullptr) {
        WriteSections(m_root, document);
    }

    // The sheet was left while the report was being written.
    if (!StillWriting()) {
        // The sheet was left while the report was built: the document goes as leaving lets it go.
        ReleaseLeftDocument(document);
        m_pWordAutomation.reset();
        m_generating = false;
        return;
    }
    document.SetQuitOnRelease(false);
    // Held here, not by the page, while it is written: a box about a failed write waits for the user,
    // and the page may go with its node meanwhile.
    const std::unique_ptr<CWordAutomation> held = std::move(m_pWordAutomation);
    // Detects the page being deleted inside Release. After that no member is touched, and the
    // local still destroys the document when it goes out of scope.
    const QPointer<CPageReportGenerator> self(this);
    // The report is written here; the desktop answers later, to this page only while it exists.
    held->Release(this, [this](CDesktopOpener::Outcome outcome) { OnReportHandedOver(outcome); });
    if (self.isNull()) {
        return;
    }
    m_generating = false;
    const std::string writtenPath = held->GetWrittenPath();
    // An empty path means nothing was written. No hand-over is recorded, and the button stays
    // enabled.
    if (writtenPath.empty()) {
        return;
    }
    // A written report is the node's, for its View to open later, whatever the desktop makes of it.
    RecordWrittenReport(writtenPath);
    // Only an answer arriving after this point is acted on, because OnReportHandedOver returns
    // while m_handingOver is false.
    m_handingOver = true;
    m_leftWhileHandingOver = false;
    // Stays disabled until the desktop's answer arrives.
    m_generate->setEnabled(false);
}

void CPageReportGenerator::OnReportHandedOver(CDesktopOpener::Outcome outcome) {
    // Ignores an answer with no hand-over waiting. The button is enabled again for every answer,
    // shown or not.
    if (!m_handingOver) {
        return;
    }
    m_handingOver = false;
    m_generate->setEnabled(true);
    if (outcome != CDesktopOpener::Outcome::Shown || m_leftWhileHandingOver || m_leftWhileGenerating) {
        // Not shown for certain (the user was told where the report is), or the sheet was left
        // meanwhile: the sheet is not pressed again and the main window stays, so that the report
        // can be made again.
        return;
    }
    // The main frame is minimised both before and after the sheet is pressed OK.
    MinimiseMainFrame();
    if (m_pSheet != nullptr) {
        m_pSheet->PressOK();
    }
    MinimiseMainFrame();
}

void CPageReportGenerator::RecordWrittenReport(const std::string& writtenPath) {
    // The node's report text is what its View opens: it names the document just written, so that the
    // report can be opened again later (left empty, View could never find it).
    if (QMediatorFileFields* fields = QMediatorProjectFileModel::FindFileFields(*m_pMediator)) {
        fields->SetReportText(writtenPath);
    }
    m_status->setText(CodePageToQString(writtenPath));
    // Marks the page modified but leaves m_changed as it is, so Apply does not rewrite the records
    // because of this alone.
    SetModified(true);
}

void CPageReportGenerator::TypeTitleBlock(CWordAutomation& document) {
    // localtime_r fills the local broken-down time. tm_year counts from 1900 and tm_mon from 0,
    // hence the offsets below.
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    document.SetFont(20, false, kBlack);
    document.TypeText("                            Orvilant Report");
    document.TypeText("\n\n");
    document.SetFont(16, true, kBlack);
    document.TypeText("Company Name:");
    document.TypeText("\n");
    document.TypeText("Reporter:");
    document.TypeText("\n");
    document.TypeText("Date:  " + FormatC("%04d-%02d-%02d,  %02d:%02d:%02d", local.tm_year + 1900,
                                          local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                                          local.tm_sec));
    document.TypeText("\n");
    document.SetFont(16, false, kBlack);
    document.TypeText(
        "The scans were conducted using an Orvilant.  The system interfaced with a computer running "
        "Orvilant client software and a Spectrum Analyzer.");
    document.TypeText("\n\n");
    document.TypeText(std::string(1, kFormFeed));
}

// Writes the nodes in the tree's preorder, the same order they are shown. A node writes only when
// it has a record, so an ancestor ticked only to show that something below it is ticked adds
// nothing. StillWriting is checked before each node and each child.
void CPageReportGenerator::WriteSections(QTreeWidgetItem* item, CWordAutomation& document) {
    if (!StillWriting()) {
        return;
    }
    if (QNodeMediator* mediator = NodeOf(item)) {
        // A copy: the chart's view may run events, and the record must stay what it was.
        if (const _ReportGeneratorDataBuffer* record = FindRecord(mediator->GetNodeID())) {
            const _ReportGeneratorDataBuffer copy = *record;
            WriteNodeSection(*mediator, copy, document);
        }
    }
    for (int i = 0; i < item->childCount() && StillWriting(); ++i) {
        WriteSections(item->child(i), document);
    }
}

// Module and project nodes, and every other kind, write nothing of their own. Their children are
// still visited by WriteSections.
void CPageReportGenerator::WriteNodeSection(QNodeMediator& mediator, const _ReportGeneratorDataBuffer& record,
                                            CWordAutomation& document) {
    const uint16_t kind = mediator.GetKind();
    if (IsScanKind(kind)) {
        WriteScanNodeSection(mediator, record, document);
    } else if (IsTwoScanKind(kind)) {
        WriteTwoScanNodeSection(mediator, document);
    } else if (kind == kTypeSpectralSpatialScriptingModuleNode) {
        WriteScriptingNodeSection(mediator, document);
    }
}

// Walks the node's scan IDs in reverse, matching the list's newest-first order, and writes only
// the IDs the record holds. The heading is typed before the first scan actually written, so a node
// with no found held scans leaves no trace.
void CPageReportGenerator::WriteScanNodeSection(QNodeMediator& mediator,
                                                const _ReportGeneratorDataBuffer& record,
                                                CWordAutomation& document) {
    const std::vector<int32_t> ids = mediator.GetScanIDs(mediator.GetKind());
    bool headingWritten = false;
    for (auto id = ids.rbegin(); id != ids.rend() && StillWriting(); ++id) {
        if (!Holds(record, *id)) {
            continue;
        }
        const CScanData* scan = FindOwnKindScan(mediator, *id);
        if (scan == nullptr) {
            continue;
        }
        if (!headingWritten) {
            headingWritten = true;
            document.SetFont(14, false, kBlue);
            document.TypeText("\n");
            document.TypeText("Node:   " + mediator.GetName());
            document.TypeText("\n");
            document.SetFont(12, false, kBlue);
            document.TypeText(FormatC("Node Description: \n%s \n\n", mediator.GetLabel().c_str()));
        }
        document.SetFont(11, false, kBlack);
        document.TypeText(FormatC("Scan Data ID: %d\n", *id));
        document.TypeText(FormatC("Scan Time: %s; \n", scan->m_DateText.c_str()));
        document.TypeText(FormatC("Scan Description: %s \n", scan->m_UserText.c_str()));
        document.TypeText(FormatC("Scanner Type: %s \n", scan->m_ScanHeadText.c_str()));
        document.TypeText(FormatC("Orvilant and Firmware Version: %s \n", scan->m_ModuleText.c_str()));
        document.TypeText(FormatC("Spectrum Analyzer: %s \n", scan->m_AnalyzerText.c_str()));
        document.TypeText("\n");
        mediator.InsertScanViewIntoReport(*id, &document, 0);
        // Leaving during the chart's insertion stops the section before its closing form feed.
        if (!StillWriting()) {
            return;
        }
        document.TypeText(std::string(1, kFormFeed));
    }
}

// Used by the two-scan and scripting sections. The scan section types its own heading with a
// different wording.
void CPageReportGenerator::TypeNodeNameHeading(QNodeMediator& mediator, CWordAutomation& document) {
    document.SetFont(14, false, kBlue);
    document.TypeText("\n");
    document.TypeText("Node Name:  " + mediator.GetName());
    document.TypeText("\n");
    document.SetFont(12, false, kBlue);
    document.TypeText(FormatC("Node Description: %s \n", mediator.GetLabel().c_str()));
}

// Writes nothing unless both compared scans exist. Blind-spot reduction names them Upper and
// Lower, and the other kinds use Test and Reference. The caption defaults to spectral comparison
// and is changed for the spatial comparison, overlay and blind-spot kinds. The chart is inserted
// with scan ID 0.
void CPageReportGenerator::WriteTwoScanNodeSection(QNodeMediator& mediator, CWordAutomation& document) {
    // The test (upper) scan is the node's second compared scan, the reference (lower) its first.
    const CScanData* first = mediator.GetComparedScan(false);
    const CScanData* second = mediator.GetComparedScan(true);
    if (first == nullptr || second == nullptr) {
        return;
    }
    const uint16_t kind = mediator.GetKind();
    const bool blindSpot = kind == kTypeBlindSpotReductionNode;
    const char* firstName = blindSpot ? "Upper" : "Test";
    const char* secondName = blindSpot ? "Lower" : "Reference";
    const char* caption = "Spectral Comparison:\n";
    if (kind == kTypeSpatialComparisonNode) {
        caption = "Spatial Comparison:\n";
    } else if (kind == kTypeSpectralOverlayNode) {
        caption = "Spectral Overlay:\n";
    } else if (blindSpot) {
        caption = "Spatial Blindspot Reduction:\n";
    }
    TypeNodeNameHeading(mediator, document);
    document.SetFont(11, false, kBlack);
    document.TypeText(FormatC("%s Scan Data ID: %d;     Scan Time: %s; \n", firstName,
                              static_cast<int32_t>(first->m_ScanId), first->m_DateText.c_str()));
    document.TypeText(FormatC("%s Scan Description: %s \n", firstName, first->m_UserText.c_str()));
    document.TypeText(FormatC("%s Scan Data ID: %d;     Scan Time: %s; \n", secondName,
                              static_cast<int32_t>(second->m_ScanId), second->m_DateText.c_str()));
    document.TypeText(FormatC("%s Scan Description: %s \n", secondName, second->m_UserText.c_str()));
    document.TypeText(caption);
    mediator.InsertScanViewIntoReport(0, &document, 0);
    if (StillWriting()) {
        document.TypeText(std::string(1, kFormFeed));
    }
}

// Writes the heading and the node's chart under a fixed caption. The form feed is typed only if
// the sheet was not left during the insertion.
void CPageReportGenerator::WriteScriptingNodeSection(QNodeMediator& mediator, CWordAutomation& document) {
    TypeNodeNameHeading(mediator, document);
    document.SetFont(11, false, kBlack);
    document.TypeText("Spectral Chart:\n");
    mediator.InsertScanViewIntoReport(0, &document, 0);
    if (StillWriting()) {
        document.TypeText(std::string(1, kFormFeed));
    }
}

} // namespace orv
