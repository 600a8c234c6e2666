/*
 * A thumbnail window for one overlay control, named by its overlay id and looked up in the project
 * whenever it is needed. Painting draws a cached image rendered at the window's current size: the
 * board drawing fitted into a centred box for drawing sources, or the stretched picture otherwise.
 * A left press starts a drag through the unit view, a double click selects the overlay in the
 * overlay view, and the right-button menu selects or deletes it. The code that runs the menu can
 * be swapped through InstallMenuRunner. The clipboard form of a unit is its overlay id alone.
 */
#include "overlay/COverlayUnitWnd.h"

#include "app/QtConversions.h"
#include "core/QDataReader.h"
#include "core/QDataWriter.h"
#include "overlay/COverlayControlImage.h"
#include "overlay/COverlayUnitView.h"
#include "overlay/COverlayUtility.h"
#include "overlay/COverlayView.h"
#include "overlay/OverlayMessages.h"
#include "platform/ui/Prompt.h"
#include "project/overlays/COverlayControl.h"
#include "project/workspace/TfrmMainApp.h"

#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <memory>
#include <utility>

namespace orv {
namespace {

// One runner shared by every unit window. While it is empty, the menu runs through QMenu::exec.
COverlayUnitWnd::MenuRunner& InstalledRunner() {
    static COverlayUnitWnd::MenuRunner runner;
    return runner;
}

} // namespace

COverlayUnitWnd::COverlayUnitWnd(uint32_t overlayId, TfrmMainApp* project, COverlayUnitView* units,
                                 QWidget* parent)
    : QWidget(parent), m_overlayId(overlayId), m_pProject(project), m_pUnits(units) {
    setWindowTitle(QString::fromLatin1(kCaption));
}

COverlayUnitWnd::~COverlayUnitWnd() {
    if (m_pProject != nullptr) {
        // A unit whose overlay is already gone from the project finds no control and releases
        // nothing.
        if (COverlayControl* control = m_pProject->FindOverlayControl(m_overlayId)) {
            control->ReleaseCaches();
        }
    }
}

// Returns the runner it replaces, so the caller can put it back later.
COverlayUnitWnd::MenuRunner COverlayUnitWnd::InstallMenuRunner(MenuRunner runner) {
    return std::exchange(InstalledRunner(), std::move(runner));
}

void COverlayUnitWnd::StoreClipboardData(QDataWriter& writer) const {
    writer.WriteU32(m_overlayId);
}

// Reads exactly the one 32-bit id that StoreClipboardData writes.
void COverlayUnitWnd::LoadClipboardData(QDataReader& reader) {
    m_overlayId = reader.ReadU32();
}

// --- Thumbnail ---

void COverlayUnitWnd::RenderThumbnail() {
    const QSize size = this->size();
    // The cached thumbnail is reused until the window's size changes.
    if (size == m_renderedSize && !m_thumbnail.isNull()) {
        return;
    }
    COverlayControl* control = m_pProject != nullptr ? m_pProject->FindOverlayControl(m_overlayId) : nullptr;
    // With no control or an empty size, the earlier thumbnail stays in place. paintEvent then
    // skips it if its size no longer matches.
    if (control == nullptr || size.isEmpty()) {
        return;
    }
    m_thumbnail = QImage(size, QImage::Format_RGB32);
    m_thumbnail.fill(Qt::white);
    m_renderedSize = size;
    QPainter painter(&m_thumbnail);
    if (control->GetSourceKind() == COverlayControl::kPcbDrawing) {
        // Read in place, as the editor paints it: no list of the drawing is made beside its records.
        const DrawRecordView drawing = control->GetDrawingRecords();
        const float widthShare = control->GetWidthFraction(kThumbnailColumns);
        const float heightShare = control->GetHeightFraction(kThumbnailRows);
        if (!drawing.IsEmpty() && widthShare > 0.0F && heightShare > 0.0F) {
            // fit enlarges the larger share to fill the window. For example, shares of 0.5 and
            // 0.25 give fit = min(2, 4) = 2, so the box takes the full width less 4 pixels and
            // half of the height less 4.
            const double fit = std::min(1.0 / widthShare, 1.0 / heightShare);
            const double width = widthShare * fit * (size.width() - 4);
            const double height = heightShare * fit * (size.height() - 4);
            const QRect box(static_cast<int>((size.width() - width) / 2.0),
                            static_cast<int>((size.height() - height) / 2.0), static_cast<int>(width),
                            static_cast<int>(height));
            const DrawExtentPoint minimum = control->GetExtentMinimum();
            const DrawExtentPoint maximum = control->GetExtentMaximum();
            const DrawExtentCorners corners = TopViewCorners(minimum, maximum);
            // The spans are signed. If the corner pair comes back in the other order, the scale
            // turns negative and mirrors that axis.
            const double spanX = static_cast<double>(corners.second.x) - corners.first.x;
            const double spanY = static_cast<double>(corners.second.y) - corners.first.y;
            // A zero span would divide by zero in the scale below.
            if (box.width() > 0 && box.height() > 0 && spanX != 0.0 && spanY != 0.0) {
                painter.save();
                // The same way up as the editor first lays it.
                QTransform mapping;
                mapping.translate(box.left(), box.top());
                mapping.scale(box.width() / spanX, box.height() / spanY);
                // Applied right to left: corners.first lands on the box's top-left and
                // corners.second on its bottom-right.
                mapping.translate(-static_cast<double>(corners.first.x),
                                  -static_cast<double>(corners.first.y));
                painter.setTransform(mapping);
                // A pen width of 0 is cosmetic, so lines stay one pixel wide whatever the scale.
                painter.setPen(QPen(Qt::black, 0));
                COverlayUtility::PaintDrawing(painter, drawing, {});
                // The transform is restored first, so the frame around the box is drawn in pixels
                // rather than drawing units.
                painter.restore();
                painter.setPen(QPen(Qt::black, 0));
                painter.setBrush(Qt::NoBrush);
                painter.drawRect(box.adjusted(0, 0, -1, -1));
            }
        }
        // The window border is drawn only for drawing sources.
        painter.setPen(QPen(ColorRefToQColor(kBorderColour), 0));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRect(QPoint(0, 0), size).adjusted(0, 0, -1, -1));
    } else {
        const QImage image = COverlayControlImage::GetImage(*control);
        if (!image.isNull()) {
            painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
            // The picture is stretched over the whole window without keeping its aspect ratio or
            // smoothing.
            painter.drawImage(QRect(QPoint(0, 0), size), image);
        }
    }
}

