#pragma once

// Base of the tests that drive real project windows: a sandboxed repository, a main frame, the project
// list and the MDI area with the project windows over it, sized as a desktop. What a test adds (a
// project opened at once, maximised or not, settings sheets recorded) it asks for.

#include "app/UiMessagePump.h"
#include "app/projectwindows/CChildFrame.h"
#include "app/projectwindows/CFormViewFactory.h"
#include "app/projectwindows/CHalvionView.h"
#include "app/projectwindows/CProjectArray.h"
#include "app/projectwindows/CProjectWindows.h"
#include "project/workspace/TfrmMainApp.h"
#include "tests/app/support/ProjectWindowSupport.h"
#include "tests/app/support/QtTestApplication.h"
#include "tests/platform/support/TestName.h"

#include <QMdiArea>

#include <memory>
#include <string>
#include <vector>

namespace orv::testing {

class ProjectWindowsFixture : public QtWidgetTest {
public:
    // The settings maker is global: the next test starts without this one's recording sheets.
    ~ProjectWindowsFixture() override {
        if (m_recordsSheets) {
            CFormViewFactory::SetSettingsMaker({});
        }
    }
    ProjectWindowsFixture(const ProjectWindowsFixture&) = delete;
    ProjectWindowsFixture& operator=(const ProjectWindowsFixture&) = delete;

protected:
    // `name` names the repository (by default after the running test).
    explicit ProjectWindowsFixture(const std::string& name = TestName())
        : m_sandbox(name),
          m_projects(m_frame, m_projectList, m_sandbox.StorageFactory(m_frame, GetUiMessageThread()),
                     m_sandbox.Maker(m_frame, GetUiMessageThread())),
          m_windows(m_area, m_projects) {
        m_area.resize(1400, 1000);
        m_area.show();
    }

    // A new project in its window, built: m_project.
    void OpenProject() {
        m_project = m_windows.NewDocument();
        EXPECT_TRUE(ProcessEventsUntil([this] { return !m_project->GetView()->IsBuildPending(); }));
        FlushEvents();
    }
    // The same, its window maximised.
    void OpenMaximisedProject() { m_project = NewMaximisedWindow(); }
    // Another new project in a window of its own, built and maximised.
    CChildFrame* NewMaximisedWindow() {
        CChildFrame* window = m_windows.NewDocument();
        EXPECT_TRUE(ProcessEventsUntil([window] { return !window->GetView()->IsBuildPending(); }));
        window->parentWidget()->showMaximized();
        FlushEvents();
        return window;
    }
    // Settings sheets are made as recording stand-ins that write what is done to them into `log`.
    void RecordSheetsInto(FactoryLog& log) {
        CFormViewFactory::SettingsMaker settings;
        settings.makeSheet = [&log](const std::string& caption, CHalvionView&, int32_t) {
            return std::make_unique<RecordingSheet>(caption, log);
        };
        CFormViewFactory::SetSettingsMaker(settings);
        m_recordsSheets = true;
    }

    ProjectSandbox m_sandbox;
    TestMainFrame m_frame;
    std::vector<std::unique_ptr<TfrmMainApp>> m_projectList;
    QMdiArea m_area;
    CProjectArray m_projects;
    CProjectWindows m_windows;
    CChildFrame* m_project = nullptr;

private:
    bool m_recordsSheets = false;
};

} // namespace orv::testing
