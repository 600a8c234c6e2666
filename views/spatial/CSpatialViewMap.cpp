// The heat map of CSpatialView: the cell grid filled from the scan data, the amplitude range and its
// colours, the heat-map image (flat or interpolated), the map drawing and the redraw driver.

#include "app/QtConversions.h"
#include "core/QColourPalette.h"
#include "core/QScannerContext.h"
#include "core/QSpatialDisplayOptions.h"
#include "core/TypeIds.h"
#include "core/UnitConversion.h"
#include "platform/CLocale.h"
#include "platform/SaturatingCast.h"
#include "project/nodes/QNodeMediator.h"
#include "scandata/display/CHandHeldProbeScanData.h"
#include "scandata/display/CSpatialScanData.h"
#include "scandata/display/CSpectralSpatialScanData.h"
#include "scandata/display/LevelUnit.h"
#include "scandata/display/QCompositeSpectra.h"
#include "views/spatial/CSpatialView.h"
#include "views/spatial/InterpolatedSpan.h"
#include "views/spectral/HeatMapPalette.h"
#include "views/spectral/SpectralPainting.h"

#include <QFont>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace orv {

namespace {

// The measured maximum starts far below and the minimum far above any real level, so the first
// cell with data replaces both. If no cell has data, the pair stays inverted, with -10000 as the
// maximum and 10000 as the minimum.
constexpr float kStartMaximum = -10000.0F;
constexpr float kStartMinimum = 10000.0F;

using spectral_painting::ArialFont;
using spectral_painting::SaturateInt;

// Narrows an amplitude to the int16_t marker, passing kNoData as SaturatingCast's second argument.
// Both fill paths then move a result equal to kNoData one below it, so a measured level is never
// read as a cell without data.
int16_t SaturateInt16(double value) {
    return SaturatingCast<int16_t>(value, CSpatialCell::kNoData);
}

// Outlines a width by height box whose pixels start at (left, top); the rectangle is given one
// pixel smaller so the pen's line stays inside the box. A zero or negative size draws nothing, and
// the interior is left as it was.
void Frame(QPainter& painter, int left, int top, int width, int height, uint32_t colour) {
    if (width < 1 || height < 1) {
        return;
    }
    painter.setPen(ColorRefToQColor(colour));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(left, top, width - 1, height - 1);
}

// Makes a rectangle relative to an origin by subtracting it. Example: a bitmap rectangle (40, 60,
// 60, 80) with origin (20, 20) becomes (20, 40, 40, 60).
void Offset(CCellRect& rect, int32_t dx, int32_t dy) {
    rect.left -= dx;
    rect.right -= dx;
    rect.top -= dy;
    rect.bottom -= dy;
}

} // namespace

// --- Settings ---

QSpatialDisplayOptions* CSpatialView::NodeOptions() const {
    // Settings of the node shown; null without a mediator, and every caller checks for null.
    return m_pMediator != nullptr ? m_pMediator->GetSpatialDisplayOptions() : nullptr;
}

QSpatialDisplayOptions* CSpatialView::PreferenceOptions() const {
    // Reached through the preferences mediator, so either the mediator or its preferences can be
    // missing; both cases give null.
    QNodeMediator* preferences = m_pMediator != nullptr ? m_pMediator->GetPreferencesMediator() : nullptr;
    return preferences != nullptr ? preferences->GetSpatialDisplayOptions() : nullptr;
}

// Without node options the unit falls back to kAmplitudeUnitDbuV; an options unit value of 1 also
// gives kAmplitudeUnitDbuV, and any other value gives kAmplitudeUnitDbm.
int CSpatialView::DisplayUnit() const {
    const QSpatialDisplayOptions* options = NodeOptions();
    return options == nullptr || options->GetAmplitudeUnit() == 1U ? kAmplitudeUnitDbuV : kAmplitudeUnitDbm;
}

// --- Cells ---

void CSpatialView::FillGridCells(CSpatialScanData& scan, bool floatValues, bool compensate, int unit) {
    // The scan's stored values are laid out row by row with the scan's own column count as the
    // stride, while the loop covers m_nRowCount by m_nColumnCount. Example: stride 40, row 2,
    // column 3 gives index 83. Each read is checked against the vector's size, so a short array
    // leaves the remaining cells without data.
    const size_t stride = scan.m_Columns;
    const float offset = scan.m_LevelOffset;
    for (int32_t r = 0; r < m_nRowCount; ++r) {
        for (int32_t c = 0; c < m_nColumnCount; ++c) {
            CSpatialCell& cell = m_cells[CellIndex(r, c)];
            const size_t index = static_cast<size_t>(r) * stride + static_cast<size_t>(c);
            // Every cell is reset first, so a cell that the branches below do not fill keeps the
            // kNoData marker and counts as empty in MapColours.
            cell.m_HasData = 0;
            cell.m_Frequency = scan.m_CenterFrequency;
            cell.m_Marker = CSpatialCell::kNoData;
            // Float values are used as stored, with no unit conversion and no level offset.
            // Integer values are converted to the display unit and offset below.
            if (floatValues) {
                // A non-finite result, like the stored "no value", is a cell without data.
                if (index < scan.m_FloatValues.size() && std::isfinite(scan.m_FloatValues[index]) &&
                    scan.m_FloatValues[index] != static_cast<float>(CSpatialCell::kNoData)) {
                    // In the float path the marker is derived from the amplitude; it only serves
                    // as the "has data" flag and as a raw value.
                    cell.m_Amplitude = scan.m_FloatValues[index];
                    cell.m_Marker = SaturateInt16(cell.m_Amplitude);
                    if (cell.m_Marker == CSpatialCell::kNoData) {
                        cell.m_Marker = CSpatialCell::kNoData - 1;
                    }
                }
            } else if (index < scan.m_Values.size()) {
                // In the integer path the marker is the raw stored value, so kNoData in the scan
                // marks the cell as empty directly.
                const int16_t raw = scan.m_Values[index];
                cell.m_Marker = raw;
                if (raw != CSpatialCell::kNoData) {
                    int32_t value = raw;
                    // Once a cell's compensation lookup fails, compensate stays false for every
                    // later cell of this fill. The decision kept at the end then reads as not
                    // compensated.
                    if (compensate) {
                        int32_t corrected = raw;
                        if (scan.GetCompensatedCellValue(raw, static_cast<uint16_t>(r),
                                                         static_cast<uint16_t>(c), corrected)) {
                            value = corrected;
                        } else {
                            compensate = false;
                        }
                    }
                    // Example: a raw value converted to 42.5 in the display unit, with a level
                    // offset of 3, gives an amplitude of 45.5.
                    cell.m_Amplitude = ConvertAmplitudeToUnit(static_cast<float>(value), unit) + offset;
                }
            }
            // MapColours and the 3D view read m_Values[0], so each cell keeps at least one entry.
            if (cell.m_Values.empty()) {
                cell.m_Values.resize(1);
            }
            cell.m_Values[0].m_Frequency = cell.m_Frequency;
            // Only cells with data widen the measured range and the bounding box of rows and
            // columns that hold data.
            if (cell.m_Marker != CSpatialCell::kNoData) {
                cell.m_Values[0].m_Amplitude = cell.m_Amplitude;
                m_fMeasuredMax = std::max(m_fMeasuredMax, cell.m_Amplitude);
                m_fMeasuredMin = std::min(m_fMeasuredMin, cell.m_Amplitude);
                // The bounding box starts inverted in BuildCells (first 1000, last -1), so a grid
                // without data keeps a last index below its first.
                m_nDataFirstRow = std::min(m_nDataFirstRow, r);
                m_nDataFirstColumn = std::min(m_nDataFirstColumn, c);
                m_nDataLastRow = std::max(m_nDataLastRow, r);
                m_nDataLastColumn = std::max(m_nDataLastColumn, c);
            }
        }
    }
    // Records whether the levels shown are compensated; ScaleUnit and the legend read this
    // decision.
    KeepCompensationDecision(compensate);
}

