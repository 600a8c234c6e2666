#pragma once

#include <cstdint>
#include <string>

class QWidget;

namespace orv {

class TfrmMainApp;

// The overlay editor's import of a board drawing (Gerber or HPGL, told apart by content) or a picture
// file into the project's overlay list. A file already imported (the same size, kind and content:
// the same converted drawing, the same stored picture bytes) is found instead of imported again.
// Failures are shown in boxes; nothing half-made joins the list.
class COverlayImport {
public:
    static constexpr const char* kCaption = "Orvilant";
    static constexpr const char* kUnreadableDrawingText =
        "There is a problem with the image file, Orvilant can't read it.";
    static constexpr const char* kOpenFailedText = "Failed in opening the file.";
    static constexpr const char* kInputFailedText = "Failed in inputing the file.";
    static constexpr const char* kUnreadablePictureText =
        "There is a problem with the Jpeg file, Orvilant can't read it.";
    static constexpr const char* kPictureFailedText = "Failed in importing Jpeg file.";
    // The refusal of a picture of another format ("PNG") given where board drawings and JPEG pictures
    // are read.
    static std::string NotJpegText(const std::string& format);
    static constexpr const char* kProgressText = "Importing the board drawing...";
    static constexpr const char* kPictureProgressText = "Importing the picture...";

    struct Result {
        // The imported or found overlay; 0 when there is none.
        uint32_t m_overlayId = 0;
        // Whether the overlay is new (first in the project's list).
        bool m_added = false;
    };

    // A file named "*.jpg" or "*.jpeg" (in any case) is a picture; any other a board drawing.
    static bool IsPictureFile(const std::string& path);
    // A drawing is converted, and a picture read and decoded, off the window thread, with a progress
    // dialog over `parent` (when the import takes more than a moment) whose Cancel stops it at once;
    // a cancelled import adds nothing and shows nothing. A picture file larger than any picture can
    // be is refused before it is read.
    static Result ImportFile(TfrmMainApp& project, const std::string& path, QWidget* parent = nullptr);

private:
    static Result ImportDrawing(TfrmMainApp& project, const std::string& path, QWidget* parent);
    static Result ImportPicture(TfrmMainApp& project, const std::string& path, QWidget* parent);
};

} // namespace orv
