/*
 * Holds what both spectral side panels share: controls filed by id, a paged layout chosen from the
 * "Options" menu, and peak-hold and averaging boxes tied to the node's scan options. A subclass
 * registers its controls hidden, and its LayOutPage places the page's controls with Place and then
 * calls FitRowToWidth. FlowRow then closes up or wraps that row inside the panel's width and
 * reports any extra height. A change of extra height reaches the view through a queued
 * RelayOutView, except while the view itself drives the layout through FitToWidth. m_nPage and
 * m_bScaleEdited are shared with the subclasses.
 */
#include "views/spectral/CPagedSidePanel.h"

#include "app/controls/CMyButton.h"
#include "core/QScanOptions.h"
#include "core/TypeIds.h"
#include "project/nodes/QNodeMediator.h"
#include "views/spectral/SidePanelLook.h"

#include <QAbstractButton>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QResizeEvent>
#include <QScreen>

#include <algorithm>
#include <array>
#include <map>
#include <vector>

namespace orv {

CPagedSidePanel::CPagedSidePanel(int formId, PeakBoxes peakBoxes, QWidget* parent)
    : QWidget(parent), m_peakBoxes(peakBoxes) {
    // The form id is kept only as a widget property.
    setProperty("templateId", formId);
    StyleSidePanel(*this);
}

// The object name is the id as text. Registering an id again replaces its map entry and leaves the
// earlier widget as it is.
void CPagedSidePanel::RegisterControl(int id, QWidget* control) {
    control->setObjectName(QString::number(id));
    control->setFont(SidePanelFont());
    m_controls[id] = control;
}

void CPagedSidePanel::AddOptionsButton(int id) {
    m_options = AddControl(id, new CMyButton(CMyButton::kOptionKind, this));
    // Without focus, a click on "Options" leaves keyboard focus on the control that had it.
    m_options->setFocusPolicy(Qt::NoFocus);
    connect(m_options, &QAbstractButton::clicked, this, [this] { OnOptionsButton(); });
    m_options->show();
}

// A positive override set through SetDpiForLayout wins. With no screen, the design DPI is used.
int CPagedSidePanel::GetDpi() const {
    if (m_nDpiOverride > 0) {
        return m_nDpiOverride;
    }
    const QScreen* shown = screen();
    return shown != nullptr ? static_cast<int>(shown->logicalDotsPerInchX()) : SidePanelLayout::kDesignDpi;
}

QWidget* CPagedSidePanel::GetControl(int id) const {
    const auto found = m_controls.find(id);
    return found != m_controls.end() ? found->second : nullptr;
}

// The id must name a registered button, because the cast is unchecked and a null control is
// dereferenced.
bool CPagedSidePanel::IsChecked(int id) const {
    return static_cast<QAbstractButton*>(GetControl(id))->isChecked();
}

void CPagedSidePanel::SetChecked(int id, bool on) {
    static_cast<QAbstractButton*>(GetControl(id))->setChecked(on);
}

void CPagedSidePanel::ShowPage(int page) {
    m_nPage = page;
    LayOutPage();
}

void CPagedSidePanel::PlaceOptionsButton(const char* pageName) {
    m_options->setText(QString::fromLatin1(pageName));
    // The longest page name ("Overlay Options") whole: the button grows to its text, up to the row.
    const int width = std::clamp(m_options->sizeHint().width(), SidePanelLayout::kOptionsWidth,
                                 SidePanelLayout::kRowLeft - SidePanelLayout::kOptionsLeft - 2);
    m_options->setGeometry(SidePanelLayout::kOptionsLeft, SidePanelLayout::kOptionsTop, width,
                           SidePanelLayout::kOptionsHeight);
    m_options->show();
}

void CPagedSidePanel::FitRowToWidth() {
    const int extraBefore = m_nExtraHeight;
    m_nExtraHeight = FlowRow();
    // m_bFitting is set only inside FitToWidth, whose caller reads the extra height itself.
    // Otherwise the queued call runs after this layout returns, so the view's layout is not
    // re-entered from inside the panel's.
    if (m_nExtraHeight != extraBefore && !m_bFitting) {
        // The view gives the panel its height: it lays itself out again once this layout is done.
        QMetaObject::invokeMethod(
            this, [this] { RelayOutView(); }, Qt::QueuedConnection);
    }
}

// LayOutPage is called directly because resizeEvent lays out only on a change of width. A
// same-width call still needs the extra height worked out again.
int CPagedSidePanel::FitToWidth(int width) {
    m_bFitting = true;
    resize(width, height());
    LayOutPage();
    m_bFitting = false;
    return m_nExtraHeight;
}

// Columns are keyed by designed x, so the map iterates them left to right, and controls sharing an
// x move as one stack. The controls are moved in three steps, each tried only if the one before
// still overruns: first nothing, then packed closer, then flowed onto lines.
int CPagedSidePanel::FlowRow() {
    // The row's controls, those standing at one x (a stacked pair) kept together, left to right,
    // each with its designed top.
    struct Placed {
        QWidget* control;
        int top;
    };
    std::map<int, std::vector<Placed>> columns;
    for (const auto& [id, control] : m_controls) {
        // The "Options" button, controls re-parented elsewhere and those the page keeps hidden
        // take no part in the flow.
        if (control != m_options && control->parentWidget() == this && control->isVisibleTo(this)) {
            columns[control->x()].push_back({control, control->y()});
        }
    }
    // A 4-pixel margin is kept on the right.
    const int limit = width() - 4;
    int right = 0;
    for (const auto& [x, stack] : columns) {
        for (const Placed& placed : stack) {
            right = std::max(right, placed.control->geometry().right());
        }
    }
    // When the designed row already ends inside the limit, nothing moves and no extra height is
    // asked for.
    if (columns.empty() || right <= limit) {
        return 0;
    }
    constexpr int kGap = 4;
    auto stackWidth = [](const std::vector<Placed>& stack) {
        int widest = 0;
        for (const Placed& placed : stack) {
            widest = std::max(widest, placed.control->width());
        }
        return widest;
    };
    // Closer first: the designed gaps go.
    int x = SidePanelLayout::kRowLeft;
    for (auto& [left, stack] : columns) {
        for (const Placed& placed : stack) {
            placed.control->move(x, placed.top);
        }
        // Each stack advances x by its widest member plus the gap, so stacks 60 and 80 wide from
        // kRowLeft leave x at kRowLeft + 148.
        x += stackWidth(stack) + kGap;
    }
    // The trailing gap after the last stack is not counted against the limit.
    if (x - kGap <= limit) {
        return 0;
    }
    // Then onto lines: a single low control takes the line that ends first, a stack or a tall
    // control two neighbouring lines. Two lines right of "Options"; then two with "Options" kept to
    // the upper line and the lower line starting under it; where even that runs over (a narrow pane),
    // a third line under "Options", which the panel grows by.
    constexpr int kPitch = SidePanelLayout::kLowerLine - SidePanelLayout::kUpperLine;
    const std::array<int, 3> lineTop = {SidePanelLayout::kUpperLine, SidePanelLayout::kLowerLine,
                                        SidePanelLayout::kLowerLine + kPitch};
    // The designed place is kept because the OptionsOnUpperLine attempt moves the button, and
    // every later attempt starts by restoring it.
    const QRect designedOptions = m_options->geometry();
    using Column = std::vector<Placed>*;
    std::vector<Column> readingOrder;
    for (auto& [left, stack] : columns) {
        readingOrder.push_back(&stack);
    }
    // The widest first packs a narrow pane's three lines tightest.
    std::vector<Column> widestFirst = readingOrder;
    std::stable_sort(widestFirst.begin(), widestFirst.end(),
                     [&](Column a, Column b) { return stackWidth(*a) > stackWidth(*b); });
    enum class Flow { TwoLines, OptionsOnUpperLine, ThreeLines, ThreeLinesWidestFirst };
    for (const Flow flow :
         {Flow::TwoLines, Flow::OptionsOnUpperLine, Flow::ThreeLines, Flow::ThreeLinesWidestFirst}) {
        const bool three = flow == Flow::ThreeLines || flow == Flow::ThreeLinesWidestFirst;
        // Each entry is the x where the next control on that line may start.
        std::vector<int> line(three ? 3 : 2, SidePanelLayout::kRowLeft);
        m_options->setGeometry(designedOptions);
        if (flow == Flow::OptionsOnUpperLine) {
            m_options->setGeometry(SidePanelLayout::kOptionsLeft, SidePanelLayout::kUpperLine - 2,
                                   designedOptions.width(), SidePanelLayout::kRowHeight + 2);
            // The upper line resumes after the shrunken button. The lower line starts under it, at
            // the button's own left.
            line[0] = m_options->geometry().right() + 1 + kGap;
            line[1] = SidePanelLayout::kOptionsLeft;
        } else if (three) {
            line[0] = line[1] = designedOptions.right() + 1 + kGap;
            line[2] = SidePanelLayout::kOptionsLeft;
        }
        const size_t lines = line.size();
        // The same controls are moved again on each attempt, so only the last attempt's positions
        // remain.
        for (const Column column : flow == Flow::ThreeLinesWidestFirst ? widestFirst : readingOrder) {
            const std::vector<Placed>& stack = *column;
            const int stackSpan = stackWidth(stack);
            // Only a lone control no taller than a row, plus 1, takes a single line. Anything else
            // spans two neighbouring lines and starts where the later of the two is free.
            const bool single =
                stack.size() == 1 && stack.front().control->height() <= SidePanelLayout::kRowHeight + 1;
            // The place (first line and its start) that ends furthest left, preferring one that
            // stays inside the panel.
            const size_t span = single ? 1 : 2;
            size_t best = 0;
            int bestAt = 0;
            bool bestFits = false;
            for (size_t first = 0; first + span <= lines; ++first) {
                const int at = span == 1 ? line[first] : std::max(line[first], line[first + 1]);
                const bool fits = at + stackSpan <= limit;
                if (first == 0 || (fits && !bestFits) || (fits == bestFits && at < bestAt)) {
                    best = first;
                    bestAt = at;
                    bestFits = fits;
                }
            }
            for (const Placed& placed : stack) {
                placed.control->move(bestAt, single
                                                 ? lineTop[best]
                                                 : placed.top + lineTop[best] - SidePanelLayout::kUpperLine);
            }
            for (size_t i = best; i < best + span; ++i) {
                // Every line the control covers becomes free just past it, so a two-line stack
                // ending at 250 frees both lines at 254.
                line[i] = bestAt + stackSpan + kGap;
            }
        }
        const int end = *std::max_element(line.begin(), line.end()) - kGap;
        // The last attempt is accepted even if it overruns, so the loop always returns from here.
        if (end <= limit || flow == Flow::ThreeLinesWidestFirst) {
            // Only the three-line attempts grow the panel, by one line pitch.
            return three ? kPitch : 0;
        }
    }
    return 0;
}

void CPagedSidePanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A height-only change, such as the view growing the panel by its extra height, does not
    // trigger a new layout.
    if (event->oldSize().width() != event->size().width()) {
        LayOutPage();
    }
}