// Returns the peak unchanged when compensation is off, or when the lookup fails. A failure also
// clears the caller's flag, so the rest of that fill skips compensation.
float CSpatialView::CompensatedPeak(CSpectralSpatialScanData& data, float peak, uint16_t row, uint16_t column,
                                    bool& compensate) {
    if (!compensate) {
        return peak;
    }
    int32_t corrected = 0;
    // The peak is passed as an integer, and the corrected level comes back through the out
    // parameter.
    if (!data.GetCompensatedSpatialValue(SaturateInt(peak), row, column, corrected)) {
        compensate = false;
        return peak;
    }
    return static_cast<float>(corrected);
}

// The whole fixed grid, kGridRows by kGridColumns, is cleared rather than just the scan's rows and
// columns. A cell that no component reaches afterwards stays empty.
void CSpatialView::FillComponentCells(CSpectralSpatialScanData& data, bool compensate, int unit) {
    for (int32_t r = 0; r < kGridRows; ++r) {
        for (int32_t c = 0; c < kGridColumns; ++c) {
            CSpatialCell& cell = m_cells[CellIndex(r, c)];
            cell.m_Marker = CSpatialCell::kNoData;
            cell.m_HasData = 0;
            if (cell.m_Values.empty()) {
                cell.m_Values.resize(1);
            }
        }
    }
    // With the frequency list open, each cell shows the peak over the selected marker ranges only.
    // Otherwise it shows the peak over all of the component's points.
    const bool selectedOnly = m_bListShown != 0;
    std::vector<_FrequencyMarkerPoint> selected;
    if (selectedOnly) {
        selected = m_frequencyList.GetFrequencies();
    }
    // Interleaved data keeps float amplitudes in m_ZeltAmplitudes; other data keeps integer
    // amplitudes in m_Amplitudes, which are cast to float before comparing.
    const bool zelt = data.m_IsZeltData != 0;
    CriticalSection& section = m_pMediator->GetSecondCriticalSection();
    // The count is read once under the section and then passed to VisitUnits, so components added
    // later wait for the next rebuild. m_unitPeaks is sized to match, one entry per visited
    // component.
    const size_t count = data.CountUnits(section);
    m_unitPeaks.assign(count, UnitPeak{});
    bool anyCounted = false;
    // One component at a time: the scan worker adds components meanwhile.
    data.VisitUnits(section, count, [&](size_t i, const _SpectralSpatialScanDataUnit& component) {
        const int32_t row = component.m_Row;
        const int32_t column = component.m_Column;
        // Components placed beyond the scan's row or column count are skipped, and their cache
        // entry stays unmarked.
        if (row >= m_nRowCount || column >= m_nColumnCount) {
            return true;
        }
        UnitPeak& cache = m_unitPeaks[i];
        // The entry is marked as shown even if no point is counted below; then its peak and
        // frequency keep their defaults.
        cache.shown = 1;
        const auto points = static_cast<int64_t>(component.GetPointCount(zelt));
        // A point must be strictly greater than -10000 to count, so a range whose values are all
        // at or below it leaves peakIndex at -1.
        float peak = -10000.0F;
        int64_t peakIndex = -1;
        // The largest value of points first..last; a later point wins only when strictly larger.
        auto consider = [&](int64_t first, int64_t last) {
            // An empty range is ignored. Example: a marker starting at index 120 on a component
            // with 100 points clips its last index to 99, so first > last.
            if (first > last) {
                return;
            }
            // to is one past last because max_element takes a half-open range. Within one range,
            // max_element returns the earliest of equal maxima.
            const auto from = static_cast<size_t>(first);
            const auto to = static_cast<size_t>(last) + 1;
            if (zelt) {
                const auto begin = component.m_ZeltAmplitudes.begin();
                const auto best = std::max_element(begin + static_cast<std::ptrdiff_t>(from),
                                                   begin + static_cast<std::ptrdiff_t>(to));
                if (*best > peak) {
                    peak = *best;
                    peakIndex = best - begin;
                }
            } else {
                const auto begin = component.m_Amplitudes.begin();
                const auto best = std::max_element(begin + static_cast<std::ptrdiff_t>(from),
                                                   begin + static_cast<std::ptrdiff_t>(to));
                if (static_cast<float>(*best) > peak) {
                    peak = static_cast<float>(*best);
                    peakIndex = best - begin;
                }
            }
        };
        if (selectedOnly) {
            for (const _FrequencyMarkerPoint& marker : selected) {
                if (marker.m_Selected == 0) {
                    continue;
                }
                // The range is clipped to the component's points.
                consider(
                    std::max<int64_t>(marker.m_FirstIndex, 0),
                    std::min<int64_t>(marker.m_LastIndex == -1 ? marker.m_FirstIndex : marker.m_LastIndex,
                                      points - 1));
            }
        } else {
            // With no points, the range 0..-1 is empty, and the cell stays without a value.
            consider(0, points - 1);
        }
        if (peakIndex < 0) {
            return true; // no point counted: a cell without value
        }
        anyCounted = true;
        cache.peak = peak;
        // The peak's frequency is taken from the data's frequency axis at the peak's point index,
        // and the cell reports it.
        cache.frequency = data.GetFrequency(static_cast<int32_t>(peakIndex));
        CSpatialCell& cell = m_cells[CellIndex(row, column)];
        // The marker comes from the raw peak, before compensation or unit conversion; only the
        // amplitude below is corrected.
        cell.m_Marker = SaturateInt16(peak);
        if (cell.m_Marker == CSpatialCell::kNoData) {
            cell.m_Marker = CSpatialCell::kNoData - 1;
        }
        cell.m_Frequency = cache.frequency;
        // Compensation uses the component's own row and column, which the bounds check above has
        // already limited to the grid.
        const float value = CompensatedPeak(data, peak, component.m_Row, component.m_Column, compensate);
        // The shown level is the peak, compensated when possible, converted to the display unit,
        // plus the data's level offset.
        cell.m_Amplitude = ConvertAmplitudeToUnit(value, unit) + data.m_LevelOffset;
        cell.m_Values[0].m_Frequency = cell.m_Frequency;
        cell.m_Values[0].m_Amplitude = cell.m_Amplitude;
        m_fMeasuredMax = std::max(m_fMeasuredMax, cell.m_Amplitude);
        m_fMeasuredMin = std::min(m_fMeasuredMin, cell.m_Amplitude);
        m_nDataFirstRow = std::min(m_nDataFirstRow, row);
        m_nDataFirstColumn = std::min(m_nDataFirstColumn, column);
        m_nDataLastRow = std::max(m_nDataLastRow, row);
        m_nDataLastColumn = std::max(m_nDataLastColumn, column);
        return true;
    });
    // If no component had a counted point, the measured range collapses to a single value instead
    // of staying inverted.
    if (!anyCounted) {
        // The start value converted: the range rule then keeps its "no data" range.
        m_fMeasuredMax = ConvertAmplitudeToUnit(kStartMaximum, unit);
        m_fMeasuredMin = m_fMeasuredMax;
    }
    // m_CellCount of zero never counts as complete. When it is complete, the peaks just gathered
    // are cleared from m_unitPeaks, while the cells keep their values for this draw.
    if (data.m_CellCount != 0 && count == data.m_CellCount) {
        // The scan is complete: the next rebuild starts the caches and the composite spectra again.
        m_unitPeaks.assign(count, UnitPeak{});
        QCompositeSpectra::Drop(data, section);
    }
    // compensate may have been cleared by a failed lookup in CompensatedPeak during the visit.
    KeepCompensationDecision(compensate);
}

