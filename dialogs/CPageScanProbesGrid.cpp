// The scan probes page's grid: the picture rendered from the cells, the mouse that toggles cells and
// drags ranges, and the commands that select, copy and paste the pattern.

#include "dialogs/CPageScanProbes.h"

#include "app/ArialFont.h"
#include "app/QtConversions.h"
#include "core/QAttachedScannerSource.h"
#include "core/QProbeScanPatternOptions.h"
#include "core/QScannerContext.h"
#include "dialogs/CPageScanProbesInternal.h"
#include "dialogs/ProbeGridLayers.h"
#include "overlay/COverlayViewFrame.h"
#include "platform/CLocale.h"
#include "platform/TypedNumber.h"
#include "platform/ui/Prompt.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace orv {

using scan_probes_detail::kArmPoseRead;
using scan_probes_detail::StoredHeight;

namespace {

// QColor::fromRgba reads the value as 0xAARRGGBB, so the constants carry alpha in the top byte.
QColor Argb(uint32_t argb) {
    return QColor::fromRgba(argb);
}

QFont LabelFont() {
    return ArialFont(14);
}

} // namespace

// --- The picture ---

int CPageScanProbes::ArmHeightGreen(int16_t height) const {
    // A step of zero or less would divide by nothing, so every height gets the base green of 100.
    if (m_colourStep <= 0.0) {
        return 100;
    }
    // Green is 100 plus the whole colour steps above the lowest height. For example, lowest 10,
    // step 2.5 and height 30 give 100 + 8 = 108. Heights below the lowest clamp to 100, and very
    // tall ones clamp to 255.
    const double green = 100.0 + std::trunc(static_cast<double>(height - m_lowestHeight) / m_colourStep);
    return static_cast<int>(std::clamp(green, 100.0, 255.0));
}

QColor CPageScanProbes::OnColour(const ProbeCell& cell, bool tracking) const {
    // With an arm, an on cell's shade tracks its height at alpha 140. Otherwise it takes a fixed
    // colour, with a separate colour while the camera tracks.
    if (IsArmPresent()) {
        return QColor(0, ArmHeightGreen(cell.height), 0, 140);
    }
    return Argb(tracking ? kCameraOnArgb : kOnArgb);
}

void CPageScanProbes::RenderGrid(bool markModified) {
    // RenderGridOnly skips the arm request; the camera timer uses it for that reason on every
    // tick.
    RenderGridOnly(markModified);
    if (IsArmPresent()) {
        RequestArm(kArmPoseRead);
    }
}

