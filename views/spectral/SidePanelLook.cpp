/*
 * Gives side panels their look: a packed colour value unpacked into a QColor, the Arial font at
 * the panel's pixel size, a widget palette with the panel background and black text, and a painted
 * background with a three-tone bevelled frame.
 */
#include "views/spectral/SidePanelLook.h"

#include "app/ArialFont.h"

#include <QPainter>
#include <QPalette>
#include <QRect>
#include <QWidget>

namespace orv {

QColor SidePanelColour(uint32_t colorref) {
    // Red is the low byte, green the next and blue the third; the top byte is ignored, so
    // 0x00FF8040 gives (64, 128, 255).
    return {static_cast<int>(colorref & 0xFFU), static_cast<int>((colorref >> 8U) & 0xFFU),
            static_cast<int>((colorref >> 16U) & 0xFFU)};
}

QFont SidePanelFont() {
    return ArialFont(SidePanelColours::kFontPixels);
}

void StyleSidePanel(QWidget& panel) {
    panel.setFont(SidePanelFont());
    QPalette colours = panel.palette();
    const QColor ground = SidePanelColour(SidePanelColours::kBackground);
    colours.setColor(QPalette::Window, ground);
    colours.setColor(QPalette::Button, ground);
    colours.setColor(QPalette::WindowText, Qt::black);
    colours.setColor(QPalette::ButtonText, Qt::black);
    colours.setColor(QPalette::Text, Qt::black);
    panel.setPalette(colours);
}

void PaintSidePanelGround(QPainter& painter, const QRect& client) {
    painter.fillRect(client, SidePanelColour(SidePanelColours::kBackground));
    // One grey all round, and one pixel inside it a lit top-left and a shaded bottom-right.
    painter.setPen(SidePanelColour(SidePanelColours::kOuterFrame));
    // With a one-pixel pen, drawRect covers one pixel more than the rectangle, so the -1 keeps the
    // outline inside client.
    painter.drawRect(client.adjusted(0, 0, -1, -1));
    const QRect inner = client.adjusted(1, 1, -2, -2);
    painter.setPen(SidePanelColour(SidePanelColours::kInnerLight));
    painter.drawLine(inner.topLeft(), inner.topRight());
    painter.drawLine(inner.topLeft(), inner.bottomLeft());
    painter.setPen(SidePanelColour(SidePanelColours::kInnerShadow));
    painter.drawLine(inner.bottomLeft(), inner.bottomRight());
    painter.drawLine(inner.topRight(), inner.bottomRight());
}

} // namespace orv