// Runs only when m_bRebuild is set. The flag is cleared before the fill, so a paint that follows
// without a new request reuses the cells.
void CSpatialView::BuildCells() {
    if (m_bRebuild == 0) {
        return;
    }
    m_bRebuild = 0;
    ++m_nMapBuildCount;
    if (m_pFormView != nullptr) {
        // The overlay tab is refreshed on every rebuild, before the cells change.
        m_pFormView->RefreshOverlayOptionTab();
    }
    // Reset before every fill: both fill paths only widen the range and the bounding box, never
    // narrow them.
    m_fMeasuredMax = kStartMaximum;
    m_fMeasuredMin = kStartMinimum;
    m_nDataFirstRow = 1000;
    m_nDataFirstColumn = 1000;
    m_nDataLastRow = -1;
    m_nDataLastColumn = -1;
    const QSpatialDisplayOptions* preferences = PreferenceOptions();
    // The preference only asks for compensation; MapLevelsCompensated decides for each scan
    // whether it is applied.
    const bool compensate = preferences != nullptr && preferences->IsCompensation();
    const int unit = DisplayUnit();
    switch (m_nDisplayMode) {
    case kModeSpatial:
    case kModeComparison:
    case kModeBlindSpot:
        if (auto* scan = dynamic_cast<CSpatialScanData*>(m_pScanData)) {
            // The difference pane of a comparison holds float levels, which are never compensated
            // again.
            const bool floatValues = m_nDisplayMode == kModeComparison && m_nComparisonPane == 2;
            // Decided before the lock: the first answer may read the correction set's file.
            const bool compensated = !floatValues && MapLevelsCompensated(*scan, compensate);
            // The first critical section is held for the whole fill. The component path instead
            // takes the second section inside CountUnits and VisitUnits.
            const CriticalSectionGuard guard(m_pMediator->GetFirstCriticalSection());
            FillGridCells(*scan, floatValues || scan->HoldsFloatValues(), compensated, unit);
        }
        break;
    case kModeSpectralSpatial:
    case kModeLinkedSpectralSpatial:
    case kModeHandHeld:
        if (m_bListShown != 0) {
            // Whatever UpdateSelectedFrequencies leaves in m_bRebuild is cleared, so this rebuild
            // does not repeat on the next draw.
            UpdateSelectedFrequencies();
            m_bRebuild = 0;
        }
        if (auto* data = dynamic_cast<CSpectralSpatialScanData*>(m_pScanData)) {
            FillComponentCells(*data, MapLevelsCompensated(*data, compensate), unit);
        }
        break;
    default:
        break;
    }
}

// --- Range and colours ---

void CSpatialView::ResolveAmplitudeRange(float measuredBottom, float measuredTop, float& bottom, float& top) {
    // The mediator's range-changed flag is consumed here, on every range resolution.
    if (m_pMediator != nullptr && m_pMediator->IsRangeChanged()) {
        m_pMediator->SetRangeChanged(false);
    }
    const QSpatialDisplayOptions* options = NodeOptions();
    // Node settings win when the options exist and either use node settings or the mediator says
    // node settings are applied. Otherwise the scan's own stored scale is used.
    const bool useNode =
        options != nullptr &&
        (options->UsesNodeSettings() || (m_pMediator != nullptr && m_pMediator->AreNodeSettingsApplied()));
    bool automatic = true;
    if (useNode) {
        automatic = options->IsAutoScale();
    } else if (m_pScanData != nullptr) {
        // Without node settings, the scan's byte value of 1 means automatic scaling; any other
        // value uses the scan's stored low and high.
        automatic = m_pScanData->m_SpatialAutoByte == 1;
    }
    // Kept for ScaleCaption, which names the scale that is actually in force.
    m_bAutoScale = automatic ? 1 : 0;
    if (automatic) {
        bottom = measuredBottom;
        top = measuredTop;
    } else if (useNode) {
        options->GetRange(bottom, top);
    } else {
        bottom = m_pScanData->m_SpatialRangeLow;
        top = m_pScanData->m_SpatialRangeHigh;
    }
    // Equal bounds are widened to 8 below and 2 above. Example: 50 and 50 become 42 to 52. The
    // three listed values are left equal.
    if (bottom == top && bottom != 0.0F && bottom != -1000.0F && bottom != -1107.0F) {
        const float value = bottom;
        bottom = value - 8.0F;
        top = value + 2.0F;
    }
    if (top != m_fLastBarTop || bottom != m_fLastBarBottom) {
        m_fLastBarTop = top;
        m_fLastBarBottom = bottom;
    }
    // The colour bar takes top before bottom and is redrawn on its next paint.
    m_colourBar.SetTopBottom(top, bottom);
    m_colourBar.Invalidate();
}

// Cells below the cut-off share the first colour. Example: bottom 0, top 100, cut-off 20 and a
// last index of 255 give lower 20 and scale 255 / 80.1. A level of 60 then maps to 127.3, which
// becomes index 127.
void CSpatialView::MapColours(float bottom, float top) {
    const QColourPalette* palette = HeatMapPalette(m_pMediator);
    const int32_t last = palette != nullptr ? palette->GetLastColourIndex() : 0;
    const float lower = bottom + (top - bottom) * static_cast<float>(m_nCutOff) / 100.0F;
    // The 0.1 keeps the divisor positive when the cut-off reaches the top, for example with a 100
    // percent cut-off.
    const float scale = static_cast<float>(last) / ((top - lower) + 0.1F);
    // Indices stop at last - 1, matching PaletteTable's size, so the last colour is never used by
    // a cell.
    const float highest = static_cast<float>(std::max(last - 1, 0));
    const float s = m_fCellSize;
    const float ox = static_cast<float>(m_nMapOriginX);
    const float oy = static_cast<float>(m_nMapOriginY);
    const float t = static_cast<float>(m_nTopMargin);
    for (int32_t r = 0; r < kGridRows; ++r) {
        for (int32_t c = 0; c < kGridColumns; ++c) {
            CSpatialCell& cell = m_cells[CellIndex(r, c)];
            if (cell.m_Marker == CSpatialCell::kNoData) {
                cell.m_HasData = 0;
                cell.m_ColourIndex = 0;
            } else {
                cell.m_HasData = 1;
                float index = (cell.m_Amplitude - lower) * scale;
                // Clamped in float before truncation; NaN takes the first colour.
                index = std::isnan(index) ? 0.0F : std::clamp(index, 0.0F, highest);
                cell.m_ColourIndex = static_cast<int32_t>(index);
            }
            // Without a palette, every cell gets the same fixed colour.
            cell.m_Colour = palette != nullptr ? palette->GetColour(cell.m_ColourIndex) : 0xFFFFFFU;
            if (!cell.m_Values.empty()) {
                cell.m_Values[0].m_ColourIndex = static_cast<int16_t>(cell.m_ColourIndex);
            }
            const auto column = static_cast<float>(c);
            const auto row = static_cast<float>(r);
            // The bitmap rectangle is the cell's place in the unzoomed grid at the current cell
            // size, and BuildHeatMapBitmap draws from it.
            cell.m_BitmapRect = {SaturateInt(column * s), SaturateInt(row * s), SaturateInt((column + 1) * s),
                                 SaturateInt((row + 1) * s)};
            // The view rectangle is shifted by the zoom window's first cell and the map origin.
            // Example: s 10, column 7, first zoomed column 5 and origin 30 give left 50 and right
            // 60. Cells left of the window get negative positions.
            const float shownColumn = static_cast<float>(c - m_nZoomFirstColumn);
            const float shownRow = static_cast<float>(r - m_nZoomFirstRow);
            const int32_t left = SaturateInt(shownColumn * s + ox);
            const int32_t right = SaturateInt((shownColumn + 1) * s + ox);
            const int32_t viewTop = SaturateInt(shownRow * s + oy + t);
            const int32_t viewBottom = SaturateInt((shownRow + 1) * s + oy + t);
            cell.m_ViewRect = {left, viewTop, right, viewBottom};
            // The map rectangle is the view rectangle without the top margin: it is in back-buffer
            // coordinates, which the selection marks use.
            cell.m_MapRect = {left, viewTop - m_nTopMargin, right, viewBottom - m_nTopMargin};
        }
    }
}

// --- The heat-map image ---

std::vector<QRgb> CSpatialView::PaletteTable(const QColourPalette& palette, int32_t last) {
    // At least one entry, so an empty palette still gives the span painter a table to index.
    // Entries run from 0 to last - 1.
    std::vector<QRgb> table(static_cast<size_t>(std::max(last, 1)));
    for (size_t i = 0; i < table.size(); ++i) {
        const auto index = static_cast<int32_t>(i);
        table[i] = qRgb(palette.GetRed(index), palette.GetGreen(index), palette.GetBlue(index));
    }
    return table;
}