void CPageScanProbes::RenderGridOnly(bool markModified) {
    // Nothing is drawn until the grid image exists.
    if (m_gridImage.isNull()) {
        return;
    }
    const QRect grid = GetGridRect();
    const QSize size = m_gridImage.size();
    // Cells hold page coordinates with exclusive right and bottom edges. The lambda turns them
    // into image coordinates with inclusive corners. For example, a cell spanning left 110 to
    // right 120, with the grid left at 100, covers image x 10 to 19.
    auto local = [&grid](const ProbeCell& cell) {
        return QRect(QPoint(cell.left - grid.left(), cell.top - grid.top()),
                     QPoint(cell.right - grid.left() - 1, cell.bottom - grid.top() - 1));
    };
    QPainter painter(&m_gridImage);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    // The whole image is cleared to white each time, so nothing from the previous frame or pattern
    // survives.
    painter.fillRect(m_gridImage.rect(), Qt::white);

    const bool tracking = m_pCameraLayer != nullptr && m_pCameraLayer->IsTracking();
    if (tracking) {
        const QRect area(0, 0, static_cast<int>(m_cellWidth * kColumns),
                         static_cast<int>(m_cellHeight * kRows));
        // If the preview cannot be drawn, rendering stops here. No cells, counts, lines or overlay
        // are drawn, and markModified is not acted on.
        if (!m_pCameraLayer->DrawPreview(painter, area)) {
            return;
        }
        if (const std::optional<QPointF> marker = m_pCameraLayer->GetMarkerFraction()) {
            // Truncation picks the cell holding the marker. A fraction of exactly 1.0 gives kRows
            // or kColumns and is dropped by the range check.
            const int column = static_cast<int>(kColumns * marker->x());
            const int row = static_cast<int>(kRows * marker->y());
            if (row >= 0 && row < kRows && column >= 0 && column < kColumns) {
                painter.fillRect(local(m_cells[Index(row, column)]), QColor(255, 255, 255, 0x80));
            }
        }
    } else {
        const QColor band = ColorRefToQColor(kBandColorRef);
        // Shaded bands mark every fifth row and column, the same steps the axis labels use.
        for (int row = 0; row < kRows; row += 5) {
            const ProbeCell& cell = m_cells[Index(row, 0)];
            painter.fillRect(QRect(0, cell.top - grid.top(), size.width(), cell.bottom - cell.top), band);
        }
        for (int column = 0; column < kColumns; column += 5) {
            const ProbeCell& cell = m_cells[Index(0, column)];
            painter.fillRect(QRect(cell.left - grid.left(), 0, cell.right - cell.left, size.height()), band);
        }
    }

    const QColor unreachable = Argb(kUnreachableArgb);
    int onCount = 0;
    for (const ProbeCell& cell : m_cells) {
        // Unreachable cells take their own colour and are never counted as on, whatever their on
        // flag holds.
        if (cell.unreachable != 0) {
            painter.fillRect(local(cell), unreachable);
        } else if (cell.on != 0) {
            painter.fillRect(local(cell), OnColour(cell, tracking));
            ++onCount;
        }
    }
    if (markModified) {
        SetModified(true);
    }
    // "%-04d": the zero flag means nothing beside the minus, and the compiler warns of it.
    m_onCount->setText(QString::fromStdString(FormatC("%-4d", onCount)));
    // The off count is kCellCount less the on count, so unreachable cells count as off.
    m_offCount->setText(QString::fromStdString(FormatC("%-4d", kCellCount - onCount)));

    // The grid lines as one-pixel fills, the pixels a one-pixel pen draws, blended alike. A vertical
    // line goes in bands of 32 rows: the painter hands a blend of many rows to its thread pool, and
    // the preview's 41 lines would wake it 41 times a frame.
    const QColor lineColour = Argb(tracking ? kCameraGridLineArgb : kGridLineArgb);
    constexpr int kLineBand = 32;
    // Lines start at row and column 1 and sit on each cell's top or left edge, so the outer edges
    // get no line.
    for (int row = 1; row < kRows; ++row) {
        const int y = m_cells[Index(row, 0)].top - grid.top();
        painter.fillRect(QRect(0, y, size.width(), 1), lineColour);
    }
    for (int column = 1; column < kColumns; ++column) {
        const int x = m_cells[Index(0, column)].left - grid.left();
        for (int y = 0; y < size.height(); y += kLineBand) {
            // The last band is cut to the rows left. For example, a height of 100 gives bands of
            // 32, 32, 32 and 4.
            painter.fillRect(QRect(x, y, 1, std::min(kLineBand, size.height() - y)), lineColour);
        }
    }

    // The board overlay is drawn only without camera tracking. The overlay layer is used when
    // there is one, else the built-in drawing.
    if (!tracking) {
        if (m_pOverlayLayer != nullptr) {
            m_pOverlayLayer->Draw(painter, size);
        } else {
            DrawBoardOverlay(painter, size);
        }
    }
    // The arm marker is drawn last, on top of everything else.
    if (IsArmPresent()) {
        if (m_pArmMarker != nullptr) {
            m_pArmMarker->Draw(painter, size);
        } else {
            DrawArmMarker(painter);
        }
    }
}

