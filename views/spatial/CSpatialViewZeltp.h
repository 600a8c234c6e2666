#pragma once

#include "views/spatial/CSpatialView.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orv {

// One shown sub-cell of a multi-level cell: its value, its colour and whether a point gave it a value.
// Where the scan's sub-cells are thinner than a pixel, one shown sub-cell stands for a square of them
// and holds the highest value a point gave any of them, with the fine sub-cell that gave it.
struct _SubCellValue {
    // MHz for spectral/spatial data. A spatial scan's sub-cells, which have no frequency, keep here
    // the value they show as it is stored: points added to the scan later are weighed against it as
    // a pass over all of them would weigh them.
    float m_Frequency = 0.0F;
    float m_Amplitude = 0.0F; // display unit
    int16_t m_ColourIndex = 0;
    uint8_t m_HasValue = 0;
    uint8_t m_Reached = 0; // a point (measured or not) came to it
    uint8_t m_FineRow = 0; // the sub-cell of the scan's level whose value it shows
    uint8_t m_FineColumn = 0;
};

// One sub-cell of the drawn window: which cell and sub-cell it is and where it lands in the heat-map
// image.
struct _LevelCell {
    uint8_t m_Row = 0;
    uint8_t m_Column = 0;
    uint8_t m_SubRow = 0;
    uint8_t m_SubColumn = 0;
    int16_t m_Left = 0;
    int16_t m_Top = 0;
    int16_t m_Right = 0;
    int16_t m_Bottom = 0;
    int16_t m_CentreX = 0;
    int16_t m_CentreY = 0;
    uint8_t m_CellHasData = 0;
    uint8_t m_InWindow = 0;
};

// The heat map of multi-level scans: each cell split into 2^level x 2^level sub-cells, each with
// its own value and colour, drawn flat or interpolated between sub-cell centres, hit and selected
// sub-cell by sub-cell. Single-level scans it draws as the base view does.
class CSpatialViewZeltp : public CSpatialView {
public:
    static constexpr int32_t kLevels = 8;
    static constexpr int32_t kCurrentLevel = 5;
    static constexpr uint32_t kSubCellLineColour = 0xC8C8C8;
    static constexpr const char* kInterleavedText = ";  Interleaved Scan";
    static constexpr const char* kSpatialInterleavedText = "Spatial Interleaved Scan";
    // The caption of each level (0 to 7).
    static const std::array<const char*, kLevels> kLevelTexts;

    CSpatialViewZeltp(MessageThread& thread, QWidget* parent = nullptr);
    ~CSpatialViewZeltp() override;
    CSpatialViewZeltp(const CSpatialViewZeltp&) = delete;
    CSpatialViewZeltp& operator=(const CSpatialViewZeltp&) = delete;

    void DrawMap(QImage* target, int32_t compose) override;
    void GetSelectedCells(std::vector<CScanPoint>& out) override;
    float HitTestCell(int32_t x, int32_t y, int32_t& row, int32_t& column, float& frequency,
                      int32_t& levelRow, int32_t& levelColumn) override;
    bool SelectCellAt(int32_t x, int32_t y) override;
    int32_t GetCurrentLevel() override { return m_nCurrentLevel; }
    std::string GetLevelText() override;

    // The caption of a scan's levels and passes (empty without a scan).
    static std::string LevelCaption(const CScanData* scan);
    // Sub-cells per cell side for a level byte; 0 for a level outside 0 to 7.
    static int32_t SubDivision(int32_t level);
    // The sub-cells per cell side the map keeps and draws for `n` per side in cells of `cellSize`
    // pixels: `n` halved until a sub-cell is at least a pixel wide (at least 1).
    static int32_t ShownDivision(int32_t n, float cellSize);

    using CSpatialView::BuildHeatMapBitmap;
    // Paints the sub-cells of the window (first/last row and column) into `target` at (x, y) with
    // the view's palette; printing leaves the sub-cell lines out. Answers whether something was
    // drawn: nothing while no point was taken in.
    bool BuildHeatMapBitmap(bool print, QImage& target, int32_t x, int32_t y, int32_t level, float cellSize,
                            int32_t firstRow, int32_t lastRow, int32_t firstColumn, int32_t lastColumn);