void CSpatialView::PaintInterpolatedQuad(QImage& image, const QColourPalette& palette, int32_t last,
                                         QuadCorner a, QuadCorner b, QuadCorner c, QuadCorner d,
                                         const CCellRect& clip, const std::vector<CCellRect>& holes) {
    // Builds the colour table for a single quad; BuildHeatMapBitmap builds it once per image and
    // calls the overload below.
    PaintInterpolatedQuad(image, PaletteTable(palette, last), a, b, c, d, clip, holes);
}

// Interpolates colour indices across the quad: the left edge steps from a to c row by row, and the
// step per column changes per row from (b-a)/w to (d-c)/h. Example: indices a 0, b 10, c 20, d 50
// over 10 by 10 pixels. The top row then runs 0 to 10, and the bottom-edge value reaches 20 to 50.
void CSpatialView::PaintInterpolatedQuad(QImage& image, const std::vector<QRgb>& colours, QuadCorner a,
                                         QuadCorner b, QuadCorner c, QuadCorner d, const CCellRect& clip,
                                         const std::vector<CCellRect>& holes) {
    // Both sizes are at least 1, so a degenerate quad does not divide by zero.
    const float h = static_cast<float>(std::max(d.y - a.y, 1));
    const float w = static_cast<float>(std::max(b.x - a.x, 1));
    const float leftStep = static_cast<float>(c.index - a.index) / h;
    float columnStep = static_cast<float>(b.index - a.index) / w;
    const float columnStepChange =
        (static_cast<float>(d.index - b.index) / h - static_cast<float>(c.index - a.index) / h) / w;
    // Indices stop at N - 1: the palette's last colour is never used.
    const float highest = static_cast<float>(std::max(static_cast<int32_t>(colours.size()) - 1, 0));
    float leftValue = static_cast<float>(a.index);
    const int32_t imageWidth = image.width();
    const int32_t imageHeight = image.height();
    // The lines reached once: a quad of a fine map is a few pixels, the per-line access would cost more.
    uchar* const bits = image.bits();
    const qsizetype bytesPerLine = image.bytesPerLine();
    const QRgb* table = colours.data();
    auto paintSpan = [&](QRgb* line, int32_t from, int32_t to) {
        PaintInterpolatedSpan(line, from, to, a.x, leftValue, columnStep, table, highest);
    };
    // At most the quad's own span less the four cells' squares: a few spans per row.
    std::array<std::pair<int32_t, int32_t>, 8> spans;
    std::array<std::pair<int32_t, int32_t>, 8> kept;
    // Rows run from a.y up to c.y, exclusive. Rows outside the image or the clip still advance the
    // left value and the column step, so the rows that are painted keep the right values.
    for (int32_t y = a.y; y < c.y; ++y) {
        if (y >= 0 && y < imageHeight && y >= clip.top && y < clip.bottom) {
            // A row pointer into RGB32 data, 4 bytes per pixel, one QRgb each.
            auto* line = reinterpret_cast<QRgb*>(bits + static_cast<qsizetype>(y) * bytesPerLine);
            // The span is limited to the clip, the quad's width and the image.
            const int32_t from = std::max({clip.left, a.x, 0});
            const int32_t to = std::min({clip.right, b.x, imageWidth});
            if (holes.empty()) {
                paintSpan(line, from, to);
                // This path continues past the shared advance at the end of the loop body, so the
                // advance is done here instead.
                leftValue += leftStep;
                columnStep += columnStepChange;
                continue;
            }
            size_t count = 0;
            spans[count++] = {from, to};
            // Each hole on this row cuts every span into the parts left and right of it. Example:
            // span 0..40 and hole 10..20 leave 0..10 and 20..40. A hole that misses a span keeps
            // the span whole.
            for (const CCellRect& hole : holes) {
                if (y < hole.top || y >= hole.bottom) {
                    continue;
                }
                size_t keptCount = 0;
                for (size_t i = 0; i < count; ++i) {
                    const auto span = spans[i];
                    // At most eight pieces are kept; pieces beyond that are not painted.
                    if (hole.left > span.first && keptCount < kept.size()) {
                        kept[keptCount++] = {span.first, std::min(span.second, hole.left)};
                    }
                    if (hole.right < span.second && keptCount < kept.size()) {
                        kept[keptCount++] = {std::max(span.first, hole.right), span.second};
                    }
                }
                spans = kept;
                count = keptCount;
            }
            for (size_t i = 0; i < count; ++i) {
                paintSpan(line, spans[i].first, spans[i].second);
            }
        }
        leftValue += leftStep;
        columnStep += columnStepChange;
    }
}

