/*
 * Checks the text that the spatial exporter writes for ordinary, stitched, compensated and
 * sub-cell spatial scans, for the field data of spectral-spatial and hand-held scans, and for
 * damaged records, then checks the export command around it. The fixture's helpers make a node
 * labelled "Board A" from ExportFixture::Record(1) and add one kind of scan data. Export then runs
 * a fresh QSpatialScanDataExporter through ExportFixture and returns the written text.
 * ExportCommandTest swaps in a scripted prompt, file chooser and counting wait cursor, so the
 * command's dialogs, messages and cursor calls can be checked without a user.
 */
#include "core/QException.h"
#include "core/QScanOptions.h"
#include "core/QSpatialDisplayOptions.h"
#include "core/QSpectralDisplayOptions.h"
#include "core/TypeIds.h"
#include "platform/ui/ScriptedPrompt.h"
#include "platform/ui/WaitCursor.h"
#include "project/export/QExportFileChooser.h"
#include "project/export/QExportTextSink.h"
#include "project/export/QScanDataExportCommand.h"
#include "project/export/QSpatialScanDataExporter.h"
#include "project/export/QSpectralScanDataExporter.h"
#include "scandata/display/CSpatialScanData.h"
#include "tests/project/support/ExportFixture.h"
#include "tests/project/support/FileSizeLimit.h"
#include "tests/scandata/support/ScanDataFakes.h"
#include "tests/scandata/support/ScanRecordFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace orv::test {
namespace {

using orv::testing::LogCapture;

// Header lines that the field-data tests expect before their first column line; the tests append
// the column and data lines after them.
const std::vector<std::string> kFixedHeader = {
    "PCBNFFF-DVT",        "QZV-TRELLOBOX",      "Sample:QZV-Nov1",          "NF Field:H",
    "RowCount: 2",        "ColumnCount: 3",     "RowSpacing(mm):7.5",       "ColSpacing(mm):7.5",
    "PCBSizeX(mm): 50.1", "PCBSizeY(mm): 60.2", "Scanplane Spacing(mm): 2", "PCB Layers:6",
    "Data Format: Normal"};

// One sub-cell record as the sub-cell scans store it: grid row and column, sub-row and sub-column
// inside that cell, and the raw value, which the exports show in tenths (10.0 is written as 1.00).
struct SubRecord {
    int16_t row;
    int16_t column;
    int16_t subRow;
    int16_t subColumn;
    float value;
};

// Packs each record into 12 bytes, in input order: the four 16-bit fields at offsets 0, 2, 4 and 6
// and the float at 8, all in host byte order. Three records give 36 bytes, and an empty list gives
// an empty buffer. Fields are copied one by one, so the buffer's layout is fixed by these offsets
// rather than by the struct's.
std::vector<uint8_t> RecordBytes(const std::vector<SubRecord>& records) {
    std::vector<uint8_t> bytes;
    for (const SubRecord& record : records) {
        uint8_t raw[12];
        std::memcpy(raw, &record.row, 2);
        std::memcpy(raw + 2, &record.column, 2);
        std::memcpy(raw + 4, &record.subRow, 2);
        std::memcpy(raw + 6, &record.subColumn, 2);
        std::memcpy(raw + 8, &record.value, 4);
        bytes.insert(bytes.end(), raw, raw + 12);
    }
    return bytes;
}

// One cell for the Cells helper. words carry row, column, sub-row and sub-column, and the first
// two also become the cell words. levels are the per-point values of an ordinary cell, and values
// are the sub-cell values of a sub-cell one.
struct Cell {
    std::array<uint16_t, 4> words;
    std::vector<int16_t> levels;
    std::vector<float> values;
};

class SpatialScanExportTest : public ::testing::Test {
protected:
    // Adds one ordinary spatial scan of the record's grid, with one value per cell in row order.
    // The two spatial bytes decide the "Interleaved Spatial Scan" line, as the table test further
    // down shows. EXPECT_TRUE rather than an assertion lets the helper still return the node if
    // the add fails.
    std::unique_ptr<QNodeMediator> Spatial(std::vector<int16_t> values,
                                           std::array<uint8_t, 2> bytes = {0, 0}) {
        std::unique_ptr<QNodeMediator> node = m_fixture.Make(kTypeSpatialScanNode);
        node->SetLabel("Board A");
        QSpatialScanAddition addition;
        addition.m_Record = ExportFixture::Record(1);
        addition.m_Record.m_SpatialBytes = bytes;
        addition.m_Values = std::move(values);
        EXPECT_TRUE(node->AddSpatialScanData(std::move(addition), false, false));
        return node;
    }

