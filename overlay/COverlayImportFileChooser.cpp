/*
 * Builds the overlay import dialog's file filter and keeps one replaceable file chooser for the
 * whole process. Install swaps in a chooser and returns the previous one. Get creates a default
 * COverlayImportFileDialog on first use when none is installed. That dialog splits the filter on
 * ";;" into name filters and returns the first chosen path, or nothing when the user cancels or
 * chooses nothing.
 */
#include "overlay/COverlayImportFileChooser.h"

#include <QFileDialog>
#include <QStringList>

namespace orv {
namespace {

// This function-local static is the one slot that Install and Get share; neither takes a lock.
std::shared_ptr<COverlayImportFileChooser>& Installed() {
    static std::shared_ptr<COverlayImportFileChooser> chooser;
    return chooser;
}

// Extensions as glob tails; '#' stands for a layer number of one digit or more.
constexpr const char* kGerberExtensions[] = {
    "gbr", "ger", "gbx", "grb", "gtl", "gbl", "gto", "gbo", "gts", "gbs", "gtp", "gbp", "gko",
    "gml", "gpt", "gpb", "gta", "gba", "art", "pho", "phd", "gdo", "cmp", "sol", "stc", "sts",
    "plc", "pls", "off", "274", "g#",  "gp#", "gm#", "gd#", "gg#", "gl#", "l#"};
constexpr const char* kHpglExtensions[] = {"plt", "hpgl", "hpg", "hgl"};
constexpr const char* kPictureExtensions[] = {"jpg", "jpeg"};

// "*.[gG][bB][rR]": the dialog compares names case by case.
std::string AnyCasePattern(const std::string& extension) {
    // For example, "g#" becomes "*.[gG][0-9]*" and "274" stays "*.274".
    std::string pattern = "*.";
    for (const char c : extension) {
        if (c == '#') {
            pattern += "[0-9]*";
        } else if (c >= 'a' && c <= 'z') {
            pattern += std::string("[") + c + static_cast<char>(c - 'a' + 'A') + "]";
        } else {
            pattern += c;
        }
    }
    return pattern;
}

template <size_t N> std::string Patterns(const char* const (&extensions)[N]) {
    std::string patterns;
    for (const char* extension : extensions) {
        // Patterns are joined by single spaces, which separate patterns inside one name filter.
        patterns += (patterns.empty() ? "" : " ") + AnyCasePattern(extension);
    }
    return patterns;
}

} // namespace

std::string DrawingImportFilter() {
    const std::string gerber = Patterns(kGerberExtensions);
    const std::string hpgl = Patterns(kHpglExtensions);
    const std::string pictures = Patterns(kPictureExtensions);
    // Sections are joined by ";;", which ChooseOpenFile splits back into separate filters; the
    // first filter unites all three kinds.
    return "Board Drawings and Pictures (" + gerber + " " + hpgl + " " + pictures + ");;Gerber Files (" +
           gerber + ");;HPGL Files (" + hpgl + ");;JPG Files (" + pictures + ");;All Files (*)";
}

std::shared_ptr<COverlayImportFileChooser>
COverlayImportFileChooser::Install(std::shared_ptr<COverlayImportFileChooser> chooser) {
    // Moving out leaves the slot empty until the next line fills it; installing null makes the
    // next Get create the default dialog.
    std::shared_ptr<COverlayImportFileChooser> previous = std::move(Installed());
    Installed() = std::move(chooser);
    return previous;
}

std::shared_ptr<COverlayImportFileChooser> COverlayImportFileChooser::Get() {
    if (!Installed()) {
        Installed() = std::make_shared<COverlayImportFileDialog>();
    }
    return Installed();
}

std::optional<std::string> COverlayImportFileDialog::ChooseOpenFile(const COverlayImportFileRequest& request,
                                                                    QWidget* parent) {
    QFileDialog dialog(parent, QString::fromStdString(request.m_title));
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters(QString::fromStdString(request.m_filter).split(QStringLiteral(";;")));
    dialog.setDefaultSuffix(QString::fromStdString(request.m_defaultExtension));
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty() || chosen.front().isEmpty()) {
        return std::nullopt;
    }
    // The path goes through the local 8-bit encoding, not UTF-8.
    return std::string(chosen.front().toLocal8Bit().constData());
}

} // namespace orv
