/*
 * Serves the scan list as a Qt table model whose vector keeps rows oldest first while view row 0
 * is the newest, with Slot mapping one to the other. Each Row packs its text, date and description
 * into one block from QSmallBlockPool: three variable-length lengths, then the texts back to back.
 * A text that is exactly its id written out is not stored, and GetText rebuilds it from m_TextId.
 * Setters repack the whole block, and the block's deleter recovers its size from those lengths.
 */
#include "app/panes/CScanListModel.h"

#include "app/QtConversions.h"
#include "core/QSmallBlockPool.h"
#include "platform/CLocale.h"

#include <QString>

#include <cstring>
#include <optional>

namespace orv {

namespace {

const char* const kHeaders[CScanListModel::kColumns] = {"ID", "Scan Date", "Description"};

// Writes length seven bits at a time, lowest first, with the top bit set on every byte but the
// last: 300 becomes 0xAC then 0x02, and 0 becomes the single byte 0.
void PutLength(char*& cursor, size_t length) {
    do {
        uint8_t byte = length & 0x7FU;
        length >>= 7U;
        if (length != 0) {
            byte |= 0x80U;
        }
        *cursor++ = static_cast<char>(byte);
    } while (length != 0);
}

// The byte count PutLength writes for length, never less than one: 127 takes 1, 128 and 300 take
// 2.
size_t LengthBytes(size_t length) {
    size_t bytes = 1;
    while (length >= 0x80U) {
        length >>= 7U;
        ++bytes;
    }
    return bytes;
}

size_t TakeLength(const char*& cursor) {
    size_t length = 0;
    unsigned shift = 0;
    uint8_t byte = 0;
    do {
        byte = static_cast<uint8_t>(*cursor++);
        length |= static_cast<size_t>(byte & 0x7FU) << shift;
        shift += 7;
    } while ((byte & 0x80U) != 0);
    return length;
}

// The three texts a packed block holds after their lengths; the last ends where the block does.
std::array<std::string_view, 3> TextsIn(const char* block) {
    const char* cursor = block;
    const size_t first = TakeLength(cursor);
    const size_t date = TakeLength(cursor);
    const size_t description = TakeLength(cursor);
    // A first number of 0 means the id text is not kept; any other is the text's size plus one, so
    // an empty text (1) stays apart from the id case.
    const size_t text = first == 0 ? 0 : first - 1;
    return {std::string_view(cursor, text), std::string_view(cursor + text, date),
            std::string_view(cursor + text + date, description)};
}

// The id a text is the written-out form of.
std::optional<int32_t> IdWrittenIn(std::string_view text) {
    const std::optional<int32_t> id = ParseInt32C(text);
    // Only the exact written form counts: "042" or "+7" does not match what formatting the parsed
    // value gives back, so it yields nullopt and keeps its own text.
    return id.has_value() && FormatC("%d", *id) == text ? id : std::nullopt;
}

} // namespace

CScanListModel::Row::Row(std::string_view text, std::string_view date, std::string_view description,
                         int32_t itemData)
    : m_ItemData(itemData), m_TextId(ParseInt32C(text).value_or(kNoId)) {
    Pack(text, date, description);
}

void CScanListModel::Row::Pack(std::string_view text, std::string_view date, std::string_view description) {
    // A text that reads as kNoId keeps its text, since kNoId marks no id. Example: "17" packs as
    // 0, the two other lengths and the date and description; "A1" packs as 3, the lengths, then
    // "A1" first.
    const bool idText = m_TextId != kNoId && IdWrittenIn(text) == m_TextId;
    const size_t first = idText ? 0 : text.size() + 1;
    const std::string_view kept = idText ? std::string_view() : text;
    const size_t size = LengthBytes(first) + LengthBytes(date.size()) + LengthBytes(description.size()) +
                        kept.size() + date.size() + description.size();
    std::unique_ptr<char[], PooledTexts> block(static_cast<char*>(QSmallBlockPool::Allocate(size)));
    char* cursor = block.get();
    PutLength(cursor, first);
    PutLength(cursor, date.size());
    PutLength(cursor, description.size());
    for (const std::string_view part : {kept, date, description}) {
        // An empty view may have a null data pointer, which memcpy must not get even for zero
        // bytes.
        if (!part.empty()) {
            std::memcpy(cursor, part.data(), part.size());
            cursor += part.size();
        }
    }
    // The old block is freed only now, after the copy, so arguments that view into it stay
    // readable while packing.
    m_Texts = std::move(block);
}

void CScanListModel::Row::PooledTexts::operator()(char* block) const noexcept {
    // The size it was allocated with, so that it goes back to its own size class.
    const std::string_view last = TextsIn(block)[2];
    // The description's end is the block's end, so this equals the size Pack allocated.
    QSmallBlockPool::Free(block, static_cast<size_t>(last.data() + last.size() - block));
}

std::array<std::string_view, 3> CScanListModel::Row::Texts() const {
    if (m_Texts == nullptr) {
        return {};
    }
    return TextsIn(m_Texts.get());
}

std::string CScanListModel::Row::GetText() const {
    // Only a first length of 0 encodes as a zero first byte; any other first byte has low bits or
    // the continuation bit set.
    if (m_Texts != nullptr && static_cast<uint8_t>(m_Texts[0]) == 0) {
        return FormatC("%d", m_TextId);
    }
    return std::string(Texts()[0]);
}

std::string CScanListModel::Row::GetDate() const {
    return std::string(Texts()[1]);
}

std::string CScanListModel::Row::GetDescription() const {
    return std::string(Texts()[2]);
}

void CScanListModel::Row::SetDate(std::string_view date) {
    // The description is copied out before Pack, since Pack replaces the block these views point
    // into.
    const std::string text = GetText();
    const std::array<std::string_view, 3> texts = Texts();
    Pack(text, date, std::string(texts[2]));
}

void CScanListModel::Row::SetDescription(std::string_view description) {
    const std::string text = GetText();
    const std::array<std::string_view, 3> texts = Texts();
    Pack(text, std::string(texts[1]), description);
}

CScanListModel::CScanListModel(QObject* parent) : QAbstractTableModel(parent) {}

int CScanListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int CScanListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumns;
}

