#pragma once

namespace orv {

class CScanData;

// The unit of shown levels: a field strength once compensated, else the display unit (dBuV/dBm).
// Every header, colour scale, panel, picture and export names its unit through this, so that two
// places showing the same levels cannot disagree.
const char* LevelUnitText(bool compensated, int displayUnit);

// Whether a map of the scan shows compensated levels when the user asks for them: the scan's
// correction factors load and its values are raw levels a factor applies to. A float-valued scan
// or one whose own switch is off (a difference of two scans) is shown as stored. The map's fill and every
// text naming the map's unit ask this, so the unit always describes the values drawn.
bool MapLevelsCompensated(CScanData& scan, bool wanted);

// Whether a spectrum of the scan (a spectral scan's points, a spectral/spatial or hand-held scan's
// composite spectrum) shows compensated levels when the user asks for them: the factors of its points
// load (a spectral scan whose own switch is off, a difference of two, is shown as stored). A spectral/spatial
// scan's spectrum and its map each follow their own factors, so each names the unit of what it draws even
// when the set loads for one and not the other. Every spectrum view fills its trace and names its unit
// (header, axis, markers, side panel, report picture) by this.
bool SpectrumLevelsCompensated(CScanData& scan, bool wanted);

} // namespace orv
