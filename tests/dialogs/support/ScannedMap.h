#pragma once

// A scanned map in the real program, added as the user adds one, for the tests of the windows a map
// opens (its 3D view, its overlay editor, the boxes above them).

#include "app/panes/CViewTreeMenu.h"
#include "app/panes/CViewTreeWidget.h"
#include "core/TypeIds.h"
#include "dialogs/CNodeOptionsSheet.h"
#include "project/nodes/QNodeMediator.h"
#include "tests/app/support/ProgramOnXServer.h"
#include "tests/dialogs/support/SheetTestSupport.h"
#include "tests/views/support/ProgramMapWindow.h"

#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace orv::testing {

// A Spectral/Spatial node added under the project's root and scanned once, its settings sheet taken
// with OK as it comes; null when none was added.
inline QNodeMediator* AddScannedMap(ProgramRun& program) {
    QNodeMediator* node = nullptr;
    program.Tree().SelectTreeNode(program.Tree().GetRootItem());
    EXPECT_TRUE(WithModalSheet(
        [&] {
            node = program.AddNodeAndScan(TreeCommand::kAddSpectralSpatial, kTypeSpectralSpatialScanNode);
        },
        [](CNodeOptionsSheet& sheet) {
            QTest::mouseClick(sheet.GetButton(CNodeOptionsSheet::kOkId), Qt::LeftButton);
        }));
    return node;
}

// A scanned map added as above, and its view once the program shows it; the view is null when
// either did not come.
struct ShownMap {
    QNodeMediator* node = nullptr;
    CSpatialView* map = nullptr;
};
inline ShownMap AddShownScannedMap(ProgramRun& program) {
    ShownMap shown;
    shown.node = AddScannedMap(program);
    if (shown.node != nullptr) {
        shown.map = WaitForShownSpectralSpatialMap(*shown.node);
    }
    return shown;
}

} // namespace orv::testing