// Returns false for a cell size that is not positive or not finite, for an empty window, or when
// the image cannot be made. The image is one cell larger on every side than the window: (n + 2) by
// (m + 2) cells.
bool CSpatialView::BuildHeatMapBitmap(QImage& target, int32_t x, int32_t y, const CSpatialCell* cells,
                                      float cellSize, int32_t firstRow, int32_t lastRow, int32_t firstColumn,
                                      int32_t lastColumn) {
    if (!(cellSize > 0.0F) || !std::isfinite(cellSize) || lastRow < firstRow || lastColumn < firstColumn) {
        return false;
    }
    const int32_t n = lastColumn - firstColumn + 1;
    const int32_t m = lastRow - firstRow + 1;
    const int32_t width = SaturateInt(static_cast<float>(n + 2) * cellSize);
    const int32_t height = SaturateInt(static_cast<float>(m + 2) * cellSize);
    if (width < 1 || height < 1) {
        return false;
    }
    // The image is reallocated only when the cell size or the cell count changes; otherwise it is
    // reused and filled white again below.
    if (cellSize != m_fHeatMapCellSize || (n + 2) * (m + 2) != m_nHeatMapCells || m_heatMap.isNull()) {
        m_heatMap = QImage(width, height, QImage::Format_RGB32);
        m_fHeatMapCellSize = cellSize;
        m_nHeatMapCells = (n + 2) * (m + 2);
        ++m_nBitmapBuildCount;
    }
    if (m_heatMap.isNull()) {
        return false;
    }
    m_heatMap.fill(Qt::white);
    auto cellAt = [cells](int32_t r, int32_t c) -> const CSpatialCell& { return cells[CellIndex(r, c)]; };
    const QSpatialDisplayOptions* options = NodeOptions();
    const bool interpolate = options != nullptr && options->Interpolates();
    const QColourPalette* palette = HeatMapPalette(m_pMediator);
    if (!interpolate) {
        QPainter painter(&m_heatMap);
        // In flat mode the first window cell is the origin, so the window is drawn from (0, 0) and
        // the source rectangle below starts at zero.
        const CCellRect& origin = cellAt(firstRow, firstColumn).m_BitmapRect;
        for (int32_t r = firstRow; r <= lastRow; ++r) {
            for (int32_t c = firstColumn; c <= lastColumn; ++c) {
                const CSpatialCell& cell = cellAt(r, c);
                if (cell.m_HasData == 0) {
                    continue;
                }
                CCellRect rect = cell.m_BitmapRect;
                Offset(rect, origin.left, origin.top);
                painter.fillRect(QRect(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top),
                                 ColorRefToQColor(cell.m_Colour));
            }
        }
    } else if (palette != nullptr) {
        const int32_t last = palette->GetLastColourIndex();
        const int32_t rows = m_nRowCount;
        const int32_t columns = m_nColumnCount;
        // Interpolation takes one more row and column on each side where the grid has them, so
        // edge cells blend toward their neighbours. The origin is then that outer cell.
        const int32_t r0 = firstRow >= 1 ? firstRow - 1 : firstRow;
        const int32_t r1 = lastRow + 1 < rows ? lastRow + 1 : lastRow;
        const int32_t c0 = firstColumn >= 1 ? firstColumn - 1 : firstColumn;
        const int32_t c1 = lastColumn + 1 < columns ? lastColumn + 1 : lastColumn;
        const CCellRect origin = cellAt(r0, c0).m_BitmapRect;
        const std::vector<QRgb> colours = PaletteTable(*palette, last);
        std::vector<CCellRect> holes;
        for (int32_t r = r0; r < r1; ++r) {
            for (int32_t c = c0; c < c1; ++c) {
                // Each quad joins a cell with its right and lower neighbours, so the last row and
                // column start no quad.
                if (c + 1 >= columns || r + 1 >= rows) {
                    continue;
                }
                const CSpatialCell* quad[4] = {&cellAt(r, c), &cellAt(r, c + 1), &cellAt(r + 1, c),
                                               &cellAt(r + 1, c + 1)};
                // A quad whose four cells all lack data is skipped; it would paint nothing but
                // holes.
                if (std::all_of(std::begin(quad), std::end(quad), [](const CSpatialCell* cell) {
                        return cell->m_Marker == CSpatialCell::kNoData;
                    })) {
                    continue;
                }
                CCellRect rects[4];
                for (int k = 0; k < 4; ++k) {
                    rects[k] = quad[k]->m_BitmapRect;
                    Offset(rects[k], origin.left, origin.top);
                }
                auto centreX = [](const CCellRect& rect) {
                    return SaturateInt((rect.left + rect.right) * 0.5);
                };
                auto centreY = [](const CCellRect& rect) {
                    return SaturateInt((rect.top + rect.bottom) * 0.5);
                };
                // At the grid's outer edge the corner moves to the cell's outer side instead of
                // its centre, so border cells are coloured out to the grid's edge.
                const bool leftEdge = c == 0;
                const bool topEdge = r == 0;
                const bool rightEdge = c + 1 == columns - 1;
                const bool bottomEdge = r + 1 == rows - 1;
                const QuadCorner a{leftEdge ? rects[0].left : centreX(rects[0]),
                                   topEdge ? rects[0].top : centreY(rects[0]), quad[0]->m_ColourIndex};
                const QuadCorner b{rightEdge ? rects[1].right : centreX(rects[1]),
                                   topEdge ? rects[1].top : centreY(rects[1]), quad[1]->m_ColourIndex};
                const QuadCorner cc{leftEdge ? rects[2].left : centreX(rects[2]),
                                    bottomEdge ? rects[2].bottom : centreY(rects[2]), quad[2]->m_ColourIndex};
                const QuadCorner d{rightEdge ? rects[3].right : centreX(rects[3]),
                                   bottomEdge ? rects[3].bottom : centreY(rects[3]), quad[3]->m_ColourIndex};
                // The clip covers all four cells. Cells without data are cut out as holes, so the
                // quad is painted only inside cells that have data.
                const CCellRect clip{rects[0].left, rects[0].top, rects[3].right, rects[3].bottom};
                holes.clear();
                for (int k = 0; k < 4; ++k) {
                    if (quad[k]->m_HasData == 0) {
                        holes.push_back(rects[k]);
                    }
                }
                PaintInterpolatedQuad(m_heatMap, colours, a, b, cc, d, clip, holes);
            }
        }
    }
    // With a neighbour cell taken before the window, the interpolated image starts one cell early,
    // and the source skips it. Flat images start at the window.
    const int32_t sourceX = interpolate && firstColumn != 0 ? SaturateInt(cellSize) : 0;
    const int32_t sourceY = interpolate && firstRow != 0 ? SaturateInt(cellSize) : 0;
    QPainter painter(&target);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    // Only the n by m window is copied; the extra border cells stay in m_heatMap.
    painter.drawImage(QPoint(x, y), m_heatMap,
                      QRect(sourceX, sourceY, SaturateInt(static_cast<float>(n) * cellSize),
                            SaturateInt(static_cast<float>(m) * cellSize)));
    return true;
}

// --- Surfaces ---

void CSpatialView::PrepareBackBuffer() {
    // The buffer is reallocated only when the flag is set or the size changed. It is filled white
    // every time, and both frames and the level text are drawn again.
    const int32_t width = std::max(m_nMapWidth, 1);
    const int32_t height = std::max(m_nMapHeight, 1);
    if (m_bSizeChanged != 0 || m_backBuffer.isNull() || m_backBuffer.size() != QSize(width, height)) {
        m_backBuffer = QImage(width, height, QImage::Format_RGB32);
        m_bSizeChanged = 0;
    }
    m_backBuffer.fill(Qt::white);
    QPainter painter(&m_backBuffer);
    Frame(painter, 0, 0, width, height, 0xA6A6A6);
    Frame(painter, 1, 1, width - 2, height - 2, 0x747474);
    // Drawn through DrawTextInto, so the level text is recorded in m_drawnTexts like the map's
    // other texts.
    const std::string level = GetLevelText();
    if (!level.empty()) {
        painter.setFont(ArialFont(14));
        DrawTextInto(painter, QRect(6, 6, 208, 12), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     level);
    }
}

void CSpatialView::BlitBackBuffer(QImage& target) {
    if (m_backBuffer.isNull()) {
        return;
    }
    // The open frequency list's width is left out, so the copy does not cover the list beside the
    // map.
    const int32_t width = m_nMapWidth - (m_bListShown != 0 ? ListWidth() : 0);
    QPainter painter(&target);
    painter.drawImage(QPoint(0, m_nTopMargin), m_backBuffer, QRect(0, 0, std::max(width, 0), m_nMapHeight));
}

void CSpatialView::DrawTextInto(QPainter& painter, const QRect& rect, int flags, const std::string& text) {
    painter.drawText(rect, flags, CodePageToQString(text));
    // Every drawn string is kept with its rectangle in m_drawnTexts. DrawMap and DrawNoDataScreen
    // clear it before drawing.
    m_drawnTexts.push_back({text, rect});
}

// Paints straight onto the target, not the back buffer, so a following refresh copy still shows
// the last map that was drawn.
void CSpatialView::DrawNoDataScreen(QImage& target, const std::string& text) {
    m_drawnTexts.clear();
    const QRect area(0, m_nTopMargin, std::max(m_nMapWidth, 1), std::max(m_nMapHeight, 1));
    QPainter painter(&target);
    painter.fillRect(area, ColorRefToQColor(m_crBackground));
    Frame(painter, area.left(), area.top(), area.width(), area.height(), 0xA6A6A6);
    Frame(painter, area.left() + 1, area.top() + 1, area.width() - 2, area.height() - 2, 0x747474);
    painter.setFont(ArialFont(20));
    painter.setPen(ColorRefToQColor(kHintColour));
    DrawTextInto(painter, area, Qt::AlignCenter | Qt::TextSingleLine, text);
    // The 3D view is hidden so the message shows.
    if (m_p3DView != nullptr) {
        m_p3DView->hide();
    }
}

void CSpatialView::KeepCompensationDecision(bool levelsCompensated) {
    // For the difference pane, the mediator's record of how the result was made decides; the
    // fill's own flag is ignored there.
    const bool difference = m_nDisplayMode == kModeComparison && m_nComparisonPane == 2;
    // A difference stands for how it was taken, whichever view of the node took it.
    const bool applied =
        difference ? m_pMediator != nullptr && m_pMediator->IsComparedResultCompensated() : levelsCompensated;
    m_bCompensationApplied = applied ? 1 : 0;
}

const char* CSpatialView::ScaleUnit() const {
    // The difference pane is labelled "dB" whatever the display unit.
    if (m_nDisplayMode == kModeComparison && m_nComparisonPane == 2) {
        return "dB"; // a difference of levels
    }
    return LevelUnitText(m_bCompensationApplied != 0, DisplayUnit());
}

// Example: the difference pane with a fixed scale gives "Amplitude(dB)  Fixed".
std::string CSpatialView::ScaleCaption() const {
    std::string text = std::string("Amplitude(") + ScaleUnit() + ")";
    // The scale in force, whichever settings gave it.
    text += m_bAutoScale != 0 ? "  Auto" : "  Fixed";
    if ((m_nNodeKind == kTypeSpectralScanNode || m_nNodeKind == kTypeSpatialScanNode) &&
        m_pScanData != nullptr && m_pScanData->m_PeakHold == 1) {
        text += "  PeakHold";
    }
    return text;
}

