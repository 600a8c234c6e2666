/*
 * Keeps the fields shared by all scan data kinds. The header is written and read field by field in
 * one fixed order with no tags, and only lists carry a count. The common bulk is the probe pattern
 * followed by four texts; it is read into a separate value and taken over afterwards. The
 * remaining functions copy fields between scans, fill the description record, load compensation at
 * most once per flag pair, and format the attenuation. ReadHeader clears the prepared flag, so the
 * next PrepareCompensationOnce runs Prepare again.
 */
#include "scandata/display/CScanData.h"

#include "core/QDataReader.h"
#include "core/QDataWriter.h"
#include "core/UnitConversion.h"
#include "platform/CLocale.h"
#include "scandata/containers/QSSSpatialSnapshot.h"
#include "scandata/containers/QSSSpectralSnapshot.h"
#include "scandata/display/CSpatialDataAtom.h"
#include "scandata/display/CSpectralDataAtom.h"

#include <memory>

namespace orv {

CScanData::CScanData() = default;

CScanData::~CScanData() = default;

// The header's row and column counts stay in step with the pattern. Every probe is set to 0, so no
// marks survive a resize.
void CScanData::SetProbeScanPatternSize(uint16_t rows, uint16_t columns) {
    m_Rows = rows;
    m_Columns = columns;
    m_ProbeScanPattern.Resize(rows, columns);
    m_ProbeScanPattern.SetAllProbes(0);
}

// A kind without bulk of its own has nothing to move out.
void CScanData::WriteBulk(QDataWriter& /*writer*/) const {}
void CScanData::ReadBulk(QDataReader& /*reader*/) {}
void CScanData::ReleaseBulk() {}
// Zero, matching the empty write, read and release above.
uint64_t CScanData::GetBulkBytes() const {
    return 0;
}

namespace {

// A rectangle is four 32-bit integers in the order first row, first column, last row, last column,
// 16 bytes in all. ReadRect reads them back in the same order, and ReadHeader's remaining-bytes
// check uses the same 16.
void WriteRect(QDataWriter& writer, const _ZoomingSpatialRects& rect) {
    writer.WriteI32(rect.m_FirstRow);
    writer.WriteI32(rect.m_FirstColumn);
    writer.WriteI32(rect.m_LastRow);
    writer.WriteI32(rect.m_LastColumn);
}

_ZoomingSpatialRects ReadRect(QDataReader& reader) {
    _ZoomingSpatialRects rect;
    rect.m_FirstRow = reader.ReadI32();
    rect.m_FirstColumn = reader.ReadI32();
    rect.m_LastRow = reader.ReadI32();
    rect.m_LastColumn = reader.ReadI32();
    return rect;
}

// A point list is a 32-bit count followed by 8 bytes per point, x then y.
void WritePoints(QDataWriter& writer, const std::vector<CScanPoint>& points) {
    writer.WriteU32(static_cast<uint32_t>(points.size()));
    for (const CScanPoint& point : points) {
        writer.WriteI32(point.m_X);
        writer.WriteI32(point.m_Y);
    }
}

std::vector<CScanPoint> ReadPoints(QDataReader& reader) {
    const uint32_t count = reader.ReadU32();
    // The remaining data is checked before the vector is sized. The 64-bit product keeps count
    // times 8 from wrapping: a count of 0x40000000 asks for 2^33 bytes instead of 0.
    reader.RequireRemaining(8 * static_cast<uint64_t>(count));
    std::vector<CScanPoint> points(count);
    for (CScanPoint& point : points) {
        point.m_X = reader.ReadI32();
        point.m_Y = reader.ReadI32();
    }
    return points;
}

// Fixed arrays are written without a count. Their length N comes from the type on both sides, so
// changing an array's size changes the format.
template <size_t N> void WriteBytes(QDataWriter& writer, const std::array<uint8_t, N>& bytes) {
    for (uint8_t byte : bytes) {
        writer.WriteU8(byte);
    }
}

template <size_t N> void ReadBytes(QDataReader& reader, std::array<uint8_t, N>& bytes) {
    for (uint8_t& byte : bytes) {
        byte = reader.ReadU8();
    }
}

} // namespace

// These are the first three fields WriteHeader puts out. ReadHeader starts with this call, so the
// two must keep this order.
void CScanData::ReadListEntry(QDataReader& reader, std::string& date, std::string& user,
                              uint32_t& overlayId) {
    ReadString(reader, date);
    ReadString(reader, user);
    overlayId = reader.ReadU32();
}

// Only list counts are written as lengths. ReadHeader must read the same fields with the same
// widths in the same order, so a field added here must be added at the same place there.
void CScanData::WriteHeader(QDataWriter& writer) const {
    WriteString(writer, m_DateText);
    WriteString(writer, m_UserText);
    writer.WriteU32(m_ScanArea.m_OverlayId);
    writer.WriteU32(m_ScanId);
    writer.WriteU32(m_TextValue);
    // Groups of same-width fields are written from initializer lists. ReadHeader's matching loops
    // take pointers to the same fields in the same order.
    for (float value :
         {m_StartFrequency, m_StopFrequency, m_CenterFrequency, m_ResolutionBandwidth, m_FrequencyStep}) {
        writer.WriteF32(value);
    }
    for (uint8_t value : {m_IsZeltData, m_ZeltLevel, m_ScanKindReserved, m_ApplyCompensation}) {
        writer.WriteU8(value);
    }
    WriteBytes(writer, m_DisplayFlags);
    for (float value : {m_FrequencyWindowLow, m_FrequencyWindowHigh, m_SecondLevelLow, m_SecondLevelHigh}) {
        writer.WriteF32(value);
    }
    writer.WriteU32(m_DisplayCount);
    for (float value : {m_DisplayValue, m_MarkerLow, m_MarkerHigh}) {
        writer.WriteF32(value);
    }
    writer.WriteU8(m_FrequencyAutoByte);
    writer.WriteU8(m_LevelAutoByte);
    writer.WriteF32(m_SpatialRangeLow);
    writer.WriteF32(m_SpatialRangeHigh);
    writer.WriteU8(m_SpatialAutoByte);
    writer.WriteU8(m_SpatialFlagByte);
    writer.WriteU32(m_SpatialWord1);
    writer.WriteU32(m_SpatialWord2);
    writer.WriteU8(m_MarkerFlag);
    // Each marker takes 17 bytes: frequency 4, first index 4, selected flag 1, word 4, last index
    // 4. ReadHeader checks remaining bytes with this same 17.
    writer.WriteU32(static_cast<uint32_t>(m_FrequencyMarkers.size()));
    for (const _FrequencyMarkerPoint& marker : m_FrequencyMarkers) {
        writer.WriteF32(marker.m_Frequency);
        writer.WriteI32(marker.m_FirstIndex);
        writer.WriteU8(marker.m_Selected);
        writer.WriteU32(marker.m_Word);
        writer.WriteI32(marker.m_LastIndex);
    }
    writer.WriteU8(m_PointFlag);
    WritePoints(writer, m_Points);
    writer.WriteU8(m_SpectralZoomed);
    writer.WriteI32(m_SpectralZoomFirst);
    writer.WriteI32(m_SpectralZoomLast);
    WritePoints(writer, m_SpectralZoomHistory);
    writer.WriteU8(m_DeltaMarkerActive);
    writer.WriteF32(m_DeltaMarkerFrequency);
    writer.WriteF32(m_DeltaMarkerAmplitude);
    writer.WriteI32(m_DeltaMarkerIndex);
    writer.WriteU8(m_SpatialZoomed);
    WriteRect(writer, m_SpatialZoomWindow);
    writer.WriteU32(static_cast<uint32_t>(m_ZoomingSpatialRects.size()));
    for (const _ZoomingSpatialRects& rect : m_ZoomingSpatialRects) {
        WriteRect(writer, rect);
    }
    WriteBytes(writer, m_SettingsBytes);
    writer.WriteU8(m_MirtFlagByte);
    WriteBytes(writer, m_TailBytes);
    writer.WriteU16(m_TailWord);
    writer.WriteF32(m_TailValue);
    writer.WriteF32(m_LevelOffset);
    writer.WriteF32(m_ReferenceLevel);
    writer.WriteU32(m_ValuesPerPoint);
    writer.WriteU8(m_PeakHold);
    writer.WriteI16(m_NoiseFloor);
    writer.WriteU32(m_PointCount);
    writer.WriteU16(m_Rows);
    writer.WriteU16(m_Columns);
    for (float value : {m_MinLevelShown, m_MaxLevelShown, m_MaxValue, m_MinValue}) {
        writer.WriteF32(value);
    }
    for (uint16_t value : {m_MaxRow, m_MaxColumn, m_MinRow, m_MinColumn}) {
        writer.WriteU16(value);
    }
    // The area's value arrays and bytes are written without counts. Its overlay id already went
    // out third, near the start, and is not repeated here.
    const CScanAreaRecord& area = m_ScanArea;
    writer.WriteU8(area.m_Variant);
    writer.WriteI8(area.m_RotationCount);
    for (float value : area.m_Values) {
        writer.WriteF32(value);
    }
    for (int32_t value : {area.m_Left, area.m_Top, area.m_Right, area.m_Bottom}) {
        writer.WriteI32(value);
    }
    for (float value : area.m_OtherValues) {
        writer.WriteF32(value);
    }
    writer.WriteU32(area.m_OtherWord);
    WriteBytes(writer, area.m_OtherBytes);
}

// Mirrors WriteHeader field by field. The first three fields come through ReadListEntry.
void CScanData::ReadHeader(QDataReader& reader) {
    ReadListEntry(reader, m_DateText, m_UserText, m_ScanArea.m_OverlayId);
    m_ScanId = reader.ReadU32();
    m_TextValue = reader.ReadU32();
    for (float* value : {&m_StartFrequency, &m_StopFrequency, &m_CenterFrequency, &m_ResolutionBandwidth,
                         &m_FrequencyStep}) {
        *value = reader.ReadF32();
    }
    for (uint8_t* value : {&m_IsZeltData, &m_ZeltLevel, &m_ScanKindReserved, &m_ApplyCompensation}) {
        *value = reader.ReadU8();
    }
    ReadBytes(reader, m_DisplayFlags);
    for (float* value :
         {&m_FrequencyWindowLow, &m_FrequencyWindowHigh, &m_SecondLevelLow, &m_SecondLevelHigh}) {
        *value = reader.ReadF32();
    }
    m_DisplayCount = reader.ReadU32();
    for (float* value : {&m_DisplayValue, &m_MarkerLow, &m_MarkerHigh}) {
        *value = reader.ReadF32();
    }
    m_FrequencyAutoByte = reader.ReadU8();
    m_LevelAutoByte = reader.ReadU8();
    m_SpatialRangeLow = reader.ReadF32();
    m_SpatialRangeHigh = reader.ReadF32();
    m_SpatialAutoByte = reader.ReadU8();
    m_SpatialFlagByte = reader.ReadU8();
    m_SpatialWord1 = reader.ReadU32();
    m_SpatialWord2 = reader.ReadU32();
    m_MarkerFlag = reader.ReadU8();
    const uint32_t markers = reader.ReadU32();
    // The check runs before the marker list is resized. For example, 3 markers need 51 bytes.
    reader.RequireRemaining(17 * static_cast<uint64_t>(markers));
    m_FrequencyMarkers.resize(markers);
    for (_FrequencyMarkerPoint& marker : m_FrequencyMarkers) {
        marker.m_Frequency = reader.ReadF32();
        marker.m_FirstIndex = reader.ReadI32();
        marker.m_Selected = reader.ReadU8();
        marker.m_Word = reader.ReadU32();
        marker.m_LastIndex = reader.ReadI32();
    }
    m_PointFlag = reader.ReadU8();
    m_Points = ReadPoints(reader);
    m_SpectralZoomed = reader.ReadU8();
    m_SpectralZoomFirst = reader.ReadI32();
    m_SpectralZoomLast = reader.ReadI32();
    m_SpectralZoomHistory = ReadPoints(reader);
    m_DeltaMarkerActive = reader.ReadU8();
    m_DeltaMarkerFrequency = reader.ReadF32();
    m_DeltaMarkerAmplitude = reader.ReadF32();
    m_DeltaMarkerIndex = reader.ReadI32();
    m_SpatialZoomed = reader.ReadU8();
    m_SpatialZoomWindow = ReadRect(reader);
    const uint32_t rects = reader.ReadU32();
    // Each rectangle needs 16 bytes, so 2 rectangles need 32.
    reader.RequireRemaining(16 * static_cast<uint64_t>(rects));
    m_ZoomingSpatialRects.resize(rects);
    for (_ZoomingSpatialRects& rect : m_ZoomingSpatialRects) {
        rect = ReadRect(reader);
    }
    ReadBytes(reader, m_SettingsBytes);
    m_MirtFlagByte = reader.ReadU8();
    ReadBytes(reader, m_TailBytes);
    m_TailWord = reader.ReadU16();
    m_TailValue = reader.ReadF32();
    m_LevelOffset = reader.ReadF32();
    m_ReferenceLevel = reader.ReadF32();
    m_ValuesPerPoint = reader.ReadU32();
    m_PeakHold = reader.ReadU8();
    m_NoiseFloor = reader.ReadI16();
    m_PointCount = reader.ReadU32();
    m_Rows = reader.ReadU16();
    m_Columns = reader.ReadU16();
    for (float* value : {&m_MinLevelShown, &m_MaxLevelShown, &m_MaxValue, &m_MinValue}) {
        *value = reader.ReadF32();
    }
    for (uint16_t* value : {&m_MaxRow, &m_MaxColumn, &m_MinRow, &m_MinColumn}) {
        *value = reader.ReadU16();
    }
    CScanAreaRecord& area = m_ScanArea;
    area.m_Variant = reader.ReadU8();
    area.m_RotationCount = reader.ReadI8();
    for (float& value : area.m_Values) {
        value = reader.ReadF32();
    }
    for (int32_t* value : {&area.m_Left, &area.m_Top, &area.m_Right, &area.m_Bottom}) {
        *value = reader.ReadI32();
    }
    for (float& value : area.m_OtherValues) {
        value = reader.ReadF32();
    }
    area.m_OtherWord = reader.ReadU32();
    ReadBytes(reader, area.m_OtherBytes);
    // A freshly read header counts as unprepared, so PrepareCompensationOnce calls Prepare before
    // its next use.
    m_Prepared = 0;
}

// The texts go in the order analyzer, module, scan head, extra. TakeCommonBulk assigns them by
// index 0 to 3 in this same order.
void CScanData::WriteCommonBulk(QDataWriter& writer) const {
    m_ProbeScanPattern.WriteBody(writer);
    for (const std::string* text : {&m_AnalyzerText, &m_ModuleText, &m_ScanHeadText, &m_ExtraText}) {
        WriteString(writer, *text);
    }
}

CScanData::CommonBulk CScanData::ReadCommonBulk(QDataReader& reader) {
    // The grids as they were, heights and all: a bulk is always written with both, whatever file
    // version the reader was set to.
    CommonBulk bulk;
    // The caller's version is restored after the pattern, so the texts are read with it.
    const uint32_t version = reader.GetStoredFileVersion();
    reader.SetStoredFileVersion(kCurrentStoredFileVersion);
    bulk.m_Pattern.ReadBody(reader);
    reader.SetStoredFileVersion(version);
    for (std::string& text : bulk.m_Texts) {
        ReadString(reader, text);
    }
    return bulk;
}

// ReadCommonBulk fills a separate value and changes no member. The pattern and texts of this scan
// therefore change only here, once a read has finished.
void CScanData::TakeCommonBulk(CommonBulk bulk) {
    m_ProbeScanPattern = bulk.m_Pattern;
    m_AnalyzerText = std::move(bulk.m_Texts[0]);
    m_ModuleText = std::move(bulk.m_Texts[1]);
    m_ScanHeadText = std::move(bulk.m_Texts[2]);
    m_ExtraText = std::move(bulk.m_Texts[3]);
}

void CScanData::ReleaseCommonBulk() {
    // Made anew in place: assigning an empty pattern would keep the grids' memory, and swapped
    // with new texts, as clear() keeps a long text's memory.
    std::destroy_at(&m_ProbeScanPattern);
    std::construct_at(&m_ProbeScanPattern);
    for (std::string* text : {&m_AnalyzerText, &m_ModuleText, &m_ScanHeadText, &m_ExtraText}) {
        std::string().swap(*text);
    }
    // Made again by the next Prepare.
    m_DescriptionTexts.Clear();
}

// This counts reserved capacity, not used size. The choice grid's capacity is added unscaled and
// the height grid's at two bytes per cell. For example, capacities 100 and 100 give 100 + 200 =
// 300.
uint64_t CScanData::GetPatternBytes() const {
    return m_ProbeScanPattern.GetChoiceGrid().GetCells().capacity() +
           m_ProbeScanPattern.GetHeightGrid().GetCells().capacity() * sizeof(uint16_t);
}

// Without a mediator the answer is false and out is untouched. Otherwise the answer is the
// mediator's.
bool CScanData::GetCompensationSettings(QScanCompensationSettings& out) const {
    return m_Mediator != nullptr && m_Mediator->GetCompensationSettings(out);
}

// Prepare runs on every call here, whatever the prepared flag says.
void CScanData::FillDescriptionTexts() {
    Prepare();
    QDescriptionRecord& texts = m_DescriptionTexts;
    texts.SetDate(m_DateText);
    texts.SetUserText(m_UserText);
    texts.SetCenterFrequency(m_CenterFrequency);
    texts.SetResolutionBandwidth(m_ResolutionBandwidth);
    texts.SetFrequencySpan(m_StopFrequency - m_StartFrequency);
    texts.SetReferenceLevel(m_ReferenceLevel);
    texts.SetValuesPerPoint(static_cast<int32_t>(m_ValuesPerPoint));
    texts.SetAnalyzer(m_AnalyzerText);
    texts.SetScanHead(m_ScanHeadText);
    texts.SetPeakHold(m_PeakHold == 1);
    const uint16_t kind = GetNodeTypeId();
    // The cell count is the number of probes switched on in the pattern. Spectral,
    // spectral/spatial and hand-held nodes get cells and points, spatial nodes only cells, and any
    // other kind neither.
    const auto cells = static_cast<int32_t>(m_ProbeScanPattern.GetProbeOnCount());
    if (kind == kSpectralNode || kind == kSpectralSpatialNode || kind == kHandHeldNode) {
        texts.SetPointsCellsAndPoints(cells, static_cast<int32_t>(m_PointCount));
    } else if (kind == kSpatialNode) {
        texts.SetPointsCells(cells);
    }
    // Only spatial nodes get the samples label; every other kind, including those given no counts
    // above, gets the sweeps label.
    texts.SetText(kPerCellLabelText, kind == kSpatialNode ? "Samples Per Cell" : "Sweeps Per Cell");
    // The range comes from the stored minimum and maximum values, not the shown levels, converted
    // to dBuV.
    texts.SetLevelRange(ConvertAmplitudeToUnit(m_MinValue, kAmplitudeUnitDbuV),
                        ConvertAmplitudeToUnit(m_MaxValue, kAmplitudeUnitDbuV), kAmplitudeUnitDbuV);
}

// The caller owns both flags, so load runs at most once per flag pair, and later calls return the
// stored answer. A failed load is never retried, because tried stays 1 while available stays 0.
bool CScanData::PrepareCompensationOnce(uint8_t& tried, uint8_t& available,
                                        const std::function<bool()>& load) {
    if (m_Prepared == 0) {
        Prepare();
    }
    if (tried != 0) {
        return available != 0;
    }
    tried = 1;
    if (load()) {
        available = 1;
    }
    return available != 0;
}

// Only the texts, the description record and m_TextValue are copied.
void CScanData::CopyTextsTo(CScanData& target) const {
    target.m_DescriptionTexts = m_DescriptionTexts;
    target.m_UserText = m_UserText;
    target.m_AnalyzerText = m_AnalyzerText;
    target.m_ModuleText = m_ModuleText;
    target.m_TextValue = m_TextValue;
    target.m_DateText = m_DateText;
    target.m_ScanHeadText = m_ScanHeadText;
    target.m_ExtraText = m_ExtraText;
}

// The mediator pointer is copied as is, so both scans use the same mediator. The pattern is not
// copied; SetProbeScanPatternSize gives the target an all-off pattern of this scan's size.
void CScanData::CopyScanFieldsTo(CScanData& target) const {
    target.m_Mediator = m_Mediator;
    CopyTextsTo(target);
    target.m_StartFrequency = m_StartFrequency;
    target.m_StopFrequency = m_StopFrequency;
    target.m_CenterFrequency = m_CenterFrequency;
    target.m_LevelOffset = m_LevelOffset;
    target.m_ReferenceLevel = m_ReferenceLevel;
    target.m_ValuesPerPoint = m_ValuesPerPoint;
    target.m_PeakHold = m_PeakHold;
    target.m_ResolutionBandwidth = m_ResolutionBandwidth;
    target.m_IsZeltData = m_IsZeltData;
    target.m_ZeltLevel = m_ZeltLevel;
    target.m_ScanKindReserved = m_ScanKindReserved;
    target.m_ApplyCompensation = m_ApplyCompensation;
    target.m_DisplayFlags = m_DisplayFlags;
    target.m_ScanArea = m_ScanArea;
    target.m_SettingsBytes = m_SettingsBytes;
    target.m_MirtFlagByte = m_MirtFlagByte;
    target.m_TailBytes = m_TailBytes;
    target.m_TailWord = m_TailWord;
    target.m_TailValue = m_TailValue;
    target.SetProbeScanPatternSize(m_Rows, m_Columns);
}

// A negative value is reported as amplification with its magnitude. For example, -6 gives
// amplification 6, 10 gives attenuation 10, and 0 counts as attenuation.
CScanData::Adjustment CScanData::GetAdjustment() const {
    const auto value = static_cast<double>(GetAttenuationValue());
    return value < 0.0 ? Adjustment{"Amplification Value", -value} : Adjustment{"Attenuator Value", value};
}

// The value is printed with two decimals in a field six wide, so 10 becomes "Attenuator Value:
// 10.00 dB".
std::string CScanData::FormatAdjustment() const {
    const Adjustment adjustment = GetAdjustment();
    return FormatC("%s: %6.2f dB", adjustment.name, adjustment.decibels);
}

} // namespace orv
