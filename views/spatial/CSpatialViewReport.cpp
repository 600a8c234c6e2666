// The picture CSpatialView draws for a report: the view laid out at the export size with a white
// header, handed to the report through the picture holder.

#include "app/ArialFont.h"
#include "app/CReportPictureHolder.h"
#include "app/QtConversions.h"
#include "core/UnitConversion.h"
#include "platform/CLocale.h"
#include "platform/debug/DebugOutput.h"
#include "views/spatial/CGLEnabledView.h"
#include "views/spatial/CSpatialView.h"

#include <QFont>
#include <QPainter>
#include <QRegion>

#include <algorithm>
#include <exception>
#include <utility>

namespace orv {

namespace {

QImage FramedImage(int width, int height, uint32_t fill, int frameWidth, int frameHeight) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(ColorRefToQColor(fill));
    QPainter painter(&image);
    painter.setPen(ColorRefToQColor(CSpatialView::kReportFrameColour));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(0, 0, frameWidth - 1, frameHeight - 1);
    return image;
}

} // namespace

void CSpatialView::DrawReportColourScale(QPainter& painter, int pictureWidth, int pictureHeight) {
    // The bar as the window shows it (the palette, the amplitudes at its top, middle and bottom),
    // laid out at the picture's height for the moment it is drawn, with its unit above it.
    const QRect screen = m_colourBar.geometry();
    const QRect scale(pictureWidth - kReportScaleWidth - 3, m_nTopMargin, kReportScaleWidth,
                      std::max(pictureHeight - m_nTopMargin - 2, 1));
    m_colourBar.setGeometry(QRect(screen.topLeft(), scale.size()));
    m_colourBar.render(&painter, scale.topLeft(), QRegion(), QWidget::DrawChildren);
    m_colourBar.setGeometry(screen);
    painter.setFont(ArialFont(11));
    painter.setPen(Qt::black);
    const QRect unitBox(scale.left() - 6, std::max(m_nTopMargin - 16, 0), scale.width() + 8, 14);
    painter.fillRect(unitBox, Qt::white);
    DrawTextInto(painter, unitBox, Qt::AlignCenter | Qt::TextSingleLine, ScaleUnit());
}

void CSpatialView::CopyViewImageForReport(int32_t /*picture*/) {
    // Whatever happens, the view draws for the screen again afterwards, and what the render picked
    // is let go.
    class Restore {
    public:
        explicit Restore(CSpatialView& view) : m_view(view), m_bottomMargin(view.m_nBottomMargin) {}
        ~Restore() {
            m_view.m_bReportRender = false;
            m_view.m_nBottomMargin = m_bottomMargin;
            m_view.ForgetScanPointers();
        }
        Restore(const Restore&) = delete;
        Restore& operator=(const Restore&) = delete;

    private:
        CSpatialView& m_view;
        int32_t m_bottomMargin;
    };

    // The map with its colour scale to the right: without the scale its colours could not be read.
    // The picture has the designed bottom margin whatever the pane's panel needs on screen.
    const int pictureWidth = kExportWidth;
    const int pictureHeight = kExportHeight - kBottomMargin;
    {
        const Restore restore(*this);
        m_nBottomMargin = kBottomMargin;
        m_bReportRender = true;
        m_nExportWidth = kExportWidth;
        m_nExportHeight = kExportHeight;
        m_bSizeChanged = 1;
        try {
            QImage picture =
                FramedImage(pictureWidth, pictureHeight, kReportFillColour, pictureWidth, pictureHeight);
            QImage drawing = FramedImage(kExportWidth, kExportHeight, 0xFFFFFF, pictureWidth, pictureHeight);
            RedrawView(&drawing, kRedrawPaint);
            QPainter painter(&picture);
            painter.drawImage(QPoint(0, 0), drawing, QRect(0, 0, pictureWidth, pictureHeight));
            if (m_b3DShown != 0) {
                // The surface below the header, inside the frame of the map area.
                if (auto* surface = dynamic_cast<CGLEnabledView*>(m_p3DView.get())) {
                    surface->CopyToDC(painter, 2, m_nTopMargin + 2, m_nMapWidth - 4, m_nMapHeight - 4);
                }
            }
            DrawReportColourScale(painter, pictureWidth, pictureHeight);
            painter.end();
            CReportPictureHolder::Instance().Put(std::move(picture), kReportLayoutFirst, kReportLayoutSecond);
        } catch (const std::exception& failure) {
            // A failed render hands no picture: the report must not take the one before.
            OutputDebugString(FormatC("CSpatialView: report picture: %s\n", failure.what()));
            CReportPictureHolder::Instance().Clear();
        }
    }
    // The kept map and the layout are the export's now: the window draws itself again at its size.
    m_bSizeChanged = 1;
    if (isVisible()) {
        InvalidateWholeView();
    }
}

} // namespace orv
