// The project containers over the real project file: a project made in one window is saved to its
// file and opened in the next window.

#include "core/QException.h"
#include "core/QSerializable.h"
#include "core/TypeIds.h"
#include "project/nodes/QNodeFactory.h"
#include "project/overlays/COverlayControl.h"
#include "project/storage/QFileSystemProjectStorageManagerFactory.h"
#include "project/storage/QProjectFile.h"
#include "project/storage/QProjectFileModel.h"
#include "project/workspace/TfrmMainApp.h"
#include "project/workspace/TfrmProjectView.h"
#include "tests/project/support/ProjectContainerFixture.h"

#include "core/QScannerContext.h"

#include <gtest/gtest.h>

#include <array>

#include <limits>

#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace orv::containertest {
namespace {

// The node model of the project file for projects whose nodes hold no scans: nodes are made through
// the window's node factory and written and read as their frames.
class NodeTreeFileModel : public QProjectFileModel {
public:
    // The window owns the overlay list; the project file reads and writes overlays through this
    // pointer.
    QOverlayControlList* GetOverlayControls(TfrmMainApp* window) override {
        return &window->GetOverlayControls();
    }
    // Reads a node in the order WriteNode wrote it, the header then the body. The header's type id
    // picks what the window's node factory builds under parent, and then the header and body are
    // copied onto that node.
    std::unique_ptr<QNodeMediator> ReadNode(QDataReader& reader, QNodeMediator* parent,
                                            TfrmMainApp* window) override {
        QNodeHeader header;
        header.Deserialize(reader);
        QNodeFactory factory = window->MakeNodeFactory();
        std::unique_ptr<QNodeMediator> mediator = factory.CreateNodeWithMediator(
            parent, window->GetNodeContainer(), header.GetHeaderTypeId(), nullptr, false);
        mediator->GetNode()->CopyHeader(header);
        mediator->GetNode()->ReadBody(reader);
        return mediator;
    }
    // Nodes in these projects hold no links, so there is nothing to resolve.
    void ResolveLinks(QNodeMediator& /*mediator*/, const QNodeIdMap& /*ids*/) override {}
    // Each setter for scan records throws; any scan data in a file read with this model fails
    // loudly instead of being dropped.
    void AddSpectralScan(QNodeMediator&, QProjectSpectralScanRecord&&) override { NoScans(); }
    void AddSpatialScan(QNodeMediator&, QProjectSpatialScanRecord&&) override { NoScans(); }
    void AddSpectralSpatialScan(QNodeMediator&, QProjectSpectralSpatialScanRecord&&) override { NoScans(); }
    void AddHandHeldScan(QNodeMediator&, QProjectSpectralSpatialScanRecord&&) override { NoScans(); }
    void SetNodeValues(QNodeMediator&, const QProjectNodeValues&) override { NoScans(); }
    void SetComparedSpectralScan(QNodeMediator&, int, std::unique_ptr<QProjectSpectralScanRecord>) override {
        NoScans();
    }
    void SetComparedSpatialScan(QNodeMediator&, int, std::unique_ptr<QProjectSpatialScanRecord>) override {
        NoScans();
    }
    void SetScriptPoints(QNodeMediator&, std::vector<QProjectScriptPoint>&&) override { NoScans(); }
    void SetReportSection(QNodeMediator&, QProjectReportSection&&) override { NoScans(); }
    uint32_t GetNodeID(QNodeMediator& mediator) override { return mediator.GetNodeID(); }
    // Uses the effective node, the same one WriteNode serializes, so the type written matches the
    // node whose frame is stored.
    uint16_t GetTypeID(QNodeMediator& mediator) override { return mediator.GetEffectiveNode()->GetTypeID(); }
    std::string GetName(QNodeMediator& mediator) override { return mediator.GetName(); }
    bool IsScanRunning(QNodeMediator& mediator) override { return mediator.IsScanning(); }
    void WriteNode(QDataWriter& writer, QNodeMediator& mediator) override {
        mediator.GetEffectiveNode()->Serialize(writer);
    }
    // Reports no scans, so the visitors below are given nothing to walk and the file holds only
    // node frames.
    uint32_t GetScanCount(QNodeMediator& /*mediator*/) override { return 0; }
    void VisitSpectralScans(QNodeMediator&,
                            const std::function<void(const QProjectSpectralScanRecord&)>&) override {}
    void VisitSpatialScans(QNodeMediator&,
                           const std::function<void(const QProjectSpatialScanRecord&)>&) override {}
    void VisitSpectralSpatialScans(
        QNodeMediator&, const std::function<void(const QProjectSpectralSpatialScanRecord&)>&) override {}
    void VisitHandHeldScans(QNodeMediator&,
                            const std::function<void(const QProjectSpectralSpatialScanRecord&)>&) override {}
    QProjectNodeValues GetNodeValues(QNodeMediator& /*mediator*/) override { return {}; }
    bool VisitComparedSpectralScan(QNodeMediator&, int,
                                   const std::function<void(const QProjectSpectralScanRecord&)>&) override {
        return false;
    }
    bool VisitComparedSpatialScan(QNodeMediator&, int,
                                  const std::function<void(const QProjectSpatialScanRecord&)>&) override {
        return false;
    }
    std::vector<QProjectScriptPoint> GetScriptPoints(QNodeMediator& /*mediator*/) override { return {}; }
    QProjectReportSection GetReportSection(QNodeMediator& /*mediator*/) override { return {}; }

private:
    // Throws std::logic_error, and never returns.
    [[noreturn]] static void NoScans() { throw std::logic_error("this model holds no scans"); }
};

class ProjectFileContainerTest : public ProjectContainerTest {
protected:
    // Builds a window whose project storage reads and writes real project files through m_model.
    // New mediators are NodeOwningMediator objects, so Alive() can show leftovers.
    std::unique_ptr<TfrmMainApp> MakeFileApp(bool noPreferences) {
        auto app = std::make_unique<TfrmMainApp>(m_frame, noPreferences,
                                                 std::make_shared<QFileSystemProjectStorageManagerFactory>(
                                                     std::make_shared<QProjectFile>(m_model)),
                                                 [] { return std::make_unique<NodeOwningMediator>(); });
        app->RegisterProjectTree(kWindow, &m_tree);
        return app;
    }