    // Like Spatial, but marks the record as sub-cell data of the given level and grid size, with
    // its records packed by RecordBytes. In the expected outputs, level 1 splits each cell into 2
    // by 2 sub-cells.
    std::unique_ptr<QNodeMediator> SubCellSpatial(uint16_t rows, uint16_t columns, uint8_t level,
                                                  const std::vector<SubRecord>& records,
                                                  std::array<uint8_t, 2> bytes = {0, 0}) {
        std::unique_ptr<QNodeMediator> node = m_fixture.Make(kTypeSpatialScanNode);
        node->SetLabel("Board A");
        QSpatialScanAddition addition;
        addition.m_Record = ExportFixture::Record(1);
        addition.m_Record.m_Rows = rows;
        addition.m_Record.m_Columns = columns;
        addition.m_Record.m_IsZeltData = 1;
        addition.m_Record.m_ZeltLevel = level;
        addition.m_Record.m_SpatialBytes = bytes;
        addition.m_ZeltRecords = RecordBytes(records);
        EXPECT_TRUE(node->AddSpatialScanData(std::move(addition), false, false));
        return node;
    }

    // Adds one cell record per entry, numbered 1 to n of n. Hand-held nodes go through
    // AddHandHeldProbeScanData, and every other kind goes through AddSpectralSpatialScanData.
    // attenuation goes into the record's tail value, which the field-data header prints as its
    // integer part (3.9 appears as "Attenuation 3").
    std::unique_ptr<QNodeMediator> Cells(uint16_t kind, const std::vector<Cell>& cells, bool subCells = false,
                                         uint8_t level = 0, float attenuation = 0.0F) {
        std::unique_ptr<QNodeMediator> node = m_fixture.Make(kind);
        node->SetLabel("Board A");
        for (uint32_t k = 0; k < cells.size(); ++k) {
            QCellAddition cell;
            cell.m_Record = ExportFixture::Record(1);
            cell.m_Record.m_TailValue = attenuation;
            cell.m_Record.m_ResolutionBandwidth = 0.5F;
            cell.m_Record.m_IsZeltData = subCells ? 1 : 0;
            cell.m_Record.m_ZeltLevel = level;
            cell.m_CellIndex = k + 1;
            cell.m_CellCount = static_cast<uint32_t>(cells.size());
            cell.m_CellWord1 = cells[k].words[0];
            cell.m_CellWord2 = cells[k].words[1];
            cell.m_HasValues = true;
            cell.m_Values = cells[k].levels;
            cell.m_ZeltWords = cells[k].words;
            cell.m_ZeltValues = cells[k].values;
            const bool added = kind == kTypeHandHeldProbeScanNode
                                   ? node->AddHandHeldProbeScanData(std::move(cell), false)
                                   : node->AddSpectralSpatialScanData(std::move(cell), false);
            EXPECT_TRUE(added);
        }
        return node;
    }

    // Each call builds a fresh exporter. Scan ID 1 is the scan the helpers add.
    std::string Export(QNodeMediator& node, int32_t scanID = 1) {
        QSpatialScanDataExporter exporter;
        return m_fixture.Export(exporter, node, scanID);
    }