bool CPageScanProbes::HitTestCell(const QPoint& point, int& row, int& column) const {
    int firstRow = 0;
    int lastRow = kRows - 1;
    int firstColumn = 0;
    int lastColumn = kColumns - 1;
    // Three halvings on both axes leave at most 4 x 6 cells to look at.
    for (int round = 0; round < 3; ++round) {
        const int middleRow = (firstRow + lastRow) / 2;
        // The halvings test the middle cell's bottom in column 0 and its right edge in row 0. This
        // relies on every row sharing its edges across columns, and every column across rows.
        if (point.y() < m_cells[Index(middleRow, 0)].bottom) {
            lastRow = middleRow;
        } else {
            firstRow = middleRow + 1;
        }
        const int middleColumn = (firstColumn + lastColumn) / 2;
        if (point.x() < m_cells[Index(0, middleColumn)].right) {
            lastColumn = middleColumn;
        } else {
            firstColumn = middleColumn + 1;
        }
    }
    // The remaining cells are checked exactly. A point in a gap between cells matches none and
    // returns false, leaving row and column as they were.
    for (int r = firstRow; r <= lastRow; ++r) {
        for (int c = firstColumn; c <= lastColumn; ++c) {
            if (m_cells[Index(r, c)].Contains(point.x(), point.y())) {
                row = r;
                column = c;
                return true;
            }
        }
    }
    return false;
}

std::optional<QRect> CPageScanProbes::GetDragRect() const {
    if (m_bDragging == 0) {
        return std::nullopt;
    }
    int startRow = 0;
    int startColumn = 0;
    int endRow = 0;
    int endColumn = 0;
    // Both ends must land on cells. The rectangle runs from the start cell's top-left to the end
    // cell's bottom-right, in page coordinates, whatever part of the cells the pointer was in.
    if (!HitTestCell(m_dragStart, startRow, startColumn) || !HitTestCell(m_dragEnd, endRow, endColumn)) {
        return std::nullopt;
    }
    const ProbeCell& start = m_cells[Index(startRow, startColumn)];
    const ProbeCell& end = m_cells[Index(endRow, endColumn)];
    const QRect rect(QPoint(start.left, start.top), QPoint(end.right - 1, end.bottom - 1));
    // A drag up or to the left spans nothing.
    if (!rect.isValid()) {
        return std::nullopt;
    }
    return rect;
}

std::optional<CPageScanProbes::HoverBox> CPageScanProbes::GetHoverBox() const {
    // No box is shown while the tooltip is hidden or the hover cell is out of range.
    if (m_bTooltipVisible == 0 || m_hoverRow < 0 || m_hoverRow >= kRows || m_hoverColumn < 0 ||
        m_hoverColumn >= kColumns) {
        return std::nullopt;
    }
    const ProbeCell& cell = m_cells[Index(m_hoverRow, m_hoverColumn)];
    // Unreachable cells get no box.
    if (cell.unreachable != 0) {
        return std::nullopt;
    }
    HoverBox hover;
    const bool lettered = UsesLetteredColumns();
    const std::string column =
        lettered ? GetScannerContext().GetColumnLabel(m_hoverColumn).m_text : std::string();
    // With lettered columns, rows are shown counting from 1. Numbered columns show the row and
    // column from 0.
    const int row = lettered ? m_hoverRow + 1 : m_hoverRow;
    // The row and column are "%-02d", written without the zero flag that the minus overrides.
    std::string text;
    if (!IsArmPresent()) {
        text = lettered ? FormatC(" Row: %-2d,  Col: %s", row, column.c_str())
                        : FormatC(" Row: %-2d,  Col: %-2d", row, m_hoverColumn);
    } else if (cell.on != 0) {
        text = lettered ? FormatC(" Row: %-2d,  Col: %s,  Height: %d", row, column.c_str(), cell.height)
                        : FormatC(" Row: %-2d,  Col: %-2d,  Height: %d", row, m_hoverColumn, cell.height);
    } else {
        // An off cell's height holds the arm's reach, set when it was switched off, hence "Max
        // Height".
        text = lettered ? FormatC(" Row: %-2d,  Col: %s,  Max Height: %d", row, column.c_str(), cell.height)
                        : FormatC(" Row: %-2d,  Col: %-2d,  Max Height: %d", row, m_hoverColumn, cell.height);
    }
    hover.text = CodePageToQString(text);
    hover.background = ColorRefToQColor(cell.on != 0 ? kHoverOnColorRef : kHoverOffColorRef);
    // The box is reach - 10 pixels wide on either side: 195 with an arm, 125 without. It is 25
    // pixels tall, from 10 above the anchor to 14 below.
    const int reach = IsArmPresent() ? 205 : 135;
    const int back = IsArmPresent() ? 197 : 127;
    const QPoint at = m_tooltipAnchor;
    // The box flips to the pointer's left when it would pass the grid's right edge. For example,
    // with an arm, an anchor x of 400 and a grid right of 560, 605 passes 561, so the box spans x
    // 203 to 397.
    if (at.x() + reach >= GetGridRect().right() + 1) {
        hover.box = QRect(QPoint(at.x() - back, at.y() - 10), QPoint(at.x() - 2 - 1, at.y() + 15 - 1));
    } else {
        hover.box = QRect(QPoint(at.x() + 10, at.y() - 10), QPoint(at.x() + reach - 1, at.y() + 15 - 1));
    }
    return hover;
}

