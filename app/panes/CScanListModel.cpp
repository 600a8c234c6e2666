#include "app/panes/CScanListModel.h"

#include "app/QtConversions.h"

#include <QString>

namespace orv {

namespace {

const char* const kHeaders[CScanListModel::kColumns] = {"ID", "Scan Date", "Description"};

} // namespace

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
        return CodePageToQString(row->m_Text);
    case 1:
        return CodePageToQString(row->m_Date);
    case 2:
        return CodePageToQString(row->m_Description);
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
    m_rows.push_back(std::move(row));
    endInsertRows();
}

void CScanListModel::RemoveListRow(int row) {
    if (GetRow(row) == nullptr) {
        return;
    }
    beginRemoveRows(QModelIndex(), row, row);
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

void CScanListModel::SetText(int row, int column, std::string text) {
    if (GetRow(row) == nullptr) {
        return;
    }
    Row& changed = m_rows[Slot(row)];
    switch (column) {
    case 1:
        changed.m_Date = std::move(text);
        break;
    case 2:
        changed.m_Description = std::move(text);
        break;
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
    return FindFirst([&text](const Row& row) { return row.m_Text == text; });
}

int CScanListModel::FindByItemData(int32_t itemData) const {
    return FindFirst([itemData](const Row& row) { return row.m_ItemData == itemData; });
}

} // namespace orv
