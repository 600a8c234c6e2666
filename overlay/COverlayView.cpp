/*
 * The window where an overlay, a board drawing or a picture, is placed over a grid of columns and
 * rows, with OK, Cancel and Apply buttons along its bottom edge. The selected overlay's placement
 * lives in m_placement until Apply writes it to the owner. Work is also posted to the view itself
 * as messages on the UI message thread, and HandleMessage picks them up later for relayout,
 * repaint and deleted pictures. LoadPlacementFromOwner must run first: until it sets
 * m_bInitialised, Relayout does nothing, so the buttons keep the placeholder geometry given here.
 */
#include "overlay/COverlayView.h"

#include "app/UiMessagePump.h"
#include "overlay/COverlayControlImage.h"
#include "overlay/COverlayUnitView.h"
#include "overlay/COverlayUtility.h"
#include "overlay/COverlayViewFrame.h"
#include "overlay/COverlayViewOwner.h"
#include "overlay/OverlayMessages.h"
#include "platform/SaturatingCast.h"
#include "project/nodes/QNodeMediator.h"
#include "project/overlays/COverlayControl.h"
#include "project/windowinterfaces/QMainFrame.h"
#include "project/windowinterfaces/QProjectFormView.h"
#include "project/workspace/TfrmMainApp.h"

#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTransform>

#include <algorithm>
#include <utility>

