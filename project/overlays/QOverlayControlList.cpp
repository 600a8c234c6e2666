/*
 * Saves and loads the project's overlay list. Each control is stored as its kind, ID and source
 * size, followed by a data block. A load reads every entry into a vector of its own and appends it
 * only after the last entry was read, so a throw on a corrupt entry leaves the list unchanged. A
 * save checks every control before writing anything. A pixel image carries no length; the length
 * is derived from width, height and bytes per pixel by COverlayControl::PixelBytes, on both sides.
 */
#include "project/overlays/QOverlayControlList.h"

#include "core/QDataReader.h"
#include "core/QDataWriter.h"
#include "core/QException.h"
#include "project/format/QProjectFileFormat.h"

#include <algorithm>

namespace orv {
namespace {

// The size prefix is 32-bit, so a block of 4 GiB or more cannot be stored and the save fails
// before any of this block is written.
void WriteSizedBlock(QDataWriter& writer, const std::vector<uint8_t>& block) {
    if (block.size() > 0xFFFFFFFFU) {
        throw QStorageLayerException(
            "An overlay is too large for a project file; the project cannot be saved.");
    }
    writer.WriteU32(static_cast<uint32_t>(block.size()));
    writer.Write(block.data(), static_cast<uint32_t>(block.size()));
}

// A block may exceed what one stream call takes; it is read in steps.
std::vector<uint8_t> ReadSizedBlock(QDataReader& reader, uint64_t size) {
    // One Read takes a 32-bit length, so a block is read in steps of 2^30 bytes; a 3 GiB block
    // takes three steps.
    static constexpr uint64_t kStep = 1U << 30;
    // The whole size is checked against the remaining bytes before the allocation, so a corrupt
    // size throws instead of allocating.
    RequireProjectBytes(reader, size);
    std::vector<uint8_t> block(static_cast<size_t>(size));
    for (uint64_t done = 0; done < size;) {
        const uint64_t step = std::min(size - done, kStep);
        reader.Read(block.data() + done, static_cast<uint32_t>(step));
        done += step;
    }
    return block;
}

} // namespace

void QOverlayControlList::Add(std::unique_ptr<COverlayControl> control, bool atFront) {
    // atFront inserts before the first control.
    m_controls.insert(atFront ? m_controls.begin() : m_controls.end(), std::move(control));
}

void QOverlayControlList::WriteOverlayControls(QDataWriter& writer) const {
    for (const auto& control : m_controls) {
        const uint8_t kind = control->GetSourceKind();
        if (kind > COverlayControl::kPixelImage) {
            throw QStorageLayerException("An overlay of an unknown kind cannot be saved.");
        }
        uint64_t pixelBytes = 0;
        // Pixel bytes must compute, fit the 32-bit Write and match the buffer, because the reader
        // derives the length from the dimensions alone.
        if (kind == COverlayControl::kPixelImage &&
            (!COverlayControl::PixelBytes(control->GetPixelWidth(), control->GetPixelHeight(),
                                          control->GetBytesPerPixel(), pixelBytes) ||
             pixelBytes > 0xFFFFFFFFU || pixelBytes != control->GetPixels().size())) {
            throw QStorageLayerException("An overlay is too large for a project file; the project cannot be "
                                         "saved.");
        }
    }
    // The count is written only after every control passed the checks above.
    writer.WriteU32(static_cast<uint32_t>(m_controls.size()));
    for (const auto& control : m_controls) {
        writer.WriteU8(control->GetSourceKind());
        writer.WriteU32(control->GetOverlayId());
        writer.WriteU32(control->GetSourceFileSize());
        switch (control->GetSourceKind()) {
        case COverlayControl::kPcbDrawing:
            WriteSizedBlock(writer, control->GetDrawingBlob());
            break;
        case COverlayControl::kPictureFile:
            WriteSizedBlock(writer, control->GetPictureBytes());
            break;
        default: {
            const auto& pixels = control->GetPixels();
            writer.WriteU32(control->GetPixelWidth());
            writer.WriteU32(control->GetPixelHeight());
            writer.WriteU8(control->GetBytesPerPixel());
            // No length prefix here; ReadOverlayControls recomputes it from the three values just
            // written.
            writer.Write(pixels.data(), static_cast<uint32_t>(pixels.size()));
            break;
        }
        }
    }
}

void QOverlayControlList::ReadOverlayControls(QDataReader& reader) {
    RequireProjectBytes(reader, 4);
    const uint32_t count = reader.ReadU32();
    // An entry takes at least its kind, id, source size and one 32-bit size.
    RequireProjectBytes(reader, static_cast<uint64_t>(count) * 13U);
    std::vector<std::unique_ptr<COverlayControl>> read;
    for (uint32_t i = 0; i < count; ++i) {
        // Kind (1), ID (4) and source size (4).
        RequireProjectBytes(reader, 9);
        auto control = std::make_unique<COverlayControl>();
        const uint8_t kind = reader.ReadU8();
        control->SetSourceKind(kind);
        control->SetOverlayId(reader.ReadU32());
        control->SetSourceFileSize(reader.ReadU32());
        if (kind == COverlayControl::kPcbDrawing || kind == COverlayControl::kPictureFile) {
            RequireProjectBytes(reader, 4);
            const std::vector<uint8_t> data = ReadSizedBlock(reader, reader.ReadU32());
            // An empty block drops the entry: continue skips the push_back.
            if (data.empty()) {
                continue;
            }
            const auto length = static_cast<uint32_t>(data.size());
            if (kind == COverlayControl::kPcbDrawing) {
                control->SetDrawingBlob(data.data(), length);
            } else {
                control->SetPictureBytes(data.data(), length);
            }
        } else if (kind == COverlayControl::kPixelImage) {
            // Width (4), height (4) and bytes per pixel (1).
            RequireProjectBytes(reader, 9);
            const uint32_t width = reader.ReadU32();
            const uint32_t height = reader.ReadU32();
            const uint8_t bytesPerPixel = reader.ReadU8();
            uint64_t size = 0;
            // A product that overflows cannot be a stored image.
            if (!COverlayControl::PixelBytes(width, height, bytesPerPixel, size)) {
                ThrowCorruptProject();
            }
            const std::vector<uint8_t> pixels = ReadSizedBlock(reader, size);
            if (pixels.empty()) {
                continue;
            }
            // The source file size of a pixel image is read but not kept.
            control->SetSourceFileSize(0);
            if (!control->SetPixels(pixels.data(), width, height, bytesPerPixel)) {
                ThrowCorruptProject();
            }
        } else {
            ThrowCorruptProject();
        }
        read.push_back(std::move(control));
    }
    // Appended only now, after every entry was read without a throw.
    for (auto& control : read) {
        m_controls.push_back(std::move(control));
    }
}

} // namespace orv