    ExportFixture m_fixture;
};

// Amplitudes are the stored values in tenths, so 1 becomes 0.1. The value 30000 at cell (1, 1) is
// expected as unselected: its line has frequency and amplitude zero, the header counts 5 cells,
// and the level range 0.10 to 0.60 leaves it out.
TEST_F(SpatialScanExportTest, AnOrdinarySpatialScanWritesEveryCellTheUnselectedOneAsZero) {
    std::unique_ptr<QNodeMediator> node = Spatial({1, 2, 3, 4, 30000, 6});
    EXPECT_EQ(
        Export(*node),
        CrLf(CommonExportHeader("0.10 to 0.60", "5 cells") +
             std::vector<std::string>{
                 "AmplitudeUnits: dBuV", "ExportType: Spatial", "RowCount: 2", "ColumnCount: 3",
                 "Interleaved Spatial Scan: No", "Data:", "    Row, Column,    Frequency, Amplitude",
                 "      0,      0,   200.000000,       0.1", "      0,      1,   200.000000,       0.2",
                 "      0,      2,   200.000000,       0.3", "      1,      0,   200.000000,       0.4",
                 "      1,      1,     0.000000,       0.0", "      1,      2,   200.000000,       0.6"}));
}

// The clone is resized to 116 by 168 and filled with 123, written as 12.3. Its first cell is set
// to kNoValue, which is expected as a zero line, and m_Prepared is cleared before the clone is
// added under a new ID.
TEST_F(SpatialScanExportTest, AStitchedScanOfTheWholeCanvasWritesEveryCellOfItsGrid) {
    std::unique_ptr<QNodeMediator> node = Spatial({1, 2, 3, 4, 5, 6});
    std::unique_ptr<CSpatialScanData> stitched = node->GetSpatialScanData(1)->Clone();
    stitched->SetProbeScanPatternSize(116, 168);
    stitched->m_Values.assign(116U * 168U, 123);
    stitched->m_Values[0] = CScanData::kNoValue;
    stitched->m_Prepared = 0;
    const int32_t scanID = node->AddMadeSpatialScanData(std::move(stitched));
    const std::string text = Export(*node, scanID);
    EXPECT_NE(text.find("RowCount: 116\r\nColumnCount: 168\r\n"), std::string::npos);
    EXPECT_NE(text.find("      0,      0,     0.000000,       0.0\r\n"), std::string::npos);
    EXPECT_NE(text.find("     64,    100,   200.000000,      12.3\r\n"), std::string::npos);
    EXPECT_TRUE(text.ends_with("    115,    167,   200.000000,      12.3\r\n"))
        << text.substr(text.size() - 200);
    // The newline count is the lines before "Data:", plus the Data and column lines, plus one line
    // per cell: 116 × 168 = 19488 data lines.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'),
              static_cast<std::ptrdiff_t>(std::count(text.begin(), text.find("Data:") + text.begin(), '\n') +
                                          2 + 116 * 168));
}

