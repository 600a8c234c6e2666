/*
 * Holds one application-wide chooser behind a mutex. Installing swaps it in and hands back the old
 * one. A reader gets its own shared pointer, so the chooser stays alive while in use even if it is
 * replaced meanwhile.
 */
#include "project/export/QExportFileChooser.h"

#include <mutex>
#include <utility>

namespace orv {

namespace {

struct ChooserState {
    std::mutex mutex;
    std::shared_ptr<QExportFileChooser> chooser;
};

ChooserState& State() {
    // Created once and never destroyed, so it is still usable by code that runs during static
    // destruction.
    static ChooserState* const state = new ChooserState();
    return *state;
}

} // namespace

std::shared_ptr<QExportFileChooser> InstallExportFileChooser(std::shared_ptr<QExportFileChooser> chooser) {
    ChooserState& state = State();
    std::lock_guard lock(state.mutex);
    return std::exchange(state.chooser, std::move(chooser));
}

std::shared_ptr<QExportFileChooser> GetExportFileChooser() {
    ChooserState& state = State();
    std::lock_guard lock(state.mutex);
    return state.chooser;
}

} // namespace orv
