#pragma once

#include <QAbstractTableModel>

#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

// The rows of the scan-data list, newest first: the row's text (the scan-data id, or a two-scan
// node's source name), the scan's date and its description, and the row's item data. The rows are
// kept oldest first, so the row a running scan adds at the top costs the same however many rows
// the list holds, and the view asks for the texts of the rows it paints only.
//
// User-interface thread only.
class CScanListModel : public QAbstractTableModel {
public:
    static constexpr int kColumns = 3;
    static constexpr int32_t kNoId = std::numeric_limits<int32_t>::min();

    // One row. A long continuous run lists a row per sweep, most of whose scans are held out of
    // memory at a few dozen bytes each: the row keeps its three texts in one small block (each
    // length a variable-length number before the texts) and no text at all for a scan-data id
    // whose text is the id written out.
    class Row {
    public:
        Row() = default;
        Row(std::string_view text, std::string_view date, std::string_view description, int32_t itemData);

        std::string GetText() const;
        std::string GetDate() const;
        std::string GetDescription() const;
        void SetDate(std::string_view date);
        void SetDescription(std::string_view description);

        int32_t m_ItemData = 0;
        int32_t m_TextId = kNoId; // the text read as a scan-data id

    private:
        // The text (empty for the written-out id), the date and the description.
        std::array<std::string_view, 3> Texts() const;
        void Pack(std::string_view text, std::string_view date, std::string_view description);

        // Gives the block back to QSmallBlockPool, where it lies apart from the scans a run makes
        // and drops.
        struct PooledTexts {
            void operator()(char* block) const noexcept;
        };

        // Null for a default row; else the block, whose first number is 0 for the written-out id
        // or the text's length plus one.
        std::unique_ptr<char[], PooledTexts> m_Texts;
    };

    explicit CScanListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Row 0 becomes this row.
    void InsertTop(Row row);
    void RemoveListRow(int row);
    void RemoveAll();
    // Null outside the list.
    const Row* GetRow(int row) const;
    void SetText(int row, int column, const std::string& text);
    // The first row whose text is the id, or whose item data is `itemData`; -1 when none.
    int FindById(int32_t scanId) const;
    int FindByText(const std::string& text) const;
    int FindByItemData(int32_t itemData) const;

private:
    size_t Slot(int row) const { return m_rows.size() - 1 - static_cast<size_t>(row); }
    template <class Match> int FindFirst(Match match) const;

    std::vector<Row> m_rows; // oldest first
};

} // namespace orv
