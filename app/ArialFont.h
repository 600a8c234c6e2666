#pragma once

// The Arial of every drawn text of the window side (views, panels, bars, dialogs): sized in pixels,
// as the drawings it labels are, so that a label keeps its place on its drawing at any font setting.

#include <QFont>
#include <QString>

namespace orv {

inline QFont ArialFont(int pixelSize, int weight = QFont::Normal) {
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(pixelSize);
    font.setWeight(static_cast<QFont::Weight>(weight));
    return font;
}

} // namespace orv