std::vector<CPageScanProbes::AxisLabel> CPageScanProbes::GetAxisLabels() const {
    std::vector<AxisLabel> labels;
    if (m_gridImage.isNull()) {
        return labels;
    }
    const QRect grid = GetGridRect();
    const bool lettered = UsesLetteredColumns();
    constexpr int kWidth = 22;
    constexpr int kHeight = 16;
    // Every fifth row is labelled on both sides, centred on its cell's height.
    for (int row = 0; row < kRows; row += 5) {
        const ProbeCell& cell = m_cells[Index(row, 0)];
        const QString text = QString::number(row);
        // Single-character labels move 3 pixels right so they line up with two-character ones.
        const int shift = text.size() == 1 ? 3 : 0;
        const int y = ((cell.top + cell.bottom) / 2) - (kHeight / 2);
        // Left of the grid the label ends 3 pixels before it.
        labels.push_back({QRect(grid.left() - 20 + shift, y, 17 - shift, kHeight), text});
        // The right-hand label starts 5 pixels past the grid's right edge.
        labels.push_back({QRect(grid.right() + 1 + 5 + shift, y, kWidth, kHeight), text});
    }
    for (int column = 0; column < kColumns; column += 5) {
        const ProbeCell& cell = m_cells[Index(0, column)];
        const QString text = lettered ? CodePageToQString(GetScannerContext().GetColumnLabel(column).m_text)
                                      : QString::number(column);
        const int shift = text.size() == 1 ? 3 : 0;
        // Column labels sit 20 pixels above the grid's top and 4 pixels below its bottom, aligned
        // to the cell's left edge.
        labels.push_back({QRect(cell.left + shift, grid.top() - 20, kWidth, kHeight), text});
        labels.push_back({QRect(cell.left + shift, grid.bottom() + 1 + 4, kWidth, kHeight), text});
    }
    return labels;
}

void CPageScanProbes::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    if (!m_gridImage.isNull()) {
        // The order is grid picture, then drag rectangle, then hover box, then axis labels, each
        // drawn over the one before.
        painter.drawImage(GetGridRect().topLeft(), m_gridImage);
    }
    if (const std::optional<QRect> drag = GetDragRect()) {
        painter.fillRect(*drag, Argb(kDragArgb));
    }
    painter.setFont(LabelFont());
    if (const std::optional<HoverBox> hover = GetHoverBox()) {
        painter.fillRect(hover->box, hover->background);
        painter.setPen(Qt::black);
        painter.drawText(hover->box, Qt::AlignCenter | Qt::TextSingleLine, hover->text);
    }
    painter.setPen(ColorRefToQColor(kAxisColorRef));
    for (const AxisLabel& label : GetAxisLabels()) {
        painter.drawText(label.rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip,
                         label.text);
    }
}

// --- The mouse ---

