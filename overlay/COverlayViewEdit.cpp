// The overlay editor's editing: the "Overlay Config" menu and its commands (mirror, rotate, copy,
// paste, reset), and the mouse, wheel and keys that move and scale the picture.

#include "overlay/COverlayView.h"

#include "app/controls/RemoveDuplicateMenuSeparators.h"
#include "overlay/COverlayViewFrame.h"
#include "project/overlays/COverlayControl.h"
#include "project/workspace/TfrmMainApp.h"

#include <QAction>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QWheelEvent>

#include <algorithm>
#include <initializer_list>
#include <utility>

namespace orv {

namespace {

// A function-local static holds the runner that InstallMenuRunner puts in. It starts empty, and
// while it is empty ShowContextMenu falls back to QMenu::exec.
COverlayView::MenuRunner& InstalledMenuRunner() {
    static COverlayView::MenuRunner runner;
    return runner;
}

// -value without overflow: the extent of a hostile placement may hold INT32_MIN.
int32_t Negate(int32_t value) {
    // INT32_MIN has no positive counterpart in 32 bits, so it maps to INT32_MAX. Every other value
    // is simply negated: Negate(5) is -5 and Negate(-7) is 7.
    return value == INT32_MIN ? INT32_MAX : -value;
}

// One row of the menu table. A null caption with command 0 marks a separator.
struct MenuEntry {
    const char* caption; // null: a separator
    uint32_t command;
};

// The "Overlay Config" popup of menu 365 as the resource holds it.
constexpr MenuEntry kConfigMenu[] = {
    {"Import New PCB File", OverlayCommand::kImport},
    {"Import New Jpeg File", OverlayCommand::kImport},
    {"Import Webcam Image", OverlayCommand::kImportWebcamImage},
    {nullptr, 0},
    {"Copy Overlay", OverlayCommand::kCopyOverlay},
    {"Paste Overlay", OverlayCommand::kPasteOverlay},
    {nullptr, 0},
    {"Reset", OverlayCommand::kReset},
    {"Reset Picture", OverlayCommand::kResetPicture},
    {"Unselect Picture", OverlayCommand::kUnselect},
    {nullptr, 0},
    {"Mirror Horizontally", OverlayCommand::kMirrorHorizontally},
    {"Mirror Vertically", OverlayCommand::kMirrorVertically},
    {nullptr, 0},
    {"Rotate Clockwise", OverlayCommand::kRotateClockwise},
    {"Rotate Counter Clockwise", OverlayCommand::kRotateCounterClockwise},
};

// QWidget::actions() returns its list by value. The loop therefore walks a list taken before it
// starts, and removing and deleting actions inside it does not disturb the walk. Separators are
// never removed here.
void RemoveCommands(QMenu& menu, std::initializer_list<uint32_t> commands) {
    for (QAction* action : menu.actions()) {
        if (!action->isSeparator() &&
            std::find(commands.begin(), commands.end(), action->data().toUInt()) != commands.end()) {
            menu.removeAction(action);
            // addAction parents each action to the menu, and removeAction only unlists it.
            // Deleting it here frees it at once.
            delete action;
        }
    }
}

// Separators left first, last or doubled by removed entries go too.
void RemoveStraySeparators(QMenu& menu) {
    // Removal can leave separators stranded. With nothing selected, Reset, Unselect, both Mirror
    // and both Rotate entries go, leaving Copy, Paste and then only separators. The back loop
    // drops every one of those trailing separators.
    RemoveDuplicateMenuSeparators(&menu);
    while (!menu.actions().isEmpty() && menu.actions().front()->isSeparator()) {
        QAction* first = menu.actions().front();
        menu.removeAction(first);
        delete first;
    }
    while (!menu.actions().isEmpty() && menu.actions().back()->isSeparator()) {
        QAction* last = menu.actions().back();
        menu.removeAction(last);
        delete last;
    }
}

} // namespace

// --- The "Overlay Config" menu and its commands ---

COverlayView::MenuRunner COverlayView::InstallMenuRunner(MenuRunner runner) {
    // Hands back the runner it replaces, so a test can put the earlier one back when it is done.
    return std::exchange(InstalledMenuRunner(), std::move(runner));
}

std::unique_ptr<QMenu> COverlayView::BuildContextMenu() const {
    auto menu = std::make_unique<QMenu>(QString::fromLatin1(kMenuCaption));
    for (const MenuEntry& entry : kConfigMenu) {
        if (entry.caption == nullptr) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(QString::fromLatin1(entry.caption));
        // The command rides in the action's data, and OnCommand's caller reads it back with
        // toUInt.
        action->setData(entry.command);
        // Reset has no work of its own to do.
        action->setEnabled(entry.command != OverlayCommand::kReset);
    }
    // Paste is enabled only when the clipboard holds a non-zero ID and the project still has that
    // overlay. An overlay deleted since it was copied leaves Paste greyed.
    const COverlayPlacement* clipboard = m_pProject != nullptr ? &m_pProject->GetOverlayClipboard() : nullptr;
    const bool pasteable = clipboard != nullptr && clipboard->m_overlayId != 0 &&
                           m_pProject->FindOverlayControl(clipboard->m_overlayId) != nullptr;
    // Reset Picture is removed whatever is selected. Reset stays listed but is disabled.
    RemoveCommands(*menu, {OverlayCommand::kResetPicture});
    const COverlayControl* selected = FindSelectedControl();
    // With no selection, every entry that acts on an overlay goes. With a picture selected, only
    // the drawing-only entries, Mirror and Rotate, go.
    if (selected == nullptr) {
        RemoveCommands(*menu, {OverlayCommand::kReset, OverlayCommand::kUnselect,
                               OverlayCommand::kMirrorHorizontally, OverlayCommand::kMirrorVertically,
                               OverlayCommand::kRotateClockwise, OverlayCommand::kRotateCounterClockwise});
    } else if (selected->GetSourceKind() != COverlayControl::kPcbDrawing) {
        // Mirroring and turning work on drawings only.
        RemoveCommands(*menu, {OverlayCommand::kMirrorHorizontally, OverlayCommand::kMirrorVertically,
                               OverlayCommand::kRotateClockwise, OverlayCommand::kRotateCounterClockwise});
    }
    // Enable states are set after the removals, on the actions that remain. Copy stays listed but
    // greyed when nothing is selected.
    for (QAction* action : menu->actions()) {
        const uint32_t command = action->data().toUInt();
        if (command == OverlayCommand::kPasteOverlay) {
            action->setEnabled(pasteable);
        } else if (command == OverlayCommand::kCopyOverlay) {
            action->setEnabled(selected != nullptr);
        }
    }
    RemoveStraySeparators(*menu);
    return menu;
}

void COverlayView::ShowContextMenu(const QPoint& at) {
    std::unique_ptr<QMenu> menu = BuildContextMenu();
    const QPoint screen = mapToGlobal(at);
    const MenuRunner& runner = InstalledMenuRunner();
    QAction* chosen = runner ? runner(*menu, screen) : menu->exec(screen);
    // A disabled action that a runner hands back still yields 0, so greyed entries never run. The
    // command is read before reset() destroys the menu and its actions, and OnCommand runs only
    // after the menu is gone.
    const uint32_t command = chosen != nullptr && chosen->isEnabled() ? chosen->data().toUInt() : 0;
    menu.reset();
    if (command != 0) {
        OnCommand(command);
    }
}

// Reset, Reset Picture and unknown commands fall to default and do nothing. The import commands
// repaint afterwards.
void COverlayView::OnCommand(uint32_t command) {
    switch (command) {
    case OverlayCommand::kMirrorHorizontally:
    case OverlayCommand::kMirrorVertically:
        Mirror(command == OverlayCommand::kMirrorHorizontally);
        break;
    case OverlayCommand::kRotateClockwise:
    case OverlayCommand::kRotateCounterClockwise:
        Rotate(command == OverlayCommand::kRotateClockwise);
        break;
    case OverlayCommand::kImport:
        ImportFile();
        update();
        break;
    case OverlayCommand::kImportWebcamImage:
        ImportWebcamImage();
        update();
        break;
    case OverlayCommand::kUnselect:
        // ID 0 selects no overlay. Apply is enabled so the cleared selection can be applied to the
        // owner.
        SelectOverlayControl(0);
        m_pApply->setEnabled(true);
        break;
    case OverlayCommand::kCopyOverlay:
        CopyOverlay();
        break;
    case OverlayCommand::kPasteOverlay:
        PasteOverlay();
        break;
    default:
        break;
    }
}

// Pictures are left alone: only PCB drawings mirror. Toggling m_bMirrored means two mirrors along
// the same axis restore both the flag and the extent.
void COverlayView::Mirror(bool horizontally) {
    const COverlayControl* control = FindSelectedControl();
    if (control == nullptr || control->GetSourceKind() != COverlayControl::kPcbDrawing) {
        return;
    }
    // The mapping lays the extent's first corner on the top-left: exchanged values mirror the drawing.
    m_bMirrored = !m_bMirrored;
    if (horizontally) {
        std::swap(m_placement.m_extentX1, m_placement.m_extentX2);
    } else {
        std::swap(m_placement.m_extentY1, m_placement.m_extentY2);
    }
    // Bumping the drawing generation changes the render key, so the cached rendering is made again
    // at the next paint.
    DrawingChanged();
    update();
    m_pApply->setEnabled(true);
}

void COverlayView::Rotate(bool clockwise) {
    const COverlayControl* control = FindSelectedControl();
    if (control == nullptr || control->GetSourceKind() != COverlayControl::kPcbDrawing) {
        return;
    }
    // Clockwise counts down. Four clockwise turns from 0 give -1, -2, -3 and then (-4) % 4 = 0.
    // Three counter-clockwise turns then one more give 3 and then 0.
    const int16_t turn = clockwise ? -1 : 1;
    // The remainder keeps the sign: the turns stay within -3 .. 3.
    m_placement.m_drawingQuarterTurns = static_cast<int8_t>((m_placement.m_drawingQuarterTurns + turn) % 4);
    // Nothing is copied: the records are turned as they are next painted.
    SetDrawing(m_drawing, m_placement.m_drawingQuarterTurns);
    // All four corners are read before any is written, because each new corner takes an old one.
    const int32_t x1 = m_placement.m_extentX1;
    const int32_t y1 = m_placement.m_extentY1;
    const int32_t x2 = m_placement.m_extentX2;
    const int32_t y2 = m_placement.m_extentY2;
    // A clockwise turn maps (x, y) to (y, -x). An extent of (0,0)-(100,50) becomes X1=50, Y1=0,
    // X2=0, Y2=-100, so width 100 and height 50 swap. Counter-clockwise, the same extent becomes
    // (0,100)-(-50,0).
    if (clockwise) {
        m_placement.m_extentX1 = y2;
        m_placement.m_extentY1 = Negate(x1);
        m_placement.m_extentX2 = y1;
        m_placement.m_extentY2 = Negate(x2);
    } else {
        m_placement.m_extentX1 = Negate(y1);
        m_placement.m_extentY1 = x2;
        m_placement.m_extentX2 = Negate(y2);
        m_placement.m_extentY2 = x1;
    }
    DrawingChanged();
    update();
    m_pApply->setEnabled(true);
}

// Only the placement is stored in the project clipboard. Moves not yet painted are still in the
// pending deltas and are not copied.
void COverlayView::CopyOverlay() {
    if (m_pProject != nullptr && FindSelectedControl() != nullptr) {
        m_pProject->SetOverlayClipboard(m_placement);
    }
}

void COverlayView::PasteOverlay() {
    if (m_pProject == nullptr) {
        return;
    }
    // A copy of the clipboard placement, which then replaces this view's own placement.
    const COverlayPlacement record = m_pProject->GetOverlayClipboard();
    COverlayControl* control =
        record.m_overlayId != 0 ? m_pProject->FindOverlayControl(record.m_overlayId) : nullptr;
    if (control == nullptr) {
        return;
    }
    // The pasted record carries its overlay ID, so pasting also selects the copied overlay.
    m_placement = record;
    // Deltas pending for the previous overlay would otherwise shift the pasted one at the next
    // paint.
    m_nMoveX = m_nMoveY = m_nResizeX = m_nResizeY = 0;
    // A drawing takes the control's records with the stored turns. A picture is turned again from
    // the control's image.
    if (control->GetSourceKind() == COverlayControl::kPcbDrawing) {
        SetDrawing(control->GetDrawingRecords(), m_placement.m_drawingQuarterTurns);
    } else {
        ApplyPictureTurns();
    }
    // The placement is marked changed, the working copy is restored, and the layout is redone once
    // the current event is done.
    m_bPlacementDirty = true;
    RestoreWorkingCopy();
    RelayoutLater();
    m_pApply->setEnabled(true);
}

void COverlayView::ResetPicturePlacement() {
    m_placement.m_pictureLeft = 0.0F;
    m_placement.m_pictureTop = 0.0F;
    m_placement.m_pictureWidth = 1.0F;
    m_placement.m_pictureHeight = 1.0F;
}

// --- Mouse and keys ---

void COverlayView::mousePressEvent(QMouseEvent* event) {
    // Only the left button starts a drag here. The right button's menu opens on release, in
    // mouseReleaseEvent.
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    if (m_pFrame != nullptr) {
        m_pFrame->raise();
        m_pFrame->activateWindow();
    }
    // The view takes the focus so the arrow keys reach it after a click.
    setFocus(Qt::MouseFocusReason);
    m_bButtonDown = true;
    m_lastMouse = event->position().toPoint();
    m_bMoving = false;
    m_bResizing = false;
    // With nothing selected, a press only records the point and no drag starts.
    if (FindSelectedControl() == nullptr) {
        return;
    }
    // A drag that starts on the overlay goes on wherever the mouse goes until the button is up.
    if (IsPictureSelected() && m_handleRect.contains(m_lastMouse)) {
        m_bResizing = true;
    } else if (m_pictureRect.contains(m_lastMouse)) {
        m_bMoving = true;
    }
}

void COverlayView::mouseReleaseEvent(QMouseEvent* event) {
    // Releasing the left button ends any drag. Deltas already queued still apply at the next
    // paint.
    if (event->button() == Qt::LeftButton) {
        m_bButtonDown = false;
        m_bMoving = false;
        m_bResizing = false;
        return;
    }
    if (event->button() == Qt::RightButton) {
        ShowContextMenu(event->position().toPoint());
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void COverlayView::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    const bool selected = FindSelectedControl() != nullptr;
    const bool overHandle = selected && IsPictureSelected() && m_handleRect.contains(at);
    // While dragging, the cursor follows the drag mode even outside the picture. Otherwise it
    // follows what lies under the mouse.
    if (m_bResizing || (!m_bMoving && overHandle)) {
        setCursor(Qt::SizeFDiagCursor);
    } else if (m_bMoving || (selected && m_pictureRect.contains(at))) {
        setCursor(Qt::CrossCursor);
    } else {
        unsetCursor();
    }
    // The last point is kept up to date even without a drag, so a drag's first delta starts from
    // where the mouse really was.
    if (!m_bButtonDown || !selected || (!m_bMoving && !m_bResizing)) {
        m_lastMouse = at;
        return;
    }
    // Each move adds its delta to the pending move or resize. The placement changes only when the
    // next paint applies it.
    const QPoint delta = at - m_lastMouse;
    m_lastMouse = at;
    if (delta.isNull()) {
        return;
    }
    if (m_bResizing) {
        SetPendingResize(delta.x(), delta.y());
    } else {
        SetPendingMove(delta.x(), delta.y());
    }
    PlacementChanged();
}

void COverlayView::wheelEvent(QWheelEvent* event) {
    // The event is always accepted, so the wheel never scrolls a parent.
    event->accept();
    if (!IsPictureSelected()) {
        // A partial rotation made while no picture is selected is not carried over to the next
        // selection.
        m_nWheelRemainder = 0;
        return;
    }
    m_nWheelRemainder += event->angleDelta().y();
    // Small steps add up. Three touchpad steps of 40 make one notch with remainder 0. A rotation
    // of -130 gives -1 notch with remainder -10, since the division truncates toward zero.
    const int32_t notches = m_nWheelRemainder / kWheelNotch;
    m_nWheelRemainder %= kWheelNotch;
    if (notches == 0) {
        return;
    }
    // The inner clamp brings a stored value outside 0..100 into range before the notches are
    // added. An opacity of 100 with +1 notch stays at 100.
    m_placement.m_opacity = std::clamp(std::clamp(m_placement.m_opacity, 0, 100) + notches, 0, 100);
    // Only the grid area is repainted, since the opacity affects nothing outside it.
    update(m_areaRect);
    m_pApply->setEnabled(true);
}

// Key releases track the modifiers too, so letting go of Ctrl or Shift turns the arrows back to
// moving.
void COverlayView::TrackModifiers(Qt::KeyboardModifiers modifiers) {
    m_bControl = modifiers.testFlag(Qt::ControlModifier);
    m_bShift = modifiers.testFlag(Qt::ShiftModifier);
}

void COverlayView::keyPressEvent(QKeyEvent* event) {
    TrackModifiers(event->modifiers());
    int32_t dx = 0;
    int32_t dy = 0;
    // Each arrow press is a one-pixel step. Every other key goes to QWidget.
    switch (event->key()) {
    case Qt::Key_Right:
        dx = 1;
        break;
    case Qt::Key_Left:
        dx = -1;
        break;
    case Qt::Key_Down:
        dy = 1;
        break;
    case Qt::Key_Up:
        dy = -1;
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    // Nothing selected: nothing to move, and no delta is kept for the overlay selected next.
    if (FindSelectedControl() == nullptr) {
        return;
    }
    // A held Ctrl or Shift resizes instead of moving.
    if (m_bControl || m_bShift) {
        SetPendingResize(dx, dy);
    } else {
        SetPendingMove(dx, dy);
    }
    PlacementChanged();
}

void COverlayView::keyReleaseEvent(QKeyEvent* event) {
    TrackModifiers(event->modifiers());
    QWidget::keyReleaseEvent(event);
}

} // namespace orv