TEST_F(SpatialScanExportTest, TheSpatialSwitchCompensatesEachCellWithItsFactor) {
    orv::testing::ScanCorrectionFolder folder;
    // The correction folder provides correction data for the set named kHead, and the spatial
    // options' m_flag8 switches compensation on for this export.
    QSpectralDisplayOptions* spectral = m_fixture.Preferences().GetSpectralDisplayOptions();
    spectral->m_modeD = 0;
    spectral->m_text = orv::testing::ScanCorrectionFolder::kHead;
    m_fixture.Preferences().GetSpatialDisplayOptions()->m_flag8 = 1;
    std::unique_ptr<QNodeMediator> node = Spatial({1, 2, 3, 4, 30000, 6});
    const std::string text = Export(*node);
    // At 200 MHz cell k of the head has factor 2.0 + 0.1 k: 1 becomes 21, 6 (cell 5) becomes 31.
    EXPECT_NE(text.find("      0,      0,   200.000000,       2.1\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("      1,      2,   200.000000,       3.1\r\n"), std::string::npos) << text;
    // The unselected cell gets no factor and stays at zero.
    EXPECT_NE(text.find("      1,      1,     0.000000,       0.0\r\n"), std::string::npos) << text;
}

TEST_F(SpatialScanExportTest, APlusModelSpatialScanWritesTheSubCellsOfSelectedCells) {
    // Cell (0, 1) holds no record: unselected, no lines. Sub-cell (1, 0) no record filled: 0.
    std::unique_ptr<QNodeMediator> node =
        SubCellSpatial(1, 2, 1, {{0, 0, 0, 0, 10.0F}, {0, 0, 1, 1, 20.5F}, {0, 0, 0, 1, -5.0F}}, {0, 1});
    // Sub-cells come out by sub-row, then sub-column, not in record order: the -5.0 record for
    // sub-cell (0, 1) was listed third. The 2 by 2 sub-cells of level 1 are all written, including
    // the one no record filled.
    const std::string text = Export(*node);
    EXPECT_TRUE(text.ends_with(
        CrLf({"ExportType: Spatial", "RowCount: 1", "ColumnCount: 2", "Interleaved Spatial Scan: Yes",
              "Data:", "    Row, Column, SubRow,SubColumn,    Frequency, Amplitude",
              "      0,      0,      0,        0,   200.000000,      1.00",
              "      0,      0,      0,        1,   200.000000,     -0.50",
              "      0,      0,      1,        0,   200.000000,      0.00",
              "      0,      0,      1,        1,   200.000000,      2.00"})))
        << text;
    // The level range is taken from the raw values -5.0 and 20.5, in tenths.
    EXPECT_NE(text.find("LevelRange: -0.50 to 2.05\r\n"), std::string::npos) << text;
}

TEST_F(SpatialScanExportTest, TheInterleavedLineFollowsTheMarkerOfTheScansForm) {
    struct Case {
        bool subCells;
        std::array<uint8_t, 2> bytes;
        const char* line;
    };
    // Ordinary scans expect "Yes" for bytes {1, 0} and "No" for {0, 1}, while sub-cell scans
    // expect the opposite pairing.
    for (const Case& c : {Case{false, {1, 0}, "Yes"}, Case{false, {0, 1}, "No"}, Case{true, {0, 1}, "Yes"},
                          Case{true, {1, 0}, "No"}}) {
        SCOPED_TRACE(::testing::Message() << c.subCells << int(c.bytes[0]) << int(c.bytes[1]));
        std::unique_ptr<QNodeMediator> node = c.subCells
                                                  ? SubCellSpatial(1, 1, 0, {{0, 0, 0, 0, 1.0F}}, c.bytes)
                                                  : Spatial({1, 2, 3, 4, 5, 6}, c.bytes);
        EXPECT_NE(Export(*node).find(std::string("Interleaved Spatial Scan: ") + c.line + "\r\n"),
                  std::string::npos);
    }
}

TEST_F(SpatialScanExportTest, AnOrdinaryFieldDataExportWritesABlockPerFrequencyPoint) {
    std::unique_ptr<QNodeMediator> node =
        Cells(kTypeSpectralSpatialScanNode, {{{0, 0, 0, 0}, {10, 20}, {}}, {{1, 2, 0, 0}, {30, -40}, {}}},
              false, 0, 2.7F);
    // Each of a cell's levels is one frequency point, so two levels give two blocks. Each block
    // has its own column line and a line for every cell of the 2 by 3 grid, and cells without a
    // record are written with frequency and value zero. Values are tenths plus the attenuation's
    // integer part: 10 with 2.7 gives 1.0 + 2 = 3.000, and -40 gives -4.0 + 2 = -2.000.
    const std::string columns = "Row#,Col#,   Frequency(MHz),Hx-dBuA/m,Hy-dBuA/m,Hx-deg,Hy-deg";
    EXPECT_EQ(Export(*node),
              CrLf(kFixedHeader + std::vector<std::string>{
                                      columns, "0,0,   100.000000,    3.000", "0,1,   0.000000,    0.000",
                                      "0,2,   0.000000,    0.000", "1,0,   0.000000,    0.000",
                                      "1,1,   0.000000,    0.000", "1,2,   100.000000,    5.000", columns,
                                      "0,0,   300.000000,    4.000", "0,1,   0.000000,    0.000",
                                      "0,2,   0.000000,    0.000", "1,0,   0.000000,    0.000",
                                      "1,1,   0.000000,    0.000", "1,2,   300.000000,    -2.000"}));
}

TEST_F(SpatialScanExportTest, PlusModelFieldDataAtLevelsZeroAndOne) {
    const std::string columns = "Row,Column,SubRow,SubColumn,Hx-dBuA/m,Hy-dBuA/m,Hx-deg,Hy-deg";
    std::unique_ptr<QNodeMediator> level0 =
        Cells(kTypeSpectralSpatialScanNode,
              {{{0, 0, 0, 0}, {}, {1.0F, 2.0F}}, {{1, 2, 0, 0}, {}, {3.0F, 4.0F}}}, true, 0);
    // At level 0 each selected probe has one sub-probe. Bins step from the start frequency by the
    // RBW (100, then 100.5), and values are tenths, so 1.0 is written as 0.100000.
    EXPECT_EQ(Export(*level0),
              CrLf(kFixedHeader + std::vector<std::string>{
                                      "Number of Selected Probes 2", "Level 1",
                                      "Number of Sub-Probes per Selected Probe 1", "Total Number of Scans 2",
                                      "RBW 0.5", "Start Frequency 100", "Stop Frequency 300",
                                      "Number of Frequency Buckets per Scan 2", "Attenuation 0", "",
                                      "100.000000 == Frequency (MHz),  Bin #1 of 2 Frequency bins total",
                                      columns, "0,0,0,0,0.100000", "1,2,0,0,0.300000",
                                      "100.500000 == Frequency (MHz),  Bin #2 of 2 Frequency bins total",
                                      columns, "0,0,0,0,0.200000", "1,2,0,0,0.400000"}));

    std::unique_ptr<QNodeMediator> level1 =
        Cells(kTypeSpectralSpatialScanNode, {{{0, 0, 0, 0}, {}, {5.0F}}, {{0, 0, 1, 1}, {}, {7.0F}}}, true, 1,
              3.9F);
    // Level 1 is printed as "Level 2" with four sub-probes per probe. The two sub-cells without a
    // value are written as zero, and 5.0 with attenuation 3.9 gives 0.5 + 3 = 3.5.
    const std::string text = Export(*level1);
    EXPECT_TRUE(text.ends_with(
        CrLf({"Number of Selected Probes 1", "Level 2", "Number of Sub-Probes per Selected Probe 4",
              "Total Number of Scans 2", "RBW 0.5", "Start Frequency 100", "Stop Frequency 300",
              "Number of Frequency Buckets per Scan 1", "Attenuation 3", "",
              "100.000000 == Frequency (MHz),  Bin #1 of 1 Frequency bins total", columns, "0,0,0,0,3.500000",
              "0,0,0,1,0.000000", "0,0,1,0,0.000000", "0,0,1,1,3.700000"})))
        << text;
}

TEST_F(SpatialScanExportTest, AHandHeldScanExportedSpatiallyWritesOnlyTheFieldData) {
    std::unique_ptr<QNodeMediator> node =
        Cells(kTypeHandHeldProbeScanNode, {{{0, 0, 0, 0}, {10}, {}}, {{1, 2, 0, 0}, {30}, {}}});
    // A hand-held scan's spatial export begins with the field-data header and has none of the
    // common header's NodeName or ExportType lines.
    const std::string text = Export(*node);
    EXPECT_TRUE(text.starts_with("PCBNFFF-DVT\r\n")) << text;
    EXPECT_EQ(text.find("NodeName"), std::string::npos);
    EXPECT_EQ(text.find("ExportType"), std::string::npos);
}

TEST_F(SpatialScanExportTest, CorruptScanDataIsWrittenOnlyWithinItsTables) {
    LogCapture log;
    // Records outside the grid and a sub-row past 2 at level 1 are skipped and logged.
    std::unique_ptr<QNodeMediator> outside = SubCellSpatial(
        1, 1, 1, {{0, 0, 0, 0, 10.0F}, {5, 0, 0, 0, 1.0F}, {0, 0, 2, 0, 2.0F}, {-1, 0, 0, 0, 3.0F}});
    // With a 1 by 1 grid at level 1, rows 5 and -1 lie outside the grid and sub-row 2 lies outside
    // the 2 by 2 sub-cells. Only the first record is written, and the three dropped ones are
    // counted in a single log line.
    const std::string text = Export(*outside);
    EXPECT_TRUE(text.ends_with(CrLf({"      0,      0,      0,        0,   200.000000,      1.00",
                                     "      0,      0,      0,        1,   200.000000,      0.00",
                                     "      0,      0,      1,        0,   200.000000,      0.00",
                                     "      0,      0,      1,        1,   200.000000,      0.00"})))
        << text;
    EXPECT_EQ(log.Count("Export: 3 sub-cell records outside the scan's grid were not exported."), 1);

    // An empty record buffer: nothing selected, the column line only.
    std::unique_ptr<QNodeMediator> empty = SubCellSpatial(2, 2, 1, {});
    EXPECT_TRUE(Export(*empty).ends_with(
        CrLf({"Data:", "    Row, Column, SubRow,SubColumn,    Frequency, Amplitude"})));

    // Levels no record carries fail the export before anything replaces the file.
    for (uint8_t level : {uint8_t{0xFF}, uint8_t{30}}) {
        SCOPED_TRACE(int(level));
        // Both the sub-cell spatial path and the field-data path must throw QException.
        std::unique_ptr<QNodeMediator> spatial = SubCellSpatial(1, 1, level, {{0, 0, 0, 0, 1.0F}});
        EXPECT_THROW(Export(*spatial), QException);
        std::unique_ptr<QNodeMediator> cells =
            Cells(kTypeSpectralSpatialScanNode, {{{0, 0, 0, 0}, {}, {1.0F}}}, true, level);
        EXPECT_THROW(Export(*cells), QException);
    }

    // A cell in row 64 lies outside the field-data table; a record with fewer values than points
    // gives way to the earlier record that has the point.
    std::unique_ptr<QNodeMediator> rows =
        Cells(kTypeSpectralSpatialScanNode,
              {{{0, 0, 0, 0}, {10, 20}, {}}, {{64, 0, 0, 0}, {50, 60}, {}}, {{0, 0, 0, 0}, {70}, {}}});
    const std::string field = Export(*rows);
    // Point 0 comes from the last (0, 0) record, whose 70 is written as 7.000. Point 1, which that
    // record lacks, comes from the first record's 20, written as 2.000.
    EXPECT_NE(field.find("0,0,   100.000000,    7.000\r\n"), std::string::npos) << field;
    EXPECT_NE(field.find("0,0,   300.000000,    2.000\r\n"), std::string::npos) << field;
    EXPECT_EQ(log.Count("Export: 1 cell records outside the scan's grid were not exported."), 1);
}

// --- The export command ---

class ScriptedChooser final : public QExportFileChooser {
public:
    // Records every request and returns m_answer. An empty answer, the default, acts as the user
    // cancelling the dialog.
    std::optional<std::string> ChooseSaveFile(const QExportFileRequest& request) override {
        m_requests.push_back(request);
        return m_answer;
    }
    std::optional<std::string> m_answer;
    std::vector<QExportFileRequest> m_requests;
};

// Counts Show and Hide calls so the tests can check that they pair up.
class CountingCursor final : public WaitCursor {
public:
    void Show() override { ++m_shown; }
    void Hide() override { ++m_hidden; }
    int m_shown = 0;
    int m_hidden = 0;
};

class ExportCommandTest : public SpatialScanExportTest {
protected:
    // Members are built in declaration order, so m_prompt exists before m_promptInstall takes it.
    // The constructor installs the scripted chooser and cursor and keeps the previous ones, which
    // the destructor reinstalls so later tests see the earlier objects.
    ExportCommandTest()
        : m_prompt(std::make_shared<ScriptedPrompt>()), m_promptInstall(m_prompt),
          m_chooser(std::make_shared<ScriptedChooser>()), m_cursor(std::make_shared<CountingCursor>()) {
        m_previousChooser = InstallExportFileChooser(m_chooser);
        m_previousCursor = InstallWaitCursor(m_cursor);
    }
    ~ExportCommandTest() override {
        InstallExportFileChooser(m_previousChooser);
        InstallWaitCursor(m_previousCursor);
    }

    std::shared_ptr<ScriptedPrompt> m_prompt;
    ScopedPromptInstall m_promptInstall;
    std::shared_ptr<ScriptedChooser> m_chooser;
    std::shared_ptr<CountingCursor> m_cursor;
    std::shared_ptr<QExportFileChooser> m_previousChooser;
    std::shared_ptr<WaitCursor> m_previousCursor;
};

TEST_F(ExportCommandTest, CancellingWritesAndShowsNothing) {
    std::unique_ptr<QNodeMediator> node = Spatial({1, 2, 3, 4, 5, 6});
    // m_answer is left empty, so the dialog is cancelled. Its request is checked, and no file,
    // prompt or cursor follows.
    node->ExportSpatial();
    ASSERT_EQ(m_chooser->m_requests.size(), 1U);
    const QExportFileRequest& request = m_chooser->m_requests[0];
    EXPECT_EQ(request.m_Title, "Export Scan Data");
    EXPECT_EQ(request.m_Filter, "Orvilant Projects Export File(*.txt)|*.txt|");
    EXPECT_EQ(request.m_DefaultExtension, "txt");
    EXPECT_EQ(request.m_InitialName, "");
    EXPECT_TRUE(request.m_ConfirmOverwrite);
    EXPECT_TRUE(m_fixture.Listing().empty());
    EXPECT_TRUE(m_prompt->Requests().empty());
    EXPECT_EQ(m_cursor->m_shown, 0);
    EXPECT_EQ(GetWaitCursorCount(), 0U);
}

TEST_F(ExportCommandTest, IdZeroExportsTheNewestScanUnderOneWaitCursorCount) {
    std::unique_ptr<QNodeMediator> node = Spatial({1, 2, 3, 4, 5, 6});
    QSpatialScanAddition second;
    second.m_Record = ExportFixture::Record(2);
    second.m_Record.m_Texts[3] = "2026-12-11,  08:00:00";
    second.m_Values = {7, 7, 7, 7, 7, 7};
    ASSERT_TRUE(node->AddSpatialScanData(std::move(second), false, false));
    // The second scan carries the later date, so ExportSpatial with no ID must export it. The wait
    // cursor is shown and hidden once, and its global count returns to zero.
    m_chooser->m_answer = m_fixture.Path("newest.txt");
    node->ExportSpatial();
    const std::string text = ExportFixture::ReadFile(m_fixture.Path("newest.txt"));
    EXPECT_NE(text.find("Date: 2026-12-11,  08:00:00\r\n"), std::string::npos) << text;
    EXPECT_EQ(m_cursor->m_shown, 1);
    EXPECT_EQ(m_cursor->m_hidden, 1);
    EXPECT_EQ(GetWaitCursorCount(), 0U);
    EXPECT_TRUE(m_prompt->Requests().empty());

    // An ID given: that scan.
    m_chooser->m_answer = m_fixture.Path("first.txt");
    // The first file must carry the date of ExportFixture::Record(1).
    node->ExportSpectralTo(1);
    EXPECT_NE(ExportFixture::ReadFile(m_fixture.Path("first.txt")).find("Date: 2026-12-10,  07:01:02\r\n"),
              std::string::npos);
}

TEST_F(ExportCommandTest, WithoutAScanOfItsKindTheUserIsToldAndNoDialogOpens) {
    std::unique_ptr<QNodeMediator> empty = m_fixture.Make(kTypeSpatialScanNode);
    std::unique_ptr<QNodeMediator> comparison = m_fixture.Make(kTypeSpectralComparisonNode);
    std::unique_ptr<QNodeMediator> spectral = m_fixture.Make(kTypeSpectralScanNode);
    QSpectralScanAddition addition;
    addition.m_Record = ExportFixture::Record(1);
    addition.m_HasPoints = true;
    addition.m_MirtPoints = {{1, 0, 0}};
    ASSERT_TRUE(spectral->AddSpectralScanData(std::move(addition), false, false));
    std::unique_ptr<QNodeMediator> spatial = Spatial({1, 2, 3, 4, 5, 6});

    // These are four ways to have nothing to export: a node with no scan, a comparison node, a
    // spectral node asked for a spatial export, and an ID (9) that no scan has. Each must give one
    // information prompt and open no dialog.
    empty->ExportSpatial();
    comparison->ExportSpectral();
    spectral->ExportSpatial(); // a spectral scan has no spatial export
    spatial->ExportSpatialTo(9);
    EXPECT_TRUE(m_chooser->m_requests.empty());
    const std::vector<PromptRequest> requests = m_prompt->Requests();
    ASSERT_EQ(requests.size(), 4U);
    for (const PromptRequest& request : requests) {
        EXPECT_EQ(request.text, "There is no scan data to export.");
        EXPECT_EQ(request.caption, "Export Scan Data");
        EXPECT_EQ(request.icon, PromptIcon::Information);
    }
    EXPECT_EQ(GetWaitCursorCount(), 0U);
}

TEST_F(ExportCommandTest, AFailedExportKeepsTheEarlierFileAndShowsTheFailure) {
    std::unique_ptr<QNodeMediator> node = m_fixture.Make(kTypeSpatialScanNode);
    QSpatialScanAddition addition;
    addition.m_Record = ExportFixture::Record(1);
    addition.m_Record.m_Rows = 60;
    addition.m_Record.m_Columns = 60;
    addition.m_Values.assign(3600, 5);
    // The 3600 cells give data lines well past the 50000-byte limit that FileSizeLimit sets, so
    // writing fails part way. The earlier file must still hold its text, and no other file may be
    // left in the folder.
    ASSERT_TRUE(node->AddSpatialScanData(std::move(addition), false, false));
    const std::string path = m_fixture.Path("kept.txt");
    {
        std::ofstream earlier(path, std::ios::binary);
        earlier << "earlier export";
    }
    m_chooser->m_answer = path;
    {
        FileSizeLimit limit(50000);
        node->ExportSpatial();
    }
    EXPECT_EQ(ExportFixture::ReadFile(path), "earlier export");
    EXPECT_EQ(m_fixture.Listing(), std::vector<std::string>{"kept.txt"});
    ASSERT_EQ(m_prompt->Requests().size(), 1U);
    const PromptRequest request = m_prompt->Requests()[0];
    EXPECT_TRUE(request.text.starts_with("The scan data could not be exported to this file."))
        << request.text;
    // The prompt for a failed write carries Error#331, and the one for a file that cannot be
    // created carries Error#330.
    EXPECT_NE(request.text.find("Error#331"), std::string::npos) << request.text;
    EXPECT_EQ(request.caption, "Export Scan Data");
    EXPECT_EQ(request.icon, PromptIcon::Warning);
    EXPECT_EQ(GetWaitCursorCount(), 0U);

    // A file that cannot be created.
    m_chooser->m_answer = m_fixture.Path("no-such-folder/export.txt");
    // The missing folder makes creating the file fail, which must give a second prompt.
    node->ExportSpatial();
    ASSERT_EQ(m_prompt->Requests().size(), 2U);
    EXPECT_NE(m_prompt->Requests()[1].text.find("Error#330"), std::string::npos);
    EXPECT_EQ(GetWaitCursorCount(), 0U);
}

// Counts its live instances through the caller's int and throws from WriteKindHeader, so the
// export fails after the command has shown the wait cursor.
class ThrowingExporter final : public QSpectralScanDataExporter {
public:
    explicit ThrowingExporter(int& alive) : m_alive(alive) { ++m_alive; }
    ~ThrowingExporter() override { --m_alive; }
    void WriteKindHeader(QNodeMediator& /*mediator*/, QExportTextSink& /*sink*/, int32_t /*scanID*/,
                         uint32_t /*reserved*/) override {
        throw std::runtime_error("exporter failed");
    }

private:
    int& m_alive;
};

TEST_F(ExportCommandTest, AThrowingExporterLeavesNoFileAndTheCursorRestored) {
    std::unique_ptr<QNodeMediator> node = Spatial({1, 2, 3, 4, 5, 6});
    m_chooser->m_answer = m_fixture.Path("thrown.txt");
    int alive = 0;
    {
        ThrowingExporter exporter(alive);
        // The command leaves the exporter alive, as the count of 1 shows, and the object is
        // destroyed at the end of this block. No file may remain, the exception's message must
        // reach the prompt, and the cursor must be hidden as often as it was shown.
        RunScanDataExport(*node, exporter, 0, false);
        EXPECT_EQ(alive, 1);
    }
    EXPECT_EQ(alive, 0);
    EXPECT_TRUE(m_fixture.Listing().empty());
    ASSERT_EQ(m_prompt->Requests().size(), 1U);
    EXPECT_NE(m_prompt->Requests()[0].text.find("exporter failed"), std::string::npos);
    EXPECT_EQ(m_cursor->m_shown, 1);
    EXPECT_EQ(m_cursor->m_hidden, 1);
    EXPECT_EQ(GetWaitCursorCount(), 0U);
}

TEST_F(ExportCommandTest, TheAllPeaksGuardRestoresTheOptionAlsoWhenTheExportThrows) {
    std::unique_ptr<QNodeMediator> node = m_fixture.Make(kTypeSpectralScanNode);
    try {
        // The guard turns on ExportAllPeaks for its lifetime and must turn it off again when the
        // scope is left by an exception.
        QExportAllPeaksGuard guard(*node);
        EXPECT_TRUE(node->GetScanOptions()->IsExportAllPeaks());
        throw std::runtime_error("stop");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(node->GetScanOptions()->IsExportAllPeaks());
}

} // namespace
} // namespace orv::test