void COverlayUnitWnd::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    RenderThumbnail();
    // A failed or stale render leaves only the white fill.
    if (!m_thumbnail.isNull() && m_renderedSize == size()) {
        painter.drawImage(QPoint(0, 0), m_thumbnail);
    }
}

// --- Mouse ---

void COverlayUnitWnd::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        m_bPressed = true;
        if (m_pUnits != nullptr) {
            // The drag starts on the press itself, with no movement threshold.
            m_pUnits->OnBeginDrag(*this);
        }
        return;
    }
    QWidget::mousePressEvent(event);
}

void COverlayUnitWnd::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        OnCommand(kSelectCommand);
        return;
    }
    QWidget::mouseDoubleClickEvent(event);
}

void COverlayUnitWnd::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::RightButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    QMenu menu(QString::fromLatin1(kCaption), this);
    QAction* select = menu.addAction(QStringLiteral("Select"));
    select->setData(kSelectCommand);
    QAction* remove = menu.addAction(QStringLiteral("Delete"));
    remove->setData(kDeleteCommand);
    // The menu opens 10 pixels to the right of the pointer.
    const QPoint at = event->globalPosition().toPoint() + QPoint(10, 0);
    const MenuRunner& runner = InstalledRunner();
    // Each action's data carries its command, so the installed runner only has to return the
    // chosen action.
    QAction* chosen = runner ? runner(menu, at) : menu.exec(at);
    if (chosen != nullptr) {
        OnCommand(chosen->data().toUInt());
    }
}

void COverlayUnitWnd::OnCommand(uint32_t command) {
    // Without the unit view or its overlay view, every command does nothing.
    COverlayView* view = m_pUnits != nullptr ? m_pUnits->GetOverlayView() : nullptr;
    if (view == nullptr) {
        return;
    }
    if (command == kSelectCommand) {
        view->SelectOverlayControl(m_overlayId);
        return;
    }
    if (command != kDeleteCommand) {
        return;
    }
    // Confirmation is asked only while the picture has users. Cancelling keeps the picture, and an
    // unused picture is deleted without asking.
    if (m_pProject != nullptr && m_pProject->CountUsersOfOverlayPicture(m_overlayId) > 0 &&
        ShowPrompt(kDeleteQuestion, kDeleteCaption, PromptButtons::OkCancel, PromptIcon::None) !=
            PromptAnswer::Ok) {
        return;
    }
    // The deletion itself is left to the view, which receives kPictureDeleted with the overlay id.
    view->Post(OverlayMessage::kPictureDeleted, m_overlayId);
}

} // namespace orv
