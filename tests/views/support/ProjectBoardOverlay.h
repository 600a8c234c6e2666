#pragma once

#include "core/QDataWriter.h"
#include "core/drawing/DrawingRecords.h"
#include "overlay/import/GerberConvert.h"
#include "overlay/import/ImportSource.h"
#include "project/overlays/COverlayControl.h"
#include "project/workspace/TfrmMainApp.h"

#include <cstdint>
#include <vector>

namespace orv::testing {

// A Gerber board added to the current project's overlays as the editor's Gerber import adds it (its
// drawing records, the size of the file it came from): the control the project keeps for it, with its
// drawing, or null where the board drew nothing, no project is open or the project refused it.
inline COverlayControl* AddGerberBoardToProject(ImportSource& source, uint32_t id, uint32_t fileSize) {
    const DrawList board = GerberConvert(source);
    if (board.IsEmpty()) {
        return nullptr;
    }
    QCharCounterDataWriter counter;
    WriteOverlayDrawingRecords(counter, board.Head());
    std::vector<uint8_t> records(counter.m_count);
    QCharArrayDataWriter writer(records.data(), counter.m_count);
    WriteOverlayDrawingRecords(writer, board.Head());
    TfrmMainApp* container = TfrmMainApp::GetCurrentProjectContainer();
    if (container == nullptr || !container->AddPcbOverlayControl(records, id, fileSize, true)) {
        return nullptr;
    }
    COverlayControl* control = container->FindOverlayControl(id);
    return control != nullptr && control->GetDrawList() != nullptr ? control : nullptr;
}

} // namespace orv::testing
