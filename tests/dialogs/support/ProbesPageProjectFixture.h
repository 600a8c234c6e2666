#pragma once

// Scan probes pages over a real project window (tree, overlay list, nodes of the real factory): the
// page is made for a node and initialised as its sheet would, without the sheet.

#include "app/UiMessagePump.h"
#include "app/controls/CProjectView.h"
#include "app/panes/CViewTreeWidget.h"
#include "app/projectwindows/CChildFrame.h"
#include "app/projectwindows/CHalvionDoc.h"
#include "app/projectwindows/CHalvionView.h"
#include "app/projectwindows/CProjectArray.h"
#include "app/projectwindows/CProjectWindows.h"
#include "dialogs/CPageScanProbes.h"
#include "project/nodes/QNodeMediator.h"
#include "project/workspace/TfrmMainApp.h"
#include "project/workspace/TfrmProjectView.h"
#include "tests/app/support/ProjectWindowSupport.h"
#include "tests/app/support/ProjectWindowsFixture.h"
#include "tests/app/support/QtTestApplication.h"

#include <QMdiArea>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace orv::testing {

class ProbesPageProjectFixture : public ProjectWindowsFixture {
protected:
    ProbesPageProjectFixture() { OpenProject(); }

    TfrmMainApp& Project() { return *m_projects.FindProjectById(m_project->GetProjectId()); }
    CViewTreeWidget& Tree() { return *m_project->GetProjectPane()->GetTree(); }
    QNodeMediator& AddNode(uint16_t kind) {
        QNodeMediator* mediator =
            Project().GetOpenProject()->AddNode(Tree().GetRootItem(), CViewTree::kLast, kind);
        EXPECT_NE(mediator, nullptr) << kind;
        return *mediator;
    }
    std::unique_ptr<CPageScanProbes> Open(QNodeMediator& node) {
        auto page = std::make_unique<CPageScanProbes>(node, node.GetKind());
        page->OnInitDialog();
        page->show();
        FlushEvents();
        return page;
    }
};

} // namespace orv::testing
