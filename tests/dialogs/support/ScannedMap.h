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

} // namespace orv::testing
