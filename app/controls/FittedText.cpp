#include "app/controls/FittedText.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

namespace orv {

namespace {

// Two pixels free on each side, and one for the halving of the centring: a line drawn just as
// wide as its band would touch the pane's edge.
constexpr int kSparePerSide = 2;
constexpr int kSpare = 2 * kSparePerSide + 1;

int PixelSize(const QFont& font) {
    return font.pixelSize() > 0 ? font.pixelSize() : QFontMetrics(font).height();
}

// The width a centred line needs: its advance, widened on both sides by what a smoothed glyph
// reaches beyond it on either end (an italic or a glyph with a negative bearing).
int CentredWidth(const QFont& font, const QString& text) {
    const QFontMetrics metrics(font);
    const int advance = metrics.horizontalAdvance(text);
    const QRect ink = metrics.boundingRect(text);
    const int overhang = std::max({0, -ink.left(), ink.right() + 1 - advance});
    return advance + 2 * overhang;
}

} // namespace

QFont FitLineFont(const QFont& font, const QString& text, int width, int smallestPixels) {
    const int room = width - kSpare;
    if (CentredWidth(font, text) <= room) {
        return font;
    }
    const QString shown = text.trimmed();
    QFont fitted = font;
    int pixels = PixelSize(font);
    fitted.setPixelSize(pixels);
    while (pixels > smallestPixels && CentredWidth(fitted, shown) > room) {
        fitted.setPixelSize(--pixels);
    }
    return fitted;
}

QFont DrawFittedLine(QPainter& painter, const QRect& rect, const QString& text, const QFont& font,
                     int smallestPixels) {
    const QFont fitted = FitLineFont(font, text, rect.width(), smallestPixels);
    const bool padded = CentredWidth(fitted, text) <= rect.width() - kSpare;
    painter.setFont(fitted);
    painter.drawText(rect, Qt::AlignCenter | Qt::TextSingleLine, padded ? text : text.trimmed());
    return fitted;
}

} // namespace orv