// --- The map ---

void CSpatialView::DrawMap(QImage* target, int32_t /*compose*/) {
    // Draws into the given image, or else into m_viewImage; a null image returns before any
    // change.
    QImage& out = target != nullptr ? *target : m_viewImage;
    if (out.isNull()) {
        return;
    }
    // Without scan data an empty scan stands in for the settings it supplies.
    CScanData standIn;
    const bool hadScan = m_pScanData != nullptr;
    if (!hadScan) {
        m_pScanData = &standIn;
    }
    struct Restore {
        CSpatialView& view;
        bool hadScan;
        ~Restore() {
            if (!hadScan) {
                view.m_pScanData = nullptr;
            }
        }
    } restore{*this, hadScan};

    // This order is needed: the range reads the levels measured by BuildCells, and the colours and
    // rectangles need the resolved range.
    BuildCells();
    float bottom = 0.0F;
    float top = 0.0F;
    ResolveAmplitudeRange(m_fMeasuredMin, m_fMeasuredMax, bottom, top);
    MapColours(bottom, top);
    if (m_b3DShown == 0) {
        m_drawnTexts.clear();
        PrepareBackBuffer();
        const QSpatialDisplayOptions* options = NodeOptions();
        // The interpolated image is painted as 32-bit pixels, so at any other depth the map is
        // replaced by a message.
        if (options != nullptr && options->Interpolates() && m_nBytesPerPixel != 4) {
            DrawNoDataScreen(out, kInterpolationText);
            return;
        }
        // Counts cells with data inside the zoom window only; without any, the heat map is left
        // out and only the grid and labels are drawn.
        int32_t withData = 0;
        for (int32_t r = m_nZoomFirstRow; r <= m_nZoomLastRow; ++r) {
            for (int32_t c = m_nZoomFirstColumn; c <= m_nZoomLastColumn; ++c) {
                withData += GetCell(r, c).m_HasData;
            }
        }
        if (withData > 0) {
            BuildHeatMapBitmap(m_backBuffer, m_nMapOriginX, m_nMapOriginY, m_cells.data(), m_fCellSize,
                               m_nZoomFirstRow, m_nZoomLastRow, m_nZoomFirstColumn, m_nZoomLastColumn);
        }
        QPainter painter(&m_backBuffer);
        // Selection marks, inverted pixels: drawing one twice takes it away.
        if (m_nDisplayMode == kModeSpectralSpatial || m_nDisplayMode == kModeLinkedSpectralSpatial ||
            m_nDisplayMode == kModeHandHeld) {
            if (const std::vector<CScanPoint>* list = SelectedCellList()) {
                // The scan's point flag picks the mark: an X without it, a circle with it.
                const bool exclude = m_pScanData->m_PointFlag != 0;
                painter.save();
                painter.setCompositionMode(QPainter::RasterOp_NotDestination);
                painter.setPen(QPen(Qt::white, 1));
                painter.setBrush(Qt::NoBrush);
                for (const CScanPoint& point : *list) {
                    // m_X is the row and m_Y the column; points outside the zoom window are not
                    // marked.
                    if (point.m_X < m_nZoomFirstRow || point.m_X > m_nZoomLastRow ||
                        point.m_Y < m_nZoomFirstColumn || point.m_Y > m_nZoomLastColumn) {
                        continue;
                    }
                    const CCellRect& rect = GetCell(point.m_X, point.m_Y).m_MapRect;
                    if (!exclude) {
                        painter.drawLine(rect.left, rect.top, rect.right - 1, rect.bottom - 1);
                        painter.drawLine(rect.right - 1, rect.top, rect.left, rect.bottom - 1);
                    } else {
                        painter.drawEllipse(QRect(rect.left, rect.top, rect.right - rect.left - 1,
                                                  rect.bottom - rect.top - 1));
                    }
                }
                painter.restore();
            }
        }
        // Ended here because FinishMapDrawing opens its own painter on the same back buffer.
        painter.end();
        FinishMapDrawing(out);
    }
    // The 3D view is asked to redraw even when the 2D drawing was skipped or ended early.
    if (m_p3DView != nullptr) {
        m_p3DView->GetMessageTarget().Post(C3DSpatialView::kRedrawMessage);
    }
}

