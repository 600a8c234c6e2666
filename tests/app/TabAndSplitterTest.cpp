#include "app/QtConversions.h"
#include "app/UiMessagePump.h"
#include "app/controls/CDisplayTab.h"
#include "app/controls/CTabCtrlEx.h"
#include "app/controls/CTabCtrlPropertySheet.h"
#include "app/controls/CUsefulSplitterWnd.h"
#include "support/QtTestApplication.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QSplitterHandle>
#include <QToolButton>

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace orv {
namespace {

using testing::EnsureTestApplication;
using testing::Grab;
using testing::PixelAt;
using testing::SendMouse;

int CountPixels(const QImage& image, const QRect& area, const std::function<bool(const QColor&)>& match) {
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            count += match(PixelAt(image, x, y)) ? 1 : 0;
        }
    }
    return count;
}

// The tab texts are drawn without smoothing: their pixels have exactly the text colour.
bool IsBlueText(const QColor& c) {
    return c == QColor(0, 0, 255);
}

bool IsDarkGreyText(const QColor& c) {
    return c == QColor(0x32, 0x32, 0x32);
}

class TabStripTest : public testing::QtWidgetTest {
protected:
    TabStripTest() { EnsureTestApplication(); }

    template <typename Strip> void Build(Strip& strip) {
        strip.setParent(&host);
        strip.addTab(QStringLiteral("Spectrum"));
        strip.addTab(QStringLiteral("Peaks"));
        strip.setCurrentIndex(0);
        host.resize(400, 60);
        strip.resize(strip.sizeHint());
        host.show();
    }

    QWidget host;
};

// The first and last rows of a tab that hold pixels of the text colour; -1 when none.
std::pair<int, int> TextRows(const QImage& image, const QRect& area,
                             const std::function<bool(const QColor&)>& text) {
    int first = -1;
    int last = -1;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (text(PixelAt(image, x, y))) {
                first = first < 0 ? y : first;
                last = y;
                break;
            }
        }
    }
    return {first, last};
}

// A glyph's ink, in any strip's colours: darker than the tabs' outlines and fills.
bool IsInk(const QColor& c) {
    return qGray(c.rgb()) < 110;
}

// The columns of `area` that hold ink; -1 when none.
std::pair<int, int> InkColumns(const QImage& image, const QRect& area) {
    int first = -1;
    int last = -1;
    for (int x = std::max(area.left(), 0); x <= std::min(area.right(), image.width() - 1); ++x) {
        for (int y = std::max(area.top(), 0); y <= std::min(area.bottom(), image.height() - 1); ++y) {
            if (IsInk(PixelAt(image, x, y))) {
                first = first < 0 ? x : first;
                last = x;
                break;
            }
        }
    }
    return {first, last};
}

// Every tab strip the program makes: the views' (CTabCtrlEx), the settings sheets'
// (CTabCtrlPropertySheet) and the bars' and panels' (CDisplayTab).
struct StripKind {
    const char* name;
    std::function<std::unique_ptr<CTabStrip>()> make;
};

const StripKind kStripKinds[] = {
    {"view tabs",
     [] {
         auto tabs = std::make_unique<CTabCtrlEx>();
         tabs->CreateTabFonts();
         tabs->SetGreyUnselectedTabs(true);
         return std::unique_ptr<CTabStrip>(std::move(tabs));
     }},
    {"sheet tabs", [] { return std::unique_ptr<CTabStrip>(std::make_unique<CTabCtrlPropertySheet>()); }},
    {"bar tabs", [] { return std::unique_ptr<CTabStrip>(std::make_unique<CDisplayTab>()); }},
};

