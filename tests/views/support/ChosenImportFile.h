#pragma once

// The file the user picks in the overlay import's file dialog, set by the test: the dialog itself
// is the desktop's and is not what these tests look at.

#include "overlay/COverlayImportFileChooser.h"

#include <optional>
#include <string>
#include <utility>

namespace orv::testing {

class ChosenImportFile : public COverlayImportFileChooser {
public:
    ChosenImportFile() = default;
    explicit ChosenImportFile(std::string path) : m_path(std::move(path)) {}
    void Choose(std::string path) { m_path = std::move(path); }
    std::optional<std::string> ChooseOpenFile(const COverlayImportFileRequest& /*request*/,
                                              QWidget* /*parent*/) override {
        return m_path;
    }

private:
    std::string m_path;
};

} // namespace orv::testing