// Callers chain the returned right edge as the next x. raise keeps the control above any sibling
// that overlaps it.
int CPagedSidePanel::Place(int id, int x, int y, int width, int height) {
    QWidget* control = GetControl(id);
    // A box or label is never narrower than its text in the panel's font (a designed width may be).
    if (qobject_cast<QAbstractButton*>(control) != nullptr || qobject_cast<QLabel*>(control) != nullptr) {
        width = std::max(width, control->sizeHint().width());
    }
    control->setGeometry(x, y, width, height);
    control->show();
    control->raise();
    return x + width;
}

std::unique_ptr<QMenu> CPagedSidePanel::BuildPageMenu(int page, bool hasData,
                                                      const OptionsCommands& commands) {
    auto menu = std::make_unique<QMenu>();
    // Each item's data carries its command, and the item is checked when its page is the one being
    // offered on.
    auto item = [&](uint32_t command, const char* text, int itemPage) {
        QAction* action = menu->addAction(QString::fromLatin1(text));
        action->setData(command);
        action->setCheckable(true);
        action->setChecked(page == itemPage);
    };
    item(commands.view, "View Option", kPageView);
    item(commands.peak, "Peak Option", kPagePeak);
    if (hasData) {
        item(commands.scale, "Scale Option", kPageScale);
    }
    return menu;
}

