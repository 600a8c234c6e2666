#pragma once

// The real program's Spectral/Spatial map and spectral view once the node's frame shows them.

#include "app/projectwindows/CFormViewFactory.h"
#include "overlay/COverlayView.h"
#include "overlay/COverlayViewFrame.h"
#include "project/nodes/QNodeMediator.h"
#include "tests/app/support/AcceptanceDriver.h"
#include "tests/app/support/ProgramOnXServer.h"
#include "tests/app/support/ProgramScreens.h"
#include "tests/app/support/QtTestApplication.h"
#include "views/spatial/CSpatialView.h"
#include "views/spatial/CSpectralSpatialViewFrame.h"
#include "views/spatial/CViewFrameMaker.h"
#include "views/spectral/CSpectralView.h"

#include <QGuiApplication>
#include <gtest/gtest.h>

#include <chrono>

namespace orv::testing {

// The node's map, shown and built at least once; null when that does not happen within 30 s.
inline CSpatialView* WaitForShownSpectralSpatialMap(QNodeMediator& node) {
    using namespace std::chrono_literals;
    CSpatialView* map = nullptr;
    const bool shown = ProcessEventsUntil([&] {
        auto* frame = dynamic_cast<CSpectralSpatialViewFrame*>(node.GetFrame(QFrameClass::SpectralSpatial));
        map = frame != nullptr ? frame->GetSpatialPane() : nullptr;
        return map != nullptr && map->isVisible() && map->GetMapBuildCount() > 0;
    });
    return shown ? map : nullptr;
}

// The node's spectral view, shown with its points and drawn again since it opened; null when that
// does not happen within 30 s.
inline CSpectralView* WaitForRenderedSpectralView(QNodeMediator& node) {
    using namespace std::chrono_literals;
    CSpectralView* view = nullptr;
    const bool shown = ProcessEventsUntil([&] {
        view = dynamic_cast<CSpectralView*>(node.GetSpectralView());
        return view != nullptr && view->isVisible() && !view->GetPoints().empty() &&
               view->GetRenderCount() > 1;
    });
    return shown ? view : nullptr;
}

// The map's overlay editor opened and laid out.
inline COverlayViewFrame* OpenEditorOfMap(CSpatialView& map) {
    using namespace std::chrono_literals;
    map.OpenOverlayEditor();
    COverlayViewFrame* editorFrame = map.GetOverlayFrame();
    if (editorFrame == nullptr) {
        return nullptr;
    }
    editorFrame->move(120, 80);
    COverlayView& editor = *editorFrame->GetOverlayView();
    return ProcessEventsUntil(
               [&] { return editorFrame->isVisible() && editor.IsInitialised() && editor.GetScale() > 0.0F; })
               ? editorFrame
               : nullptr;
}

} // namespace orv::testing
