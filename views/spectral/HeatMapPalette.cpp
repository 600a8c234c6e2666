/*
 * Resolves a node's heat-map palette id by falling back from the preferences mediator's display
 * options to the node's own options, then to a fixed id, and looks that id up in the colour
 * palette manager.
 */
#include "views/spectral/HeatMapPalette.h"

#include "core/QColourPalette.h"
#include "core/QManagers.h"
#include "core/QSpatialDisplayOptions.h"
#include "project/nodes/QNodeMediator.h"

namespace orv {

namespace {

constexpr int32_t kPseudoColourPalette = -10;

} // namespace

int32_t HeatMapPaletteId(QNodeMediator* mediator) {
    if (mediator == nullptr) {
        return kPseudoColourPalette;
    }
    // The preferences' options take precedence even when the node has options of its own.
    QNodeMediator* preferences = mediator->GetPreferencesMediator();
    const QSpatialDisplayOptions* options =
        preferences != nullptr ? preferences->GetSpatialDisplayOptions() : nullptr;
    if (options == nullptr) {
        options = mediator->GetSpatialDisplayOptions();
    }
    return options != nullptr ? options->GetPaletteId() : kPseudoColourPalette;
}

const QColourPalette* HeatMapPalette(QNodeMediator* mediator) {
    return GetColourPaletteManager().Find(HeatMapPaletteId(mediator));
}

} // namespace orv