// On any width, each tab drawn is whole inside the part the arrows leave, its caption's ink inside its
// outline and as wide as the caption at the strip's own font; nothing of a tab that would be cut shows.
// The font never changes with the width; a strip too narrow for its tabs scrolls them, and the arrows,
// and selecting a tab, bring every tab in whole.
TEST_F(TabStripTest, EveryStripShowsItsCaptionsWholeAtItsOwnSizeAndScrollsTheOthersIn) {
    host.resize(700, 60);
    host.show();
    for (const StripKind& kind : kStripKinds) {
        SCOPED_TRACE(kind.name);
        std::unique_ptr<CTabStrip> tabs = kind.make();
        tabs->setParent(&host);
        for (const char* caption :
             {"Full Composite View", "Full/User Composite View", "User Composite View"}) {
            tabs->addTab(QString::fromLatin1(caption));
        }
        tabs->setCurrentIndex(0);
        tabs->show();
        const QFont own = tabs->font();
        const int height = std::max(22, tabs->sizeHint().height());
        // Wide; as a Spectral/Spatial pane at 1366 and 1280 pixels; narrower; one tab's room.
        for (const int width : {600, 420, 352, 330, 290, 250}) {
            SCOPED_TRACE(width);
            tabs->resize(width, height);
            testing::FlushEvents();
            EXPECT_EQ(tabs->font(), own);
            EXPECT_EQ(tabs->font().pixelSize(), own.pixelSize());
            // Arrows only when the tabs do not all show whole; none on a wide strip, on one tab's room
            // always.
            if (!tabs->IsScrolling()) {
                for (int index = 0; index < tabs->count(); ++index) {
                    EXPECT_TRUE(tabs->IsTabShownWhole(index)) << index;
                }
            }
            if (width == 600 || width == 250) {
                EXPECT_EQ(tabs->IsScrolling(), width == 250);
            }
            // Each tab in turn, as the arrows or a selection bring it in.
            for (int selected = 0; selected < tabs->count(); ++selected) {
                SCOPED_TRACE(selected);
                tabs->setCurrentIndex(selected);
                testing::FlushEvents();
                ASSERT_TRUE(tabs->IsTabShownWhole(selected));
                const QImage image = Grab(*tabs);
                const QRect area = tabs->GetTabArea();
                QRect drawn;
                int previousRight = -1;
                std::vector<int> leftToRight = tabs->GetDrawOrder();
                std::sort(leftToRight.begin(), leftToRight.end());
                for (const int index : leftToRight) {
                    SCOPED_TRACE(index);
                    const QRect tab = tabs->tabRect(index);
                    EXPECT_TRUE(area.contains(tab));
                    drawn |= tab;
                    const auto [first, last] = InkColumns(image, tab.adjusted(2, 3, -2, -2));
                    ASSERT_GE(first, 0) << "no caption";
                    const int advance = QFontMetrics(tabs->font()).horizontalAdvance(tabs->tabText(index));
                    EXPECT_GE(last - first + 4, advance);
                    EXPECT_GT(first, previousRight);
                    previousRight = last;
                }
                // Left of the first whole tab and between the last one and the arrows: no piece of a
                // cut tab's caption.
                const QRect before(area.left(), 3, drawn.left() - area.left(), tabs->height() - 5);
                const QRect after(drawn.right() + 1, 3, area.right() - drawn.right(), tabs->height() - 5);
                for (const QRect& rest : {before, after}) {
                    if (rest.width() > 0) {
                        EXPECT_EQ(InkColumns(image, rest).first, -1);
                    }
                }
            }
        }
        // Wide again: every tab at once, no arrows.
        tabs->resize(600, height);
        testing::FlushEvents();
        EXPECT_FALSE(tabs->IsScrolling());
        for (int index = 0; index < tabs->count(); ++index) {
            EXPECT_TRUE(tabs->IsTabShownWhole(index));
        }
    }
}

