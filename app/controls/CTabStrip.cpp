/*
 * A base tab bar that never elides captions and scrolls its tabs instead of squeezing them.
 * GetTabArea ends the strip's rectangle left of any visible scroll arrow, finding the arrows by
 * the names the tab bar gives them. IsTabShownWhole, GetDrawOrder, IsScrolling and the painters
 * all measure against that area, so every strip agrees on which tabs show.
 */
#include "app/controls/CTabStrip.h"

#include <QStyleOptionTab>
#include <QStyleOptionTabBarBase>
#include <QStylePainter>
#include <QToolButton>

#include <algorithm>

namespace orv {

namespace {

// The strip's own two scroll arrows (the tab bar names them); other buttons a tab may carry are not
// arrows.
constexpr const char* kArrowNames[] = {"ScrollLeftButton", "ScrollRightButton"};

} // namespace

CTabStrip::CTabStrip(QWidget* parent) : QTabBar(parent) {
    setElideMode(Qt::ElideNone);
    setUsesScrollButtons(true);
    setExpanding(false);
}

QRect CTabStrip::GetTabArea() const {
    QRect area = rect();
    for (const char* name : kArrowNames) {
        const auto* arrow = findChild<QToolButton*>(QString::fromLatin1(name), Qt::FindDirectChildrenOnly);
        if (arrow != nullptr && arrow->isVisible()) {
            // The right edge stops one pixel before the leftmost visible arrow; hidden arrows
            // leave the full width.
            area.setRight(std::min(area.right(), arrow->geometry().left() - 1));
        }
    }
    return area;
}

bool CTabStrip::IsScrolling() const {
    return GetTabArea() != rect();
}

bool CTabStrip::IsTabShownWhole(int index) const {
    const QRect tab = tabRect(index);
    // An empty rectangle, as QTabBar gives for an index out of range, counts as not shown.
    if (!tab.isValid()) {
        return false;
    }
    const QRect area = GetTabArea();
    return tab.left() >= area.left() && tab.right() <= area.right();
}

std::vector<int> CTabStrip::GetDrawOrder() const {
    std::vector<int> order;
    for (int index = 0; index < count(); ++index) {
        if (index != currentIndex() && IsTabShownWhole(index)) {
            order.push_back(index);
        }
    }
    // A strip narrower than the selected tab alone shows as much of it as there is room for, rather
    // than an empty strip.
    const int selected = currentIndex();
    const QRect area = GetTabArea();
    // Example: in a 100-pixel area, a selected tab 140 pixels wide that overlaps the area is still
    // drawn. A 90-pixel selected tab straddling the area's edge is not drawn.
    if (selected >= 0 && (IsTabShownWhole(selected) ||
                          (tabRect(selected).width() > area.width() && tabRect(selected).intersects(area)))) {
        order.push_back(selected);
    }
    return order;
}

void CTabStrip::paintEvent(QPaintEvent* /*event*/) {
    QStylePainter painter(this);
    painter.setClipRect(GetTabArea());
    const std::vector<int> order = GetDrawOrder();
    if (drawBase()) {
        QStyleOptionTabBarBase base;
        base.initFrom(this);
        base.shape = shape();
        base.documentMode = documentMode();
        const int overlap = style()->pixelMetric(QStyle::PM_TabBarBaseOverlap, nullptr, this);
        base.rect = QRect(0, height() - overlap, width(), overlap);
        for (const int index : order) {
            base.tabBarRect |= tabRect(index);
        }
        // The base opens under the selected tab only when that tab is actually drawn, which means
        // it comes last in the order.
        if (!order.empty() && order.back() == currentIndex()) {
            base.selectedTabRect = tabRect(currentIndex());
        }
        painter.drawPrimitive(QStyle::PE_FrameTabBarBase, base);
    }
    for (const int index : order) {
        QStyleOptionTab tab;
        initStyleOption(&tab, index);
        painter.drawControl(QStyle::CE_TabBarTab, tab);
    }
}

} // namespace orv