void CPagedSidePanel::RunOptionsMenu(bool hasData, const OptionsCommands& commands) {
    std::unique_ptr<QMenu> menu = BuildPageMenu(m_nPage, hasData, commands);
    const QPoint at =
        m_options->mapToGlobal(QPoint(SidePanelLayout::kMenuOffsetX, -SidePanelLayout::kMenuOffsetY));
    // A set runner takes the place of the modal exec. A null answer, such as a dismissed menu,
    // changes nothing.
    QAction* chosen = m_menuRunner ? m_menuRunner(*menu, at) : menu->exec(at);
    if (chosen == nullptr) {
        return;
    }
    // The menu holds the three page commands only.
    const uint32_t command = chosen->data().toUInt();
    // Any command other than the peak or scale one maps to the view page.
    const int page = command == commands.peak    ? kPagePeak
                     : command == commands.scale ? kPageScale
                                                 : kPageView;
    // Typed scale edits survive only when the scale page is picked while already on it.
    if (!(page == kPageScale && m_nPage == kPageScale)) {
        m_bScaleEdited = false;
    }
    ShowPage(page);
}

void CPagedSidePanel::RefreshPeakBoxes(QNodeMediator& mediator) {
    const uint16_t kind = mediator.GetKind();
    const bool peakOptions = kind == kTypeSpectralScanNode || kind == kTypeSpatialScanNode;
    const QScanOptions* scanOptions = mediator.GetScanOptions();
    // Without scan options, or on any other node kind, both boxes show unchecked.
    SetChecked(m_peakBoxes.peakHold, peakOptions && scanOptions != nullptr && scanOptions->IsPeakHold());
    SetChecked(m_peakBoxes.averaging, peakOptions && scanOptions != nullptr && scanOptions->IsAveraging());
    // GetControl must find both peak ids, since its result is used without a null check.
    GetControl(m_peakBoxes.peakHold)->setEnabled(peakOptions);
    GetControl(m_peakBoxes.averaging)->setEnabled(peakOptions);
}

void CPagedSidePanel::TogglePeakOption(QNodeMediator& mediator, int id, bool on) {
    QScanOptions* options = mediator.GetScanOptions();
    if (options == nullptr) {
        return;
    }
    // Any id other than the peak-hold box is taken as averaging. Checking one box unchecks the
    // other both in the options and on screen.
    if (id == m_peakBoxes.peakHold) {
        options->SetPeakHold(on);
        if (on) {
            options->SetAveraging(false);
            SetChecked(m_peakBoxes.averaging, false);
        }
    } else {
        options->SetAveraging(on);
        if (on) {
            options->SetPeakHold(false);
            SetChecked(m_peakBoxes.peakHold, false);
        }
    }
    // The project is marked modified even when a box was only cleared.
    mediator.MarkProjectModified();
}

void CPagedSidePanel::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    PaintSidePanelGround(painter, rect());
}

} // namespace orv