QVariant CScanListModel::data(const QModelIndex& index, int role) const {
    const Row* row = GetRow(index.row());
    if (row == nullptr || role != Qt::DisplayRole) {
        return {};
    }
    switch (index.column()) {
    case 0:
        return CodePageToQString(row->GetText());
    case 1:
        return CodePageToQString(row->GetDate());
    case 2:
        return CodePageToQString(row->GetDescription());
    default:
        return {};
    }
}

QVariant CScanListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= kColumns) {
        return {};
    }
    return QString::fromLatin1(kHeaders[section]);
}

Qt::ItemFlags CScanListModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
}

void CScanListModel::InsertTop(Row row) {
    beginInsertRows(QModelIndex(), 0, 0);
    // Appending at the vector's end becomes row 0 in the view, so no stored row moves; the rows
    // shown below shift down by one index.
    m_rows.push_back(std::move(row));
    endInsertRows();
}

void CScanListModel::RemoveListRow(int row) {
    if (GetRow(row) == nullptr) {
        return;
    }
    beginRemoveRows(QModelIndex(), row, row);
    // With 3 rows, row 0 is slot 2 and row 2 is slot 0.
    m_rows.erase(m_rows.begin() + static_cast<std::ptrdiff_t>(Slot(row)));
    endRemoveRows();
}

void CScanListModel::RemoveAll() {
    beginResetModel();
    m_rows.clear();
    m_rows.shrink_to_fit();
    endResetModel();
}

const CScanListModel::Row* CScanListModel::GetRow(int row) const {
    if (row < 0 || static_cast<size_t>(row) >= m_rows.size()) {
        return nullptr;
    }
    return &m_rows[Slot(row)];
}

void CScanListModel::SetText(int row, int column, const std::string& text) {
    if (GetRow(row) == nullptr) {
        return;
    }
    Row& changed = m_rows[Slot(row)];
    switch (column) {
    case 1:
        changed.SetDate(text);
        break;
    case 2:
        changed.SetDescription(text);
        break;
    // Column 0, the id or text, is never changed here and sends no dataChanged.
    default:
        return;
    }
    emit dataChanged(index(row, column), index(row, column), {Qt::DisplayRole});
}

template <class Match> int CScanListModel::FindFirst(Match match) const {
    // From the top row down: the newest row wins, as the rows are shown.
    for (size_t slot = m_rows.size(); slot-- > 0;) {
        if (match(m_rows[slot])) {
            return static_cast<int>(m_rows.size() - 1 - slot);
        }
    }
    return -1;
}

int CScanListModel::FindById(int32_t scanId) const {
    return FindFirst([scanId](const Row& row) { return row.m_TextId == scanId; });
}

int CScanListModel::FindByText(const std::string& text) const {
    // A written-out id matches the rows of that id without their texts being made.
    if (const std::optional<int32_t> id = IdWrittenIn(text)) {
        // The id check skips most rows before GetText formats one; the text check still rules out
        // a row whose id was read from a differently written text.
        return FindFirst([&](const Row& row) { return row.m_TextId == *id && row.GetText() == text; });
    }
    return FindFirst([&text](const Row& row) { return row.GetText() == text; });
}

int CScanListModel::FindByItemData(int32_t itemData) const {
    return FindFirst([itemData](const Row& row) { return row.m_ItemData == itemData; });
}

} // namespace orv