void CPageScanProbes::mouseMoveEvent(QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    // Leaving the grid clears the hover and pointer state, repainting only if something was shown,
    // and then hands the event to the base class.
    if (!GetGridRect().contains(point)) {
        if (m_bPointerInside != 0 || m_bTooltipVisible != 0) {
            m_bPointerInside = 0;
            m_bTooltipVisible = 0;
            update();
        }
        CPropertyPage::mouseMoveEvent(event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    m_bPointerInside = 1;
    // With the button held, a move becomes a drag: only its end is updated and the tooltip hides.
    // m_bDragging is set here, never on press.
    if (m_bButtonDown != 0) {
        m_dragEnd = point;
        m_bDragging = 1;
        m_bTooltipVisible = 0;
        update();
        return;
    }
    int row = 0;
    int column = 0;
    // In a gap between cells, the last hover cell and anchor are kept.
    if (HitTestCell(point, row, column)) {
        m_hoverRow = row;
        m_hoverColumn = column;
        m_tooltipAnchor = point;
        // On the first and last rows the anchor moves 10 pixels inward, shifting the box away from
        // the grid's top and bottom edges.
        if (row == 0) {
            m_tooltipAnchor.ry() += 10;
        } else if (row == kRows - 1) {
            m_tooltipAnchor.ry() -= 10;
        }
        m_bTooltipVisible = 1;
        update();
    }
}

void CPageScanProbes::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        // Taken, so that the release (which opens the menu) comes to the page too.
        event->accept();
        return;
    }
    if (event->button() != Qt::LeftButton) {
        CPropertyPage::mousePressEvent(event);
        return;
    }
    // A press outside the grid starts nothing, so its release finds m_bButtonDown clear.
    RaiseSheet();
    const QPoint point = event->position().toPoint();
    if (GetGridRect().contains(point)) {
        m_dragStart = point;
        m_dragEnd = point;
        m_bButtonDown = 1;
        m_bDragging = 0;
    }
}

void CPageScanProbes::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    if (event->button() == Qt::RightButton) {
        ShowProbesMenu(point);
        return;
    }
    if (event->button() != Qt::LeftButton) {
        CPropertyPage::mouseReleaseEvent(event);
        return;
    }
    // Both flags are cleared before anything else, so the drag ends whatever follows.
    const bool wasDown = m_bButtonDown != 0;
    const bool dragged = m_bDragging != 0;
    m_bButtonDown = 0;
    m_bDragging = 0;
    if (!wasDown) {
        return;
    }
    if (dragged) {
        OnDragEnd(point);
        return;
    }
    int row = 0;
    int column = 0;
    // A press and release without movement toggles the cell under the release point.
    if (GetGridRect().contains(point) && HitTestCell(point, row, column)) {
        ToggleCell(row, column);
    }
}

void CPageScanProbes::leaveEvent(QEvent* event) {
    if (m_bTooltipVisible != 0 || m_bPointerInside != 0) {
        m_bTooltipVisible = 0;
        m_bPointerInside = 0;
        update();
    }
    CPropertyPage::leaveEvent(event);
}

void CPageScanProbes::ToggleCell(int row, int column) {
    // Cells that are not editable are ignored.
    if (!IsEditable(row, column)) {
        return;
    }
    ProbeCell& cell = m_cells[Index(row, column)];
    if (IsArmPresent()) {
        const std::optional<int16_t> height = GetTypedHeight();
        // Unreadable height text leaves the cell untouched.
        if (!height) {
            return;
        }
        const int16_t typed = *height;
        const int16_t reach = ArmReach(row, column);
        // Only switching on above the arm's reach asks the user; Cancel leaves the cell off.
        if (cell.on == 0 && typed > reach &&
            ShowPrompt(kCellReachText, kReachCaption, PromptButtons::OkCancel, PromptIcon::Information) ==
                PromptAnswer::Cancel) {
            return;
        }
        cell.on = cell.on != 0 ? 0 : 1;
        // An on cell takes the typed height and an off cell goes back to its reach. The pattern
        // stores the height converted by StoredHeight.
        cell.height = cell.on != 0 ? typed : reach;
        m_pattern.SetProbeAndHeightAt(row, column, cell.on, StoredHeight(cell.height));
    } else {
        cell.on = cell.on != 0 ? 0 : 1;
        m_pattern.SetProbeAt(row, column, cell.on);
    }
    AfterChange();
}

