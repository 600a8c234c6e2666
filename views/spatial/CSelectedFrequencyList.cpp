/*
 * Shows frequency markers as rows of one fixed-width column, each row's image, text colour and
 * stored flag chosen by whether its marker is selected. Fill keeps a copy of the markers and
 * builds the rows, then FitRowFont steps the row font down from the largest pixel size until every
 * row's trimmed text fits the room a row leaves; RowDelegate draws each row in that font. A left
 * click finds the first selected row and, queued, has the owner frame's spectral view toggle that
 * marker, which refills the list. The frame comes from SetOwner, or else from the owner view.
 */
#include "views/spatial/CSelectedFrequencyList.h"

#include "app/AppResources.h"
#include "app/ArialFont.h"
#include "app/QtConversions.h"
#include "platform/CLocale.h"
#include "project/windowinterfaces/QViewFrame.h"
#include "views/spatial/CSpatialView.h"
#include "views/spectral/CSpectralView.h"

#include <QApplication>
#include <QBitmap>
#include <QFont>
#include <QFontMetrics>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QStyledItemDelegate>

#include <algorithm>
#include <bit>
#include <cmath>

namespace orv {

namespace {

// Holds which of the two images a row shows, read back by GetItemImage; Qt::UserRole itself holds
// the row's selected flag, 1 or 0.
constexpr int kImageRole = Qt::UserRole + 1;
constexpr uint32_t kGridLineColour = 0xD7D7D7;

// Rows drawn tight: the image, then the marker's text whole in the list's row font (its padding
// blanks left off), in the row's colour, with the lines of a report list's grid under and right of
// each cell.
class RowDelegate : public QStyledItemDelegate {
public:
    explicit RowDelegate(CSelectedFrequencyList& list) : QStyledItemDelegate(&list), m_list(list) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // The style draws only the cell's background and selection: text and icon are stripped
        // here so they are not painted twice.
        QStyleOptionViewItem background(option);
        initStyleOption(&background, index);
        background.text.clear();
        background.icon = QIcon();
        background.features &= ~(QStyleOptionViewItem::HasDisplay | QStyleOptionViewItem::HasDecoration);
        const QWidget* widget = option.widget;
        QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &background, painter, widget);

        painter->save();
        const QRect& r = option.rect;
        // The image is centred vertically: were a row 20 high and the image 16 square, it would
        // start 2 below the row's top.
        const QRect image(r.left() + CSelectedFrequencyList::kRowPadding,
                          r.top() + (r.height() - CSelectedFrequencyList::kImageSize) / 2,
                          CSelectedFrequencyList::kImageSize, CSelectedFrequencyList::kImageSize);
        index.data(Qt::DecorationRole).value<QIcon>().paint(painter, image);
        const bool selected = (option.state & QStyle::State_Selected) != 0;
        // A selected row takes the palette's highlighted text colour, so the marker's own colour
        // shows only while unselected.
        painter->setPen(selected ? option.palette.color(QPalette::HighlightedText)
                                 : index.data(Qt::ForegroundRole).value<QBrush>().color());
        painter->setFont(m_list.GetRowFont());
        // The text gets exactly GetRowTextWidth, the room FitRowFont measured against, so a text
        // that fitted is not clipped.
        const QRect text(image.right() + 1 + CSelectedFrequencyList::kImageGap, r.top(),
                         m_list.GetRowTextWidth(), r.height());
        painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                          CSelectedFrequencyList::ShownText(index.data(Qt::DisplayRole).toString()));
        // Bottom and right lines of the cell form the grid between rows and at the column's edge.
        painter->setPen(ColorRefToQColor(kGridLineColour));
        painter->drawLine(r.left(), r.bottom(), r.right(), r.bottom());
        painter->drawLine(r.right(), r.top(), r.right(), r.bottom());
        painter->restore();
    }
    // Content is ignored: with uniform row heights every row is kColumnWidth by kRowHeight.
    QSize sizeHint(const QStyleOptionViewItem& /*option*/, const QModelIndex& /*index*/) const override {
        return {CSelectedFrequencyList::kColumnWidth, CSelectedFrequencyList::kRowHeight};
    }

private:
    CSelectedFrequencyList& m_list;
};