namespace orv {

// The view takes the UI message thread as its message target, so messages posted to it are handled
// there.
COverlayView::COverlayView(QWidget* parent) : QWidget(parent), MessageTarget(GetUiMessageThread()) {
    setAcceptDrops(true);
    // The arrows move the overlay: the view takes the keys once clicked.
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    // Each button's object name is its id as a number, the same id GetButton maps back to the
    // button.
    auto button = [this](const char* caption, int id) {
        auto* made = new QPushButton(QString::fromLatin1(caption), this);
        made->setObjectName(QString::number(id));
        made->setGeometry(0, 0, 70, 25);
        return made;
    };
    m_pTip = new QGroupBox(QStringLiteral("Tip"), this);
    m_pTip->setObjectName(QString::number(kTipId));
    m_pHint = new QLabel(QString::fromLatin1(kHintText), this);
    m_pHint->setObjectName(QString::number(kHintId));
    m_pOk = button("OK", kOkId);
    m_pCancel = button("Cancel", kCancelId);
    m_pApply = button("Apply", kApplyId);
    // Apply starts disabled, and only a selection or a placement change enables it.
    m_pApply->setEnabled(false);
    // OK applies first and then closes, and the close is queued, so the frame still exists while
    // Apply runs.
    connect(m_pOk, &QPushButton::clicked, this, [this] {
        Apply();
        Cancel();
    });
    connect(m_pCancel, &QPushButton::clicked, this, [this] { Cancel(); });
    connect(m_pApply, &QPushButton::clicked, this, [this] { Apply(); });
}

COverlayView::~COverlayView() {
    // Only a spatial view owner gets its main frame raised and its mediator's views refreshed. The
    // main frame is reached through an interface, hence the dynamic_cast to QWidget.
    if (m_pOwner != nullptr && m_pOwner->GetOverlayOwnerKind() == COverlayViewOwner::Kind::SpatialView) {
        if (m_pProject != nullptr) {
            if (auto* main = dynamic_cast<QWidget*>(&m_pProject->GetMainFrame())) {
                main->raise();
                main->activateWindow();
            }
        }
        if (QNodeMediator* mediator = m_pOwner->GetOverlayOwnerMediator()) {
            mediator->RefreshAllViews();
        }
    }
}

QPushButton* COverlayView::GetButton(int id) const {
    switch (id) {
    case kOkId:
        return m_pOk;
    case kCancelId:
        return m_pCancel;
    case kApplyId:
        return m_pApply;
    default:
        return nullptr;
    }
}

// Clamping to at least 1 keeps the scale division in Relayout from dividing by zero. Clearing the
// width makes the next Relayout recompute the scale even when the size has not changed.
void COverlayView::SetGrid(int32_t columns, int32_t rows) {
    m_nColumns = std::max(columns, 1);
    m_nRows = std::max(rows, 1);
    m_nClientWidth = 0;
    Relayout();
}

// --- Messages ---

int64_t COverlayView::HandleMessage(Message& message) {
    // Every message returns 0. For kPictureDeleted, wParam carries the id of the overlay that was
    // deleted.
    switch (message.id) {
    case OverlayMessage::kRelayout:
        Relayout();
        return 0;
    case OverlayMessage::kPictureDeleted:
        OnOverlayPictureDeleted(static_cast<uint32_t>(message.wParam));
        return 0;
    case OverlayMessage::kPlacementChanged:
        repaint();
        return 0;
    default:
        return 0;
    }
}

// Posting defers the relayout until the message loop runs, after the caller's present work.
void COverlayView::RelayoutLater() {
    m_nClientWidth = 0;
    Post(OverlayMessage::kRelayout);
}

void COverlayView::OnOverlayPictureDeleted(uint32_t overlayId) {
    // Nothing changes unless the project actually deleted the control. If the deleted overlay was
    // the selected one, selecting id 0 clears the selection.
    if (m_pProject == nullptr || !m_pProject->DeleteOverlayControl(overlayId)) {
        return;
    }
    if (m_pUnitView != nullptr) {
        m_pUnitView->RefillUnits();
    }
    if (overlayId == m_placement.m_overlayId) {
        SelectOverlayControl(0);
    }
    PostProjectModified(m_pProject->GetProjectFormView());
}

// The close is queued so that it happens after the click handler has returned.
void COverlayView::Cancel() {
    if (m_pFrame != nullptr) {
        QMetaObject::invokeMethod(m_pFrame, &QWidget::close, Qt::QueuedConnection);
    }
}

// Applying needs both an owner and a selected control.
void COverlayView::Apply() {
    COverlayControl* control = FindSelectedControl();
    if (m_pOwner == nullptr || control == nullptr) {
        return;
    }
    const bool drawing = control->GetSourceKind() == COverlayControl::kPcbDrawing;
    m_pOwner->WriteOverlayPlacement(m_placement, drawing);
    const COverlayViewOwner::Kind kind = m_pOwner->GetOverlayOwnerKind();
    // Owners other than a spatial view get a deep copy of the drawing, turned as placed, at
    // kAppliedDrawingOpacity. Their target is then told of the change, with wParam 1 only for a
    // description dialog.
    if (kind != COverlayViewOwner::Kind::SpatialView) {
        if (drawing) {
            m_pOwner->TakeOverlayDrawing(
                BuildDrawList(control->GetDrawingRecords().Turned(m_placement.m_drawingQuarterTurns)),
                kAppliedDrawingOpacity);
        }
        if (MessageTarget* target = m_pOwner->GetOverlayOwnerTarget()) {
            target->Post(OverlayMessage::kPlacementChanged,
                         kind == COverlayViewOwner::Kind::DescriptionDialog ? 1U : 0U);
        }
    }
    m_pOwner->OnOverlayPlacementApplied();
    m_pApply->setEnabled(false);
}

void COverlayView::PlacementChanged() {
    // Only the grid area is invalidated here. The self-posted kPlacementChanged later repaints the
    // whole widget through HandleMessage.
    update(m_areaRect);
    Post(OverlayMessage::kPlacementChanged);
    m_pApply->setEnabled(true);
}

bool COverlayView::IsPictureSelected() const {
    const COverlayControl* control = FindSelectedControl();
    // True only for a selected control that is not a board drawing.
    return control != nullptr && control->GetSourceKind() != COverlayControl::kPcbDrawing;
}

// --- Layout ---

void COverlayView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Relayout();
}