// The arrows of a narrow strip walk the tabs in whole, one by one, to the last and back to the first.
TEST_F(TabStripTest, TheArrowsOfANarrowStripBringEachTabInWhole) {
    CTabCtrlEx tabs;
    tabs.setParent(&host);
    for (const char* caption : {"Full Composite View", "Full/User Composite View", "User Composite View"}) {
        tabs.addTab(QString::fromLatin1(caption));
    }
    tabs.CreateTabFonts();
    tabs.setCurrentIndex(0);
    host.resize(700, 60);
    host.show();
    tabs.resize(250, 22);
    testing::FlushEvents();
    ASSERT_TRUE(tabs.IsScrolling());
    auto* right = tabs.findChild<QToolButton*>(QStringLiteral("ScrollRightButton"));
    auto* left = tabs.findChild<QToolButton*>(QStringLiteral("ScrollLeftButton"));
    ASSERT_NE(right, nullptr);
    ASSERT_NE(left, nullptr);
    const auto shown = [&] {
        std::vector<int> whole;
        for (int index = 0; index < tabs.count(); ++index) {
            if (tabs.IsTabShownWhole(index)) {
                whole.push_back(index);
            }
        }
        return whole;
    };
    EXPECT_EQ(shown(), std::vector<int>{0});
    for (int index = 1; index < tabs.count(); ++index) {
        right->click();
        testing::FlushEvents();
        EXPECT_EQ(shown(), std::vector<int>{index});
    }
    for (int index = tabs.count() - 2; index >= 0; --index) {
        left->click();
        testing::FlushEvents();
        EXPECT_EQ(shown(), std::vector<int>{index});
    }
    // The selection stayed where it was.
    EXPECT_EQ(tabs.currentIndex(), 0);
}

TEST_F(TabStripTest, ViewTabsReadAsTabsTheSelectedOneWhiteJoinedToItsPaneTheOthersGrey) {
    CTabCtrlEx tabs;
    tabs.CreateTabFonts();
    tabs.SetGreyUnselectedTabs(true);
    Build(tabs);
    // As the views lay their strips out: 22 pixels high.
    tabs.resize(tabs.width(), 22);
    EXPECT_EQ(tabs.font().pixelSize(), 11);

    const QImage image = Grab(tabs);
    const QRect selected = tabs.tabRect(0).intersected(tabs.rect());
    const QRect other = tabs.tabRect(1).intersected(tabs.rect());
    const int raise = CTabCtrlEx::kRaise;
    const int base = tabs.height() - 1;
    const QColor outline = ColorRefToQColor(CTabCtrlEx::kOutlineColour);
    EXPECT_EQ(PixelAt(image, selected.left() + 2, selected.top() + 2), QColor(255, 255, 255));
    EXPECT_EQ(PixelAt(image, other.left() + 2, raise + 2), QColor(232, 232, 232));
    // Outlined: the selected tab's top and sides from the strip's top, the others' from the raise;
    // the line the tabs stand on runs under the others and is open under the selected one.
    EXPECT_EQ(PixelAt(image, selected.center().x(), 0), outline);
    EXPECT_EQ(PixelAt(image, selected.left(), tabs.height() / 2), outline);
    EXPECT_EQ(PixelAt(image, other.center().x(), raise), outline);
    EXPECT_NE(PixelAt(image, other.center().x(), raise - 1), outline);
    EXPECT_EQ(PixelAt(image, other.center().x(), base), outline);
    EXPECT_EQ(PixelAt(image, selected.center().x(), base), QColor(255, 255, 255));
    // 0xFF0000 is blue: red sits in the low byte.
    EXPECT_GT(CountPixels(image, selected, IsBlueText), 0);
    EXPECT_EQ(CountPixels(image, other, IsBlueText), 0);
    EXPECT_GT(CountPixels(image, other, IsDarkGreyText), 0);
    // Both captions whole, inside the tabs' outlines.
    const auto [blueTop, blueBottom] = TextRows(image, selected, IsBlueText);
    const auto [greyTop, greyBottom] = TextRows(image, other, IsDarkGreyText);
    EXPECT_GT(blueTop, raise);
    EXPECT_LT(blueBottom, base);
    EXPECT_GT(greyTop, raise);
    EXPECT_LT(greyBottom, base);
    // On one line: a caption keeps its rows when its tab is no longer the selected one. (Two
    // different captions need not share a top row: a face's ascenders may stand above its capitals.)
    tabs.setCurrentIndex(1);
    const QImage unselectedFirst = Grab(tabs);
    EXPECT_EQ(TextRows(unselectedFirst, selected, IsDarkGreyText), std::make_pair(blueTop, blueBottom));
    tabs.setCurrentIndex(0);

    // Without the flag the unselected tabs stay white.
    tabs.SetGreyUnselectedTabs(false);
    const QImage plain = Grab(tabs);
    EXPECT_EQ(PixelAt(plain, other.left() + 2, raise + 2), QColor(255, 255, 255));

    // Selecting the other tab moves the blue text and the opening there.
    tabs.setCurrentIndex(1);
    const QImage switched = Grab(tabs);
    EXPECT_EQ(CountPixels(switched, selected, IsBlueText), 0);
    EXPECT_GT(CountPixels(switched, other, IsBlueText), 0);
    EXPECT_EQ(PixelAt(switched, selected.center().x(), base), outline);
}

