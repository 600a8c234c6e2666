/*
 * Paints the settings-sheet tab strip off-screen. It fills the window background, then fills and
 * captions each tab in the shared draw order, giving the selected tab its own fill and text
 * colour, and copies the result to the widget in one go.
 */
#include "app/controls/CTabCtrlPropertySheet.h"

#include "app/QtConversions.h"

#include <QPainter>
#include <QPixmap>

namespace orv {

CTabCtrlPropertySheet::CTabCtrlPropertySheet(QWidget* parent) : CTabStrip(parent) {
    setDrawBase(false);
}

void CTabCtrlPropertySheet::paintEvent(QPaintEvent* /*event*/) {
    QPixmap canvas(size() * devicePixelRatio());
    canvas.setDevicePixelRatio(devicePixelRatio());
    canvas.fill(palette().color(QPalette::Window));
    QPainter painter(&canvas);
    painter.setFont(font());
    // Clipping to the tab area keeps anything from being painted under the scroll arrows.
    painter.setClipRect(GetTabArea());
    for (const int index : GetDrawOrder()) {
        const QRect tab = tabRect(index);
        if (index == currentIndex()) {
            painter.fillRect(tab, ColorRefToQColor(kSelectedFill));
            painter.setPen(ColorRefToQColor(kSelectedTextColour));
        } else {
            painter.fillRect(tab, ColorRefToQColor(kNormalFill));
            painter.setPen(palette().color(QPalette::WindowText));
        }
        painter.drawText(tab, Qt::AlignCenter | Qt::TextSingleLine, tabText(index));
    }
    painter.end();
    QPainter(this).drawPixmap(0, 0, canvas);
}

} // namespace orv
