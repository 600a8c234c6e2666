/*
 * Holds one overlay's source data and makes its working forms lazily. The shared drawing blob is
 * never edited in place. The parsed draw list and the checked record view with its measure are
 * made on first request, and every data change calls ForgetDrawing first, so no cached form
 * outlives its data. Both drawing getters store the measured extent, which the fraction methods
 * turn into shares of a scanner grid.
 */
#include "project/overlays/COverlayControl.h"

#include "core/CheckedProduct.h"
#include "core/QDataReader.h"
#include "core/QDataWriter.h"
#include "core/QOverlayOptions.h"
#include "core/drawing/DrawingRecords.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <limits>

namespace orv {
namespace {

// The grid a drawing is laid over: 42 columns by 29 rows span 2992 by 2395 drawing units, the
// 40 by 32 grid 3040 by 2434; other grids are scaled to the 40 by 32 one.
float GridShare(int32_t low, int32_t high, int32_t cells, int32_t plainCells, int32_t otherCells,
                float plainSpan, float otherSpan) {
    // Returns 0 for a grid of no cells or an extent whose low end lies above its high end.
    if (cells <= 0 || low > high) {
        return 0.0F;
    }
    int64_t span = std::llabs(static_cast<int64_t>(high) - low);
    // A grid other than the plain 40/32 one is scaled to it first; e.g. a span of 1500 on 20
    // columns gives 1500 * 40 / 20 = 3000, and 3000 / 3040 is about 0.99.
    if (cells != plainCells) {
        span = span * plainCells / cells;
    }
    return static_cast<float>(span) / (cells == otherCells ? otherSpan : plainSpan);
}

} // namespace

bool COverlayControl::SetPcbDrawing(const DrawBase_t* drawing) {
    // The drawing is serialised and checked before ForgetDrawing runs, so a failure here leaves
    // the control unchanged.
    std::vector<uint8_t> blob = OverlayDrawingRecordsOf(drawing);
    // Checked as a stored project's drawing is when it is first shown.
    DrawRecordView records(std::make_shared<const std::vector<uint8_t>>(std::move(blob)));
    ForgetDrawing();
    // Blob and record view share one buffer, so the drawing's bytes are held once.
    m_drawingBlob = records.GetRecords();
    m_records = records;
    return true;
}

void COverlayControl::SetDrawingBlob(const uint8_t* bytes, uint32_t length) {
    SetDrawingBlob(std::vector<uint8_t>(bytes, bytes + length));
}

void COverlayControl::SetDrawingBlob(std::vector<uint8_t>&& records) {
    ForgetDrawing();
    m_drawingBlob = std::make_shared<const std::vector<uint8_t>>(std::move(records));
}

const std::vector<uint8_t>& COverlayControl::GetDrawingBlob() const {
    // A static empty vector lets callers get a reference even when no blob is set.
    static const std::vector<uint8_t> kNone;
    return m_drawingBlob != nullptr ? *m_drawingBlob : kNone;
}

void COverlayControl::SetPictureBytes(const uint8_t* bytes, uint32_t length) {
    m_pictureBytes.assign(bytes, bytes + length);
    m_imageCache.reset();
}

bool COverlayControl::PixelBytes(uint32_t width, uint32_t height, uint8_t bytesPerPixel, uint64_t& bytes) {
    // Also rejects sizes beyond the largest pointer difference, so that pixels + size in SetPixels
    // stays a valid range.
    return CheckedProduct({width, height, bytesPerPixel}, bytes) &&
           bytes <= static_cast<uint64_t>(std::numeric_limits<std::ptrdiff_t>::max());
}

bool COverlayControl::SetPixels(const uint8_t* pixels, uint32_t width, uint32_t height,
                                uint8_t bytesPerPixel) {
    uint64_t size = 0;
    if (!PixelBytes(width, height, bytesPerPixel, size)) {
        return false;
    }
    m_pixels.assign(pixels, pixels + size);
    m_width = width;
    m_height = height;
    m_bytesPerPixel = bytesPerPixel;
    ForgetDrawing();
    m_imageCache.reset();
    return true;
}

std::shared_ptr<const DrawList> COverlayControl::GetDrawList() {
    const std::vector<uint8_t>& blob = GetDrawingBlob();
    // Parsed only for a PCB-drawing control with a nonempty blob; an empty parsed list leaves
    // m_drawing null, so the next call parses again.
    if (m_drawing == nullptr && !blob.empty() && m_sourceKind == kPcbDrawing) {
        // The reader takes a 32-bit length, so a longer blob is capped at the uint32 maximum.
        const auto length =
            static_cast<uint32_t>(std::min<size_t>(blob.size(), std::numeric_limits<uint32_t>::max()));
        QCharArrayDataReader reader(blob.data(), length);
        DrawList list = QOverlayOptions::LoadList(reader);
        if (!list.IsEmpty()) {
            m_drawing = std::make_shared<const DrawList>(std::move(list));
        }
    }
    DrawExtentPoint minimum;
    DrawExtentPoint maximum;
    // Measured on every call; with no list the measure gets a null head and the extent takes
    // whatever that yields.
    GetDrawListExtent(m_drawing != nullptr ? m_drawing->Head() : nullptr, minimum, maximum);
    SetExtent(minimum, maximum);
    return m_drawing;
}

DrawRecordView COverlayControl::GetDrawingRecords() {
    if (!m_records.has_value() && !GetDrawingBlob().empty() && m_sourceKind == kPcbDrawing) {
        // A fresh view drops any old measure, so the extent is taken again below.
        m_records.emplace(m_drawingBlob);
        m_recordsMeasure.reset();
    }
    DrawRecordView records = m_records.value_or(DrawRecordView());
    if (!m_recordsMeasure.has_value()) {
        Measure measure;
        GetDrawListExtent(records, measure.minimum, measure.maximum);
        m_recordsMeasure = measure;
    }
    // Set again on every call: GetDrawList may have set the extent of its list meanwhile.
    SetExtent(m_recordsMeasure->minimum, m_recordsMeasure->maximum);
    return records;
}

void COverlayControl::ForgetDrawing() {
    m_drawing.reset();
    m_records.reset();
    m_recordsMeasure.reset();
}

void COverlayControl::SetExtent(DrawExtentPoint minimum, DrawExtentPoint maximum) {
    m_extentMinX = minimum.x;
    m_extentMinY = minimum.y;
    m_extentMaxX = maximum.x;
    m_extentMaxY = maximum.y;
}

float COverlayControl::GetWidthFraction(int32_t columns) const {
    return GridShare(m_extentMinX, m_extentMaxX, columns, 40, 42, 3040.0F, 2992.0F);
}

float COverlayControl::GetHeightFraction(int32_t rows) const {
    return GridShare(m_extentMinY, m_extentMaxY, rows, 32, 29, 2434.0F, 2395.0F);
}

void COverlayControl::ReleaseCaches() {
    ForgetDrawing();
    m_imageCache.reset();
}

} // namespace orv
