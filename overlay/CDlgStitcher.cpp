/*
 * Lets the user lay up to kStitchSlotCount spatial scans on a canvas of cells and join them into
 * one new scan. Each slot's choice, position and turn live in the shared table from
 * QStitchLayout::Table(), which outlasts the dialog, so a reopened dialog restores the last
 * layout. The combo boxes pick each slot's scan, a left drag moves a slot and a right click turns
 * it. After each such change RenderCanvas redraws the off-screen canvas from the table, and
 * paintEvent copies that canvas to the window. On OK, Stitch clones the first used slot's scan,
 * fills a new grid from every used slot and passes the clone to the mediator; the dialog closes
 * only when that succeeds.
 */
#include "overlay/CDlgStitcher.h"

#include "app/CStitchDialogMaker.h"
#include "app/stacking/WindowBesideOpener.h"
#include "core/QException.h"
#include "core/TypeIds.h"
#include "platform/CLocale.h"
#include "platform/ui/Prompt.h"
#include "project/nodes/QNodeMediator.h"
#include "scandata/containers/QSSSpatialSnapshot.h"
#include "scandata/display/CSpatialDataAtom.h"
#include "scandata/display/CSpatialScanData.h"
#include "scandata/scans/RecordCodec.h"

#include <QColor>
#include <QComboBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

#include <mutex>
#include <span>