void CPageScanProbes::OnDragEnd(const QPoint& point) {
    int startRow = 0;
    int startColumn = 0;
    int endRow = 0;
    int endColumn = 0;
    // An end off every cell ends the drag with only a repaint, which clears the drag rectangle.
    if (!HitTestCell(m_dragStart, startRow, startColumn) || !HitTestCell(point, endRow, endColumn)) {
        update();
        return;
    }
    // A drag that ends in its own cell counts as a click.
    if (startRow == endRow && startColumn == endColumn) {
        ToggleCell(endRow, endColumn);
        update();
        return;
    }
    // A drag up or to the left selects nothing, just as GetDragRect draws nothing for it.
    if (endRow < startRow || endColumn < startColumn) {
        update();
        return;
    }
    // The range is kept in m_sel* for OnCommand, which reads it when the chosen entry is run.
    m_selFirstRow = startRow;
    m_selFirstColumn = startColumn;
    m_selLastRow = endRow;
    m_selLastColumn = endColumn;
    QMenu menu;
    menu.addAction(QStringLiteral("Select Cells"))->setData(kSelectCells);
    menu.addAction(QStringLiteral("Unselect Cells"))->setData(kUnselectCells);
    QAction* chosen = RunMenu(menu, point);
    const uint32_t command = chosen != nullptr ? chosen->data().toUInt() : 0U;
    if (command == kSelectCells || command == kUnselectCells) {
        OnCommand(command);
        return;
    }
    // A dismissed menu, or any other action, drops the range.
    ClearSelection();
    update();
}

QAction* CPageScanProbes::RunMenu(QMenu& menu, const QPoint& point) {
    // The menu opens 10 pixels right of the point. When m_menuRunner is set it is used instead of
    // exec and must return the chosen action.
    const QPoint global = mapToGlobal(point + QPoint(10, 0));
    if (m_menuRunner) {
        return m_menuRunner(menu, global);
    }
    return menu.exec(global);
}

void CPageScanProbes::ShowProbesMenu(const QPoint& point) {
    QMenu menu(QStringLiteral("Probes"));
    menu.addAction(QStringLiteral("Copy Probe pattern"))->setData(kCopyPattern);
    QAction* paste = menu.addAction(QStringLiteral("Paste Probe pattern"));
    paste->setData(kPastePattern);
    // Paste is enabled only once something has been copied.
    paste->setEnabled(GetProbePatternClipboard().filled != 0);
    // The menu cell starts as -1, so arm commands see -1 when the click was not on a cell.
    m_menuRow = -1;
    m_menuColumn = -1;
    if (IsArmPresent()) {
        int row = 0;
        int column = 0;
        if (GetGridRect().contains(point) && HitTestCell(point, row, column)) {
            m_menuRow = row;
            m_menuColumn = column;
        }
        menu.addSeparator();
        menu.addAction(QStringLiteral("Move to here"))->setData(kMoveToHere);
        menu.addAction(QStringLiteral("Set Height..."))->setData(kSetHeight);
    }
    QAction* chosen = RunMenu(menu, point);
    if (chosen != nullptr) {
        OnCommand(chosen->data().toUInt());
    }
}

// --- Commands ---