    // The interpolated hit test over the quads between sub-cell centres; `narrow` first narrows the
    // quads searched (the hit test does for levels above 3). The outputs as HitTestCell's.
    float HitTestQuads(int32_t x, int32_t y, bool narrow, int32_t& row, int32_t& column, float& frequency,
                       int32_t& levelRow, int32_t& levelColumn);

    // --- State the tests and the benchmarks read ---
    // The shown sub-cells of a cell, GetShownSubDivision() to a side (null until a point reached it
    // since the last rebuild, and for cells outside the shown window and the ring around it).
    const _SubCellValue* GetSubCells(int32_t row, int32_t column) const {
        return m_subCells[CellIndex(row, column)].get();
    }
    int32_t GetSubDivision() const { return m_nSubRows; }
    int32_t GetShownSubDivision() const { return m_nShownDivision; }
    int32_t GetReceivedPointCount() const { return m_nReceivedPoints; }
    float GetMeasuredMinimum() const { return m_fMeasuredMin; }
    float GetMeasuredMaximum() const { return m_fMeasuredMax; }
    const _LevelCell* GetLevelCells() const { return m_pLevelCells.get(); }
    int32_t GetLevelRows() const { return m_nLevelRows; }
    int32_t GetLevelColumns() const { return m_nLevelColumns; }
    int32_t GetDrawnRows() const { return m_nDrawnRows; }
    int32_t GetDrawnColumns() const { return m_nDrawnColumns; }
    // The fine position of the table's first record (row, column).
    std::array<int32_t, 2> GetLevelOrigin() const { return {m_nLevelTop, m_nLevelLeft}; }
    float GetSubCellWidth() const { return m_fSubWidth; }
    // How many rebuilds read the scan's level points (the others reused what the last one took).
    int32_t GetLevelPassCount() const { return m_nLevelPassCount; }

private:
    // What a pass over a spatial scan's level points depends on besides the points: while it stays,
    // and the records keep their origin, the cells and the kept sub-cells the last pass left are
    // what another pass would make over the records it took, and records added since are taken
    // into them.
    struct LevelPassKey {
        const CSpatialScanData* scan = nullptr;
        uint64_t origin = 0;
        int32_t subDivision = 0;
        int32_t shownDivision = 0;
        std::array<int32_t, 4> window{};
        int32_t rows = 0;
        int32_t columns = 0;
        int32_t mode = 0;
        int32_t pane = 0;
        int unit = 0;
        float offset = 0.0F;
        float frequency = 0.0F;
        bool operator==(const LevelPassKey& other) const = default;
    };
    // What the level-cell table is made of: the cells' data (a generation that every rebuild which
    // takes the points again moves on), the level, the window and where it lies.
    struct LevelTableKey {
        uint64_t generation = 0;
        int32_t level = 0;
        int32_t shownDivision = 0;
        float cellSize = 0.0F;
        std::array<int32_t, 4> window{};
        std::array<int32_t, 4> table{};
        int32_t originLeft = 0;
        int32_t originTop = 0;
        bool operator==(const LevelTableKey& other) const = default;
    };
    // What the sub-cells' colour indices are made of.
    struct ColourMappingKey {
        uint64_t generation = 0;
        int32_t shownDivision = 0;
        std::array<int32_t, 4> window{};
        float lower = 0.0F;
        float scale = 0.0F;
        float highest = 0.0F;
        bool operator==(const ColourMappingKey& other) const = default;
    };
    // What the heat-map image was painted from, and the image's key right after (any later drawing
    // into it changes that).
    struct HeatMapPaintKey {
        LevelTableKey table;
        ColourMappingKey colours;
        bool interpolate = false;
        bool lines = false;
        bool palette = false;
        std::vector<QRgb> colourTable;
        int64_t image = 0;
        bool operator==(const HeatMapPaintKey& other) const = default;
    };
    // What a pass over level points has taken so far, in the values as stored: each cell's highest
    // raw and (corrected) value, the lowest and highest measured value, and the records taken (the
    // first `points` of the records of `origin`). The cells, the data's box and the range follow
    // from it; the shown sub-cells hold the rest.
    struct LevelPassState {
        LevelPassState();
        std::array<float, static_cast<size_t>(kGridRows* kGridColumns)> rawHighest{};
        std::array<float, static_cast<size_t>(kGridRows* kGridColumns)> highest{};
        float lowestMeasured = 0.0F;
        float highestMeasured = 0.0F;
        int32_t received = 0;
        uint64_t origin = 0;
        size_t points = 0;
        uint8_t compensated = 0;
    };