// Finishes the back buffer in order: grid lines, axis labels, scale caption, composed layers, then
// the list toggle on top. Then it copies the result out.
void CSpatialView::FinishMapDrawing(QImage& out) {
    const QSpatialDisplayOptions* options = NodeOptions();
    QPainter painter(&m_backBuffer);
    const float s = m_fCellSize;
    const int32_t gridLeft = m_nMapOriginX;
    const int32_t gridTop = m_nMapOriginY;
    const int32_t gridRight = gridLeft + SaturateInt(static_cast<float>(m_nShownColumns) * s);
    const int32_t gridBottom = gridTop + SaturateInt(static_cast<float>(m_nShownRows) * s);
    if (options == nullptr || options->ShowsCellLines()) {
        // While a probe video track exists, grid lines are half transparent and no line is
        // doubled.
        const bool tracking = m_pMediator != nullptr && m_pMediator->HasProbeVideoTrack();
        QColor grey = ColorRefToQColor(kGridLineColour);
        if (tracking) {
            grey.setAlpha(127);
        }
        painter.setPen(QPen(grey, 1));
        for (int32_t i = 1; i < m_nShownRows; ++i) {
            const int32_t yLine = gridTop + SaturateInt(static_cast<float>(i) * s);
            painter.drawLine(gridLeft, yLine, gridRight, yLine);
            // Every fifth line is doubled one pixel before it in the unzoomed grid.
            if (!tracking && m_bZoomed == 0 && i % 5 == 0) {
                painter.drawLine(gridLeft, yLine - 1, gridRight, yLine - 1);
            }
        }
        for (int32_t i = 1; i < m_nShownColumns; ++i) {
            const int32_t xLine = gridLeft + SaturateInt(static_cast<float>(i) * s);
            painter.drawLine(xLine, gridTop, xLine, gridBottom);
            if (!tracking && m_bZoomed == 0 && i % 5 == 0) {
                painter.drawLine(xLine - 1, gridTop, xLine - 1, gridBottom);
            }
        }
    }
    painter.setPen(Qt::black);
    const QSpatialDisplayOptions* preferences = PreferenceOptions();
    const bool scannerLabels = preferences != nullptr && preferences->UsesScannerLabels();
    const QFont small = ArialFont(10);
    const QFont large = ArialFont(14);
    auto label = [&](int32_t lx, int32_t ly, const std::string& text, bool highlight) {
        painter.setFont(highlight ? large : small);
        DrawTextInto(painter, QRect(lx, ly, 40, 16), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
    };
    if (!scannerLabels) {
        // Tick values are placed every five shown cells and stop at the shown count. Example: tick
        // 2 (position 10) with s 12 and grid left 30 gives x = 30 - 5 + 120 + 6 = 151.
        for (size_t k = 0; k < m_columnTicks.size(); ++k) {
            const auto i = static_cast<int32_t>(k) * 5;
            if (i >= m_nShownColumns) {
                break;
            }
            // The first two tick positions shift 3 pixels left, later ones 5.
            const int32_t d = i < 10 ? -3 : -5;
            const int32_t lx =
                SaturateInt(static_cast<float>(gridLeft + d) + static_cast<float>(i) * s + s / 2.0F);
            const std::string text = FormatC("%d", m_columnTicks[k]);
            label(lx, gridTop - 18, text, false);
            label(lx, gridBottom + 3, text, false);
        }
        for (size_t k = 0; k < m_rowTicks.size(); ++k) {
            const auto i = static_cast<int32_t>(k) * 5;
            if (i >= m_nShownRows) {
                break;
            }
            const int32_t ly =
                SaturateInt(static_cast<float>(gridTop - 7) + static_cast<float>(i) * s + s / 2.0F);
            const std::string text = FormatC("%d", m_rowTicks[k]);
            label(gridLeft - 22, ly, text, false);
            label(gridRight + 8, ly, text, false);
        }
    } else {
        const QScannerContext& context = GetScannerContext();
        // Every cell is labelled once cells are at least 20 pixels wide; otherwise every fifth
        // shown cell.
        const int32_t every = s >= 20.0F ? 1 : 5;
        for (int32_t c = m_nZoomFirstColumn; c <= m_nZoomLastColumn; ++c) {
            const int32_t i = c - m_nZoomFirstColumn;
            // Cells beyond the scanner context's label list get no label; marked labels use the
            // larger font.
            if (i % every != 0 || c >= context.GetColumnLabelCount()) {
                continue;
            }
            const QGridLabel& grid = context.GetColumnLabel(c);
            const int32_t lx = SaturateInt(static_cast<float>(gridLeft + (i < 10 ? -3 : -5)) +
                                           static_cast<float>(i) * s + s / 2.0F);
            label(lx, gridTop - 18, grid.m_text, grid.m_marked);
            label(lx, gridBottom + 3, grid.m_text, grid.m_marked);
        }
        for (int32_t r = m_nZoomFirstRow; r <= m_nZoomLastRow; ++r) {
            const int32_t i = r - m_nZoomFirstRow;
            if (i % every != 0 || r >= context.GetRowLabelCount()) {
                continue;
            }
            const QGridLabel& grid = context.GetRowLabel(r);
            const int32_t ly =
                SaturateInt(static_cast<float>(gridTop - 7) + static_cast<float>(i) * s + s / 2.0F);
            label(gridLeft - 22, ly, grid.m_text, grid.m_marked);
            label(gridRight + 8, ly, grid.m_text, grid.m_marked);
        }
    }
    painter.setFont(large);
    // The caption is centred across the map's width, less the list beside it.
    DrawTextInto(painter, QRect(0, m_nMapHeight - 20, m_nMapWidth - ListBesideMapWidth(), 16),
                 Qt::AlignCenter | Qt::TextSingleLine, ScaleCaption());
    painter.end();
    ComposeLayers(false);
    {
        // Scoped, so this painter ends before BlitBackBuffer reads the buffer.
        QPainter button(&m_backBuffer);
        DrawFrequencyListToggle(button);
    }
    BlitBackBuffer(out);
}

// --- The redraw driver ---

CScanData* CSpatialView::PickScanData(bool& dropHint) {
    // dropHint is only set for the compared panes 0 and 1, where a missing scan is shown with the
    // drop hint text.
    dropHint = false;
    // Runs before any pick, so a mode without a scan leaves no pointer from an earlier draw.
    ForgetScanPointers();
    if (m_pMediator == nullptr) {
        return nullptr;
    }
    const QSpatialDisplayOptions* preferences = PreferenceOptions();
    const bool compensate = preferences != nullptr && preferences->IsCompensation();
    switch (m_nDisplayMode) {
    case kModeSpatial:
        m_pSpatialData = m_pMediator->GetCurrentSpatialScanData();
        // Compensation is prepared only when the preference asks for it; the map still decides per
        // scan in BuildCells.
        if (m_pSpatialData != nullptr && compensate) {
            m_pSpatialData->PrepareCompensation();
        }
        m_pScanData = m_pSpatialData;
        break;
    case kModeSpectralSpatial:
    case kModeLinkedSpectralSpatial:
    case kModeHandHeld:
        m_pSSData = m_nDisplayMode == kModeHandHeld ? m_pMediator->GetCurrentHandHeldScanData()
                                                    : m_pMediator->GetCurrentSpectralSpatialScanData();
        if (m_nDisplayMode == kModeHandHeld) {
            m_pHandHeldData = static_cast<CHandHeldProbeScanData*>(m_pSSData);
        }
        if (m_pSSData != nullptr && compensate) {
            m_pSSData->PrepareSpatialCompensation();
        }
        m_pScanData = m_pSSData;
        break;
    case kModeComparison:
    case kModeBlindSpot: {
        const bool comparison = m_nDisplayMode == kModeComparison;
        const int32_t pane = comparison ? m_nComparisonPane : m_nBlindSpotPane;
        // The first compared scan is the reference (upper), the second the test (lower) scan.
        auto* first = dynamic_cast<CSpatialScanData*>(m_pMediator->GetComparedScan(true));
        auto* second = dynamic_cast<CSpatialScanData*>(m_pMediator->GetComparedScan(false));
        if (pane == 2) {
            // The result is made again only when both scans exist and the mediator reports a
            // change. The flag is cleared first, and the new result forces a rebuild.
            if (first != nullptr && second != nullptr && m_pMediator->IsComparedResultChanged()) {
                m_pMediator->ClearComparedResultChanged();
                if (comparison) {
                    // Decided as the comparison decides it: the test scan's factors applied when asked.
                    const bool compensated = MapLevelsCompensated(*second, compensate);
                    // The comparison gets the preference as 1 or 0, and the mediator keeps whether
                    // the test scan's levels are compensated for KeepCompensationDecision.
                    m_pMediator->SetComparedResult(second->CreateComparisonWith(*first, compensate ? 1 : 0),
                                                   compensated);
                } else {
                    // The reduction takes the passes' levels as measured; the map compensates its
                    // levels as it does any scan's.
                    m_pMediator->SetComparedResult(second->CreateBlindSpotReductionWith(*first), false);
                }
                m_bRebuild = 1;
            }
            m_pSpatialData = dynamic_cast<CSpatialScanData*>(m_pMediator->GetComparedResult());
        } else {
            dropHint = true;
            // Comparison: pane 0 the test scan, 1 the reference; blind spot: 0 the upper, 1 the lower.
            m_pSpatialData = comparison ? (pane == 0 ? second : first) : (pane == 0 ? first : second);
        }
        // A pane different from the last one drawn forces a rebuild; RedrawView records
        // m_nPaneDrawn after drawing.
        if (pane != m_nPaneDrawn) {
            m_bRebuild = 1;
        }
        m_pScanData = m_pSpatialData;
        break;
    }
    default:
        break;
    }
    if (m_pScanData != nullptr) {
        // Every chosen scan is prepared before its size and zoom window are read.
        m_pScanData->Prepare();
    }
    return m_pScanData;
}

void CSpatialView::AdoptZoomWindow(CScanData& scan) {
    // The scan's size is clamped to the fixed grid, so cell indices stay inside m_cells.
    m_nRowCount = std::clamp<int32_t>(scan.m_Rows, 0, kGridRows);
    m_nColumnCount = std::clamp<int32_t>(scan.m_Columns, 0, kGridColumns);
    const QSpatialDisplayOptions* options = NodeOptions();
    if (options == nullptr || !options->KeepsOwnZoom()) {
        const _ZoomingSpatialRects& stored = scan.m_SpatialZoomWindow;
        // A stored window is used only if it lies inside the clamped grid. Example: a scan with 30
        // rows and a stored last row of 35 shows the whole grid.
        const bool sound = stored.m_FirstRow >= 0 && stored.m_FirstRow <= stored.m_LastRow &&
                           stored.m_LastRow < m_nRowCount && stored.m_FirstColumn >= 0 &&
                           stored.m_FirstColumn <= stored.m_LastColumn &&
                           stored.m_LastColumn < m_nColumnCount;
        m_bZoomed = scan.m_SpatialZoomed != 0 && sound ? 1 : 0;
        if (m_bZoomed != 0) {
            m_nZoomFirstRow = stored.m_FirstRow;
            m_nZoomFirstColumn = stored.m_FirstColumn;
            m_nZoomLastRow = stored.m_LastRow;
            m_nZoomLastColumn = stored.m_LastColumn;
        }
    }
    // The view's own zoom is dropped when the scan is smaller than its window.
    if (m_bZoomed != 0 && (m_nZoomLastRow >= m_nRowCount || m_nZoomLastColumn >= m_nColumnCount)) {
        m_bZoomed = 0;
    }
    m_rowTicks.clear();
    m_columnTicks.clear();
    if (m_bZoomed != 0) {
        m_nShownRows = m_nZoomLastRow - m_nZoomFirstRow + 1;
        m_nShownColumns = m_nZoomLastColumn - m_nZoomFirstColumn + 1;
        // Ticks start at the window's first cell and step by 5, at most ten of them. Example: rows
        // 12 to 31 give 12, 17, 22, 27.
        for (int32_t v = m_nZoomFirstRow; v <= m_nZoomLastRow && m_rowTicks.size() < 10; v += 5) {
            m_rowTicks.push_back(v);
        }
        for (int32_t v = m_nZoomFirstColumn; v <= m_nZoomLastColumn && m_columnTicks.size() < 10; v += 5) {
            m_columnTicks.push_back(v);
        }
    } else {
        m_nZoomFirstRow = 0;
        m_nZoomFirstColumn = 0;
        m_nZoomLastRow = m_nRowCount - 1;
        m_nZoomLastColumn = m_nColumnCount - 1;
        m_nShownRows = m_nRowCount;
        m_nShownColumns = m_nColumnCount;
        // Ten ticks, 0 to 45; FinishMapDrawing stops at the shown count.
        for (int32_t v = 0; v <= 45; v += 5) {
            m_rowTicks.push_back(v);
            m_columnTicks.push_back(v);
        }
    }
    // The scan keeps the window the view shows (a sound one).
    scan.m_SpatialZoomed = m_bZoomed;
    scan.m_SpatialZoomWindow = {m_nZoomFirstRow, m_nZoomFirstColumn, m_nZoomLastRow, m_nZoomLastColumn};
}

void CSpatialView::LayOutMap(const QSize& client) {
    // The open frequency list stands right of the map: the grid keeps clear of it.
    const int32_t width = client.width() - m_nRightMargin - ListBesideMapWidth();
    const int32_t height = client.height() - m_nBottomMargin - m_nTopMargin;
    float cellSize = 0.0F;
    // The cell size is the smaller of the two fits, so the whole window shows. Example: height
    // 480, width 600, insets 10, 40 rows and 50 columns give min(11.5, 11.6) = 11.5.
    if (m_nShownRows > 0 && m_nShownColumns > 0) {
        cellSize = std::min(static_cast<float>(height - 2 * m_nInnerY) / static_cast<float>(m_nShownRows),
                            static_cast<float>(width - 2 * m_nInnerX) / static_cast<float>(m_nShownColumns));
    }
    // A size that is not finite becomes 0; RedrawView stops on any size that is not positive.
    if (!std::isfinite(cellSize)) {
        cellSize = 0.0F;
    }
    m_fCellSize = cellSize;
    // Centres the grid: spare width and height are split evenly on both sides.
    const int32_t x0 =
        SaturateInt((static_cast<float>(width) - static_cast<float>(m_nShownColumns) * cellSize) * 0.5F);
    const int32_t y0 =
        SaturateInt((static_cast<float>(height) - static_cast<float>(m_nShownRows) * cellSize) * 0.5F) +
        m_nTopMargin;
    m_nMapOriginX = x0;
    // The origin's y is stored without the top margin, because the back buffer is placed at the
    // top margin.
    m_nMapOriginY = y0 - m_nTopMargin;
    m_rcMap =
        QRect(QPoint(x0, y0), QPoint(x0 + SaturateInt(static_cast<float>(m_nShownColumns) * cellSize) - 1,
                                     y0 + SaturateInt(static_cast<float>(m_nShownRows) * cellSize) - 1));
}

void CSpatialView::RedrawView(QImage* target, int32_t kind) {
    ++m_nRedrawCount;
    m_nLastRedrawKind = kind;
    // A report picture is laid out at the export size, whatever the window's.
    const QSize client = m_bReportRender
                             ? QSize(std::max(m_nExportWidth, 300), std::max(m_nExportHeight, 350))
                             : QSize(std::max(width(), 300), std::max(height(), 350));
    // The view's own image is reallocated and cleared only when the client size changes.
    if (target == nullptr) {
        if (m_viewImage.size() != client) {
            m_viewImage = QImage(client, QImage::Format_RGB32);
            m_viewImage.fill(ColorRefToQColor(m_crBackground));
        }
        target = &m_viewImage;
    }
    m_nMapWidth = client.width() - m_nRightMargin;
    m_nMapHeight = client.height() - m_nBottomMargin - m_nTopMargin;
    // A paint that draws into the view image does not call update(), which would queue another
    // paint.
    const bool fromPaint = kind == kRedrawPaint && target == &m_viewImage;
    auto show = [this, fromPaint] {
        if (!fromPaint) {
            update();
        }
    };
    if (kind == kRedrawRefresh) {
        // The refresh lays the kept map over the read-out and the zoom band.
        m_readout.shown = false;
        m_rcBand = QRect();
    }
    if (kind == kRedrawRefresh || kind == kRedrawComposed) {
        const int32_t pane = m_nDisplayMode == kModeComparison ? m_nComparisonPane : m_nBlindSpotPane;
        // The kept back buffer is copied only when it holds the pane now selected; otherwise the
        // target keeps what it had.
        if ((m_nDisplayMode != kModeComparison && m_nDisplayMode != kModeBlindSpot) || pane == m_nPaneDrawn) {
            BlitBackBuffer(*target);
        }
        show();
        return;
    }
    bool dropHint = false;
    CScanData* scan = PickScanData(dropHint);
    if (scan == nullptr) {
        // With no scan picked, the no-data screen shows the drop hint for compared panes 0 and 1,
        // and an empty text otherwise.
        DrawNoDataScreen(*target, dropHint ? kDropHintText : "");
        show();
        return;
    }
    AdoptZoomWindow(*scan);
    m_bShownInterleaved = scan->m_IsZeltData != 0 ? 1 : 0;
    // A scan with zero rows or columns after clamping gets the empty screen.
    if (m_nRowCount == 0 || m_nColumnCount == 0) {
        DrawNoDataScreen(*target, "");
        show();
        return;
    }
    LayOutMap(client);
    // Returns without drawing or calling update() when the client is too small for a positive cell
    // size.
    if (!(m_fCellSize > 0.0F)) {
        return;
    }
    // A plain window paint with nothing to rebuild and the same size redraws only the header and
    // copies the kept map. Report renders always draw in full.
    if (kind == kRedrawPaint && m_bRebuild == 0 && m_bSizeChanged == 0 && !m_backBuffer.isNull() &&
        !m_bReportRender) {
        QPainter painter(target);
        DrawLegend(painter);
        painter.end();
        BlitBackBuffer(*target);
        show();
        return;
    }
    if (m_b3DShown != 0 && m_p3DView != nullptr) {
        m_p3DView->show();
    }
    // The board drawing's layer is made again before the map is drawn over it.
    const bool overlayPrepared = PrepareOverlay();
    // The second argument is 0 with the 3D view shown and 1 otherwise.
    DrawMapLocked(target, m_b3DShown != 0 ? 0 : 1);
    if (overlayPrepared && m_b3DShown != 0 && m_p3DView != nullptr) {
        m_p3DView->GetMessageTarget().Post(C3DSpatialView::kStartTimerMessage);
    }
    // Recorded after drawing, so refresh draws and PickScanData compare against the pane that the
    // back buffer actually holds.
    m_nPaneDrawn = m_nDisplayMode == kModeComparison ? m_nComparisonPane : m_nBlindSpotPane;
    // Over the 3D view the header is all of the view that shows: it names the scan drawn now.
    if (kind == kRedrawPaint || m_b3DShown != 0) {
        QPainter painter(target);
        DrawLegend(painter);
    }
    // The scale fields are updated once per changed scan, and both change flags are cleared after
    // a full draw.
    if (m_bScanChanged != 0 && m_pFormView != nullptr) {
        m_pFormView->UpdateScaleOptionFields();
    }
    m_bScanChanged = 0;
    m_bNewData = 0;
    show();
}

} // namespace orv
