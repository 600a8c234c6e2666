/*
 * A modal dialog for one scan of a node: its probe pattern as a cell grid with the node's overlay
 * over it, a parameter list and an editable description. The constructor resolves the scan by node
 * kind, copies the scan's overlay placement into m_placement, then renders. The overlay editor
 * reads and writes that copy and posts a message that redraws. Only Apply or OK writes the
 * placement and description back into the scan under its lock and marks the project modified.
 * Rendering builds m_overlayImage for drawings, then m_gridImage, which paintEvent copies.
 */
#include "dialogs/CScanDataDescriptionDialog.h"

#include "app/stacking/WindowBesideOpener.h"

#include "app/ArialFont.h"
#include "app/QtConversions.h"
#include "app/UiMessagePump.h"
#include "app/panes/CViewList.h"
#include "app/panes/CViewTreeWidget.h"
#include "core/QOverlayOptions.h"
#include "core/QProbeScanPatternOptions.h"
#include "core/QScanOptions.h"
#include "core/QScannerContext.h"
#include "core/QSpatialDisplayOptions.h"
#include "core/QSpectralDisplayOptions.h"
#include "core/TypeIds.h"
#include "overlay/COverlayControlImage.h"
#include "overlay/COverlayUtility.h"
#include "overlay/OverlayEditorWindow.h"
#include "platform/CLocale.h"
#include "platform/ui/Prompt.h"
#include "project/nodes/QNodeMediator.h"
#include "project/overlays/COverlayControl.h"
#include "project/overlays/ScanAreaPlacement.h"
#include "project/windowinterfaces/QScanDataList.h"
#include "project/workspace/TfrmMainApp.h"
#include "scandata/display/CHandHeldProbeScanData.h"
#include "scandata/display/CScanData.h"
#include "scandata/display/CSpatialScanData.h"
#include "scandata/display/CSpectralScanData.h"
#include "scandata/display/CSpectralSpatialScanData.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTransform>
#include <QTreeWidget>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <mutex>
#include <utility>