bool CPageScanProbes::OnCommand(uint32_t command) {
    // Returns true for the commands handled here and false for any other, so the caller can pass
    // those on. kSelectCells and kUnselectCells use the range stored by OnDragEnd.
    switch (command) {
    case kSelectCells:
        SelectRange(m_selFirstRow, m_selFirstColumn, m_selLastRow, m_selLastColumn);
        return true;
    case kUnselectCells:
        UnselectRange(m_selFirstRow, m_selFirstColumn, m_selLastRow, m_selLastColumn);
        return true;
    case kSelectAll:
        SelectRange(0, 0, kRows - 1, kColumns - 1);
        return true;
    case kSelectNone:
        UnselectRange(0, 0, kRows - 1, kColumns - 1);
        return true;
    case kCopyPattern:
        CopyPattern();
        return true;
    case kPastePattern:
        PastePattern();
        return true;
    case kMoveToHere:
        MoveArmToMenuCell();
        return true;
    case kSetHeight:
        SetMenuCellHeight();
        return true;
    case kUpdatePosition:
        UpdateArmPosition();
        return true;
    case kCalibrate:
        CalibrateArm();
        return true;
    case kOverlayEditor:
        OpenOverlayEditor();
        return true;
    case kCameraOptions:
        OnCameraOptions();
        return true;
    default:
        return false;
    }
}

void CPageScanProbes::SelectRange(int firstRow, int firstColumn, int lastRow, int lastColumn) {
    // The range is clamped to the grid. For example, rows -3 to 100 become 0 to kRows - 1. A range
    // left empty clears the selection and changes nothing.
    firstRow = std::max(firstRow, 0);
    firstColumn = std::max(firstColumn, 0);
    lastRow = std::min(lastRow, kRows - 1);
    lastColumn = std::min(lastColumn, kColumns - 1);
    if (firstRow > lastRow || firstColumn > lastColumn) {
        ClearSelection();
        update();
        return;
    }
    // Only the arm measures at the typed height; without it the text is not read.
    const std::optional<int16_t> height = IsArmPresent() ? GetTypedHeight() : std::optional<int16_t>(0);
    if (!height) {
        ClearSelection();
        update();
        return;
    }
    const int16_t typed = *height;
    if (IsArmPresent()) {
        // Asked once, at the first cell the typed height does not reach.
        bool beyond = false;
        for (int row = firstRow; row <= lastRow && !beyond; ++row) {
            for (int column = firstColumn; column <= lastColumn && !beyond; ++column) {
                // Only editable cells are tested, so cells outside the pattern never trigger the
                // prompt.
                beyond = IsEditable(row, column) && typed > ArmReach(row, column);
            }
        }
        // Cancel leaves every cell as it was, not just the ones out of reach.
        if (beyond && ShowPrompt(kRangeReachText, kReachCaption, PromptButtons::OkCancel,
                                 PromptIcon::Information) == PromptAnswer::Cancel) {
            ClearSelection();
            update();
            return;
        }
    }
    for (int row = firstRow; row <= lastRow; ++row) {
        for (int column = firstColumn; column <= lastColumn; ++column) {
            if (!IsEditable(row, column)) {
                continue;
            }
            ProbeCell& cell = m_cells[Index(row, column)];
            cell.on = 1;
            if (IsArmPresent()) {
                // With an arm, every editable cell in the range takes the typed height, even where
                // it exceeds the reach the user agreed to.
                cell.height = typed;
                m_pattern.SetProbeAndHeightAt(row, column, 1, StoredHeight(typed));
            } else {
                m_pattern.SetProbeAt(row, column, 1);
            }
        }
    }
    ClearSelection();
    AfterChange();
}

void CPageScanProbes::UnselectRange(int firstRow, int firstColumn, int lastRow, int lastColumn) {
    firstRow = std::max(firstRow, 0);
    firstColumn = std::max(firstColumn, 0);
    lastRow = std::min(lastRow, kRows - 1);
    lastColumn = std::min(lastColumn, kColumns - 1);
    // Unselecting never prompts. With an arm, each off cell's height goes back to its reach.
    for (int row = firstRow; row <= lastRow; ++row) {
        for (int column = firstColumn; column <= lastColumn; ++column) {
            if (!IsEditable(row, column)) {
                continue;
            }
            ProbeCell& cell = m_cells[Index(row, column)];
            cell.on = 0;
            if (IsArmPresent()) {
                cell.height = ArmReach(row, column);
                m_pattern.SetProbeAndHeightAt(row, column, 0, StoredHeight(cell.height));
            } else {
                m_pattern.SetProbeAt(row, column, 0);
            }
        }
    }
    ClearSelection();
    AfterChange();
}

