#pragma once

#include <cstdint>

namespace orv {

class QColourPalette;
class QNodeMediator;

// The palette every heat-map display of a node paints with (its 2D map, multi-level map, colour-scale
// bar, 3D surface and report picture): the one the project's Preferences chose, so that all of them
// agree with each other and with the preference page. A node outside a project takes its own
// display options' palette, and with none at all the maps are in "Pseudo Colour".
int32_t HeatMapPaletteId(QNodeMediator* mediator);
// The palette of that id; null only when no palette is registered under it.
const QColourPalette* HeatMapPalette(QNodeMediator* mediator);

} // namespace orv