void COverlayView::Relayout() {
    if (!m_bInitialised) {
        return;
    }
    const int32_t w = width();
    const int32_t h = height();
    // The buttons sit 76 pixels apart and 32 pixels from the bottom. The tip box is up to 400 wide
    // but shrinks to leave 306 pixels for the buttons, and it never goes below zero.
    m_pOk->setGeometry(w - 294, h - 32, 70, 25);
    m_pCancel->setGeometry(w - 218, h - 32, 70, 25);
    m_pApply->setGeometry(w - 142, h - 32, 70, 25);
    const int32_t tipWidth = std::min(400, w - 306);
    m_pTip->setGeometry(6, h - 40, std::max(tipWidth, 0), 35);
    m_pHint->setGeometry(12, h - 25, std::max(tipWidth - 12, 0), 16);
    // Button placement always runs; the scale and the background are recomputed only when the size
    // differs from the one last laid out.
    if (w == m_nClientWidth && h == m_nClientHeight) {
        return;
    }
    m_nClientWidth = w;
    m_nClientHeight = h;
    const float availableWidth = static_cast<float>(w - kLeftMargin - kRightMargin);
    const float availableHeight = static_cast<float>(h - kTopMargin - kBottomMargin);
    // The scale is the largest square cell that fits the grid in both directions. For example, an
    // 800 x 600 area with a 40 x 20 grid gives min(20, 30) = 20, so the area becomes 800 x 400.
    // Margins larger than the window give a negative scale, clamped to 0.
    m_fScale = std::max(std::min(availableWidth / static_cast<float>(m_nColumns),
                                 availableHeight / static_cast<float>(m_nRows)),
                        0.0F);
    m_nAreaWidth = SaturateInt(static_cast<double>(m_nColumns) * m_fScale);
    m_nAreaHeight = SaturateInt(static_cast<double>(m_nRows) * m_fScale);
    m_areaRect = QRect(kLeftMargin, kTopMargin, m_nAreaWidth, m_nAreaHeight);
    // A zero-sized area gets a null background instead of an empty image.
    if (m_nAreaWidth > 0 && m_nAreaHeight > 0) {
        m_background = QImage(m_nAreaWidth, m_nAreaHeight, QImage::Format_RGB32);
        RenderGridBackground();
    } else {
        m_background = QImage();
    }
    // A new background throws away what was painted over the old one, so the placement is marked
    // to be drawn again.
    RestoreWorkingCopy();
    m_bPlacementDirty = true;
    update();
}

void COverlayView::RestoreWorkingCopy() {
    // Shared until someone paints into it.
    m_working = m_background;
}

// --- Placement ---

COverlayControl* COverlayView::FindSelectedControl() const {
    // Overlay id 0 means that nothing is selected.
    if (m_pProject == nullptr || m_placement.m_overlayId == 0) {
        return nullptr;
    }
    return m_pProject->FindOverlayControl(m_placement.m_overlayId);
}

// Gives the drop position as a fraction of the area, clamped so it lies at least kDropRoom pixels
// before the far edge. A point 400 pixels into an 800-pixel area gives 0.5 when 400 is within that
// limit; a point before the area gives 0.
float COverlayView::DropFraction(int32_t point, int32_t areaStart, int32_t areaSize) const {
    if (areaSize <= 0) {
        return 0.0F;
    }
    const int32_t limit = std::max(0, areaSize - kDropRoom);
    const int32_t offset = std::clamp(point - areaStart, 0, limit);
    return static_cast<float>(offset) / static_cast<float>(areaSize);
}

void COverlayView::SelectOverlayControl(uint32_t overlayId) {
    // Selecting the overlay already selected keeps its placement untouched.
    if (overlayId == m_placement.m_overlayId) {
        return;
    }
    m_placement.m_overlayId = overlayId;
    // What was pending belonged to the overlay selected before.
    m_nMoveX = m_nMoveY = m_nResizeX = m_nResizeY = 0;
    m_bMoving = m_bResizing = false;
    m_handleRect = QRect();
    m_pictureRect = QRect();
    COverlayControl* control = FindSelectedControl();
    // An unknown id, or 0, clears the selection, the drawing, the picture and any pending drop.
    if (control == nullptr) {
        m_placement.m_overlayId = 0;
        SetDrawing({}, 0);
        m_picture = QImage();
        m_bDropValid = false;
        RestoreWorkingCopy();
        update();
        return;
    }
    // The drop point is used only when a drop has just set it, and it is used up once the
    // placement is made.
    const float x = m_bDropValid ? DropFraction(m_dropPoint.x(), m_areaRect.left(), m_nAreaWidth) : 0.0F;
    const float y = m_bDropValid ? DropFraction(m_dropPoint.y(), m_areaRect.top(), m_nAreaHeight) : 0.0F;
    if (control->GetSourceKind() == COverlayControl::kPcbDrawing) {
        m_placement.m_originX = x;
        m_placement.m_originY = y;
        m_placement.m_drawingQuarterTurns = 0;
        // Reading the drawing measures its extent.
        DrawRecordView drawing = control->GetDrawingRecords();
        const DrawExtentPoint minimum = control->GetExtentMinimum();
        const DrawExtentPoint maximum = control->GetExtentMaximum();
        // Mirror Vertically turns the board over for one scanned from below; a placement stored
        // before keeps the corners it was saved with.
        const DrawExtentCorners corners = TopViewCorners(minimum, maximum);
        m_placement.m_extentX1 = corners.first.x;
        m_placement.m_extentY1 = corners.first.y;
        m_placement.m_extentX2 = corners.second.x;
        m_placement.m_extentY2 = corners.second.y;
        SetDrawing(drawing, 0);
        m_bMirrored = false;
        m_nMoveX = m_nMoveY = 0;
    } else {
        m_placement.m_pictureLeft = x;
        m_placement.m_pictureTop = y;
        // A new picture starts at half the area in each direction, at opacity 50, without
        // mirroring or turns.
        m_placement.m_pictureWidth = 0.5F;
        m_placement.m_pictureHeight = 0.5F;
        m_placement.m_opacity = 50;
        m_placement.m_mirrorHorizontal = 0;
        m_placement.m_mirrorVertical = 0;
        m_placement.m_pictureQuarterTurns = 0;
        ApplyPictureTurns();
    }
    m_bPlacementDirty = true;
    m_bDropValid = false;
    m_pApply->setEnabled(true);
    RestoreWorkingCopy();
    update();
}