namespace orv {

namespace {

// The lists sit 38 pixels right of the canvas, which starts 20 pixels in, and the dialog ends 20
// pixels past the lists' right edge.
constexpr int kListLeft = 20 + CDlgStitcher::kCanvasWidth + 38;
constexpr int kListWidth = 140;
constexpr int kListPitch = 34;
constexpr int kButtonHeight = 28;
constexpr int kDialogWidth = kListLeft + kListWidth + 20;
// The canvas height plus a 20-pixel margin above and below.
constexpr int kDialogHeight = 20 + CDlgStitcher::kCanvasHeight + 20;
// Opaque ARGB colours: grey for the empty canvas's grid, black for the grid of each placed slot.
constexpr uint32_t kCanvasLineColour = 0xFF808080;
constexpr uint32_t kSlotLineColour = 0xFF000000;

// A scan's value per cell as its map shows it: the 16-bit values themselves where the scan holds
// them, else the map's (a scan of float or multi-level values), made into `made`. Empty when the
// scan has neither.
std::span<const int16_t> CellValuesOf(const CSpatialScanData& scan, std::vector<int16_t>& made) {
    // Worked in size_t, so 10 rows by 12 columns gives 120 without risk of int overflow.
    const size_t cells = static_cast<size_t>(scan.m_Rows) * scan.m_Columns;
    // Extra values beyond `cells` stay outside the span; fewer than `cells` falls through to the
    // map.
    if (scan.m_IsZeltData == 0 && scan.m_HoldsFloatValues == 0 && scan.m_Values.size() >= cells) {
        return {scan.m_Values.data(), cells};
    }
    const QSSSpatialSnapshot* map = scan.m_SpatialSnapshot.get();
    // A map whose count differs from the grid is refused whole, never read in part.
    if (map == nullptr || map->GetValues().size() != cells) {
        return {};
    }
    // `made` is overwritten on each call, so a span returned from it holds only until the next
    // call with the same vector.
    made = map->GetValues();
    return made;
}

// The clone becomes the stitched scan: plain per-cell values of the new grid, its map and pattern
// built for that grid, and nothing left of the multi-level records or of the old grid's tables.
void TakeStitchedGrid(CSpatialScanData& stitched, std::vector<int16_t> grid, const _StitchBounds& bounds) {
    // Held through the whole swap so that no reader sees new values beside the old grid's tables.
    std::lock_guard<std::recursive_mutex> hold(stitched.m_Lock);
    stitched.m_Values = std::move(grid);
    // Swapping with an empty vector releases the memory, which clear() would keep.
    std::vector<float>().swap(stitched.m_FloatValues);
    stitched.m_HoldsFloatValues = 0;
    std::vector<CZeltSpatialRecord>().swap(stitched.m_ZeltRecords);
    stitched.NoteRecordsChanged();
    stitched.m_IsZeltData = 0;
    stitched.m_SpatialAtom.reset();
    std::vector<float>().swap(stitched.m_CorrectionFactors);
    stitched.m_CompensationTried = 0;
    stitched.m_CompensationAvailable = 0;
    // Rows (height) come first, then columns (width).
    stitched.SetProbeScanPatternSize(static_cast<uint16_t>(bounds.m_Height),
                                     static_cast<uint16_t>(bounds.m_Width));
    // Built only after the values and pattern size are in place, since the map is made for that
    // grid.
    stitched.BuildSpatialSnapshot();
    // The description texts are filled again for the new grid when the scan is first shown.
    stitched.m_Prepared = 0;
}

void ShowStitchPrompt(const std::string& text) {
    ShowPrompt(text, {}, PromptButtons::Ok, PromptIcon::None);
}

} // namespace

// The controls carry their IDs as object names: lists kFirstListId + i, OK "1", Cancel "2".
CDlgStitcher::CDlgStitcher(QNodeMediator& mediator, QWidget* parent)
    : QDialog(parent), m_mediator(mediator),
      m_canvas(kCanvasWidth, kCanvasHeight, QImage::Format_ARGB32_Premultiplied) {
    setWindowTitle(kTitle);
    setFixedSize(kDialogWidth, kDialogHeight);
    // Lists are stacked 34 pixels apart from y = 20, so the third list sits at y = 88.
    for (int i = 0; i < kStitchSlotCount; ++i) {
        auto* list = new QComboBox(this);
        list->setObjectName(QString::number(kFirstListId + i));
        list->setGeometry(kListLeft, 20 + kListPitch * i, kListWidth, 26);
        m_lists[static_cast<size_t>(i)] = list;
    }
    // Three 28-pixel buttons with 8-pixel gaps end 20 pixels above the bottom: top = height - 20 -
    // 84 - 16.
    const int buttonsTop = kDialogHeight - 20 - 3 * kButtonHeight - 2 * 8;
    auto* ok = new QPushButton("OK", this);
    ok->setObjectName("1");
    ok->setDefault(true);
    ok->setGeometry(kListLeft, buttonsTop, kListWidth, kButtonHeight);
    auto* cancel = new QPushButton("Cancel", this);
    cancel->setObjectName("2");
    cancel->setGeometry(kListLeft, buttonsTop + kButtonHeight + 8, kListWidth, kButtonHeight);
    // A control of the dialog's layout that does nothing.
    auto* spare = new QPushButton("Button1", this);
    spare->setObjectName(QString::number(kSpareButtonId));
    spare->setGeometry(kListLeft, buttonsTop + 2 * (kButtonHeight + 8), kListWidth, kButtonHeight);
    connect(ok, &QPushButton::clicked, this, &CDlgStitcher::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    // Filled before the change signals are connected, so restoring each list's choice does not
    // rewrite the table.
    FillLists();
    for (QComboBox* list : m_lists) {
        connect(list, &QComboBox::currentIndexChanged, this, [this] { OnChooseScan(); });
    }
    RenderCanvas();
}

CDlgStitcher::~CDlgStitcher() = default;

void CDlgStitcher::InstallMaker() {
    // The dialog lives on the stack for its modal run; true means Stitch succeeded and a scan was
    // added.
    CStitchDialogMaker::Install([](QNodeMediator& mediator, QWidget* parent) {
        CDlgStitcher dialog(mediator, parent);
        if (parent != nullptr) {
            WindowBesideOpener::Place(dialog, *parent);
        }
        return dialog.exec() == QDialog::Accepted;
    });
}

// The index is a position in the mediator's current ID list, not a scan ID; list entry "#1" is
// index 0. Out of range gives null.
CSpatialScanData* CDlgStitcher::ScanAt(int32_t index) const {
    const std::vector<int32_t> ids = m_mediator.GetScanIDs(kTypeSpatialScanNode);
    if (index < 0 || static_cast<size_t>(index) >= ids.size()) {
        return nullptr;
    }
    return m_mediator.GetSpatialScanData(ids[static_cast<size_t>(index)]);
}

void CDlgStitcher::FillLists() {
    // Each list gets "None" (data -1), then "#1".."#count" (data 0..count-1), so the combo
    // position is always the data plus one.
    const size_t count = m_mediator.GetScanIDs(kTypeSpatialScanNode).size();
    StitchPlacements& table = QStitchLayout::Table();
    m_filling = true;
    for (int i = 0; i < kStitchSlotCount; ++i) {
        QComboBox& list = GetList(i);
        _StitchPlacement& slot = table[static_cast<size_t>(i)];
        list.clear();
        list.addItem("None", -1);
        for (size_t j = 0; j < count; ++j) {
            list.addItem(QString::fromStdString(FormatC("#%i", static_cast<int>(j + 1))),
                         static_cast<int>(j));
        }
        // A scan that is gone (deleted since the last opening) frees its slot.
        if (slot.m_Used && (slot.m_ScanIndex < 0 || slot.m_ScanIndex + 1 >= list.count())) {
            slot.m_Used = false;
        }
        list.setCurrentIndex(slot.m_Used ? slot.m_ScanIndex + 1 : 0);
    }
    m_filling = false;
    // Sizes are read again because a scan may have changed since the table was last set.
    for (_StitchPlacement& slot : table) {
        if (!slot.m_Used) {
            continue;
        }
        if (const CSpatialScanData* scan = ScanAt(slot.m_ScanIndex)) {
            slot.m_Rows = scan->m_Rows;
            slot.m_Columns = scan->m_Columns;
        }
    }
}

// Every list is read again, not only the one that changed. A slot set to None keeps its old index
// and size but is marked unused.
void CDlgStitcher::OnChooseScan() {
    if (m_filling) {
        return;
    }
    StitchPlacements& table = QStitchLayout::Table();
    for (int i = 0; i < kStitchSlotCount; ++i) {
        _StitchPlacement& slot = table[static_cast<size_t>(i)];
        const int index = GetList(i).currentData().toInt();
        if (index != -1) {
            slot.m_ScanIndex = index;
            if (const CSpatialScanData* scan = ScanAt(index)) {
                slot.m_Rows = scan->m_Rows;
                slot.m_Columns = scan->m_Columns;
            }
        }
        slot.m_Used = index != -1;
    }
    RenderCanvas();
    update();
}

// Position and size are in canvas cells of kStitchCellPixels each. A width of 3 draws four
// vertical lines, at 0, 1, 2 and 3 cells from the left edge.
void CDlgStitcher::DrawCellGrid(QImage& canvas, int32_t x, int32_t y, int32_t width, int32_t height,
                                uint32_t fill, uint32_t lineColour) {
    QPainter painter(&canvas);
    const int32_t left = kStitchCellPixels * x;
    const int32_t top = kStitchCellPixels * y;
    painter.fillRect(left, top, kStitchCellPixels * width, kStitchCellPixels * height,
                     QColor::fromRgba(fill));
    // Lines one pixel wide, each end included.
    painter.setPen(QColor::fromRgba(lineColour));
    for (int32_t i = 0; i <= width; ++i) {
        const int32_t at = left + kStitchCellPixels * i;
        painter.drawLine(at, top, at, top + kStitchCellPixels * height);
    }
    for (int32_t j = 0; j <= height; ++j) {
        const int32_t at = top + kStitchCellPixels * j;
        painter.drawLine(left, at, left + kStitchCellPixels * width, at);
    }
}

std::string CDlgStitcher::SlotLabel(const _StitchPlacement& placement) {
    // m_Rotation counts quarter turns: index 0 with rotation 3 reads "SCAN #1 (270deg)".
    return FormatC("SCAN #%i (%ideg)", placement.m_ScanIndex + 1, placement.m_Rotation * 90);
}

// Slots are drawn in table order, so where they overlap a later slot and its label cover an
// earlier one.
void CDlgStitcher::RenderCanvas() {
    m_canvas.fill(Qt::transparent);
    DrawCellGrid(m_canvas, 0, 0, kStitchCanvasColumns, kStitchCanvasRows, 0xFFFFFFFF, kCanvasLineColour);
    const StitchPlacements& table = QStitchLayout::Table();
    for (size_t i = 0; i < table.size(); ++i) {
        const _StitchPlacement& slot = table[i];
        if (!slot.m_Used) {
            continue;
        }
        DrawCellGrid(m_canvas, slot.m_X, slot.m_Y, slot.ShownWidth(), slot.ShownHeight(), kSlotColours[i],
                     kSlotLineColour);
        // Written on an opaque white ground, as text is by default, so that the grid lines do not
        // run through it.
        QPainter painter(&m_canvas);
        painter.setFont(font());
        const QString label = QString::fromStdString(SlotLabel(slot));
        // The text's top-left corner at (4x + 2, 4y + 2).
        const QPoint baseline(kStitchCellPixels * slot.m_X + 2,
                              kStitchCellPixels * slot.m_Y + 2 + painter.fontMetrics().ascent());
        // The bounding box is relative to the baseline, so translating it places it over the text;
        // it is widened one pixel on each side.
        painter.fillRect(painter.fontMetrics().boundingRect(label).translated(baseline).adjusted(-1, 0, 1, 0),
                         Qt::white);
        painter.setPen(Qt::black);
        painter.drawText(baseline, label);
    }
}

void CDlgStitcher::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.drawImage(kStitchCanvasLeft, kStitchCanvasTop, m_canvas);
    // Each list beside its slot's colour.
    for (int i = 0; i < kStitchSlotCount; ++i) {
        const QRect list = GetList(i).geometry();
        // A 14-pixel swatch, 24 pixels left of the list and 6 pixels below its top.
        painter.fillRect(kListLeft - 24, list.top() + 6, 14, 14,
                         QColor::fromRgba(kSlotColours[static_cast<size_t>(i)]));
    }
}

// m_drag keeps the slot and the press point that DragStitchSlot measures from; a press that hits
// no slot leaves it as it was.
void CDlgStitcher::mousePressEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    StitchPlacements& table = QStitchLayout::Table();
    if (event->button() == Qt::LeftButton) {
        const int32_t hit = HitTestStitchSlot(table, at.x(), at.y());
        if (hit >= 0) {
            m_drag = {hit, at.x(), at.y()};
        }
        return;
    }
    if (event->button() == Qt::RightButton) {
        int32_t slot = m_drag.m_Slot;
        // A dragged slot that is no longer used turns nothing, and no hit test is tried; only with
        // no drag is the slot under the cursor turned.
        if (slot >= 0 && !table[static_cast<size_t>(slot)].m_Used) {
            slot = -1;
        } else if (slot < 0) {
            slot = HitTestStitchSlot(table, at.x(), at.y());
        }
        if (slot >= 0) {
            TurnStitchSlot(table[static_cast<size_t>(slot)]);
        }
        // The canvas is redrawn even when nothing turned.
        RenderCanvas();
        update();
    }
}