void CPageScanProbes::CopyPattern() const {
    ProbePatternClipboard& clipboard = GetProbePatternClipboard();
    // The whole cell array is copied, rectangles included. Without pattern options the measurement
    // height is 0. filled is set last.
    clipboard.cells = m_cells;
    const QProbeScanPatternOptions* options = GetPatternOptions();
    clipboard.measurementHeight = options != nullptr ? options->GetMeasurementHeight() : 0.0F;
    clipboard.lowestHeight = m_lowestHeight;
    clipboard.highestHeight = m_highestHeight;
    clipboard.colourStep = m_colourStep;
    clipboard.filled = 1;
}

void CPageScanProbes::PastePattern() {
    const ProbePatternClipboard& clipboard = GetProbePatternClipboard();
    // An empty clipboard pastes nothing.
    if (clipboard.filled == 0) {
        return;
    }
    if (IsArmPresent()) {
        bool beyond = false;
        for (int row = 0; row < kRows && !beyond; ++row) {
            for (int column = 0; column < kColumns && !beyond; ++column) {
                const ProbeCell& pasted = clipboard.cells[Index(row, column)];
                // Only pasted on cells above this page's reach trigger the single prompt; Cancel
                // pastes nothing.
                beyond = IsEditable(row, column) && pasted.on != 0 && pasted.height > ArmReach(row, column);
            }
        }
        if (beyond && ShowPrompt(kRangeReachText, kReachCaption, PromptButtons::OkCancel,
                                 PromptIcon::Information) == PromptAnswer::Cancel) {
            return;
        }
    }
    // The page keeps its own rectangles and reach: a cell the arm cannot reach stays off, and so does
    // a cell outside the pattern in force.
    for (int row = 0; row < kRows; ++row) {
        for (int column = 0; column < kColumns; ++column) {
            if (!IsEditable(row, column)) {
                continue;
            }
            const ProbeCell& pasted = clipboard.cells[Index(row, column)];
            ProbeCell& cell = m_cells[Index(row, column)];
            cell.on = pasted.on != 0 ? 1 : 0;
            // Only the on flag, reserved and on heights come from the clipboard. The clipboard's
            // rectangles are never used.
            cell.reserved = pasted.reserved;
            if (cell.on != 0) {
                cell.height = pasted.height;
                m_pattern.SetProbeAndHeightAt(row, column, 1, StoredHeight(cell.height));
            } else if (IsArmPresent()) {
                cell.height = ArmReach(row, column);
                m_pattern.SetProbeAndHeightAt(row, column, 0, StoredHeight(cell.height));
            } else {
                // Without an arm, off cells take the default maximum height.
                cell.height = QScannerContext::kDefaultArmMaxHeight;
                m_pattern.SetProbeAt(row, column, 0);
            }
        }
    }
    // The measurement height is written as a whole number; for example, 12.6 becomes "13".
    m_heightEdit->setText(
        QString::fromStdString(FormatFieldNumber("%2.0f", static_cast<double>(clipboard.measurementHeight))));
    m_lowestHeight = clipboard.lowestHeight;
    m_highestHeight = clipboard.highestHeight;
    // The colour scale comes from the clipboard, so heights shade as they did on the page they
    // were copied from.
    m_colourStep = clipboard.colourStep;
    AfterChange();
}

void CPageScanProbes::ClearSelection() {
    // -1 in all four fields means no range is held.
    m_selFirstRow = -1;
    m_selFirstColumn = -1;
    m_selLastRow = -1;
    m_selLastColumn = -1;
}

void CPageScanProbes::AfterChange() {
    // Re-rendering here marks the page modified and, with an arm, asks for a pose read. The open
    // overlay editor is then laid out again, through the hook if set, else through the overlay
    // frame if there is one.
    RenderGrid(true);
    update();
    if (m_relayoutOverlayEditor) {
        m_relayoutOverlayEditor();
    } else if (COverlayViewFrame* frame = GetOverlayFrame()) {
        frame->RelayoutOverlayView();
    }
}

} // namespace orv
