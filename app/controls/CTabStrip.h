#pragma once

// The rule every tab strip of the program keeps: a caption is shown whole, at the strip's own font, or
// not at all. It is never cut short, squeezed nor drawn under the scroll arrows (only a strip narrower
// than its selected tab alone shows that tab as far as it reaches). A strip too narrow for
// all its tabs scrolls them with two arrow buttons at its right end, as a desktop tab control does;
// selecting a tab scrolls it into sight, and a tab that would only partly show is left out until the
// arrows bring it in.

#include <QTabBar>

#include <vector>

namespace orv {

class CTabStrip : public QTabBar {
public:
    explicit CTabStrip(QWidget* parent = nullptr);

    // The part of the strip the tabs show in: all of it, less the scroll arrows while they show.
    QRect GetTabArea() const;
    // Whether the tab lies wholly inside the tab area (and so is drawn).
    bool IsTabShownWhole(int index) const;
    // Whether the arrows show (the tabs do not all fit).
    bool IsScrolling() const;
    // The tabs drawn, in the order they are drawn: the unselected ones shown whole, then the selected
    // one, which stands over its neighbours' edges.
    std::vector<int> GetDrawOrder() const;

protected:
    // The style's tabs, those of the draw order.
    void paintEvent(QPaintEvent* event) override;
};

} // namespace orv