void COverlayView::ApplyPictureTurns() {
    COverlayControl* control = FindSelectedControl();
    if (control == nullptr) {
        m_picture = QImage();
        return;
    }
    const QImage image = COverlayControlImage::GetImage(*control);
    // Normalises the turns into 0 to 3, so -1 becomes 3.
    int32_t turns = m_placement.m_pictureQuarterTurns % 4;
    if (turns < 0) {
        turns += 4;
    }
    if (turns == 0 || image.isNull()) {
        m_picture = image;
        return;
    }
    // Turned clockwise, onto white where the picture was see-through.
    const bool across = turns % 2 != 0;
    // For an odd number of turns, width and height swap. A 200 x 100 picture turned once becomes
    // 100 x 200, drawn about the centre: translate (50, 100), rotate 90 degrees, then translate
    // (-100, -50).
    QImage turned(across ? image.height() : image.width(), across ? image.width() : image.height(),
                  QImage::Format_RGB32);
    turned.fill(Qt::white);
    QPainter painter(&turned);
    QTransform transform;
    transform.translate(turned.width() / 2.0, turned.height() / 2.0);
    transform.rotate(90.0 * turns);
    transform.translate(-image.width() / 2.0, -image.height() / 2.0);
    painter.setTransform(transform);
    painter.drawImage(QPoint(0, 0), image);
    painter.end();
    m_picture = turned;
}

void COverlayView::LoadPlacementFromOwner() {
    // Resets the grid and every pending move, resize, mirror and drop state before reading the
    // owner's placement. If reading fails, the default placement is used.
    m_nColumns = kColumns;
    m_nRows = kRows;
    m_drawingOrigin = m_areaRect.topLeft();
    m_nMoveX = m_nMoveY = m_nResizeX = m_nResizeY = 0;
    m_bMirrored = false;
    m_nDrawingWidth = m_nDrawingHeight = 0;
    m_renderedKey = RenderKey();
    m_bPlacementDirty = false;
    m_bDropValid = false;
    COverlayPlacement placement;
    if (m_pOwner == nullptr || !m_pOwner->ReadOverlayPlacement(placement)) {
        placement = COverlayPlacement();
    }
    // Only the stored id is kept at first. The full stored placement is taken only when its
    // control is still found.
    m_placement = COverlayPlacement();
    m_placement.m_overlayId = placement.m_overlayId;
    SetDrawing({}, 0);
    m_picture = QImage();
    if (COverlayControl* control = FindSelectedControl()) {
        m_placement = placement;
        if (control->GetSourceKind() == COverlayControl::kPcbDrawing) {
            SetDrawing(control->GetDrawingRecords(), m_placement.m_drawingQuarterTurns);
            m_nMoveX = m_nMoveY = 0;
        } else {
            ApplyPictureTurns();
        }
        m_bPlacementDirty = true;
    }
    // The relayout is posted, so it runs after m_bInitialised is set below; a direct call here
    // would return early.
    RelayoutLater();
    m_bInitialised = true;
}

} // namespace orv
