#include "overlay/COverlayImport.h"

#include "core/drawing/DrawingRecords.h"
#include "overlay/COverlayUtility.h"
#include "overlay/COverlayWorkerProgress.h"
#include "overlay/import/DetectDrawingFileType.h"
#include "overlay/import/GerberConvert.h"
#include "overlay/import/HPGLConvert.h"
#include "overlay/import/ImportSource.h"
#include "platform/fs/FileIo.h"
#include "platform/ui/Prompt.h"
#include "project/overlays/COverlayControl.h"
#include "project/overlays/NewOverlayId.h"
#include "project/workspace/TfrmMainApp.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <exception>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include <unistd.h>

namespace orv {
namespace {

void Show(const char* text, const char* caption = COverlayImport::kCaption) {
    ShowPrompt(text, caption, PromptButtons::Ok, PromptIcon::None);
}

void ShowOpenFailed() {
    Show(COverlayImport::kOpenFailedText);
    Show(COverlayImport::kInputFailedText);
}

std::string LowerExtension(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        return {};
    }
    std::string extension = path.substr(dot + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

// The overlay of that kind made from a file of that size whose stored data is `data`; 0 when none.
template <typename Stored>
uint32_t FindImported(TfrmMainApp& project, uint8_t kind, uint32_t sourceSize,
                      const std::vector<uint8_t>& data, Stored stored) {
    for (const auto& control : project.GetOverlayControls().GetControls()) {
        if (control->GetSourceKind() == kind && control->GetSourceFileSize() == sourceSize &&
            stored(*control) == data) {
            return control->GetOverlayId();
        }
    }
    return 0;
}

// Whether the first bytes of a file are those of a picture format the decoder knows: its header.
bool StartsAsPicture(const std::string& first) {
    QByteArray data = QByteArray::fromRawData(first.data(), static_cast<qsizetype>(first.size()));
    QBuffer source(&data);
    source.open(QIODevice::ReadOnly);
    QImageReader reader(&source);
    return reader.canRead();
}

// The format of the picture a file holds ("PNG"); empty when it holds none the decoder knows.
std::string PictureFormatOf(const std::string& path) {
    constexpr uint64_t kHeaderBytes = uint64_t{64} << 10U;
    uint64_t size = 0;
    const int descriptor =
        OpenRegularFileForReading(path, std::numeric_limits<uint64_t>::max(), &size, nullptr);
    if (descriptor < 0) {
        return {};
    }
    std::string first(static_cast<size_t>(std::min(size, kHeaderBytes)), '\0');
    const ssize_t got = ::read(descriptor, first.data(), first.size());
    ::close(descriptor);
    first.resize(got > 0 ? static_cast<size_t>(got) : 0);
    QByteArray data = QByteArray::fromRawData(first.data(), static_cast<qsizetype>(first.size()));
    QBuffer source(&data);
    source.open(QIODevice::ReadOnly);
    QImageReader reader(&source);
    return reader.canRead() ? reader.format().toUpper().toStdString() : std::string();
}

// The refusal of a file that holds no board drawing: a picture of a kind not read says so, whatever
// else the file is the old words.
void RefuseAsNoDrawing(const std::string& path) {
    const std::string format = PictureFormatOf(path);
    if (format.empty()) {
        Show(COverlayImport::kUnreadableDrawingText);
    } else {
        ShowPrompt(COverlayImport::NotJpegText(format), COverlayImport::kCaption, PromptButtons::Ok,
                   PromptIcon::None);
    }
}

// What the picture import reads and decodes off the window thread.
struct PictureRead {
    COverlayUtility m_utility;
    COverlayUtility::PictureLoad m_loaded = COverlayUtility::PictureLoad::kNotDecoded;
    std::atomic<uint64_t> m_bytesRead{0};
    // Set when the file grew past the largest a picture file can be while it was read.
    bool m_fileTooLarge = false;
};

// Reads the open picture file whole, in chunks that each look at the Cancel, and decodes it. A file
// whose first bytes are no picture's header is not read further; a file that grows while it is read
// is refused past the largest a picture can be. `size` is the file's size when it was opened.
void ReadAndDecodePicture(int descriptor, uint64_t size, const std::atomic<bool>& cancel, PictureRead& read) {
    constexpr size_t kChunkBytes = size_t{1} << 20U;
    constexpr size_t kHeaderBytes = size_t{64} << 10U;
    std::string bytes;
    bool headerSeen = false;
    for (;;) {
        if (cancel.load(std::memory_order_relaxed)) {
            return;
        }
        const size_t before = bytes.size();
        // Up to the size the file had, then a byte to see its end (a file grown since reads on).
        const size_t want = !headerSeen ? kHeaderBytes
                            : before < size
                                ? static_cast<size_t>(std::min<uint64_t>(kChunkBytes, size - before))
                            : before == size ? size_t{1}
                                             : kChunkBytes;
        bytes.resize(before + want);
        const ssize_t got = ::read(descriptor, bytes.data() + before, want);
        if (got < 0 && errno == EINTR) {
            bytes.resize(before);
            continue;
        }
        if (got < 0) {
            return;
        }
        bytes.resize(before + static_cast<size_t>(got));
        read.m_bytesRead.store(bytes.size(), std::memory_order_relaxed);
        if (bytes.size() > COverlayUtility::kMaxPictureFileBytes) {
            read.m_fileTooLarge = true;
            return;
        }
        if (!headerSeen && (got == 0 || bytes.size() >= kHeaderBytes)) {
            if (!StartsAsPicture(bytes)) {
                return;
            }
            headerSeen = true;
            bytes.reserve(static_cast<size_t>(std::min(size, COverlayUtility::kMaxPictureFileBytes)) + 1);
        }
        if (got == 0) {
            break;
        }
    }
    read.m_loaded = read.m_utility.LoadPicture(bytes, &cancel);
}

// The drawing as the project stores it, made on a thread of its own.
struct Conversion {
    std::vector<uint8_t> m_records;
    std::exception_ptr m_failure;
    bool m_cancelled = false;
};

// Converts the open file on a worker thread while the window thread keeps its events going. Cancel
// makes the file's reads end at once, so the import stops within a chunk; what it made is dropped.
Conversion ConvertOffThread(ImportFileSource& source, int32_t type, uint64_t fileSize, QWidget* parent) {
    std::atomic<bool> cancel{false};
    source.SetCancel(&cancel);
    Conversion result;
    auto convert = [&] {
        try {
            // The records alone are kept: a Gerber drawing is written as records while it is read,
            // and an HPGL one goes as soon as its records are written.
            std::vector<uint8_t> records;
            if (type == kDrawingFileHpgl) {
                const DrawList drawing = HPGLConvert(source);
                if (!drawing.IsEmpty()) {
                    records = OverlayDrawingRecordsOf(drawing.Head());
                }
            } else {
                records = GerberConvertToRecords(source);
            }
            if (!cancel.load()) {
                result.m_records = std::move(records);
            }
        } catch (...) {
            result.m_failure = std::current_exception();
        }
    };
    auto progress = [&]() -> int {
        if (fileSize == 0) {
            return -1;
        }
        const uint64_t read = std::min(source.BytesRead(), fileSize);
        return static_cast<int>(read * COverlayWorkerProgress::kSteps / fileSize);
    };
    result.m_cancelled = COverlayWorkerProgress::Run(cancel, convert, progress, COverlayImport::kProgressText,
                                                     COverlayImport::kCaption, parent);
    // The flag ends with this call; the source lives on with its caller.
    source.SetCancel(nullptr);
    return result;
}

} // namespace

std::string COverlayImport::NotJpegText(const std::string& format) {
    return "This file is a " + format +
           " picture, and Orvilant reads pictures from JPEG files only (*.jpg, *.jpeg). Save the picture as "
           "a "
           "JPEG file and import that.";
}

bool COverlayImport::IsPictureFile(const std::string& path) {
    const std::string extension = LowerExtension(path);
    return extension == "jpg" || extension == "jpeg";
}

COverlayImport::Result COverlayImport::ImportFile(TfrmMainApp& project, const std::string& path,
                                                  QWidget* parent) {
    return IsPictureFile(path) ? ImportPicture(project, path, parent) : ImportDrawing(project, path, parent);
}

COverlayImport::Result COverlayImport::ImportDrawing(TfrmMainApp& project, const std::string& path,
                                                     QWidget* parent) {
    const uint32_t sourceSize = COverlayUtility::GetSourceFileSize(path);
    std::unique_ptr<ImportFileSource> detected = ImportFileSource::Open(path);
    if (detected == nullptr) {
        ShowOpenFailed();
        return {};
    }
    const int32_t type = DetectDrawingFileType(*detected);
    detected.reset();
    if (type == kDrawingFileUnknown) {
        RefuseAsNoDrawing(path);
        return {};
    }
    std::unique_ptr<ImportFileSource> source = ImportFileSource::Open(path);
    if (source == nullptr) {
        ShowOpenFailed();
        return {};
    }
    // The drawing as the project will store it: the records the control keeps.
    Conversion conversion = ConvertOffThread(*source, type, sourceSize, parent);
    if (conversion.m_cancelled) {
        return {};
    }
    if (conversion.m_failure) {
        try {
            std::rethrow_exception(conversion.m_failure);
        } catch (const std::exception& failure) {
            ShowPrompt(failure.what(), kCaption, PromptButtons::Ok, PromptIcon::Error);
        } catch (...) {
            ShowPrompt(kInputFailedText, kCaption, PromptButtons::Ok, PromptIcon::Error);
        }
        return {};
    }
    if (conversion.m_records.empty()) {
        RefuseAsNoDrawing(path);
        return {};
    }
    const std::vector<uint8_t>& records = conversion.m_records;
    if (const uint32_t found =
            FindImported(project, COverlayControl::kPcbDrawing, sourceSize, records,
                         [](const COverlayControl& control) -> const std::vector<uint8_t>& {
                             return control.GetDrawingBlob();
                         })) {
        return {found, false};
    }
    const uint32_t id = MakeNewOverlayId(project.GetOverlayControls());
    // Handed over, not copied: the records of a large board are held once.
    if (!project.AddPcbOverlayControl(std::move(conversion.m_records), id, sourceSize, true)) {
        return {};
    }
    return {id, true};
}

COverlayImport::Result COverlayImport::ImportPicture(TfrmMainApp& project, const std::string& path,
                                                     QWidget* parent) {
    // Opened here (an open that cannot block) and measured: a file larger than a picture can be, or
    // no regular file, is refused before a byte of it is read.
    uint64_t fileSize = 0;
    FileRefusal refusal = FileRefusal::kNone;
    const int descriptor =
        OpenRegularFileForReading(path, COverlayUtility::kMaxPictureFileBytes, &fileSize, &refusal);
    if (descriptor < 0) {
        if (refusal == FileRefusal::kTooLarge) {
            ShowPrompt(COverlayUtility::TooLargeFileText(fileSize), kCaption, PromptButtons::Ok,
                       PromptIcon::None);
        } else {
            Show(kUnreadablePictureText);
        }
        return {};
    }
    COverlayUtility::AllowLargePictures();
    std::atomic<bool> cancel{false};
    auto read = std::make_unique<PictureRead>();
    bool cancelled = false;
    bool failed = false;
    try {
        cancelled = COverlayWorkerProgress::Run(
            cancel, [&] { ReadAndDecodePicture(descriptor, fileSize, cancel, *read); },
            [&]() -> int {
                if (fileSize == 0) {
                    return -1;
                }
                const uint64_t done = std::min(read->m_bytesRead.load(std::memory_order_relaxed), fileSize);
                return static_cast<int>(done * COverlayWorkerProgress::kSteps / fileSize);
            },
            kPictureProgressText, kCaption, parent);
    } catch (const std::exception&) {
        failed = true; // memory for the file's bytes, or the worker, could not be had
    }
    ::close(descriptor);
    if (cancelled) {
        return {};
    }
    if (failed) {
        Show(kPictureFailedText, "");
        return {};
    }
    if (read->m_fileTooLarge) {
        ShowPrompt(COverlayUtility::TooLargeFileText(read->m_bytesRead.load()), kCaption, PromptButtons::Ok,
                   PromptIcon::None);
        return {};
    }
    if (read->m_loaded == COverlayUtility::PictureLoad::kTooLarge) {
        ShowPrompt(COverlayUtility::TooManyPixelsText(read->m_utility.GetRefusedPictureSize()), kCaption,
                   PromptButtons::Ok, PromptIcon::None);
        return {};
    }
    if (read->m_loaded == COverlayUtility::PictureLoad::kNotDecoded) {
        Show(kUnreadablePictureText);
        return {};
    }
    if (read->m_loaded == COverlayUtility::PictureLoad::kNotStored) {
        Show(COverlayUtility::kSaveToStreamFailedText);
    }
    const COverlayUtility& utility = read->m_utility;
    if (utility.GetPictureBytes().empty()) {
        Show(kPictureFailedText, "");
        return {};
    }
    const auto sourceSize = static_cast<uint32_t>(fileSize & 0xFFFFFFFFU);
    const std::vector<uint8_t>& stored = utility.GetPictureBytes();
    if (const uint32_t found =
            FindImported(project, COverlayControl::kPictureFile, sourceSize, stored,
                         [](const COverlayControl& control) -> const std::vector<uint8_t>& {
                             return control.GetPictureBytes();
                         })) {
        return {found, false};
    }
    if (stored.size() > UINT32_MAX) {
        Show(kPictureFailedText, "");
        return {};
    }
    const uint32_t id = MakeNewOverlayId(project.GetOverlayControls());
    if (!project.AddPictureOverlayControl(stored.data(), static_cast<uint32_t>(stored.size()), id, sourceSize,
                                          true)) {
        return {};
    }
    return {id, true};
}

} // namespace orv