TEST_F(TabStripTest, SheetTabsFillTheSelectedTabNearWhiteAndTheOthersLightGrey) {
    CTabCtrlPropertySheet tabs;
    Build(tabs);
    const QImage image = Grab(tabs);
    const QRect selected = tabs.tabRect(0);
    const QRect other = tabs.tabRect(1);
    EXPECT_EQ(PixelAt(image, selected.left() + 1, selected.top() + 1), QColor(250, 250, 250));
    EXPECT_EQ(PixelAt(image, other.left() + 1, other.top() + 1), QColor(240, 240, 240));
    // The selected tab's text is 0x505050.
    EXPECT_GT(CountPixels(image, selected, [](const QColor& c) { return c == QColor(0x50, 0x50, 0x50); }), 0);
}

class SplitterTest : public testing::QtWidgetTest {
protected:
    SplitterTest() {
        EnsureTestApplication();
        splitter.addWidget(new QWidget);
        splitter.addWidget(new QWidget);
        splitter.resize(400, 200);
        splitter.show();
        splitter.setSizes({200, 200});
        QCoreApplication::processEvents();
    }

    // Drags the bar `distance` pixels to the right with the left button.
    void DragBar(int distance) {
        QSplitterHandle& bar = *splitter.handle(1);
        // Screen points fixed at the start: the bar moves under the mouse while it is dragged.
        const QPoint start = bar.mapToGlobal(bar.rect().center());
        auto send = [&](QEvent::Type type, int offset, Qt::MouseButton button, Qt::MouseButtons buttons) {
            SendMouse(bar, type, bar.mapFromGlobal(start + QPoint(offset, 0)), button, buttons);
        };
        send(QEvent::MouseButtonPress, 0, Qt::LeftButton, Qt::LeftButton);
        send(QEvent::MouseMove, distance / 2, Qt::NoButton, Qt::LeftButton);
        send(QEvent::MouseMove, distance, Qt::NoButton, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, distance, Qt::LeftButton, Qt::NoButton);
    }

    CUsefulSplitterWnd splitter;
};

TEST_F(SplitterTest, AnUnlockedSplitterStoresTheRatioAfterADrag) {
    const int firstWidth = splitter.widget(0)->width();
    DragBar(60);
    EXPECT_EQ(splitter.widget(0)->width(), firstWidth + 60);
    // The store-ratio message is queued to the splitter itself and handled by the event loop.
    EXPECT_EQ(GetUiMessageThread().GetPendingCount(), 1u);
    EXPECT_EQ(splitter.GetSplitRatio(), 0.0);
    QCoreApplication::processEvents();
    const double first = splitter.widget(0)->width();
    const double second = splitter.widget(1)->width();
    EXPECT_DOUBLE_EQ(splitter.GetSplitRatio(), first / (first + second));
    EXPECT_GT(splitter.GetSplitRatio(), 0.6);
}

TEST_F(SplitterTest, ALockedSplitterIgnoresADragAndPostsNothing) {
    splitter.SetLocked(true);
    const QList<int> before = splitter.sizes();
    DragBar(60);
    EXPECT_EQ(splitter.sizes(), before);
    EXPECT_EQ(GetUiMessageThread().GetPendingCount(), 0u);
    QCoreApplication::processEvents();
    EXPECT_EQ(splitter.GetSplitRatio(), 0.0);
    EXPECT_EQ(splitter.handle(1)->cursor().shape(), Qt::ArrowCursor);

    // Unlocked again, the bar moves.
    splitter.SetLocked(false);
    DragBar(-40);
    QCoreApplication::processEvents();
    EXPECT_EQ(splitter.sizes().front(), before.front() - 40);
    EXPECT_GT(splitter.GetSplitRatio(), 0.0);
}

} // namespace
} // namespace orv