    bool IsMultiLevel() const;
    // The comparison pane, whose values are differences already: shown as they are, never
    // converted, offset or compensated.
    bool ShowsDifferences() const;
    // Compensated values are made per point from the scan's factors: such a map is never kept or
    // added to, and always passed over whole.
    bool WantsLevelCompensation() const;
    // The cells without data, the data's box empty and the range at its start, before a pass.
    void ClearLevelCells();
    // The key of a pass over the shown spatial scan's points; none where a pass must run (no
    // spatial scan, or compensation on, whose factors and settings live outside the scan).
    std::optional<LevelPassKey> CurrentLevelPassKey(int32_t n) const;
    void KeepLevelPass(const LevelPassKey& key, const LevelPassState& state);
    // The rebuild of the cells and their shown sub-cells (`shown` to a side) from the scan's points.
    void RebuildLevels(int32_t n, int32_t shown);
    // The pass over all of the scan's points. False when the sub-cells of a shown cell could not be
    // had: the pass gave up part-way.
    bool TakeLevelPoints(CSpatialScanData& scan, int32_t n, int unit, LevelPassState& state);
    // The records added to the scan since the kept pass, taken into what it left. False where they
    // cannot be (the records were replaced meanwhile, or sub-cells could not be had): a full pass
    // must run, which starts again from nothing.
    bool TakeAddedLevelPoints(CSpatialScanData& scan, int32_t n, int unit);
    // Records [from, to) into the state and the shown sub-cells. `added` weighs them against the
    // values the sub-cells show already, as stored, and converts what they take at once; a full
    // pass leaves its sub-cells in the values as stored and converts them all at its end.
    template <bool added>
    bool TakeLevelPointRange(CSpatialScanData& scan, LevelPassState& state, size_t from, size_t to, int32_t n,
                             int unit, bool& compensate);
    // The cells, the data's box, the range and the received-point count from a pass's state.
    void FinishLevelPass(const CSpatialScanData& scan, const LevelPassState& state, int unit);
    void TakeComponents(CSpectralSpatialScanData& data, int32_t n, int unit);
    // Whether the rebuild keeps sub-cells for the cell: the shown window and one cell around it.
    bool KeepsSubCells(int32_t row, int32_t column) const;
    // The rows and columns the sub-cells are kept for, from the shown window.
    std::array<int32_t, 4> SubCellWindow() const;
    // The cell's sub-cells, made zero-filled on its first point; null when they cannot be made.
    _SubCellValue* SubCellsOf(int32_t row, int32_t column);
    // A point's value (`fineRow`, `fineColumn` its sub-cell at the scan's level) taken into its shown
    // sub-cell: as it comes where one shown sub-cell is one fine sub-cell, else when higher.
    void TakeIntoSubCell(_SubCellValue& sub, float value, float frequency, bool measured, uint32_t fineRow,
                         uint32_t fineColumn) const;
    void FreeSubCells();
    // Colours of the cells (the base's rule) and of their sub-cells.
    void MapLevelColours(float bottom, float top);
    // The colour indices of one row of shown sub-cells (`fineRow` on the shown grid), from the
    // first kept column on; null outside the kept window or before the colours were mapped.
    const int16_t* ColourGridRow(int32_t fineRow) const;
    // A record's colour index, from its grid row where that holds it (`fineColumn` its column on the
    // shown grid), else from its cell's sub-cells; 0 for a cell without data.
    int32_t RecordColourIndex(const _LevelCell& record, const int16_t* gridRow, int32_t fineColumn) const;
    void DrawSelectionMarks(int32_t n);
    // The sub-cell (row, column, sub-row, sub-column) of a table record in view coordinates.
    CCellRect SubCellViewRect(const _LevelCell& record, float w, float h) const;
    // The first table record with data in the window whose shown sub-cell holds (x, y), null for
    // none; `w` and `h` the shown sub-cell's size. The shown table must be at the shown level.
    const _LevelCell* FindShownRecordAt(int32_t x, int32_t y, float& w, float& h) const;
    // The sub-cell at the scan's level a record's shown sub-cell stands for: the one whose value it
    // shows, else the first it covers.
    void FineSubCell(const _LevelCell& record, const _SubCellValue* subCells, int32_t& fineRow,
                     int32_t& fineColumn) const;
    void PaintPlain(const std::vector<QRgb>& colours, bool lines);
    void PaintInterpolated(const std::vector<QRgb>& colours, bool lines);
    // The colour index of every table record, for the quads.
    void FillLevelIndices();
    // The quads from (first row, first column) to (last row, last column) of the table.
    void PaintQuads(const std::vector<QRgb>& colours, bool lines, int32_t firstRow, int32_t lastRow,
                    int32_t firstColumn, int32_t lastColumn);
    // Whether the image holds the last painting and only the cells points came to since differ from
    // what it shows: the same table but for those cells' data (grown at most with the data's box),
    // the same colour scale and painting.
    bool PaintedAsBeforeButTouchedCells(const HeatMapPaintKey& now) const;
    // The quads with a corner in a cell points came to, on white, the rest of the image left.
    void RepaintTouchedQuads(const std::vector<QRgb>& colours);
    void DrawSubCellLines(const _LevelCell& record);
    void ForgetLevelCells();

