/*
 * Turns an overlay control's stored source into a QImage and keeps the result on the control.
 * GetImage first looks for a CachedImage in the control's image cache. Failing that, it decodes
 * either the raw pixels (kPixelImage) or the picture bytes, and stores any non-null result back on
 * the control so later calls reuse it. A failed decode returns a null image and caches nothing, so
 * each later call tries again.
 */
#include "overlay/COverlayControlImage.h"

#include "project/overlays/COverlayControl.h"

#include <cstring>
#include <limits>
#include <memory>

namespace orv {
namespace {

class CachedImage : public COverlayImageCache {
public:
    explicit CachedImage(QImage image) : m_image(std::move(image)) {}
    QImage m_image;
};

QImage FromPictureBytes(const std::vector<uint8_t>& bytes) {
    // loadFromData takes an int length, so empty data, or data past int's range, gives a null
    // image instead of a cut-short read.
    if (bytes.empty() || bytes.size() > static_cast<size_t>(std::numeric_limits<int>::max())) {
        return {};
    }
    QImage image;
    if (!image.loadFromData(bytes.data(), static_cast<int>(bytes.size()))) {
        return {};
    }
    return image.convertToFormat(QImage::Format_ARGB32);
}

QImage FromPixels(const COverlayControl& control) {
    const uint32_t width = control.GetPixelWidth();
    const uint32_t height = control.GetPixelHeight();
    const uint8_t depth = control.GetBytesPerPixel();
    uint64_t size = 0;
    // Only 1, 3 or 4 bytes per pixel are accepted, and the pixel buffer must hold at least the
    // size PixelBytes computes; for example, 100 by 50 at depth 3 needs 15000 bytes.
    if ((depth != 1 && depth != 3 && depth != 4) || width == 0 || height == 0 ||
        width > static_cast<uint32_t>(std::numeric_limits<int>::max()) ||
        height > static_cast<uint32_t>(std::numeric_limits<int>::max()) ||
        !COverlayControl::PixelBytes(width, height, depth, size) || control.GetPixels().size() < size) {
        return {};
    }
    const uint8_t* source = control.GetPixels().data();
    if (depth == 1) {
        QImage image(static_cast<int>(width), static_cast<int>(height), QImage::Format_Indexed8);
        if (image.isNull()) {
            return {};
        }
        // Depth 1 is gray: index i shows as gray level i.
        QList<QRgb> ramp(256);
        for (int i = 0; i < 256; ++i) {
            ramp[i] = qRgb(i, i, i);
        }
        image.setColorTable(ramp);
        for (uint32_t y = 0; y < height; ++y) {
            std::memcpy(image.scanLine(static_cast<int>(y)), source + static_cast<uint64_t>(y) * width,
                        width);
        }
        return image;
    }
    QImage image(static_cast<int>(width), static_cast<int>(height), QImage::Format_RGB32);
    if (image.isNull()) {
        return {};
    }
    for (uint32_t y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(static_cast<int>(y)));
        const uint8_t* row = source + static_cast<uint64_t>(y) * width * depth;
        for (uint32_t x = 0; x < width; ++x) {
            const uint8_t* pixel = row + static_cast<uint64_t>(x) * depth;
            // Each pixel's bytes are taken as blue, green, red; at depth 4 the fourth byte is
            // skipped, since the image has no alpha.
            line[x] = qRgb(pixel[2], pixel[1], pixel[0]);
        }
    }
    return image;
}

} // namespace

QImage COverlayControlImage::GetImage(const COverlayControl& control) {
    // A cache of any other type counts as a miss and is replaced once decoding succeeds.
    if (const auto* cached = dynamic_cast<const CachedImage*>(control.GetImageCache().get())) {
        return cached->m_image;
    }
    QImage image = control.GetSourceKind() == COverlayControl::kPixelImage
                       ? FromPixels(control)
                       : FromPictureBytes(control.GetPictureBytes());
    if (!image.isNull()) {
        control.SetImageCache(std::make_shared<CachedImage>(image));
    }
    return image;
}

} // namespace orv