void CDlgStitcher::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    // Redrawn only when the drag reports a change.
    if (DragStitchSlot(QStitchLayout::Table(), m_drag, at.x(), at.y())) {
        RenderCanvas();
        update();
    }
}

void CDlgStitcher::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        // Only a left release ends the drag, so a right click during a drag turns the dragged
        // slot.
        m_drag.m_Slot = -1;
    }
}

// When Stitch fails the dialog stays open and the user can change the layout.
void CDlgStitcher::accept() {
    if (Stitch()) {
        QDialog::accept();
    }
}

bool CDlgStitcher::Stitch() {
    const StitchPlacements& table = QStitchLayout::Table();
    _StitchBounds bounds;
    if (!GetStitchBounds(table, bounds)) {
        ShowStitchPrompt(kNothingToStitchText);
        return false;
    }
    int32_t first = 0;
    // The first used slot's scan is the one cloned, so its settings carry into the stitched scan.
    while (!table[static_cast<size_t>(first)].m_Used) {
        ++first;
    }
    std::unique_ptr<CSpatialScanData> stitched;
    if (CSpatialScanData* source = ScanAt(table[static_cast<size_t>(first)].m_ScanIndex)) {
        // The source stays locked while it is cloned.
        std::lock_guard<std::recursive_mutex> hold(source->m_Lock);
        stitched = source->Clone();
    }
    if (stitched == nullptr) {
        ShowStitchPrompt(kNothingToStitchText);
        return false;
    }
    for (const _StitchPlacement& slot : table) {
        const CSpatialScanData* scan = slot.m_Used ? ScanAt(slot.m_ScanIndex) : nullptr;
        // The level is read as a signed byte; any slot with a level above zero refuses the whole
        // stitch before a grid is made.
        if (scan != nullptr && static_cast<int8_t>(scan->m_ZeltLevel) > 0) {
            ShowStitchPrompt(kHigherLevelText);
            return false;
        }
    }
    // A map that large could not be shown: refused before its grid is made.
    if (static_cast<uint64_t>(bounds.m_Width) * static_cast<uint64_t>(bounds.m_Height) >
        QSSSpatialSnapshot::kMaxCells) {
        // The program's limit, not a fault of the scans: named with the size the layout would make.
        ShowStitchPrompt(FormatC("The stitched scan would be %d x %d cells: a scan holds at most %u cells. "
                                 "Lay the scans closer together.",
                                 bounds.m_Width, bounds.m_Height, QSSSpatialSnapshot::kMaxCells));
        return false;
    }
    // Each scan is looked up just before its cells are read: looking up another can move it out.
    std::vector<int16_t> grid = MakeStitchGrid(bounds);
    // One buffer serves every slot; its span is used by PlaceStitchSlot, under that scan's lock,
    // before the next slot refills it.
    std::vector<int16_t> made;
    for (const _StitchPlacement& slot : table) {
        CSpatialScanData* scan = slot.m_Used ? ScanAt(slot.m_ScanIndex) : nullptr;
        if (scan == nullptr) {
            continue;
        }
        std::lock_guard<std::recursive_mutex> hold(scan->m_Lock);
        PlaceStitchSlot(grid, bounds, slot, CellValuesOf(*scan, made));
    }
    // The scan number counts the node's scans; its ID is the mediator's to give.
    stitched->m_TextValue = static_cast<uint32_t>(m_mediator.GetScanIDs(kTypeSpatialScanNode).size() + 1);
    std::string refused;
    try {
        TakeStitchedGrid(*stitched, std::move(grid), bounds);
    } catch (const QException& error) {
        refused = error.m_message;
    }
    if (!refused.empty()) {
        // Shown once the scan's lock is no longer held.
        ShowStitchPrompt(refused);
        return false;
    }
    // Ownership passes to the mediator only here; on any earlier return the clone is destroyed.
    m_mediator.AddMadeSpatialScanData(std::move(stitched));
    return true;
}

} // namespace orv