    float m_fSubWidth = 0.0F;
    float m_fSubHeight = 0.0F;
    std::unique_ptr<_LevelCell[]> m_pLevelCells;
    size_t m_nLevelCellCount = 0;
    int32_t m_nDrawnRows = 0;
    int32_t m_nDrawnColumns = 0;
    int32_t m_nLevelRows = 0;
    int32_t m_nLevelColumns = 0;
    // The received-point count of the last rebuild.
    int32_t m_nReceivedPoints = 0;
    // Where the table starts on the fine grid, and the level it was built at.
    int32_t m_nLevelTop = 0;
    int32_t m_nLevelLeft = 0;
    int32_t m_nTableLevel = -1;
    // The level of the multi-level scan the last drawing showed (the pointer's events come without
    // the scan); -1 after a single-level one.
    int32_t m_nShownLevel = -1;
    int32_t m_nCurrentLevel = kCurrentLevel;
    // What the last rebuild kept: shown sub-cells to a side, the fine-to-shown shift, and the window
    // (first row, last row, first column, last column) the sub-cells were kept for.
    int32_t m_nShownDivision = 1;
    int32_t m_nShownShift = 0;
    std::array<int32_t, 4> m_subCellWindow{0, -1, 0, -1};
    std::array<std::unique_ptr<_SubCellValue[]>, static_cast<size_t>(kGridRows* kGridColumns)> m_subCells;
    // The last pass over level points that can stand for the next one, with what it took.
    std::optional<LevelPassKey> m_levelPassKey;
    std::unique_ptr<LevelPassState> m_levelPass;
    int32_t m_nLevelPassCount = 0;
    uint64_t m_nLevelDataGeneration = 0;
    std::optional<LevelTableKey> m_levelTableKey;
    std::optional<ColourMappingKey> m_colourMappingKey;
    std::optional<HeatMapPaintKey> m_heatMapPaintKey;
    // The cells points were added to since the image was last painted; all of them after a pass
    // over all points.
    std::array<uint8_t, static_cast<size_t>(kGridRows* kGridColumns)> m_touchedCells{};
    bool m_bAllTouched = true;
    // The colour index of each table record, kept between paints for its room.
    std::vector<int32_t> m_levelIndices;
    // The sub-cells' colour indices over the kept window, shown rows by shown columns, as the last
    // colour mapping left them; invalid once the sub-cells are freed.
    std::vector<int16_t> m_levelColourGrid;
    int32_t m_nColourGridStride = 0;
    bool m_bColourGridValid = false;
    // Each drawn column's left and right in the flat painting.
    std::vector<std::pair<int32_t, int32_t>> m_plainColumns;
};

} // namespace orv
