#pragma once

// The option panels under the maps and plots, installed as the program's start installs them, for a
// test that runs the program's own windows in its process; the makers installed before come back when
// the test ends, so a test after it in the same process gets the views it expects.

#include "views/spatial/CFormViewSpatial.h"
#include "views/spatial/CSpatialSidePanel.h"
#include "views/spectral/CFormViewSpectral.h"
#include "views/spectral/CSpectralSidePanel.h"

namespace orv::testing {

class SidePanelsInstalled {
public:
    SidePanelsInstalled()
        : m_spatial(CFormViewSpatial::GetMaker()), m_spectral(CFormViewSpectral::GetMaker()) {
        CSpatialSidePanel::Install();
        CSpectralSidePanel::Install();
    }
    ~SidePanelsInstalled() {
        CFormViewSpatial::InstallMaker(m_spatial);
        CFormViewSpectral::InstallMaker(m_spectral);
    }
    SidePanelsInstalled(const SidePanelsInstalled&) = delete;
    SidePanelsInstalled& operator=(const SidePanelsInstalled&) = delete;

private:
    CFormViewSpatial::Maker m_spatial;
    CFormViewSpectral::Maker m_spectral;
};

} // namespace orv::testing