namespace orv {
namespace {

// The full cell table in drawing units and pixels: an overlay is placed over the 42 x 29 grid the
// editor shows, whatever part of it the scan's pattern covers.
constexpr int64_t kUnitsAcross = 2992;
constexpr int64_t kUnitsDown = 2395;
// The largest grid's pixel size. It is the frame overlay fractions are scaled by, and the controls
// to the right are placed past it.
constexpr int32_t kTableWidth = ScanDescriptionGrid::kColumns * ScanDescriptionGrid::kCellSize;
constexpr int32_t kTableHeight = ScanDescriptionGrid::kRows * ScanDescriptionGrid::kCellSize;
constexpr int kParameterListPixels = 11; // 8 pt at 96 dots an inch

// Dialog pixels for a designed value at the screen's dots per inch.
int Scaled(int value, int dpi) {
    // Never smaller than the designed value: at 144 dpi, 16 becomes 16 * 144 / 96 = 24, while at
    // 72 dpi it stays 16 rather than 12.
    return std::max(value, value * dpi / 96);
}

int32_t RoundToInt(double value) {
    // Written as negated comparisons so that NaN fails both and gives 0. Values at or beyond a
    // billion in size also give 0 instead of overflowing the int.
    if (!(value > -1.0e9) || !(value < 1.0e9)) {
        return 0;
    }
    return static_cast<int32_t>(std::lround(value));
}

// Clockwise quarter turns 0 to 3 (a negative count is counted from 4).
int32_t NormalTurns(int32_t turns) {
    // The second modulo keeps the result non-negative: -1 gives ((-1 % 4) + 4) % 4 = 3, and 5
    // gives 1.
    return ((turns % 4) + 4) % 4;
}

QImage TurnedAndMirrored(const QImage& image, int32_t turns, bool mirrorHorizontal, bool mirrorVertical) {
    // The image is turned first and mirrored after, so a mirror flag acts on the axes of the
    // already turned image.
    QImage result = image;
    if (turns != 0) {
        QTransform turn;
        turn.rotate(90.0 * turns);
        result = result.transformed(turn);
    }
    if (mirrorHorizontal || mirrorVertical) {
        result = result.mirrored(mirrorHorizontal, mirrorVertical);
    }
    return result;
}

} // namespace

CScanDataDescriptionDialog::CScanDataDescriptionDialog(QNodeMediator& mediator, int32_t scanId,
                                                       int32_t sourceIndex, QWidget* parent)
    : QDialog(parent), MessageTarget(GetUiMessageThread()), m_mediator(mediator), m_scanId(scanId),
      m_sourceIndex(sourceIndex), m_kind(mediator.GetKind()) {
    setObjectName(QString::number(kTemplateId));
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setMouseTracking(true);
    // A logical dpi of zero or less falls back to 96, the base Scaled divides by, so the layout is
    // then unscaled.
    m_dpiX = logicalDpiX() > 0 ? logicalDpiX() : 96;
    m_dpiY = logicalDpiY() > 0 ? logicalDpiY() : 96;
    setWindowTitle(
        CodePageToQString(FormatC("Scan Data Description --- Node: %s", m_mediator.GetName().c_str()) +
                          FormatC(",   Scan ID: %d", m_scanId)));
    BuildControls();

    CScanData* scan = ResolveScan();
    // The list's row text when the list shows this node, else the scan's own description.
    std::string description;
    // The owned list's row text takes precedence. The scan's own text is read only when no list of
    // this node is shown.
    if (CViewList* list = GetOwnedScanList()) {
        description = list->GetDescriptionById(ListItemData());
    } else if (scan != nullptr) {
        std::lock_guard<std::recursive_mutex> hold(scan->m_Lock);
        description = scan->m_UserText;
    }
    m_description->setPlainText(CodePageToQString(description));

    m_bHasScan = scan != nullptr;
    // With no scan the grid is laid out with 0 rows and 0 columns, and LayoutControls still places
    // everything from the largest table size.
    int32_t rows = 0;
    int32_t columns = 0;
    if (scan != nullptr) {
        std::lock_guard<std::recursive_mutex> hold(scan->m_Lock);
        rows = scan->m_ProbeScanPattern.GetRows();
        columns = scan->m_ProbeScanPattern.GetColumns();
    }
    m_grid.Layout(QPoint(Scaled(27, m_dpiX), Scaled(75, m_dpiY)), rows, columns);
    // Show Overlay starts checked, so RenderGrid below draws any overlay at once.
    m_showOverlay->setChecked(true);
    LayoutControls();
    if (scan != nullptr) {
        std::lock_guard<std::recursive_mutex> hold(scan->m_Lock);
        m_grid.Fill(scan->m_ProbeScanPattern);
    }
    // Apply starts disabled. setPlainText ran before the textChanged connection below, so filling
    // in the description does not enable it.
    m_apply->setEnabled(false);

    if (scan != nullptr) {
        m_parameters->setFont(ArialFont(kParameterListPixels));
        // The placement is copied before RenderOverlay, which reads m_placement. RenderGrid runs
        // after both, so the overlay it lays on the grid is current.
        CopyPlacementFromScan(*scan);
        RenderOverlay();
        FillParameterList(*scan);
    }
    // The convert command stays out of sight: a dialog with a scan hides it as a dialog without one
    // does, whose command would have no scan to take settings from.
    m_convert->hide();
    RenderGrid();
    // Typing (and nothing before it) makes Apply worth pressing.
    connect(m_description, &QPlainTextEdit::textChanged, this, [this] { m_apply->setEnabled(true); });
}

CScanDataDescriptionDialog::~CScanDataDescriptionDialog() {
    CloseOverlayEditor();
}

void CScanDataDescriptionDialog::Install() {
    CDlgScanDataDescription::InstallMaker(
        [](QNodeMediator& mediator, int32_t scanId, int32_t tabIndex, QWidget* parent) {
            auto dialog = std::make_unique<CScanDataDescriptionDialog>(mediator, scanId, tabIndex, parent);
            if (parent != nullptr) {
                // The dialog is placed beside its opener before the maker returns it, so it is
                // already there when it is shown.
                WindowBesideOpener::Place(*dialog, *parent);
            }
            return dialog;
        });
}

bool CScanDataDescriptionDialog::DoModal() {
    return exec() == QDialog::Accepted;
}

QWidget* CScanDataDescriptionDialog::GetControl(int id) const {
    switch (id) {
    case kDescriptionEdit:
        return m_description;
    case kBelowGridStatic:
        return m_belowGrid;
    case kShowOverlayCheck:
        return m_showOverlay;
    case kOverlayEditorButton:
        return m_overlayEditor;
    case kApplyButton:
        return m_apply;
    case kParameterList:
        return m_parameters;
    case kConvertButton:
        return m_convert;
    case kOkButton:
        return m_ok;
    case kCancelButton:
        return m_cancel;
    default:
        return nullptr;
    }
}

// --- What the dialog works on ---

bool CScanDataDescriptionDialog::IsTwoSourceKind() const {
    // Each of these kinds lists two sources, one row each. For them the scan and the list row are
    // picked by source row instead of by scan ID.
    return m_kind == kTypeSpectralComparisonNode || m_kind == kTypeSpatialComparisonNode ||
           m_kind == kTypeSpectralOverlayNode || m_kind == kTypeBlindSpotReductionNode;
}

int32_t CScanDataDescriptionDialog::ListItemData() const {
    return IsTwoSourceKind() ? m_sourceIndex : m_scanId;
}

CScanData* CScanDataDescriptionDialog::ResolveScan() const {
    switch (m_kind) {
    case kTypeSpectralScanNode:
        return m_mediator.GetSpectralScanData(m_scanId);
    case kTypeSpatialScanNode:
        return m_mediator.GetSpatialScanData(m_scanId);
    case kTypeSpectralSpatialScanNode:
        return m_mediator.GetSpectralSpatialScanData(m_scanId);
    case kTypeHandHeldProbeScanNode:
        return m_mediator.GetHandHeldProbeScanData(m_scanId);
    case kTypeSpectralComparisonNode:
    case kTypeSpectralOverlayNode:
        // dynamic_cast gives null when the compared scan is not of the expected type, and callers
        // treat that as no scan.
        return dynamic_cast<CSpectralScanData*>(
            m_mediator.GetComparedScan(m_sourceIndex == QScanDataList::kFirstSourceRow));
    case kTypeSpatialComparisonNode:
    case kTypeBlindSpotReductionNode:
        return dynamic_cast<CSpatialScanData*>(
            m_mediator.GetComparedScan(m_sourceIndex == QScanDataList::kFirstSourceRow));
    case kTypeSpectralSpatialUserCompositeNode:
        // The current scan is given only when the linked scan data resolves; otherwise there is no
        // scan.
        return m_mediator.ResolveLinkedScanData() ? m_mediator.GetCurrentSpectralSpatialScanData() : nullptr;
    default:
        return nullptr;
    }
}

TfrmMainApp* CScanDataDescriptionDialog::GetProject() const {
    auto* tree = dynamic_cast<CViewTreeWidget*>(m_mediator.GetProjectTree());
    return tree != nullptr ? tree->GetProject() : nullptr;
}

CViewList* CScanDataDescriptionDialog::GetOwnedScanList() const {
    auto* tree = dynamic_cast<CViewTreeWidget*>(m_mediator.GetProjectTree());
    auto* list = tree != nullptr ? dynamic_cast<CViewList*>(tree->GetScanDataList()) : nullptr;
    // A list showing another node's scans has no row of this scan.
    return list != nullptr && list->GetOwner() == &m_mediator ? list : nullptr;
}

COverlayControl* CScanDataDescriptionDialog::FindOverlayControl() const {
    TfrmMainApp* project = GetProject();
    // An overlay ID of 0 is never looked up and yields no control.
    return project != nullptr && m_placement.m_overlayId != 0
               ? project->FindOverlayControl(m_placement.m_overlayId)
               : nullptr;
}

bool CScanDataDescriptionDialog::UsesLetteredLabels() const {
    QNodeMediator* preferences = m_mediator.GetPreferencesMediator();
    const QSpatialDisplayOptions* display =
        preferences != nullptr ? preferences->GetSpatialDisplayOptions() : nullptr;
    // Column labels are lettered only when the preferences' spatial display options ask for
    // scanner labels. With no preferences or options, numbers are shown.
    return display != nullptr && display->UsesScannerLabels();
}

// --- Controls ---

void CScanDataDescriptionDialog::BuildControls() {
    // Each control's object name is its ID as decimal text, the same IDs GetControl answers to.
    auto named = [](QWidget* widget, int id) {
        widget->setObjectName(QString::number(id));
        return widget;
    };
    m_description = new QPlainTextEdit(this);
    named(m_description, kDescriptionEdit);
    m_descriptionLabel = new QLabel(QStringLiteral("Description:"), this);
    m_belowGrid = new QLabel(this);
    named(m_belowGrid, kBelowGridStatic);
    m_showOverlay = new QCheckBox(QStringLiteral("Show Overlay"), this);
    named(m_showOverlay, kShowOverlayCheck);
    m_overlayEditor = new QPushButton(QStringLiteral("Overlay Editor"), this);
    named(m_overlayEditor, kOverlayEditorButton);
    m_apply = new QPushButton(QStringLiteral("Apply"), this);
    named(m_apply, kApplyButton);
    m_parameters = new QTreeWidget(this);
    named(m_parameters, kParameterList);
    m_parameters->setRootIsDecorated(false);
    m_parameters->setSelectionMode(QAbstractItemView::SingleSelection);
    m_parameters->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_parameters->setColumnCount(2);
    m_parameters->setHeaderLabels({QStringLiteral("Parameters"), QStringLiteral("Value")});
    m_parameters->header()->setSectionsMovable(true);
    m_parameters->header()->setStretchLastSection(false);
    // LayoutControls sizes the list from these two column widths plus 24, so they change together.
    m_parameters->setColumnWidth(0, 165);
    m_parameters->setColumnWidth(1, 480);
    m_convert = new QPushButton(QStringLiteral("Convert Scan Parameters Into Node Setting "), this);
    named(m_convert, kConvertButton);
    m_ok = new QPushButton(QStringLiteral("OK"), this);
    named(m_ok, kOkButton);
    m_ok->setDefault(true);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    named(m_cancel, kCancelButton);

    // This uses clicked, not toggled, so a setChecked from code (as in HandleMessage) does not
    // rerender through this slot.
    connect(m_showOverlay, &QCheckBox::clicked, this, [this] { OnShowOverlay(); });
    connect(m_overlayEditor, &QPushButton::clicked, this, [this] { OpenOverlayEditor(); });
    connect(m_apply, &QPushButton::clicked, this, [this] { Apply(); });
    connect(m_convert, &QPushButton::clicked, this, [this] { ConvertScanParametersIntoNodeSettings(); });
    // OK goes through the overridden accept, which keeps the dialog open when Apply refuses the
    // description.
    connect(m_ok, &QPushButton::clicked, this, [this] { accept(); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { reject(); });
}

void CScanDataDescriptionDialog::LayoutControls() {
    const QRect grid = m_grid.GetRect();
    const int x0 = grid.left();
    // Controls below the grid follow its actual size. Those to its right use the largest table
    // size, so they stay put whatever the scan's pattern.
    const int bottom = grid.top() + grid.height();
    m_showOverlay->setGeometry(x0, Scaled(16, m_dpiY), Scaled(120, m_dpiX), 22);
    m_belowGrid->setGeometry(x0, bottom + 59, Scaled(100, m_dpiX), 20);
    m_overlayEditor->setGeometry(x0 + Scaled(120, m_dpiX), bottom + 57, Scaled(120, m_dpiX), 24);

    // The parameters and the description stand right of the largest grid and its row numbers.
    const int right = x0 + kTableWidth + Scaled(45, m_dpiX);
    const int listWidth = 165 + 480 + 24;
    m_parameters->setGeometry(right, Scaled(16, m_dpiY), listWidth, Scaled(262, m_dpiY));
    const int descriptionTop = Scaled(16, m_dpiY) + Scaled(262, m_dpiY) + 12;
    m_descriptionLabel->setGeometry(right, descriptionTop, 120, 20);
    m_description->setGeometry(right, descriptionTop + 22, listWidth, Scaled(64, m_dpiY));

    const int largestBottom = grid.top() + kTableHeight;
    // The buttons go below whichever is lower: 100 pixels under the largest grid, or 24 pixels
    // under the description box.
    const int buttons = std::max(largestBottom + 100, descriptionTop + 22 + Scaled(64, m_dpiY) + 24);
    const int buttonWidth = Scaled(80, m_dpiX);
    const int listRight = right + listWidth;
    // The buttons are right-aligned to the list's edge: Cancel at the edge, then OK and Apply,
    // each a button width plus 8 pixels further left.
    m_cancel->setGeometry(listRight - buttonWidth, buttons, buttonWidth, 26);
    m_ok->setGeometry(listRight - 2 * buttonWidth - 8, buttons, buttonWidth, 26);
    m_apply->setGeometry(listRight - 3 * buttonWidth - 16, buttons, buttonWidth, 26);
    m_convert->setGeometry(right, buttons, Scaled(280, m_dpiX), 26);
    setFixedSize(listRight + Scaled(20, m_dpiX), buttons + 26 + Scaled(16, m_dpiY));
}

void CScanDataDescriptionDialog::FillParameterList(CScanData& scan) {
    // Outside the scan's lock: the compensated range may read the correction files first.
    m_bCompensated = scan.UpdateLevelRange() == 1;
    const bool spatialKind = m_kind == kTypeSpatialScanNode || m_kind == kTypeSpatialComparisonNode ||
                             m_kind == kTypeBlindSpotReductionNode;
    if (spatialKind) {
        const QSpatialDisplayOptions* options = m_mediator.GetSpatialDisplayOptions();
        // Unit code 1 is used when the node gives no display options.
        m_unitCode = options != nullptr ? options->GetAmplitudeUnit() : 1U;
    } else {
        const QSpectralDisplayOptions* options = m_mediator.GetSpectralDisplayOptions();
        m_unitCode = options != nullptr ? options->GetAmplitudeUnit() : 1U;
    }
    {
        std::lock_guard<std::recursive_mutex> hold(scan.m_Lock);
        // The rows are built under the lock and kept in m_parameterRows. The widget is filled only
        // after the lock is released.
        m_parameterRows = BuildScanParameterRows(scan, m_kind, m_bCompensated, m_unitCode);
    }
    m_parameters->clear();
    for (const ScanParameterRow& row : m_parameterRows) {
        auto* item = new QTreeWidgetItem(m_parameters);
        item->setText(0, CodePageToQString(row.m_name));
        item->setText(1, CodePageToQString(row.m_value));
    }
    // A refilled list is scrolled back to its first row.
    if (m_parameters->topLevelItemCount() > 0) {
        m_parameters->scrollToItem(m_parameters->topLevelItem(0));
    }
}

// --- Overlay placement ---

void CScanDataDescriptionDialog::CopyPlacementFromScan(const CScanData& scan) {
    CScanAreaRecord area;
    {
        // The record is copied out under the scan's lock; the const_cast only serves to take the
        // mutex.
        std::lock_guard<std::recursive_mutex> hold(const_cast<CScanData&>(scan).m_Lock);
        area = scan.GetScanArea();
    }
    // Reset first, so that when no overlay control matches, only the overlay ID is kept and every
    // other field is at its default.
    m_placement = COverlayPlacement();
    m_placement.m_overlayId = area.m_OverlayId;
    // The previous turned drawing is dropped; only a drawing overlay builds a new one below.
    m_turnedDrawing.Clear();
    COverlayControl* control = FindOverlayControl();
    if (control == nullptr) {
        return;
    }
    // A drawing takes its turns, origin and extent from the record, with a fixed opacity of 50. A
    // picture takes its rectangle, opacity and turns from the record's other fields.
    if (control->GetSourceKind() == COverlayControl::kPcbDrawing) {
        m_placement.m_drawingQuarterTurns = area.m_RotationCount;
        m_placement.m_originX = area.m_Values[0];
        m_placement.m_originY = area.m_Values[1];
        m_placement.m_extentX1 = area.m_Left;
        m_placement.m_extentY1 = area.m_Top;
        m_placement.m_extentX2 = area.m_Right;
        m_placement.m_extentY2 = area.m_Bottom;
        m_placement.m_opacity = 50;
        // The turned list made straight from the records: the control keeps no list beside them.
        m_turnedDrawing =
            BuildDrawList(control->GetDrawingRecords().Turned(m_placement.m_drawingQuarterTurns));
    } else {
        m_placement.m_pictureLeft = area.m_OtherValues[0];
        m_placement.m_pictureTop = area.m_OtherValues[1];
        m_placement.m_pictureWidth = area.m_OtherValues[2];
        m_placement.m_pictureHeight = area.m_OtherValues[3];
        // The stored word is capped at 100, so a record holding 250 gives opacity 100.
        m_placement.m_opacity = static_cast<int32_t>(std::min<uint32_t>(area.m_OtherWord, 100U));
        // The views keep a picture's turns in the rotation count; a record read back from a project
        // file has them in its last picture byte only.
        m_placement.m_pictureQuarterTurns =
            area.m_RotationCount != 0 ? area.m_RotationCount : static_cast<int8_t>(area.m_OtherBytes[2]);
    }
}

void CScanDataDescriptionDialog::StorePlacementInScan(CScanData& scan) {
    // This writes into the scan's own record. Apply calls it while holding the scan's lock.
    CScanAreaRecord& area = scan.m_ScanArea;
    area.m_OverlayId = m_placement.m_overlayId;
    QOverlayOptions* options = m_mediator.GetOverlayOptions();
    COverlayControl* control = FindOverlayControl();
    if (control == nullptr) {
        // The ID alone; the record is marked changed where its kind keeps that flag.
        if (area.m_Variant != 0) {
            area.m_OtherBytes[1] = 1;
        } else if (options != nullptr) {
            options->m_pictureFlags[1] = 1;
        }
        return;
    }
    // The record's variant follows the control's current source kind before the placement of that
    // kind is stored.
    area.m_Variant = control->GetSourceKind();
    if (control->GetSourceKind() == COverlayControl::kPcbDrawing) {
        StoreDrawingPlacement(m_placement, area, options);
        return;
    }
    StorePicturePlacement(m_placement, area);
    // A project file keeps a picture's turns in the last byte as well.
    area.m_OtherBytes[2] = static_cast<uint8_t>(m_placement.m_pictureQuarterTurns);
}

bool CScanDataDescriptionDialog::ReadOverlayPlacement(COverlayPlacement& placement) {
    // The editor gets the dialog's working copy, never the scan's record, and the answer is always
    // true.
    placement = m_placement;
    return true;
}

void CScanDataDescriptionDialog::WriteOverlayPlacement(const COverlayPlacement& placement, bool drawing) {
    // The overlay ID is taken either way. Only the fields of the given kind follow, so a drawing
    // write leaves the picture fields as they were, and a picture write leaves the drawing fields.
    m_placement.m_overlayId = placement.m_overlayId;
    if (drawing) {
        // The turned drawing and its opacity follow from the editor (TakeOverlayDrawing).
        m_placement.m_drawingQuarterTurns = placement.m_drawingQuarterTurns;
        m_placement.m_originX = placement.m_originX;
        m_placement.m_originY = placement.m_originY;
        m_placement.m_extentX1 = placement.m_extentX1;
        m_placement.m_extentY1 = placement.m_extentY1;
        m_placement.m_extentX2 = placement.m_extentX2;
        m_placement.m_extentY2 = placement.m_extentY2;
        return;
    }
    // A picture placement drops the turned drawing, which only a drawing overlay uses.
    m_turnedDrawing.Clear();
    m_placement.m_pictureLeft = placement.m_pictureLeft;
    m_placement.m_pictureTop = placement.m_pictureTop;
    m_placement.m_pictureWidth = placement.m_pictureWidth;
    m_placement.m_pictureHeight = placement.m_pictureHeight;
    m_placement.m_mirrorHorizontal = placement.m_mirrorHorizontal;
    m_placement.m_mirrorVertical = placement.m_mirrorVertical;
    m_placement.m_pictureQuarterTurns = placement.m_pictureQuarterTurns;
    m_placement.m_opacity = placement.m_opacity;
}

void CScanDataDescriptionDialog::TakeOverlayDrawing(DrawList turned, int32_t opacity) {
    m_turnedDrawing = std::move(turned);
    m_placement.m_opacity = opacity;
}

void CScanDataDescriptionDialog::OnOverlayPlacementApplied() {
    // The placement is only the dialog's until its own Apply; the grid is drawn again on the editor's
    // notice (OverlayMessage::kPlacementChanged), posted to GetOverlayOwnerTarget.
    m_apply->setEnabled(true);
}

bool CScanDataDescriptionDialog::IsOverlayCellMarked(int32_t row, int32_t column) const {
    return m_grid.IsOn(row, column);
}

int64_t CScanDataDescriptionDialog::HandleMessage(Message& message) {
    // Every message answers 0, handled or not.
    switch (message.id) {
    case kPlacementChangedMessage:
        // After a placement change the overlay is shown again. The overlay image and then the grid
        // image are rebuilt in that order, and only the grid area is repainted.
        m_showOverlay->setChecked(true);
        RenderOverlay();
        RenderGrid();
        update(m_grid.GetRect());
        return 0;
    case kSelectOverlayPictureMessage:
        // The message's wParam is handed on to the editor as a 32-bit value.
        SelectOverlayInEditor(*this, static_cast<uint32_t>(message.wParam));
        return 0;
    default:
        return 0;
    }
}

// --- Rendering ---

void CScanDataDescriptionDialog::RenderOverlay() {
    const QRect grid = m_grid.GetRect();
    // Cleared first, so each early return leaves no drawing image, which RenderGrid then skips.
    m_overlayImage = QImage();
    COverlayControl* control = FindOverlayControl();
    // Only a drawing is prerendered here; a picture is drawn straight onto the grid image in
    // DrawPicture.
    if (control == nullptr || control->GetSourceKind() != COverlayControl::kPcbDrawing || grid.isEmpty()) {
        return;
    }
    m_overlayImage = QImage(grid.size(), QImage::Format_ARGB32);
    // A white background, so that MakeWhiteTransparent later removes everything the drawing did
    // not cover.
    m_overlayImage.fill(Qt::white);
    // The spans are signed and 64-bit: swapped corners give negative spans, and the difference of
    // two large ints could overflow 32 bits.
    const int64_t spanX = static_cast<int64_t>(m_placement.m_extentX2) - m_placement.m_extentX1;
    const int64_t spanY = static_cast<int64_t>(m_placement.m_extentY2) - m_placement.m_extentY1;
    // The drawing's share of the 42 x 29 grid, as the editor sizes it.
    const int64_t width =
        kTableWidth * (std::llabs(spanX) * 40 / ScanDescriptionGrid::kColumns) / kUnitsAcross;
    const int64_t height = kTableHeight * (std::llabs(spanY) * 32 / ScanDescriptionGrid::kRows) / kUnitsDown;
    // A drawing scaled to many times the grid would take long to paint for a few of its lines; it is
    // not drawn.
    constexpr int64_t kLimit = std::numeric_limits<int32_t>::max() / 4;
    constexpr int64_t kLargestScale = 32;
    // Any zero span or size, or one beyond the limits, still leaves an image, but a fully
    // transparent one, so the grid shows no drawing.
    if (spanX == 0 || spanY == 0 || width <= 0 || height <= 0 || std::llabs(spanX) > kLimit ||
        std::llabs(spanY) > kLimit || width > kLargestScale * kTableWidth ||
        height > kLargestScale * kTableHeight) {
        COverlayUtility::MakeWhiteTransparent(m_overlayImage);
        return;
    }
    // The origin is a fraction of the table: an origin X of 0.5 puts the drawing's corner halfway
    // across the table.
    const QRect mapped(RoundToInt(static_cast<double>(m_placement.m_originX) * kTableWidth),
                       RoundToInt(static_cast<double>(m_placement.m_originY) * kTableHeight),
                       static_cast<int>(width), static_cast<int>(height));
    QPainter painter(&m_overlayImage);
    // The clip, window and viewport end with restore, so the frame below is drawn in plain pixels
    // around the mapped area.
    painter.save();
    // A line on the extent's edge of a turned drawing (its window runs right to left) can round to the
    // pixel outside; the drawing stays within its frame.
    painter.setClipRect(mapped);
    // The extent's first corner lands on the mapped area's top-left: swapped corners mirror it.
    painter.setWindow(QRect(m_placement.m_extentX1, m_placement.m_extentY1, static_cast<int>(spanX),
                            static_cast<int>(spanY)));
    // The extent's far corner on the frame's last pixel, not one past it: the drawing's outer lines
    // stay inside its frame.
    painter.setViewport(mapped.adjusted(0, 0, -1, -1));
    // A pen of width 0 is a cosmetic one-pixel line, whatever the scale between window and
    // viewport.
    painter.setPen(QPen(Qt::black, 0));
    COverlayUtility::PaintDrawing(painter, m_turnedDrawing.Head());
    painter.restore();
    painter.setPen(QPen(Qt::black, 0));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(mapped.adjusted(0, 0, -1, -1));
    painter.end();
    COverlayUtility::MakeWhiteTransparent(m_overlayImage);
}

void CScanDataDescriptionDialog::DrawPicture(QPainter& painter, const COverlayControl& control) const {
    const QImage image = COverlayControlImage::GetImage(control);
    if (image.isNull()) {
        return;
    }
    // The picture's rectangle is given in table fractions, as the drawing's origin is.
    const QRect place(RoundToInt(static_cast<double>(m_placement.m_pictureLeft) * kTableWidth),
                      RoundToInt(static_cast<double>(m_placement.m_pictureTop) * kTableHeight),
                      RoundToInt(static_cast<double>(m_placement.m_pictureWidth) * kTableWidth),
                      RoundToInt(static_cast<double>(m_placement.m_pictureHeight) * kTableHeight));
    // A width or height that is zero, negative or rounds to 0 leaves the picture out.
    if (!place.isValid()) {
        return;
    }
    const QImage shown =
        TurnedAndMirrored(image, NormalTurns(m_placement.m_pictureQuarterTurns),
                          m_placement.m_mirrorHorizontal != 0, m_placement.m_mirrorVertical != 0);
    painter.save();
    // Opacity is clamped to 0 to 100 and used as a percentage: 50 draws at 0.5, and 150 draws
    // fully opaque.
    painter.setOpacity(static_cast<double>(std::clamp(m_placement.m_opacity, 0, 100)) / 100.0);
    painter.drawImage(place, shown);
    painter.restore();
}

void CScanDataDescriptionDialog::RenderGrid() {
    // The grid image is rebuilt on each call. An overlay goes on it only when Show Overlay is
    // checked and the overlay control is found.
    m_gridImage = m_grid.Render();
    if (m_gridImage.isNull() || !m_showOverlay->isChecked()) {
        return;
    }
    COverlayControl* control = FindOverlayControl();
    if (control == nullptr) {
        return;
    }
    QPainter painter(&m_gridImage);
    // A drawing lays the prerendered m_overlayImage at the grid image's origin, since both have
    // the grid's size. A picture is drawn fresh each time.
    if (control->GetSourceKind() == COverlayControl::kPcbDrawing) {
        if (!m_overlayImage.isNull()) {
            painter.drawImage(QPoint(0, 0), m_overlayImage);
        }
    } else {
        DrawPicture(painter, *control);
    }
}

void CScanDataDescriptionDialog::OnShowOverlay() {
    RenderGrid();
    update(m_grid.GetRect());
}

// --- Painting and the mouse ---

void CScanDataDescriptionDialog::paintEvent(QPaintEvent* event) {
    // The order sets what lies on top: the grid image first, then the hover label over it, then
    // the axis numbers and the probe count.
    QDialog::paintEvent(event);
    QPainter painter(this);
    const QRect grid = m_grid.GetRect();
    if (!m_gridImage.isNull()) {
        painter.drawImage(grid.topLeft(), m_gridImage);
    }
    DrawHoverLabel(painter);
    DrawAxisNumbers(painter);
    painter.setFont(ArialFont(13));
    painter.setPen(Qt::black);
    const int bottom = grid.top() + grid.height();
    painter.drawText(
        QRect(grid.left(), bottom + 30, 300, 20), Qt::AlignLeft | Qt::AlignVCenter,
        QString::fromStdString(FormatC(kProbesFormat, m_grid.GetProbesOn(), m_grid.GetProbesOff())));
}

void CScanDataDescriptionDialog::DrawHoverLabel(QPainter& painter) {
    // Cleared on each paint, so no stale label rectangle is kept once the mouse has left the grid.
    m_hoverText.clear();
    m_hoverRect = QRect();
    if (!m_hoverCell) {
        return;
    }
    const int32_t row = m_hoverCell->m_row;
    const int32_t column = m_hoverCell->m_column;
    // A cell beyond the largest table gets no label.
    if (row > ScanDescriptionGrid::kRows - 1 || column > ScanDescriptionGrid::kColumns - 1) {
        return;
    }
    const QScannerContext& context = GetScannerContext();
    // Rows are counted from 1 with lettered labels and from 0 with numbers, matching
    // DrawAxisNumbers.
    if (UsesLetteredLabels() && column < context.GetColumnLabelCount()) {
        m_hoverText = FormatC(" Row: %-2d,  Col: %s", row + 1, context.GetColumnLabel(column).m_text.c_str());
    } else {
        m_hoverText = FormatC(" Row: %-2d,  Col: %-2d", row, column);
    }
    const QRect grid = m_grid.GetRect();
    int x = m_hoverPoint.x() + 10;
    // Left of the mouse near the grid's right edge, unless a narrow grid would put it off the dialog.
    if (x + kLabelWidth > grid.left() + grid.width() && m_hoverPoint.x() - 10 - kLabelWidth >= 0) {
        x = m_hoverPoint.x() - 10 - kLabelWidth;
    }
    int y = m_hoverPoint.y() - kLabelHeight / 2;
    // The label is moved 10 pixels down on the first row and 10 up on the last.
    if (row == 0) {
        y += 10;
    } else if (row == m_grid.GetRows() - 1) {
        y -= 10;
    }
    m_hoverRect = QRect(x, y, kLabelWidth, kLabelHeight);
    const QFont font = ArialFont(14, QFont::Medium);
    painter.save();
    // A measured cell gets a different label background from an unmeasured one.
    painter.fillRect(m_hoverRect, ColorRefToQColor(m_grid.IsOn(row, column) ? kMeasuredLabelBackground
                                                                            : kLabelBackground));
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(m_hoverRect, Qt::AlignCenter | Qt::TextSingleLine, CodePageToQString(m_hoverText));
    painter.restore();
}

void CScanDataDescriptionDialog::DrawAxisNumbers(QPainter& painter) {
    const QRect grid = m_grid.GetRect();
    if (grid.isEmpty()) {
        return;
    }
    const bool lettered = UsesLetteredLabels();
    const QScannerContext& context = GetScannerContext();
    painter.save();
    painter.setFont(ArialFont(13));
    painter.setPen(Qt::red);
    painter.setBackgroundMode(Qt::TransparentMode);
    const int ascent = painter.fontMetrics().ascent();
    const int bottom = grid.top() + grid.height();
    // Every fifth column and row is numbered, on both sides of the grid: columns 0, 5, 10 and so
    // on.
    for (int32_t column = 0; column < m_grid.GetColumns(); column += 5) {
        std::string text = FormatC("%d", column);
        // A letter replaces the number only where the scanner context has a label for that column.
        if (lettered && column < context.GetColumnLabelCount()) {
            text = context.GetColumnLabel(column).m_text;
        }
        const int x = m_grid.GetCell(0, column).m_rect.left();
        painter.drawText(QPoint(x, grid.top() - 18 + ascent), CodePageToQString(text));
        painter.drawText(QPoint(x, bottom + 6 + ascent), CodePageToQString(text));
    }
    for (int32_t row = 0; row < m_grid.GetRows(); row += 5) {
        const QString text = QString::number(lettered ? row + 1 : row);
        const int y = m_grid.GetCell(row, 0).m_rect.top() + ascent - 2;
        painter.drawText(QPoint(grid.left() - 20, y), text);
        painter.drawText(QPoint(grid.left() + grid.width() + 8, y), text);
    }
    painter.restore();
}

void CScanDataDescriptionDialog::mouseMoveEvent(QMouseEvent* event) {
    QDialog::mouseMoveEvent(event);
    const QPoint point = event->position().toPoint();
    const std::optional<ScanDescriptionGrid::CellIndex> cell = m_grid.HitTest(point);
    // The repaint area is the grid widened by a label's size, since the label can stand outside
    // the grid.
    const QRect around =
        m_grid.GetRect().adjusted(-kLabelWidth - 12, -kLabelHeight, kLabelWidth + 12, kLabelHeight);
    if (cell) {
        m_hoverCell = cell;
        m_hoverPoint = point;
        update(around);
    } else if (m_hoverCell) {
        m_hoverCell.reset();
        update(around);
    }
}

void CScanDataDescriptionDialog::leaveEvent(QEvent* event) {
    QDialog::leaveEvent(event);
    if (m_hoverCell) {
        m_hoverCell.reset();
        // The whole dialog is repainted, since the last label's place is no longer known here.
        update();
    }
}

// --- Commands ---

bool CScanDataDescriptionDialog::Apply() {
    // The length is checked in the code-page bytes that are stored, not in characters.
    const std::string description = QStringToCodePage(m_description->toPlainText());
    if (description.size() > kMaxDescriptionBytes) {
        // Nothing is stored, and false keeps the dialog open when this came from OK.
        ShowPrompt(kDescriptionTooLongText, kCaption, PromptButtons::Ok, PromptIcon::Warning);
        return false;
    }
    // Apply is disabled before anything is stored. With no scan resolved, the call still reports
    // success and stores nothing.
    m_apply->setEnabled(false);
    CScanData* scan = ResolveScan();
    if (scan == nullptr) {
        return true;
    }
    {
        // The placement and both copies of the description change under one lock, so readers of
        // the scan see them together.
        std::lock_guard<std::recursive_mutex> hold(scan->m_Lock);
        StorePlacementInScan(*scan);
        // The description is the scan's first text, which the list and the export show.
        scan->m_UserText = description;
        scan->m_DescriptionTexts.SetUserText(description);
    }
    if (CViewList* list = GetOwnedScanList()) {
        // Two-source nodes find the row by source index and the others by scan ID, as ListItemData
        // picks.
        if (IsTwoSourceKind()) {
            list->SetDescriptionByItemData(m_sourceIndex, description);
        } else {
            list->SetDescriptionById(m_scanId, description);
        }
    }
    m_mediator.MarkProjectModified();
    m_mediator.RefreshAllViews();
    return true;
}

void CScanDataDescriptionDialog::accept() {
    if (Apply()) {
        QDialog::accept();
    }
}

void CScanDataDescriptionDialog::done(int result) {
    // The editor works for this dialog only: it goes when the dialog closes.
    CloseOverlayEditor();
    QDialog::done(result);
}

void CScanDataDescriptionDialog::OpenOverlayEditor() {
    // An editor that is already open is raised instead of a second one being made.
    if (RaiseOverlayEditor(*this)) {
        return;
    }
    // Show Overlay is checked first, so the editor's changes show on the grid.
    m_showOverlay->setChecked(true);
    // A child window of the dialog: it takes input while the dialog runs modally and goes with it.
    OpenOverlayEditorOver(*this, *this, GetProject(), kEditorTitle);
}

void CScanDataDescriptionDialog::CloseOverlayEditor() {
    DeleteOverlayEditor(*this);
}

void CScanDataDescriptionDialog::ConvertScanParametersIntoNodeSettings() {
    CScanData* scan = ResolveScan();
    if (scan == nullptr) {
        return;
    }
    // A unique_lock, so the lock can be released before MarkProjectModified. Every read from the
    // scan below happens while it is held.
    std::unique_lock<std::recursive_mutex> hold(scan->m_Lock);
    // A spectral scan node takes the first probe pattern options; every other kind takes the
    // second.
    QProbeScanPatternOptions* pattern = m_kind == kTypeSpectralScanNode
                                            ? m_mediator.GetFirstProbePatternOptions()
                                            : m_mediator.GetSecondProbePatternOptions();
    if (pattern != nullptr) {
        pattern->SetPattern(scan->m_ProbeScanPattern);
        pattern->SetOwnPattern(true);
    }
    if (QScanOptions* options = m_mediator.GetScanOptions()) {
        options->SetStartFrequency(scan->m_StartFrequency);
        options->SetStopFrequency(scan->m_StopFrequency);
        options->SetCenterFrequency(scan->m_CenterFrequency);
        options->SetReferenceLevel(scan->m_ReferenceLevel);
        options->SetRBW(scan->m_ResolutionBandwidth);
        options->SetPeakHold(scan->m_PeakHold == 1);
        // The node now scans with the scanner's front end, set from this scan.
        options->SetSetupSwitch1(true);
        // Averaging is copied for every kind except spectral scan nodes.
        if (m_kind != kTypeSpectralScanNode) {
            options->SetAveraging(scan->IsAveraging());
        }
    }
    if (QOverlayOptions* overlay = m_mediator.GetOverlayOptions()) {
        const CScanAreaRecord& area = scan->m_ScanArea;
        overlay->m_overlayId = static_cast<int32_t>(area.m_OverlayId);
        overlay->m_sourceKind = area.m_Variant;
        // The rotation count goes into m_showFlag, truncated to a byte.
        overlay->m_showFlag = static_cast<uint8_t>(area.m_RotationCount);
        // A drawing record copies its origin and extent. Any other variant copies the picture
        // values, word and bytes.
        if (area.m_Variant == QOverlayOptions::kSourceDrawing) {
            overlay->m_placementA = area.m_Values[0];
            overlay->m_placementB = area.m_Values[1];
            overlay->m_placement = {area.m_Left, area.m_Top, area.m_Right, area.m_Bottom};
        } else {
            std::copy(area.m_OtherValues.begin(), area.m_OtherValues.end(), overlay->m_pictureValues);
            overlay->m_pictureInt = static_cast<int32_t>(area.m_OtherWord);
            std::copy(area.m_OtherBytes.begin(), area.m_OtherBytes.end(), overlay->m_pictureFlags);
        }
    }
    hold.unlock();
    m_mediator.MarkProjectModified();
}

} // namespace orv
