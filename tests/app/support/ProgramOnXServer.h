#pragma once

// The start of every test of the real program on an X server of its own (Xvfb): the fixture that
// runs only there, with the view frames the program installs at start, and the program itself
// started with its devices connected and a new project open.

#include "app/CHalvionApp.h"
#include "app/CMainFrame.h"
#include "app/controls/CProjectView.h"
#include "app/panes/CViewTreeMenu.h"
#include "app/panes/CViewTreeWidget.h"
#include "app/projectwindows/CChildFrame.h"
#include "app/projectwindows/CFormViewFactory.h"
#include "app/projectwindows/CHalvionDoc.h"
#include "core/TypeIds.h"
#include "dialogs/CPageReportGenerator.h"
#include "project/nodes/QNodeMediator.h"
#include "project/workspace/TfrmMainApp.h"
#include "project/workspace/TfrmProjectView.h"
#include "tests/app/support/AcceptanceDriver.h"
#include "tests/app/support/ProgramScreens.h"
#include "tests/app/support/QtTestApplication.h"
#include "tests/platform/support/ScopedEnvironment.h"
#include "views/spatial/CViewFrameMaker.h"

#include <QGuiApplication>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orv::testing {

// Runs only on an X server of its own (the real windows, not the offscreen platform). A fixture that
// installs more of what the program's start installs calls this SetUp first and stops when skipped.
class ProgramOnXServerTest : public QtWidgetTest {
protected:
    // `withViewFrames`: the view frames installed as the program's start installs them.
    explicit ProgramOnXServerTest(bool withViewFrames = true) : m_withViewFrames(withViewFrames) {}

    void SetUp() override {
        if (QGuiApplication::platformName() != QStringLiteral("xcb")) {
            GTEST_SKIP() << "runs on an X server (Xvfb)";
        }
        if (m_withViewFrames) {
            CViewFrameMaker::Install();
        }
    }
    void TearDown() override {
        if (m_withViewFrames) {
            CFormViewFactory::SetFrameMaker({});
        }
    }

    AcceptanceDriver m_driver;

private:
    bool m_withViewFrames;
};

// Environment variables (name, value) the program reads as it is installed with them.
using ProgramEnvironment = std::vector<std::pair<std::string, std::string>>;

// Sets the variables for as long as it lives, then puts back what each held before (or removes it),
// so that no value given to one started program reaches a later test of the same process.
class ScopedProgramEnvironment {
public:
    explicit ScopedProgramEnvironment(const ProgramEnvironment& values) {
        for (const auto& [name, value] : values) {
            m_values.push_back(std::make_unique<test::ScopedEnvironment>(name, value));
        }
    }
    // The last set is put back first, so that a name given twice ends as it was before.
    ~ScopedProgramEnvironment() {
        while (!m_values.empty()) {
            m_values.pop_back();
        }
    }
    ScopedProgramEnvironment(const ScopedProgramEnvironment&) = delete;
    ScopedProgramEnvironment& operator=(const ScopedProgramEnvironment&) = delete;

private:
    std::vector<std::unique_ptr<test::ScopedEnvironment>> m_values;
};

// The real program started for one test: its main window over the whole screen, its devices
// connected and a new project window open, maximised in the main window unless asked otherwise.
// `environment` is what the program finds set from before its start until it is gone.
// IsUp is false, with the step that failed recorded, when any of that did not happen.
class ProgramRun {
public:
    enum class Layout { Maximised, AsOpened };

    explicit ProgramRun(CHalvionApp::Options options, Layout layout = Layout::Maximised,
                        std::vector<std::string> arguments = {"-NoSA"},
                        const ProgramEnvironment& environment = {})
        : m_environment(environment), m_app(std::move(arguments), std::move(options)) {
        m_project =
            layout == Layout::Maximised ? StartWithMaximisedProject(m_app) : StartWithNewProject(m_app);
    }

    bool IsUp() const { return m_project != nullptr; }
    CHalvionApp& App() { return m_app; }
    CMainFrame& Frame() { return *m_app.GetMainFrame(); }
    CChildFrame* Project() const { return m_project; }
    CViewTreeWidget& Tree() const { return *m_project->GetProjectPane()->GetTree(); }
    // A new node of the command's kind scanned once (AddNodeAndScan); null when none was added.
    QNodeMediator* AddNodeAndScan(uint32_t addCommand, uint16_t kind) {
        return testing::AddNodeAndScan(Frame(), Tree(), addCommand, kind);
    }

    // A report node added at the project's top and its report generator sheet opened, as the tree's
    // command opens it: the node and the sheet's page, null where none came. The sheet may not yet be
    // shown.
    struct ReportSheet {
        QNodeMediator* node = nullptr;
        CPageReportGenerator* page = nullptr;
    };
    ReportSheet OpenNewReportSheet() {
        Tree().SelectTreeNode(Tree().GetRootItem());
        ReportSheet opened;
        opened.node = m_project->GetProject()->AddNodeToSelected(kTypeWordReportNode);
        if (opened.node == nullptr) {
            return opened;
        }
        Tree().SelectTreeNode(Tree().GetRecords().FindByMediator(opened.node));
        Tree().OpenReportGenerator();
        opened.page =
            dynamic_cast<CPageReportGenerator*>(opened.node->FindPage(QSettingsPageKind::ReportGenerator));
        return opened;
    }

    // The project (when one opened) left unmodified, so that nothing is asked on the way out, and the
    // program closed; its exit code.
    int Close() {
        if (m_project != nullptr) {
            m_project->GetDocument().SetModifiedFlag(false);
        }
        return m_app.ExitInstance();
    }

private:
    // Before the program, so that it is put back only once the program is gone.
    ScopedProgramEnvironment m_environment;
    CHalvionApp m_app;
    CChildFrame* m_project = nullptr;
};

// A project with one Spectral node, saved at `path` by the program started with `options` (with no
// analyser), and the program closed: whether the file is there.
inline bool SaveProjectWithASpectralNode(CHalvionApp::Options options, const std::filesystem::path& path) {
    ProgramRun program(std::move(options));
    if (!program.IsUp()) {
        return false;
    }
    program.Tree().SelectTreeNode(program.Tree().GetRootItem());
    EXPECT_TRUE(program.Frame().OnCommand(TreeCommand::kAddSpectral));
    const bool saved = program.Project()->GetProject()->SaveProjectAs(path.string());
    EXPECT_EQ(program.Close(), 0);
    return saved && std::filesystem::exists(path);
}

} // namespace orv::testing
