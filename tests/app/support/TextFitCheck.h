/*
 * Finds text a user would see clipped. FindCutTexts walks a window and its visible descendants in
 * that same window, takes for each label, check box, radio button, button or group box its text
 * and an available width (from style sub-element rects, margins or a fixed allowance), measures
 * the text with TextWidth, and records each shortfall as a CutText. Headers and item views go to
 * CheckHeader and CheckCells, which use section sizes and delegate size hints instead. A text that
 * fits is still checked against clipping by ancestors through UnclippedPart, except inside item
 * views. FindWindowsOutside checks top-level frames against the primary screen and MDI subwindows
 * against their area's viewport, and Report turns the cuts into one line each.
 */
#pragma once

// Whether what a user reads on the screen is whole: every visible label, button, check box, radio
// button, group title, column header and list cell has room for its text measured in its own font,
// no ancestor cuts it off, and every window lies inside the screen (top-level) or inside its MDI
// area's client (a window inside the program).

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionHeader>
#include <QTextDocument>
#include <QToolButton>
#include <QTreeView>
#include <QWidget>

#include <algorithm>
#include <string>
#include <vector>

namespace orv::testing {

// One clipped text; for a widget cut by a parent, the two numbers are the widget's width and its
// visible width, which are equal when only the height is cut.
struct CutText {
    std::string where; // the widget's class and object name, and which text
    std::string text;
    int needed = 0;    // pixels the text takes
    int available = 0; // pixels it has
};

// Gives, for instance, "QCheckBox 'wrap'".
inline std::string Describe(const QWidget& widget) {
    return std::string(widget.metaObject()->className()) + " '" + widget.objectName().toStdString() + "'";
}

// The text as drawn: without its mnemonic markers, its widest line.
inline int TextWidth(const QFontMetrics& metrics, QString text) {
    // "&&" is a literal ampersand and a lone '&' marks a mnemonic that is not drawn, so doubled
    // ones are parked on a placeholder while single ones are removed: "Save && &Quit" becomes
    // "Save & Quit".
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    int widest = 0;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        widest = std::max(widest, metrics.horizontalAdvance(line));
    }
    return widest;
}

// The part of `widget` its ancestors up to the window leave visible, in its own coordinates.
inline QRect UnclippedPart(const QWidget& widget) {
    // Each ancestor's rectangle is moved into the widget's coordinates by the widget's offset in
    // it and intersected; a widget at x 90 and 30 wide inside a 100-wide parent keeps a visible
    // width of 10.
    QRect visible = widget.rect();
    const QWidget* child = &widget;
    // The climb stops once the last child was a window, since a window is not clipped by its
    // parent.
    for (const QWidget* parent = widget.parentWidget(); parent != nullptr && !child->isWindow();
         child = parent, parent = parent->parentWidget()) {
        const QPoint offset = widget.mapTo(parent, QPoint(0, 0));
        visible = visible.intersected(parent->rect().translated(-offset));
    }
    return visible;
}

// An editor in a list's cell scrolls with the list.
inline bool InsideScrolledContents(const QWidget& widget) {
    // Stops at the window, so an item view in another window does not count.
    for (const QWidget* parent = widget.parentWidget(); parent != nullptr && !parent->isWindow();
         parent = parent->parentWidget()) {
        if (qobject_cast<const QAbstractItemView*>(parent) != nullptr) {
            return true;
        }
    }
    return false;
}

inline void CheckHeader(const QHeaderView& header, std::vector<CutText>& cuts) {
    const QAbstractItemModel* model = header.model();
    if (model == nullptr) {
        return;
    }
    const int sections = header.count();
    for (int logical = 0; logical < sections; ++logical) {
        // Hidden or zero-width sections and sections without text are skipped.
        if (header.isSectionHidden(logical) || header.sectionSize(logical) <= 0) {
            continue;
        }
        const QString text = model->headerData(logical, header.orientation(), Qt::DisplayRole).toString();
        if (text.isEmpty()) {
            continue;
        }
        QStyleOptionHeader option;
        option.initFrom(&header);
        option.text = text;
        option.section = logical;
        const int margin = header.style()->pixelMetric(QStyle::PM_HeaderMargin, &option, &header);
        // A margin counts on both sides: text 60 px with margin 4 needs 68, so a 64-pixel section
        // is recorded.
        const int needed = TextWidth(header.fontMetrics(), text) + 2 * margin;
        const int available = header.sectionSize(logical);
        if (needed > available) {
            cuts.push_back({Describe(header) + " section " + std::to_string(logical), text.toStdString(),
                            needed, available});
        }
    }
}

inline void CheckCells(const QAbstractItemView& view, std::vector<CutText>& cuts) {
    const QAbstractItemModel* model = view.model();
    if (model == nullptr) {
        return;
    }
    const QRect viewport = view.viewport()->rect();
    // At most 200 rows are examined; only cells with text that show in the viewport are checked.
    const int rows = std::min(model->rowCount(), 200);
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < model->columnCount(); ++column) {
            const QModelIndex index = model->index(row, column);
            const QRect cell = view.visualRect(index);
            if (cell.isEmpty() || !viewport.intersects(cell)) {
                continue;
            }
            const QString text = model->data(index, Qt::DisplayRole).toString();
            if (text.isEmpty()) {
                continue;
            }
            QStyleOptionViewItem option;
            option.initFrom(&view);
            option.font = view.font();
            option.rect = cell;
            // The width needed is the delegate's size hint for the cell in the view's font, so
            // icons and padding the delegate adds are included.
            const int needed = view.itemDelegateForIndex(index)->sizeHint(option, index).width();
            if (needed > cell.width()) {
                cuts.push_back(
                    {Describe(view) + " row " + std::to_string(row) + " column " + std::to_string(column),
                     text.toStdString(), needed, cell.width()});
            }
        }
    }
}