// Loads the numbered bitmap resource, scales it to a square of kImageSize and makes its
// kMaskColour pixels transparent; a missing resource gives an empty icon, and its rows show no
// image.
QIcon MaskedImage(int resource) {
    QPixmap bitmap(QStringLiteral(":/bitmaps/%1.png").arg(resource));
    if (bitmap.isNull()) {
        return {};
    }
    bitmap = bitmap.scaled(CSelectedFrequencyList::kImageSize, CSelectedFrequencyList::kImageSize);
    bitmap.setMask(bitmap.createMaskFromColor(ColorRefToQColor(CSelectedFrequencyList::kMaskColour)));
    return QIcon(bitmap);
}

} // namespace

CSelectedFrequencyList::CSelectedFrequencyList(QWidget* parent) : QTreeWidget(parent) {
    setFont(RowFont(kLargestFontPixels));
    // Kept as its own copy so FitRowFont can tell whether the fitted font changed.
    m_rowFont = font();
    setObjectName(QString::number(kControlId));
    setColumnCount(1);
    setHeaderLabels({QString::fromLatin1(kColumnTitle)});
    header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header()->setStretchLastSection(false);
    // The column never resizes; GetRowTextWidth still takes the narrower of column and viewport.
    header()->setSectionResizeMode(0, QHeaderView::Fixed);
    setColumnWidth(0, kColumnWidth);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setIconSize(QSize(kImageSize, kImageSize));
    // The delegate is parented to the list and goes with it.
    setItemDelegate(new RowDelegate(*this));
    // Resources are made available before the two images are loaded from them.
    EnsureAppResources();
    m_images[kSelectedImage] = MaskedImage(kSelectedBitmap);
    m_images[kOtherImage] = MaskedImage(kOtherBitmap);
}

void CSelectedFrequencyList::SetOwner(CSpatialView* view, QViewFrame* frame) {
    m_pOwnerView = view;
    m_pOwnerFrame = frame;
}

// A range marker carries its end frequency as the bit pattern of a float in m_Word.
float CSelectedFrequencyList::EndFrequency(const _FrequencyMarkerPoint& marker) {
    return std::bit_cast<float>(marker.m_Word);
}

std::string CSelectedFrequencyList::RowText(const _FrequencyMarkerPoint& marker, CScanData* scan) {
    // An index of -1 marks a single frequency, left-justified in 9 places: 12.5 gives "12.500   ".
    // A range gives "12.500   --- 13.000   ". A non-finite end falls back to the scan's frequency
    // at m_LastIndex, or 0 without a scan.
    if (marker.m_LastIndex == -1) {
        return FormatC("%-9.3f", static_cast<double>(marker.m_Frequency));
    }
    float end = EndFrequency(marker);
    if (!std::isfinite(end)) {
        end = scan != nullptr ? scan->GetFrequency(marker.m_LastIndex) : 0.0F;
    }
    return FormatC("%-9.3f--- %-9.3f", static_cast<double>(marker.m_Frequency), static_cast<double>(end));
}

void CSelectedFrequencyList::DeleteAllItems() {
    clear();
    m_frequencies.clear();
}

// Row i matches markers[i], which is the index OnClick later hands to the spectral view; rows are
// added in one call and the font fitted once.
void CSelectedFrequencyList::Fill(const std::vector<_FrequencyMarkerPoint>& markers, CScanData* scan) {
    clear();
    m_frequencies = markers;
    QList<QTreeWidgetItem*> rows;
    rows.reserve(static_cast<qsizetype>(markers.size()));
    for (const _FrequencyMarkerPoint& marker : markers) {
        const bool selected = marker.m_Selected != 0;
        auto* row = new QTreeWidgetItem(QStringList{CodePageToQString(RowText(marker, scan))});
        const int image = selected ? kSelectedImage : kOtherImage;
        row->setIcon(0, m_images[image]);
        row->setData(0, kImageRole, image);
        row->setData(0, Qt::UserRole, selected ? 1U : 0U);
        row->setForeground(0, ColorRefToQColor(selected ? kSelectedTextColour : kOtherTextColour));
        rows.push_back(row);
    }
    addTopLevelItems(rows);
    FitRowFont();
}

// Only trailing blanks go: "12.500   " becomes "12.500", and an all-blank text becomes empty.
QString CSelectedFrequencyList::ShownText(const QString& text) {
    qsizetype end = text.size();
    while (end > 0 && text[end - 1] == QLatin1Char(' ')) {
        --end;
    }
    return text.left(end);
}

int CSelectedFrequencyList::GetRowTextWidth() const {
    const int row = std::min(columnWidth(0), viewport()->width());
    // Padding on both sides, the image and the gap are taken from the row; a narrow list gives 0,
    // never less.
    return std::max(row - kRowPadding - kImageSize - kImageGap - kRowPadding, 0);
}

