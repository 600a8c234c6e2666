#pragma once

#include "core/drawing/DrawList.h"
#include "core/drawing/DrawingRecords.h"
#include "core/drawing/OverlayDrawingUtility.h"

#include <QImage>
#include <QSize>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

class QPainter;

namespace orv {

class COverlayDrawList;
class QNodeMediator;

// The small engine behind every board overlay: one overlay picture (its stored bytes and the decoded
// image), copying and turning drawings, and painting a drawing with plain painter calls onto any
// device. The overlay windows and the pages that show a board use it.
class COverlayUtility {
public:
    static constexpr const char* kPaintFailedText = "Failed in painting overlay.";
    static constexpr const char* kSaveToStreamFailedText = "Failed to save to stream!";
    // A picture of more pixels is stored as an 800 x 600 JPEG of itself.
    static constexpr int64_t kMaxStoredPicturePixels = 480000;
    static constexpr int kShrunkWidth = 800;
    static constexpr int kShrunkHeight = 600;
    // Larger pictures are not decoded at all.
    static constexpr int64_t kMaxDecodedPicturePixels = 100000000;
    // No file of a picture that decodes within that holds more bytes than its decoded pixels take
    // (the decoder is allowed four bytes a pixel, an uncompressed file no more), beyond room for its
    // headers and metadata: a larger file is refused before it is read.
    static constexpr uint64_t kMaxPictureFileBytes =
        static_cast<uint64_t>(kMaxDecodedPicturePixels) * 4U + (uint64_t{16} << 20U);

    COverlayUtility() = default;
    COverlayUtility(const COverlayUtility&) = delete;
    COverlayUtility& operator=(const COverlayUtility&) = delete;
    virtual ~COverlayUtility();

    // A deep copy of the drawing turned by quarterTurns quarter turns (see BuildDrawList in the model).
    static DrawList BuildDrawList(const DrawBase_t* drawing, int32_t quarterTurns) {
        return orv::BuildDrawList(drawing, quarterTurns);
    }
    static void GetDrawListExtent(const DrawBase_t* drawing, DrawExtentPoint& minimum,
                                  DrawExtentPoint& maximum) {
        orv::GetDrawListExtent(drawing, minimum, maximum);
    }
    static uint32_t GetSourceFileSize(const std::string& path) { return orv::GetSourceFileSize(path); }

    // Paints the drawing in the painter's current pen, transform and render hints (none of which it
    // changes; the brush is put back). With no drawing, the owner's overlay drawing is painted. A
    // failure ends the painting and is reported once afterwards.
    void PaintDrawList(QPainter& painter, int32_t reserved, const DrawBase_t* drawing);
    // The same for a drawing of no utility's owner.
    static void PaintDrawing(QPainter& painter, const DrawBase_t* drawing);
    // What a painting on a worker thread watches and tells: the flag that stops it between two
    // primitives, and the count of primitives painted so far (kept up in steps of a few hundred).
    struct PaintControl {
        const std::atomic<bool>* m_cancel = nullptr;
        std::atomic<uint64_t>* m_painted = nullptr;
    };
    // The same, stopped when the control's flag is set: false when it stopped before the end.
    static bool PaintDrawing(QPainter& painter, const DrawBase_t* drawing, const PaintControl& control);
    // The same for a stored drawing read in place (turned as the view turns it).
    static bool PaintDrawing(QPainter& painter, const DrawRecordView& drawing, const PaintControl& control);
    // The primitives of a drawing from first up to end (null: the drawing's end), as painting the
    // whole drawing paints them when first is one of the drawing's self-contained runs (below).
    static void PaintDrawing(QPainter& painter, const DrawBase_t* first, const DrawBase_t* end);
    // Where the drawing's self-contained runs start: painted one after another, each on its own,
    // they paint what the whole drawing paints. The first starts at the head; empty for no drawing.
    static std::vector<const DrawBase_t*> FindSelfContainedRuns(const DrawBase_t* head);
    // The same for a stored drawing read in place: the runs and the primitives of one (end: the
    // drawing's End() after the last run) as positions of the view.
    static std::vector<size_t> FindSelfContainedRuns(const DrawRecordView& drawing);
    static void PaintDrawing(QPainter& painter, const DrawRecordView& drawing, size_t first, size_t end);

    // Paints a drawing given through the windows' own drawing interface: each primitive in the
    // painter's current window and viewport; the painter's state is the same afterwards. A null list
    // paints nothing.
    static void PaintDrawList(QPainter& painter, const COverlayDrawList* list);
    // Opaque white pixels become fully transparent: a drawing painted on white and copied over a
    // picture or grid shows what lies under its background and its holes.
    static void MakeWhiteTransparent(QImage& image);

    // Loads a picture file: true when it decoded. The decoded picture keeps its full size; the stored
    // bytes are the file's own up to 480,000 pixels, else an 800 x 600 JPEG of it. A file that cannot
    // be read whole or does not decode changes nothing.
    bool LoadPictureFile(const std::string& path);
    // Raises the decoder's allocation limit to the largest picture decoded. Qt keeps the limit in a
    // plain static: the window thread raises it before any other thread decodes.
    static void AllowLargePictures();
    enum class PictureLoad { kLoaded, kNotDecoded, kNotStored, kTooLarge };
    // The same for a file's bytes already read (any thread; no box): kNotStored when it decoded but
    // its shrunk copy could not be made (the stored bytes are then empty); kTooLarge, with its size in
    // GetRefusedPictureSize, for a picture of more pixels than any picture decoded. Once *cancel is
    // set the decoding stops at its next read and nothing changes.
    PictureLoad LoadPicture(const std::string& file, const std::atomic<bool>* cancel = nullptr);
    QSize GetRefusedPictureSize() const { return m_refusedSize; }

    // The refusals of a picture for what the program cannot take, not for a fault of the file: each
    // names the limit and what the picture or file has.
    static std::string TooManyPixelsText(QSize size);
    static std::string TooLargeFileText(uint64_t fileBytes);

    QNodeMediator* GetOwner() const { return m_owner; }
    void SetOwner(QNodeMediator* owner) { m_owner = owner; }
    const std::string& GetName() const { return m_name; }
    void SetName(std::string name) { m_name = std::move(name); }
    int32_t GetOverlayId() const { return m_overlayId; }
    void SetOverlayId(int32_t id) { m_overlayId = id; }
    const DrawList& GetDrawing() const { return m_drawing; }
    void SetDrawing(DrawList drawing) { m_drawing = std::move(drawing); }
    uint32_t GetPictureStamp() const { return m_pictureStamp; }
    uint32_t GetLoadedFileSize() const { return m_sourceFileSize; }
    const std::vector<uint8_t>& GetPictureBytes() const { return m_pictureBytes; }
    const QImage& GetPicture() const { return m_picture; }

private:
    static bool PaintPart(QPainter& painter, const DrawBase_t* first, const DrawBase_t* end,
                          const PaintControl& control);

    QNodeMediator* m_owner = nullptr;
    std::string m_name;
    int32_t m_overlayId = -1;
    DrawList m_drawing;
    uint32_t m_pictureStamp = 0;
    uint32_t m_sourceFileSize = 0;
    std::vector<uint8_t> m_pictureBytes;
    QImage m_picture;
    QSize m_refusedSize;
};

} // namespace orv
