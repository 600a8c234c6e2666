#include "app/controls/FittedText.h"
#include "support/QtTestApplication.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <string>

namespace orv {
namespace {

// Dark pixels of the image in columns [left, right].
int InkInColumns(const QImage& image, int left, int right) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = left; x <= right; ++x) {
            count += qGray(image.pixel(x, y)) < 160 ? 1 : 0;
        }
    }
    return count;
}

// Header lines as the views draw them, in bands from far too narrow to wide enough: wherever the
// smallest size still lets the line fit, no glyph's ink comes within two pixels of the band's edges,
// whatever the line's first and last glyphs are.
TEST(FittedTextTest, AFittedLineKeepsTwoPixelsFreeOnEachSide) {
    testing::EnsureTestApplication();
    const std::string lines[] = {
        "      Amp[-123.4 to 3276.7 dBuV]  Freq: [1000.000 to 2000.000 MHz]      ",
        "     Resolution Bandwidth: 0.120000 MHz     Attenuator Value:   0.00 dB",
        "WAVE/ffj",
        "jjjfff",
        "             Spatial             ",
    };
    constexpr int kSmallest = 8;
    for (const QFont& font : {QFont(QStringLiteral("Arial")), QFont(QStringLiteral("DejaVu Serif"))}) {
        for (const bool italic : {false, true}) {
            QFont given = font;
            given.setPixelSize(14);
            given.setItalic(italic);
            for (const std::string& line : lines) {
                const QString text = QString::fromStdString(line);
                for (int width = 40; width <= 520; width += 3) {
                    SCOPED_TRACE(line + " in " + std::to_string(width) + (italic ? " italic" : ""));
                    QImage band(width, 20, QImage::Format_RGB32);
                    band.fill(Qt::white);
                    QPainter painter(&band);
                    painter.setPen(Qt::black);
                    const QFont drawn = DrawFittedLine(painter, band.rect(), text, given, kSmallest);
                    painter.end();
                    EXPECT_GE(drawn.pixelSize(), kSmallest);
                    EXPECT_LE(drawn.pixelSize(), 14);
                    if (QFontMetrics(drawn).horizontalAdvance(text.trimmed()) + 8 > width) {
                        continue; // even the smallest size is too wide: the line is cut, as it must be
                    }
                    EXPECT_EQ(InkInColumns(band, 0, 1) + InkInColumns(band, width - 2, width - 1), 0)
                        << drawn.pixelSize() << " pixels";
                    EXPECT_GT(InkInColumns(band, 2, width - 3), 0);
                }
            }
        }
    }
}

} // namespace
} // namespace orv