void CSelectedFrequencyList::FitRowFont() {
    std::vector<QString> texts;
    texts.reserve(static_cast<size_t>(topLevelItemCount()));
    for (int i = 0; i < topLevelItemCount(); ++i) {
        texts.push_back(ShownText(topLevelItem(i)->text(0)));
    }
    const int room = GetRowTextWidth();
    QFont font = RowFont(kLargestFontPixels);
    // Sizes are tried largest first; when none fits, the smallest is kept. An empty list fits at
    // once and keeps the largest.
    for (int pixels = kLargestFontPixels; pixels >= kSmallestFontPixels; --pixels) {
        font = RowFont(pixels);
        const QFontMetrics metrics(font);
        const bool fits = std::all_of(texts.begin(), texts.end(), [&](const QString& text) {
            return metrics.horizontalAdvance(text) <= room;
        });
        if (fits) {
            break;
        }
    }
    // Repaints only when the font actually changed.
    if (font != m_rowFont) {
        m_rowFont = font;
        viewport()->update();
    }
}

QFont CSelectedFrequencyList::RowFont(int pixels) {
    QFont font = ArialFont(pixels);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

bool CSelectedFrequencyList::viewportEvent(QEvent* event) {
    // The base handles the event first, so the viewport already has its new width when the font is
    // refitted.
    const bool handled = QTreeWidget::viewportEvent(event);
    // A scroll bar coming or going changes the rows' room.
    if (event->type() == QEvent::Resize) {
        FitRowFont();
    }
    return handled;
}

// These accessors answer a fixed default for a row that does not exist: empty text, 0, -1 and 0.
std::string CSelectedFrequencyList::GetItemText(int row) const {
    const QTreeWidgetItem* item = topLevelItem(row);
    return item != nullptr ? item->text(0).toStdString() : std::string();
}

uint32_t CSelectedFrequencyList::GetItemData(int row) const {
    const QTreeWidgetItem* item = topLevelItem(row);
    return item != nullptr ? item->data(0, Qt::UserRole).toUInt() : 0U;
}

int CSelectedFrequencyList::GetItemImage(int row) const {
    const QTreeWidgetItem* item = topLevelItem(row);
    return item != nullptr ? item->data(0, kImageRole).toInt() : -1;
}

uint32_t CSelectedFrequencyList::GetItemTextColour(int row) const {
    const QTreeWidgetItem* item = topLevelItem(row);
    return item != nullptr ? QColorToColorRef(item->foreground(0).color()) : 0U;
}

void CSelectedFrequencyList::mousePressEvent(QMouseEvent* event) {
    // The right button neither selects nor does anything else.
    if (event->button() == Qt::RightButton) {
        event->accept();
        return;
    }
    QTreeWidget::mousePressEvent(event);
}

void CSelectedFrequencyList::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        event->accept();
        return;
    }
    QTreeWidget::mouseReleaseEvent(event);
    // OnClick runs after the base release, by which time the press has already set the selection.
    if (event->button() == Qt::LeftButton) {
        OnClick();
    }
}

void CSelectedFrequencyList::mouseDoubleClickEvent(QMouseEvent* event) {
    // A second press is one more click, as the list's own notification counts it.
    if (event->button() == Qt::LeftButton) {
        QTreeWidget::mousePressEvent(event);
        return;
    }
    event->accept();
}

void CSelectedFrequencyList::OnClick() {
    // Single selection: the first selected row is the only one.
    int first = -1;
    for (int i = 0; i < topLevelItemCount(); ++i) {
        if (topLevelItem(i)->isSelected()) {
            first = i;
            break;
        }
    }
    QViewFrame* frame = m_pOwnerFrame;
    if (frame == nullptr && m_pOwnerView != nullptr) {
        frame = m_pOwnerView->GetFrame();
    }
    // Without a selected row or a frame the click does nothing.
    if (first < 0 || frame == nullptr) {
        return;
    }
    // The toggle refills this list: it runs after the click's own handling has let go of its rows.
    QMetaObject::invokeMethod(
        this,
        [frame, first] {
            // Nothing is toggled unless the frame's spectral view is a CSpectralView.
            if (auto* spectral = dynamic_cast<CSpectralView*>(frame->GetSpectralView())) {
                spectral->ToggleSelectedFrequency(first);
            }
        },
        Qt::QueuedConnection);
}

} // namespace orv