// The texts of `window` and its visible children that do not show whole.
inline std::vector<CutText> FindCutTexts(QWidget& window) {
    std::vector<CutText> cuts;
    // findChildren returns all descendants, not only direct children, and the window is appended
    // so its own text is checked too.
    QList<QWidget*> widgets = window.findChildren<QWidget*>();
    widgets.push_back(&window);
    for (QWidget* widget : widgets) {
        // A widget in another window, such as a child dialog, is skipped; that window needs its
        // own call.
        if (!widget->isVisible() || widget->window() != &window) {
            continue;
        }
        QString text;
        int available = -1;
        const QFontMetrics metrics = widget->fontMetrics();
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            // Rich text, explicit or guessed for AutoText by Qt::mightBeRichText, is skipped
            // because TextWidth measures plain text only.
            if (label->textFormat() == Qt::RichText ||
                (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()))) {
                continue;
            }
            text = label->text();
            if (text.isEmpty() || label->wordWrap()) {
                // A wrapped text needs its lines' height at the width it has.
                if (!text.isEmpty() && label->height() < label->heightForWidth(label->width())) {
                    cuts.push_back({Describe(*label) + " height", text.toStdString(),
                                    label->heightForWidth(label->width()), label->height()});
                }
                continue;
            }
            // Margins count on both sides and a negative indent counts as none: contents 120 wide,
            // margin 2, indent -1 leaves 116.
            available = label->contentsRect().width() - 2 * label->margin() - std::max(label->indent(), 0);
        } else if (auto* check = qobject_cast<QCheckBox*>(widget)) {
            QStyleOptionButton option;
            option.initFrom(check);
            option.text = check->text();
            text = check->text();
            available = check->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, check).width();
        } else if (auto* radio = qobject_cast<QRadioButton*>(widget)) {
            QStyleOptionButton option;
            option.initFrom(radio);
            option.text = radio->text();
            text = radio->text();
            available =
                radio->style()->subElementRect(QStyle::SE_RadioButtonContents, &option, radio).width();
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            const auto* tool = qobject_cast<QToolButton*>(button);
            if (tool != nullptr && tool->toolButtonStyle() == Qt::ToolButtonIconOnly) {
                continue; // its text is the tip's
            }
            text = button->text();
            const int margin = button->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button);
            const int iconWidth = button->icon().isNull() ? 0 : button->iconSize().width() + 4;
            // An icon takes its width plus 4 pixels: width 80, margin 6, a 16-pixel icon leaves
            // 54.
            available = button->width() - margin - iconWidth;
        } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
            text = group->title();
            // A group title is given the box width less a fixed 16 pixels.
            available = group->width() - 16;
        } else if (auto* header = qobject_cast<QHeaderView*>(widget)) {
            CheckHeader(*header, cuts);
            continue;
        } else if (auto* view = qobject_cast<QAbstractItemView*>(widget)) {
            CheckCells(*view, cuts);
            continue;
        } else {
            continue;
        }
        if (text.isEmpty()) {
            continue;
        }
        const int needed = TextWidth(metrics, text);
        // A text too wide is recorded once, and its parent clipping is then not checked.
        if (needed > available) {
            cuts.push_back({Describe(*widget), text.toStdString(), needed, available});
            continue;
        }
        // Whole in its own box, but that box cut off by a parent.
        if (!InsideScrolledContents(*widget) && UnclippedPart(*widget) != widget->rect()) {
            const QRect part = UnclippedPart(*widget);
            cuts.push_back({Describe(*widget) + " cut by its parent", text.toStdString(), widget->width(),
                            part.width()});
        }
    }
    return cuts;
}

// The windows that do not lie inside the screen (top-level) or their MDI area's client.
inline std::vector<std::string> FindWindowsOutside() {
    std::vector<std::string> outside;
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    for (QWidget* top : QApplication::topLevelWidgets()) {
        // Tooltips and popups are skipped; for the others the whole frame, title bar included,
        // must lie inside the primary screen.
        if (!top->isVisible() || top->windowType() == Qt::ToolTip || top->windowType() == Qt::Popup) {
            continue;
        }
        if (!screen.contains(top->frameGeometry())) {
            outside.push_back(Describe(*top) + " '" + top->windowTitle().toStdString() +
                              "' outside the screen");
        }
        for (QMdiArea* area : top->findChildren<QMdiArea*>()) {
            const QRect client = area->viewport()->rect();
            for (QMdiSubWindow* sub : area->subWindowList()) {
                // Minimized and hidden subwindows are skipped; each other one must lie wholly
                // inside its area's viewport rectangle.
                if (sub->isVisible() && !sub->isMinimized() && !client.contains(sub->geometry())) {
                    outside.push_back("window '" + sub->windowTitle().toStdString() + "' outside the client");
                }
            }
        }
    }
    return outside;
}

inline std::string Report(const std::vector<CutText>& cuts) {
    std::string text;
    for (const CutText& cut : cuts) {
        // One line per cut, such as: QLabel 'name': "Name" needs 40 px, has 32.
        text += cut.where + ": \"" + cut.text + "\" needs " + std::to_string(cut.needed) + " px, has " +
                std::to_string(cut.available) + "\n";
    }
    return text;
}

} // namespace orv::testing