    // Where NewProject in the fixture's repository saves the untitled project.
    std::string ProjectFile() const { return m_repository + "/Data/Untitled/Untitled"; }

    NodeTreeFileModel m_model;
};

// A tree of two modules, one holding a note and an overlay, together with the preferences and an
// overlay picture, is saved. It must come back the same in a window started without preferences.
TEST_F(ProjectFileContainerTest, AProjectSavedInOneWindowOpensInTheNext) {
    // Taken before any window exists; once the window is gone the count must be back to this
    // value.
    const int before = NodeOwningMediator::Alive();
    std::string outline;
    {
        auto app = MakeFileApp(false);
        ASSERT_TRUE(app->NewProject(kWindow, nullptr));
        TfrmProjectView& view = *app->GetOpenProject();
        QNodeMediator* module = view.AddNode(m_tree.GetRootItem(), CViewTree::kLast, kTypeModuleNode);
        view.AddNode(m_tree.Find(module), CViewTree::kLast, kTypeNoteNode);
        view.AddNode(m_tree.Find(module), CViewTree::kLast, kTypeOverlayNode);
        view.AddNode(m_tree.GetRootItem(), CViewTree::kLast, kTypeModuleNode);
        // The scanner id is saved with the preferences node and checked after reopening.
        app->GetPreferencesMediator()->GetAnalyzerOptions()->SetScannerId(2);
        const uint8_t picture[] = {1, 2, 3, 4};
        app->AddPictureOverlayControl(picture, 4, 11, 4000, false);
        outline = m_tree.Outline();
        // On failure the last prompt text shows why.
        ASSERT_TRUE(app->SaveProject()) << (m_prompt->Texts().empty() ? "" : m_prompt->Texts().back());
    }
    EXPECT_EQ(outline, "Project(Module(Note,Overlay),Module)");
    ASSERT_TRUE(std::filesystem::exists(ProjectFile()));
    EXPECT_EQ(NodeOwningMediator::Alive(), before);

    // The no-preferences flag means the preferences node seen after the open can only come from
    // the file.
    auto app = MakeFileApp(true);
    ASSERT_TRUE(app->OpenProject(kWindow, ProjectFile(), nullptr))
        << (m_prompt->Texts().empty() ? "" : m_prompt->Texts().back());
    EXPECT_EQ(m_tree.Outline(), outline);
    ASSERT_NE(app->GetPreferencesMediator(), nullptr);
    EXPECT_EQ(app->GetPreferencesMediator()->GetAnalyzerOptions()->GetStoredScannerId(), 2);
    ASSERT_NE(app->FindOverlayControl(11), nullptr);
    EXPECT_EQ(app->FindOverlayControl(11)->GetPictureBytes(), (std::vector<uint8_t>{1, 2, 3, 4}));
    EXPECT_TRUE(m_prompt->Texts().empty());
}

// The lowest int32 value is stored and read back exactly, and loading it leaves the scanner
// context's own id unchanged.
TEST_F(ProjectFileContainerTest, AStoredScannerIdOfTheLowest32BitValueLoadsWithoutChangingTheScanner) {
    {
        auto app = MakeFileApp(false);
        ASSERT_TRUE(app->NewProject(kWindow, nullptr));
        app->GetPreferencesMediator()->GetAnalyzerOptions()->SetScannerId(
            std::numeric_limits<int32_t>::min());
        ASSERT_TRUE(app->SaveProject());
    }
    // Set after saving so that any change during the open would show.
    GetScannerContext().SetScannerId(45);
    auto app = MakeFileApp(true);
    ASSERT_TRUE(app->OpenProject(kWindow, ProjectFile(), nullptr));
    EXPECT_EQ(app->GetPreferencesMediator()->GetAnalyzerOptions()->GetStoredScannerId(),
              std::numeric_limits<int32_t>::min());
    EXPECT_EQ(GetScannerContext().GetScannerId(), 45);
}

// A truncated file is refused with the corrupt-project message, and every node read before the cut
// is freed.
TEST_F(ProjectFileContainerTest, ACorruptFileIsShownAndLeavesNoNodesBehind) {
    {
        auto app = MakeFileApp(false);
        ASSERT_TRUE(app->NewProject(kWindow, nullptr));
        app->GetOpenProject()->AddNode(m_tree.GetRootItem(), CViewTree::kLast, kTypeModuleNode);
        ASSERT_TRUE(app->SaveProject());
    }
    // Cut the file inside its last node.
    const auto size = std::filesystem::file_size(ProjectFile());
    // The file ends with its last node, so removing 20 bytes breaks that node's data.
    std::filesystem::resize_file(ProjectFile(), size - 20);

    const int before = NodeOwningMediator::Alive();
    auto app = MakeFileApp(true);
    EXPECT_FALSE(app->OpenProject(kWindow, ProjectFile(), nullptr));
    EXPECT_EQ(m_prompt->Texts(), std::vector<std::string>{"Error#317: Invalid or corrupt project."});
    EXPECT_EQ(app->GetOpenProject(), nullptr);
    EXPECT_EQ(app->GetPreferencesMediator(), nullptr);
    // Nodes read before the failure do not survive it, and the tree holds no items.
    EXPECT_EQ(NodeOwningMediator::Alive(), before);
    EXPECT_EQ(m_tree.ItemCount(), 0U);
}

// One refused project file, one box, with the text that fits it: the reading shows none of its own
// besides the opener's. A file of zeros (8 GB, sparse) is no project at all, not an old one.
TEST_F(ProjectFileContainerTest, EachRefusedFileGetsOneBoxWithItsOwnText) {
    {
        auto app = MakeFileApp(false);
        ASSERT_TRUE(app->NewProject(kWindow, nullptr));
        app->GetOpenProject()->AddNode(m_tree.GetRootItem(), CViewTree::kLast, kTypeModuleNode);
        ASSERT_TRUE(app->SaveProject());
    }
    std::vector<char> good(std::filesystem::file_size(ProjectFile()));
    {
        std::ifstream in(ProjectFile(), std::ios::binary);
        in.read(good.data(), static_cast<std::streamsize>(good.size()));
    }
    // The four version parts follow the stored-file version.
    const auto withVersion = [&good](std::array<int16_t, 4> parts, size_t cut) {
        // Writes each int16 part low byte first into bytes 4 to 11. For example 99 becomes 99 and
        // 0, and -1 becomes 0xFF and 0xFF. Then cut bytes are removed from the end.
        std::vector<char> bytes = good;
        for (size_t i = 0; i < 4; ++i) {
            bytes[4 + 2 * i] = static_cast<char>(parts[i] & 0xFF);
            bytes[5 + 2 * i] = static_cast<char>((parts[i] >> 8) & 0xFF);
        }
        bytes.resize(bytes.size() - cut);
        return bytes;
    };
    // One refused file: either explicit bytes or, when bytes is empty, a file of zeros, together
    // with the only message expected.
    struct Case {
        const char* name;
        std::vector<char> bytes;
        uint64_t zeros; // else a file of this many zero bytes
        std::string text;
    };
    // uint64_t{8} << 30 is 8,589,934,592 zero bytes; the second case has zero length, so it is an
    // empty file.
    const std::vector<Case> cases = {
        {"8 GB of zeros", {}, uint64_t{8} << 30U, TfrmProjectView::kUnrecognisedProjectText},
        {"empty", {}, 0, "Error#312: Error reading from file: " + ProjectFile() + "."},
        {"an old program's", withVersion({5, 0, 0, 0}, 0), 0, QProjectFile::kUnsupportedVersionMessage},
        {"negative version", withVersion({-1, -1, -1, -1}, 0), 0, TfrmProjectView::kUnrecognisedProjectText},
        {"a newer program's, cut short", withVersion({99, 0, 0, 0}, 20), 0,
         TfrmProjectView::kCorruptProjectText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            std::ofstream out(ProjectFile(), std::ios::binary | std::ios::trunc);
            out.write(c.bytes.data(), static_cast<std::streamsize>(c.bytes.size()));
        }
        // An empty byte list means the file is made by resizing to the zeros count, which gives an
        // empty file for 0.
        if (c.bytes.empty()) {
            std::filesystem::resize_file(ProjectFile(), c.zeros);
        }
        // Counts are taken per case, so each case must add exactly one prompt text and leave no
        // mediator behind.
        const size_t before = m_prompt->Texts().size();
        const int alive = NodeOwningMediator::Alive();
        auto app = MakeFileApp(true);
        EXPECT_FALSE(app->OpenProject(kWindow, ProjectFile(), nullptr));
        const std::vector<std::string> texts = m_prompt->Texts();
        ASSERT_EQ(texts.size(), before + 1) << ::testing::PrintToString(texts);
        EXPECT_EQ(texts.back(), c.text);
        EXPECT_EQ(app->GetOpenProject(), nullptr);
        EXPECT_EQ(NodeOwningMediator::Alive(), alive);
    }
}

// The overlay list follows the open project. Closing empties it, and each successful open replaces
// it with the file's overlays.
TEST_F(ProjectFileContainerTest, OverlaysBelongToTheOpenProjectOnly) {
    {
        auto app = MakeFileApp(false);
        ASSERT_TRUE(app->NewProject(kWindow, nullptr));
        const uint8_t picture[] = {1, 2, 3, 4};
        app->AddPictureOverlayControl(picture, 4, 11, 4000, false);
        app->AddPictureOverlayControl(picture, 2, 12, 4001, false);
        ASSERT_TRUE(app->SaveProject());
    }
    const auto overlayCount = [](TfrmMainApp& app) { return app.GetOverlayControls().GetControls().size(); };
    auto app = MakeFileApp(true);
    ASSERT_TRUE(app->OpenProject(kWindow, ProjectFile(), nullptr));
    EXPECT_EQ(overlayCount(*app), 2U);
    // Closing the project drops its overlays even though the window stays.
    app->CloseProject();
    EXPECT_EQ(overlayCount(*app), 0U);
    ASSERT_TRUE(app->OpenProject(kWindow, ProjectFile(), nullptr));
    EXPECT_EQ(overlayCount(*app), 2U);
    // Opening again replaces the list rather than adding to it.
    ASSERT_TRUE(app->OpenProject(kWindow, ProjectFile(), nullptr));
    EXPECT_EQ(overlayCount(*app), 2U);

    // A copy cut inside its last node reads every overlay, then fails: the list stays as it was.
    const std::string cut = m_repository + "/cut.ovp";
    // The copy is cut the same way as in the corrupt-file test, so the open fails after reading
    // the overlays.
    std::filesystem::copy_file(ProjectFile(), cut);
    std::filesystem::resize_file(cut, std::filesystem::file_size(cut) - 20);
    const uint8_t other[] = {5};
    // Adds a third control that the file does not have, to show that the failed open below leaves
    // the list untouched.
    app->AddPictureOverlayControl(other, 1, 13, 4002, false);
    EXPECT_FALSE(app->OpenProject(kWindow, cut, nullptr));
    // Still the two overlays from the earlier open plus id 13.
    EXPECT_EQ(overlayCount(*app), 3U);
    EXPECT_NE(app->FindOverlayControl(13), nullptr);

    // A new project starts with an empty overlay list.
    ASSERT_TRUE(app->NewProject(kWindow, nullptr));
    EXPECT_EQ(overlayCount(*app), 0U);
}

} // namespace
} // namespace orv::containertest
